#!/usr/bin/env python3
"""Figures about a story script that explore and check do not give.

    scripts/story-stats.py [SCRIPT] [--runs N] [--seed S] [--chatfic PATH] [--json]

Reads the script through `chatfic tree` (so it is parsed exactly as the game
parses it), then plays it the way the engine does, in Python:

- a random player (every offered reply equally likely, random commands by
  their percentages) plays N games: the choices met per episode (fewest to
  most, and the mean), the odds of each ending, the reading time (the pauses
  the chat makes after each entry, as the game times them: 0.065 s a
  character for the story's lines, 0.055 s for the player's replies, never
  less than 2.5 s; a player who taps through reads faster), and the longest
  stretch of messages without a choice;
- every choice set (a point with buttons) is judged over the states in
  which those games met it (up to --sets-states of them), by playing each of
  its buttons on with the same random continuations (--sets-seeds of them;
  every later choice and draw depends only on the seed and the place): when
  the buttons' paths meet again with the same items, the set changes
  "nothing" or "only trust"; when they never meet again, or meet with other
  items, it changes what comes later: the choices offered or the ending
  ("structural"), or only what is said ("shows later").

Characters are counted as code points (the game counts what a reader sees as
one character), so accented and combined letters may count a little high.

SCRIPT defaults to the bundled English story; chatfic is looked for in
build/dev, build/release, build/test, then on PATH.
"""

import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
from collections import Counter, defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The engine's command forms, in the order it tries them (exact matches).
FORMS = [
    ("nextBlock", r">>\s*block\s*\d+"),
    ("nextPoint", r">>\s*\d+"),
    ("sequence", r"&&.*&&"),
    ("random", r"\|\|.*\|\|"),
    ("plusItem", r"\+\+\s*\S+\s*\d*"),
    ("minusItem", r"--\s*\S+\s*\d*"),
    ("equalItem", r"==\s*\S+\s*\d+"),
    ("conditionIfElse", r"\?\?.+\?\?.+"),
]

CHAR_PAUSE, REPLY_PAUSE, MIN_PAUSE = 0.065, 0.055, 2.5


def find_chatfic(given):
    if given:
        return given
    for build in ("dev", "release", "test"):
        path = os.path.join(ROOT, "build", build, "chatfic")
        if os.access(path, os.X_OK):
            return path
    found = shutil.which("chatfic")
    if not found:
        sys.exit("story-stats: chatfic not found (build it, or pass --chatfic)")
    return found


def command_type(text):
    for name, pattern in FORMS:
        m = re.match(pattern, text, re.S)
        if m and m.group(0) == text:
            return name
    return "message"


def is_true(cond, items):
    """A condition as the engine reads it: || binds looser than &&."""
    parts = cond.split("||")
    if len(parts) >= 2:
        return any(is_true(p, items) for p in parts)
    parts = cond.split("&&")
    if len(parts) >= 2:
        return all(is_true(p, items) for p in parts)

    def operand(word):
        word = word.strip(" \t")
        if re.fullmatch(r"[+-]?\d+", word):
            return int(word)
        return items.get(word.lower(), 0)

    for op in ("<=", ">=", "<", ">", "==", "!="):
        at = cond.find(op)
        if at < 0:
            continue
        left = operand(cond[:at])
        right = operand(cond[at + len(op):].split(op)[0])
        return {"<=": left <= right, ">=": left >= right, "<": left < right,
                ">": left > right, "==": left == right, "!=": left != right}[op]
    words = re.split(r"\s+", cond.strip(" \t"))
    return len(words) == 1 and items.get(cond.strip(" \t").lower(), 0) > 0


def pause(kind, text):
    if kind in ("button", "newGameButtons"):
        return 0.0
    per = REPLY_PAUSE if kind == "player" else CHAR_PAUSE
    return max(MIN_PAUSE, len(text) * per)


class Game:
    """One playthrough, stepping the tree as the engine steps the script."""

    def __init__(self, tree, rng, policy=None):
        self.blocks = tree["blocks"]
        self.rng = rng
        self.policy = policy or (lambda game, offered: game.rng.choice(offered))
        self.items = {}
        self.block = 0
        self.point = 0
        self.shown = []  # (kind, text, block, (block, point))
        self.stops = []  # ("choice", place, offered) / ("roll", place, part) / ("end", place, happy)
        self.trail = None  # when kept: every point entered, with the items and the stops so far

    def stops_after(self, place):
        for where, _, stops in self.trail:
            if where == place:
                return self.stops[stops:]
        return self.stops

    # Runs one command text; returns a jump target (block, point) or None.
    def run(self, text, place):
        text = text.strip(" \t")
        kind = command_type(text)
        if kind == "nextBlock":
            return (int(re.sub(r">>\s*block\s*", "", text)), 0)
        if kind == "nextPoint":
            return (place[0], int(re.sub(r">>\s*", "", text)))
        if kind == "sequence":
            for part in re.split(r"&&", text)[1:-1]:
                target = self.run(part, place)
                if target:
                    return target
            return None
        if kind == "random":
            roll = self.rng.randint(1, 100)
            total = 0
            for index, part in enumerate(re.split(r"\|\|", text)[1:-1]):
                pieces = part.split("%")
                total += int(pieces[0].strip())
                if total >= roll:
                    self.stops.append(("roll", place, index))
                    return self.run(pieces[1] if len(pieces) > 1 else "", place)
            return None
        if kind in ("plusItem", "minusItem", "equalItem"):
            words = re.split(r"\s+", re.sub(r"^(\+\+|--|==)", "", text).strip())
            name = words[0].lower()
            value = self.items.get(name, 0)
            if kind == "plusItem":
                value = value + int(words[1]) if len(words) == 2 else 1
            elif kind == "minusItem":
                value = max(0, value - int(words[1])) if len(words) == 2 else 0
            else:
                value = int(words[1])
            self.items[name] = value
            return None
        if kind == "conditionIfElse":
            parts = re.split(r"\?\?", text)
            rest = parts[2].strip(" \t")
            branches = re.split(r"::", rest)
            if is_true(parts[1], self.items):
                return self.run(branches[0], place)
            if len(branches) == 2:
                return self.run(branches[1], place)
            return None
        self.shown.append(("character", text, place[0], place))
        return None

    def play(self, limit=100000):
        steps = 0
        while steps < limit:
            steps += 1
            place = (self.block, self.point)
            self.entry = (self.block, self.point, tuple(sorted((k, v) for k, v in self.items.items() if v)))
            if self.trail is not None:
                self.trail.append(((self.block, self.point), self.entry[2], len(self.stops)))
            point = self.blocks[self.block]["points"][self.point]
            target = None
            buttons = []
            for child in point["children"]:
                if child["kind"] == "button":
                    buttons.append(child)
                    continue
                if child["kind"] == "phrase":
                    if child["type"] == "newGameButtons":
                        self.stops.append(("end", place, child.get("happy", False)))
                        return place
                    self.shown.append((child["type"], child["text"], self.block, place))
                    continue
                target = self.run(child["text"], place)
                if target:
                    break
            if not target and buttons:
                offered = [b for b in buttons if not b["condition"] or is_true(b["condition"], self.items)]
                self.stops.append(("choice", place, tuple(b["index"] for b in offered)))
                button = self.policy(self, offered)
                self.shown.append(("player", button["reply"].strip(), self.block, place))
                target = self.run(button["command"]["text"], place)
            if not target:
                raise RuntimeError("play stops at %s:%s" % place)
            self.block, self.point = target
        raise RuntimeError("no ending within %d points" % limit)


def first_ending_line(tree, place):
    for child in tree["blocks"][place[0]]["points"][place[1]]["children"]:
        if child.get("type") == "end":
            return child["text"]
    return ""


def live_state(game):
    # where the point of the choice was entered, with the items then
    return game.entry


def clone_at(tree, state, rng, policy=None):
    game = Game(tree, rng, policy)
    game.block, game.point, items = state
    game.items = dict(items)
    return game


def play_button(tree, state, button, seed):
    """Plays `button` at the choice of `state`, then on: every later choice and
    draw depends only on the seed, the place and how often it was met, so two
    buttons whose paths meet again with the same items go on the same way."""
    visits = Counter()

    def rng_at(place):
        visits[place] += 1
        return random.Random("%d/%d:%d/%d" % (seed, place[0], place[1], visits[place]))

    class PlaceRandom:
        def __init__(self):
            self.game = None

        def randint(self, a, b):
            return rng_at((self.game.block, self.game.point)).randint(a, b)

    first = [True]

    def policy(game, offered):
        if first[0]:
            first[0] = False
            return next((b for b in offered if b["index"] == button), offered[0])
        return rng_at((game.block, game.point)).choice(offered)

    source = PlaceRandom()
    game = clone_at(tree, state, source, policy)
    source.game = game
    game.trail = []
    game.play()
    return game


def judge_sets(tree, choice_states, seeds):
    """For each choice set: do its buttons' paths meet again, and with what?

    "diverges": some button's path never meets the others' again, or meets
    them with other items (trust aside); "trust only": they meet with the same
    items but trust; "nothing": the same items, trust too. Those that diverge
    are "structural" when what comes after differs in the choices offered or
    the ending, else they change only what is said."""
    verdict = {}
    for place, states in sorted(choice_states.items()):
        worst = "nothing"
        structural = False
        rank = {"nothing": 0, "trust only": 1, "diverges": 2}
        for state in states:
            probe = play_button(tree, state, None, 0)
            offered = list(probe.stops[0][2])
            if len(offered) < 2:
                continue
            for seed in seeds:
                games = [play_button(tree, state, b, seed) for b in offered]
                trails = [g.trail[1:] for g in games]  # from the point after the choice
                places0 = [t[0] for t in trails[0]]
                meet = None
                for i, where in enumerate(places0):
                    if all(any(e[0] == where for e in t) for t in trails[1:]):
                        meet = where
                        break
                if meet is None:
                    kind = "diverges"
                else:
                    at = [next(e[1] for e in t if e[0] == meet) for t in trails]
                    if len(set(at)) == 1:
                        kind = "nothing"
                    elif len({tuple(kv for kv in a if kv[0] != "trust") for a in at}) == 1:
                        kind = "trust only"
                    else:
                        kind = "diverges"
                if rank[kind] > rank[worst]:
                    worst = kind
                if kind == "diverges":
                    after = []
                    for g in games:
                        after.append(tuple(g.stops[1:] if meet is None else g.stops_after(meet)))
                    if len(set(after)) > 1:
                        structural = True
        if worst == "diverges":
            verdict[place] = "structural" if structural else "shows later"
        else:
            verdict[place] = worst
    return verdict


DEFAULT_THREADS = {
    "en": ["bus:coming:bus", "lena:lena > 1:Lena,daughter,red coat"],
    "ru": ["bus:coming:автобус", "lena:lena > 1:Лен,доч,красном пальто"],
}


def parse_thread(text):
    name, cond, words = text.split(":", 2)
    return name, cond, [w.lower() for w in words.split(",") if w]


def dropped_threads(game, threads, after):
    """The threads of `threads` a finished game started and never names
    again from its first entry at `after` on."""
    start = next((i for i, entry in enumerate(game.shown) if entry[3] == after), None)
    if start is None:
        return []
    said = " ".join(entry[1] for entry in game.shown[start:]).lower()
    return [name for name, cond, words in threads
            if is_true(cond, game.items) and not any(w in said for w in words)]


def condition_items(cond):
    return {w.lower() for w in re.findall(r"[^\s<>=!&|?]+", cond) if not re.fullmatch(r"[+-]?\d+", w)}


def gate_of(tree, place, button):
    """The items read by the if-else points a button leads to before any line
    is shown, when they can send it two ways; else an empty set."""
    target = button["command"]["text"].strip()
    items = set()
    seen = set()
    while True:
        m = re.search(r"&&\s*>>\s*(\d+)\s*&&$|^>>\s*(\d+)$", target)
        if not m:
            return items
        point_at = (place[0], int(m.group(1) or m.group(2)))
        if point_at in seen:
            return items
        seen.add(point_at)
        children = tree["blocks"][point_at[0]]["points"][point_at[1]]["children"]
        if len(children) != 1 or children[0]["kind"] == "button" or \
                command_type(children[0]["text"].strip()) != "conditionIfElse":
            return items
        parts = re.split(r"\?\?", children[0]["text"].strip())
        branches = [b.strip() for b in parts[2].split("::")]
        if len(branches) != 2 or branches[0] == branches[1]:
            return items
        if rejoins(tree, point_at[0], branches[0], branches[1]) or \
                rejoins(tree, point_at[0], branches[1], branches[0]):
            return items  # one way only adds a beat on the way to the other
        items |= condition_items(parts[1])
        return items


def rejoins(tree, block, jump, other):
    """Whether the point `jump` leads to goes straight on to where `other` leads."""
    m = re.fullmatch(r">>\s*(\d+)", jump)
    if not m:
        return False
    children = tree["blocks"][block]["points"][int(m.group(1))]["children"]
    return bool(children) and children[-1]["kind"] != "button" and children[-1]["text"].strip() == other


def shown_conditions(tree, place):
    """The items read by the conditions of a choice point's lines."""
    items = set()
    for child in tree["blocks"][place[0]]["points"][place[1]]["children"]:
        text = child.get("text", "").strip()
        if child["kind"] != "button" and command_type(text) == "conditionIfElse":
            items |= condition_items(re.split(r"\?\?", text)[1])
    return items


def hidden_gates(tree, meters):
    """(place, button index) -> the hidden items its outcome turns on."""
    gates = {}
    for block in tree["blocks"]:
        for point in block["points"]:
            place = (block["index"], point["index"])
            told = shown_conditions(tree, place)
            for child in point["children"]:
                if child["kind"] != "button":
                    continue
                read = gate_of(tree, place, child) & meters
                hidden = read - told - condition_items(child["condition"] or "")
                if hidden:
                    gates[(place, child["index"])] = hidden
    return gates


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("script", nargs="?", default=os.path.join(ROOT, "resources/en.lproj/Script.txt"))
    parser.add_argument("--runs", type=int, default=100000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--chatfic")
    parser.add_argument("--sets-states", type=int, default=40,
                        help="states per choice set judged (the first met)")
    parser.add_argument("--sets-seeds", type=int, default=6,
                        help="random continuations per state when judging a set")
    parser.add_argument("--thread", action="append",
                        help="NAME:CONDITION:WORD[,WORD...], a thread an ending should name")
    parser.add_argument("--after", default="5:6", help="B:P from whose first entry threads are looked for")
    parser.add_argument("--meters", default="trust,emil,warmth,lie",
                        help="items the chat does not show")
    parser.add_argument("--json", action="store_true")
    parser.add_argument("--check", action="store_true",
                        help="exit 1 when a happy ending drops a thread, a hidden gate is pressed "
                             "or a choice offers one reply only")
    args = parser.parse_args()

    tree = json.loads(subprocess.run([find_chatfic(args.chatfic), "tree", args.script],
                                     check=True, capture_output=True, text=True).stdout)
    names = [b["name"] for b in tree["blocks"]]
    rng = random.Random(args.seed)
    language = "ru" if "/ru." in args.script or args.script.endswith("ru.txt") else "en"
    threads = [parse_thread(t) for t in (args.thread or DEFAULT_THREADS[language])]
    after = tuple(int(n) for n in args.after.split(":"))
    gates = hidden_gates(tree, {m.strip().lower() for m in args.meters.split(",")})
    dropped = Counter()  # thread -> happy endings that dropped it
    started = Counter()  # thread -> happy endings that started it
    gated_games = 0
    lone_offered = Counter()  # choice set -> games in which it offered one reply only
    lone_games = 0
    gate_branches = defaultdict(Counter)  # gate -> Counter(where it led)

    per_episode = defaultdict(Counter)  # episode -> Counter(choices met)
    endings = Counter()
    seconds = []
    longest = (0, 0.0, "", "")  # messages, seconds, from, to
    choice_states = defaultdict(list)
    per_game = []
    for _ in range(args.runs):
        game = Game(tree, rng)
        states_here = []
        pressed_gates = []

        def policy(g, offered, states_here=states_here, pressed_gates=pressed_gates):
            states_here.append(live_state(g))
            button = g.rng.choice(offered)
            gate = ((g.block, g.point), button["index"])
            if gate in gates:
                pressed_gates.append((gate, len(g.trail)))
            return button

        game.policy = policy
        game.trail = []
        end = game.play()
        endings[end] += 1
        if happy_of(tree, end):
            for name, cond, _ in threads:
                if is_true(cond, game.items):
                    started[name] += 1
            for name in dropped_threads(game, threads, after):
                dropped[name] += 1
        for gate, at in pressed_gates:
            nxt = next((t[0] for t in game.trail[at:] if not is_gate_point(tree, t[0])), None)
            gate_branches[gate]["%d:%d" % nxt if nxt else "?"] += 1
        gated_games += bool(pressed_gates)
        lone = {stop[1] for stop in game.stops if stop[0] == "choice" and len(stop[2]) == 1}
        for place in lone:
            lone_offered[place] += 1
        lone_games += bool(lone)
        met = Counter(stop[1][0] for stop in game.stops if stop[0] == "choice")
        per_game.append(sum(met.values()))
        reached = {entry[2] for entry in game.shown} | {end[0]}
        for block in range(len(names)):
            if block in reached or met[block]:
                per_episode[block][met[block]] += 1
        seconds.append(sum(pause(entry[0], entry[1]) for entry in game.shown))
        run_messages, run_seconds, start = 0, 0.0, None
        for kind, text, _, where in game.shown:
            if kind == "player":
                run_messages, run_seconds = 0, 0.0
                continue
            if kind == "end":
                continue
            if run_messages == 0:
                start = where
            run_messages += 1
            run_seconds += pause(kind, text)
            if run_messages > longest[0]:
                longest = (run_messages, run_seconds, "%d:%d" % start, "%d:%d" % where)
        for state in states_here:
            place = state[:2]
            if len(choice_states[place]) < args.sets_states and state not in choice_states[place]:
                choice_states[place].append(state)

    point_count = sum(len(b["points"]) for b in tree["blocks"])
    all_sets = [(b["index"], p["index"]) for b in tree["blocks"] for p in b["points"]
                if any(c["kind"] == "button" for c in p["children"])]
    verdict = judge_sets(tree, choice_states, range(args.sets_seeds))
    single = [place for place in all_sets if sum(
        1 for c in tree["blocks"][place[0]]["points"][place[1]]["children"] if c["kind"] == "button") == 1]

    out = {
        "script": args.script,
        "points": point_count,
        "choice_sets": len(all_sets),
        "choice_sets_met": len(choice_states),
        "runs": args.runs,
        "choices_per_episode": {
            "%d %s" % (b, names[b]): {
                "reached": sum(per_episode[b].values()),
                "min": min(per_episode[b]) if per_episode[b] else 0,
                "max": max(per_episode[b]) if per_episode[b] else 0,
                "mean": round(sum(k * v for k, v in per_episode[b].items()) /
                              max(1, sum(per_episode[b].values())), 2),
            } for b in range(len(names))
        },
        "choices_per_game": {"min": min(per_game), "max": max(per_game),
                             "mean": round(sum(per_game) / len(per_game), 2)},
        "endings": [
            {"place": "%d:%d" % place, "happy": happy_of(tree, place),
             "percent": round(100.0 * n / args.runs, 2), "first_line": first_ending_line(tree, place)}
            for place, n in sorted(endings.items(), key=lambda kv: -kv[1])
        ],
        "happy_percent": round(100.0 * sum(n for p, n in endings.items() if happy_of(tree, p)) / args.runs, 2),
        "reading_minutes": {
            "mean": round(sum(seconds) / len(seconds) / 60, 1),
            "min": round(min(seconds) / 60, 1),
            "max": round(max(seconds) / 60, 1),
        },
        "longest_without_choice": {"messages": longest[0], "seconds": round(longest[1]),
                                   "from": longest[2], "to": longest[3]},
        "one_reply_offered": {
            "percent_of_games": round(100.0 * lone_games / args.runs, 2),
            "sets": {"%d:%d" % p: round(100.0 * n / args.runs, 2) for p, n in sorted(lone_offered.items())},
        },
        "threads_dropped": {
            name: {"happy_endings_started": started[name],
                   "percent_dropped": round(100.0 * dropped[name] / max(1, started[name]), 2)}
            for name, _, _ in threads
        },
        "hidden_gates": {
            "percent_of_games": round(100.0 * gated_games / args.runs, 2),
            "buttons": {"%d:%d button %d" % (g[0][0], g[0][1], g[1]): {
                "items": sorted(items), "led_to": dict(gate_branches[g])} for g, items in sorted(gates.items())},
        },
        "sets": {
            kind: sorted(("%d:%d" % p for p, v in verdict.items() if v == kind), key=placekey)
            for kind in ("structural", "shows later", "trust only", "nothing")
        } | {
            "one button": sorted(("%d:%d" % p for p in single), key=placekey),
        },
    }
    failed = args.check and (any(t["percent_dropped"] for t in out["threads_dropped"].values()) or
                             out["hidden_gates"]["percent_of_games"] or
                             out["one_reply_offered"]["percent_of_games"])
    if args.json:
        json.dump(out, sys.stdout, ensure_ascii=False, indent=1)
        print()
        sys.exit(1 if failed else 0)
    print("%s: %d points, %d choice sets (%d met), %d random games" %
          (args.script, point_count, len(all_sets), len(choice_states), args.runs))
    print("choices met per game, by episode (fewest-most, mean; games that reach it):")
    for key, figures in out["choices_per_episode"].items():
        print("  %-32s %2d-%-2d  mean %5.2f  (%d)" % (key, figures["min"], figures["max"], figures["mean"],
                                                     figures["reached"]))
    g = out["choices_per_game"]
    print("  %-32s %2d-%-2d  mean %5.2f" % ("whole game", g["min"], g["max"], g["mean"]))
    print("endings for a random player (%.1f%% happy):" % out["happy_percent"])
    for ending in out["endings"]:
        print("  %5.1f%%  %-5s %-5s %s" % (ending["percent"], "happy" if ending["happy"] else "bad",
                                          ending["place"], ending["first_line"][:70]))
    r = out["reading_minutes"]
    print("reading time (pauses as the game makes them): mean %.1f min, %.1f to %.1f" % (r["mean"], r["min"], r["max"]))
    print("longest stretch without a choice: %d messages, %d s (%s to %s)" %
          (longest[0], out["longest_without_choice"]["seconds"], longest[2], longest[3]))
    lone = out["one_reply_offered"]
    print("games that meet a choice with one reply offered: %.1f%%%s" % (
        lone["percent_of_games"], "".join(" (%s %.1f%%)" % kv for kv in lone["sets"].items())))
    print("threads started and never named again after %s, in happy endings:" % args.after)
    for name, figures in out["threads_dropped"].items():
        print("  %-6s %5.1f%% of %d" % (name, figures["percent_dropped"], figures["happy_endings_started"]))
    h = out["hidden_gates"]
    print("hidden gates: %.1f%% of games press one" % h["percent_of_games"])
    for key, figures in h["buttons"].items():
        print("  %s on %s: %s" % (key, ",".join(figures["items"]),
                                  " ".join("%s %d" % kv for kv in sorted(figures["led_to"].items()))))
    sets = out["sets"]
    print("choice sets: %d change what comes later (%d of them only what is said), %d only trust, "
          "%d nothing; %d with one button" % (len(sets["structural"]) + len(sets["shows later"]),
                                               len(sets["shows later"]), len(sets["trust only"]),
                                               len(sets["nothing"]), len(sets["one button"])))
    for key in ("shows later", "trust only", "nothing", "one button"):
        print("  %s: %s" % (key, " ".join(sets[key])))
    if failed:
        sys.exit("story-stats: a thread is dropped, a hidden gate pressed or a choice left with one reply")


def is_gate_point(tree, place):
    children = tree["blocks"][place[0]]["points"][place[1]]["children"]
    return len(children) == 1 and children[0]["kind"] != "button" and \
        command_type(children[0]["text"].strip()) == "conditionIfElse"


def placekey(text):
    return tuple(int(n) for n in text.split(":"))


def happy_of(tree, place):
    for child in tree["blocks"][place[0]]["points"][place[1]]["children"]:
        if child.get("type") == "newGameButtons":
            return bool(child.get("happy"))
    return False


if __name__ == "__main__":
    main()
