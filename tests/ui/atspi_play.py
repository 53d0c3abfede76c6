"""Plays the opening of a story in the real window through AT-SPI alone, as a
screen reader would: reads the chat with its speakers, presses a reply through
its accessibility action, and listens for each new message being announced
once; then toggles a menu switch by its action and hears a notice. Run by
atspi_play.sh on a private bus under Xvfb."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

game, fixture = sys.argv[1], sys.argv[2]
announced = []
failures = []


def on_showing(event):
    try:
        if event.detail1 == 1 and event.source.getRoleName() == "notification":
            announced.append(event.source.name)
    except Exception:
        pass


def walk(node):
    yield node
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from walk(child)


def app():
    for a in pyatspi.Registry.getDesktop(0):
        if a is not None and a.name and "korvale" in a.name.lower():
            return a
    return None


def wait_for(check, seconds):
    """Runs the bus's events until check() gives something, or time runs out."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        found = check()
        if found:
            return found
        time.sleep(0.1)
    return None


def described(node):
    """The node's role and name; None for one that went away meanwhile."""
    try:
        return node.getRoleName(), node.name
    except Exception:
        return None


def nodes(role):
    """(node, name) of every node with the role, as the tree stands now."""
    a = app()
    found = []
    for n in walk(a) if a else []:
        d = described(n)
        if d and d[0] == role:
            found.append((n, d[1]))
    return found


def named(role, name):
    return next((n for n, text in nodes(role) if text == name), None)


def act(node, name):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            return action.doAction(i)
    return False


def press(node):
    return act(node, "Press")


def checked(node):
    try:
        return node.getState().contains(pyatspi.STATE_CHECKED)
    except Exception:
        return False


def expect(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
# No speech service to reach: reading aloud, turned on, fails and says so.
nowhere = tempfile.mkdtemp()
proc = subprocess.Popen([game, "--script", fixture],
                        env=dict(os.environ, SPEECHD_ADDRESS="unix_socket:" + nowhere + "/none"))
try:
    expect(wait_for(app, 30) is not None, "the window is on the accessibility bus")
    # The first launch asks about reminders: "not now", by its action.
    not_now = wait_for(lambda: next((b for b, text in nodes("push button") if text.lower() == "not now"), None), 10)
    if not_now:
        expect(bool(press(not_now)), "the reminders question answers its press")
    happy = wait_for(lambda: named("push button", "Happy"), 30)
    expect(happy is not None, "the reply buttons are named by their titles")
    chat = named("list", "Chat")
    expect(chat is not None, "the chat is a list named Chat")
    items = [text for _, text in nodes("list item")]
    expect("Nika: First message." in items and "Nika: Second message." in items,
           "each message says who speaks: %s" % items)
    sad = named("push button", "Sad")
    expect(sad is not None and press(sad), "a reply is pressed through its action")
    reply = wait_for(lambda: named("list item", "You: Sad"), 10)
    expect(reply is not None, "the reply shows as the player's")
    wait_for(lambda: "It went wrong." in announced, 20)
    # Where no question comes first, the first message is shown as the
    # window opens, which may be before the bridge to the accessibility bus
    # is up: it is never announced twice. Every later one is announced once.
    first = "Nika: First message."
    expect(announced.count(first) <= 1,
           "%r is not announced twice (heard: %d)" % (first, announced.count(first)))
    for message in ["Nika: Second message.", "It went wrong."]:
        expect(announced.count(message) == 1,
               "%r is announced once (heard: %d)" % (message, announced.count(message)))
    # A menu switch answers a screen reader's toggle, and a notice is
    # announced as it shows: here, that the voice could not be reached.
    menu = named("push button", "Menu")
    expect(menu is not None and press(menu), "the menu opens through its action")
    switch = wait_for(lambda: named("check box", "Read aloud"), 10)
    expect(switch is not None, "the read-aloud switch is a check box named by its row")
    if switch is not None:
        expect(bool(act(switch, "Toggle")), "the switch has a toggle action")
        expect(wait_for(lambda: checked(switch), 5) is not None, "the toggle turns it on")
    notice = wait_for(lambda: next((a for a in announced if a.startswith("The game could not read aloud")), None), 30)
    expect(notice is not None, "the notice that the voice failed is announced: %s" % announced[-3:])
finally:
    proc.terminate()
    proc.wait(10)
    shutil.rmtree(nowhere, ignore_errors=True)
    pyatspi.Registry.deregisterEventListener(on_showing, "object:state-changed:showing")

sys.exit(1 if failures else 0)
