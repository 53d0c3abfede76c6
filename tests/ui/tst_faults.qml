import QtQuick
import QtQuick.Controls
import QtTest
import Korvale
import KorvaleTest

// Faults a new player met in the window, each played the way the player met
// it. The story's clock is advanced, never waited.
Item {
    id: root
    width: 390
    height: 844

    property var popups: []

    Connections {
        target: TestGame.controller
        function onPopupRequested(description) { root.popups.push(description) }
    }

    GameView {
        id: view
        anchors.fill: parent
        controller: TestGame.controller
    }
    property alias stack: view.stack

    Component {
        id: relaunchedView
        StackView {}
    }
    Component {
        id: relaunchedPage
        ChatPage {}
    }

    TestCase {
        id: test
        name: "Faults"
        when: windowShown

        function chat() { return findChild(root.stack, "chat") }

        function cell(row) {
            tryVerify(function() { return !chat().moving }, 2000)
            wait(300)
            chat().positionViewAtIndex(row, ListView.Contain)
            chat().forceLayout()
            return chat().itemAtIndex(row)
        }

        function rowOf(kind) {
            for (let row = 0; row < chat().count; ++row)
                if (TestGame.rowKind(row) === kind)
                    return row
            return -1
        }

        function startAgain(playOn) {
            TestGame.settle()
            if (rowOf("newGameButtons") < 0)
                mouseClick(findChild(cell(rowOf("button")), "replyButton"))
            TestGame.settle()
            const panel = cell(rowOf("newGameButtons"))
            mouseClick(findChild(panel, "newGameButton"))
            const ask = root.popups.pop()
            TestGame.controller.popupButtonTapped(ask.id, 1)  // "yes"
            TestGame.advance(0)
            tryCompare(view, "popupsOpen", 0, 2000)
            if (playOn)
                TestGame.settle()
        }

        function openMenu() {
            mouseClick(findChild(root.stack, "menuButton"))
            tryVerify(function() { return root.stack.depth === 2 && !root.stack.busy }, 2000)
        }
        function closeMenu() {
            tryCompare(view, "popupsOpen", 0, 2000)
            mouseClick(findChild(root.stack, "closeMenu"))
            tryVerify(function() { return root.stack.depth === 1 && !root.stack.busy }, 2000)
        }

        // Whether an item shows the accent colour "#FFA700" somewhere, as
        // drawn in the window.
        function showsAccent(item) {
            const image = grabImage(root)
            const at = item.mapToItem(root, 0, 0)
            for (let y = Math.max(0, Math.floor(at.y)); y < Math.min(image.height, at.y + item.height); y += 2) {
                for (let x = Math.max(0, Math.floor(at.x)); x < Math.min(image.width, at.x + item.width); x += 2) {
                    const c = image.pixel(x, y)
                    if (c.r > 0.85 && c.g > 0.5 && c.g < 0.8 && c.b < 0.3)
                        return true
                }
            }
            return false
        }

        function initTestCase() { TestGame.markRated() }

        function init() {
            while (root.popups.length > 0)
                TestGame.controller.popupDismissed(root.popups.pop().id)
            tryCompare(view, "popupsOpen", 0, 2000)
            root.height = 844
            if (root.stack.depth > 1)
                root.stack.pop(null, StackView.Immediate)
            startAgain(true)
            wait(300)
        }

        // Whether an item shows Qt's default light-grey button somewhere on a
        // ring just inside its edge, where a styled round button has its own
        // colours and the icon does not reach.
        function showsDefaultGrey(item) {
            const image = grabImage(root)
            const centre = item.mapToItem(root, item.width / 2, item.height / 2)
            const radius = Math.min(item.width, item.height) / 2 - 3
            for (let a = 0; a < 360; a += 10) {
                const x = Math.round(centre.x + radius * Math.cos(a * Math.PI / 180))
                const y = Math.round(centre.y + radius * Math.sin(a * Math.PI / 180))
                const c = image.pixel(x, y)
                if (c.r > 0.7 && Math.abs(c.r - c.g) < 0.05 && Math.abs(c.g - c.b) < 0.05)
                    return true
            }
            return false
        }

        function openReply(reply) {
            mouseDrag(reply, reply.width - 20, reply.height / 2, -200, 0)
            tryVerify(function() { return reply.swipe.complete && reply.swipe.position < 0 }, 1000)
            wait(100)
        }

        function test_fault01_tap_to_skip_works_again_after_an_open_reply_is_gone() {
            mouseClick(findChild(cell(2), "replyButton"))
            TestGame.settle()
            wait(300)
            const reply = cell(rowOf("player"))
            mouseClick(findChild(reply, "clockButton"))
            tryVerify(function() { return reply.swipe.position < 0 }, 1000)
            wait(300)
            startAgain(false)  // the open reply goes with the old chat
            compare(chat().count, 1)
            wait(300)
            mouseClick(chat(), 200, 700)
            compare(chat().count, 2, "the tap skipped the reading pause")
        }

        function test_fault02_becoming_active_behind_the_menu_or_a_popup_does_not_resume() {
            startAgain(false)
            compare(chat().count, 1)
            openMenu()
            TestGame.controller.windowVisibilityChanged(false)
            TestGame.controller.windowVisibilityChanged(true)
            TestGame.advance(30)
            compare(chat().count, 1, "nothing is played behind the menu")
            closeMenu()
            TestGame.advance(2.6)
            compare(chat().count, 2)

            TestGame.controller.changeReplyInfoPressed()
            const info = root.popups.pop()
            TestGame.controller.windowVisibilityChanged(false)
            TestGame.controller.windowVisibilityChanged(true)
            TestGame.advance(30)
            compare(chat().count, 2, "nothing is played behind a popup")
            TestGame.controller.popupDismissed(info.id)
            TestGame.settle()
            verify(chat().count > 2)
        }

        // The language chooser's row for a language, in the popup on top.
        function chooseLanguage(code) {
            mouseClick(findChild(root.stack, "menuRow_language"))
            const chooser = root.popups[root.popups.length - 1]
            compare(chooser.screen, "LanguageController")
            const choice = findChild(root.Overlay.overlay, code === "en" ? "choice0" : "choice1")
            verify(choice, "the chooser offers " + code)
            tryVerify(function() { return choice.visible && choice.width > 0 }, 1000)
            wait(400)  // the popup has come up
            mouseClick(choice)
        }

        function test_fault03_visible_texts_follow_a_change_of_language_at_once() {
            const expected = {
                "en": { menu: "Menu", music: "Music" },
                "ru": { menu: "Меню", music: "Музыка" }
            }
            const first = TestGame.controller.language
            const other = first === "en" ? "ru" : "en"
            openMenu()
            compare(findChild(root.stack, "menuTitle").text, expected[first].menu)
            chooseLanguage(other)
            compare(TestGame.controller.language, other)
            compare(findChild(root.stack, "menuTitle").text, expected[other].menu)
            compare(findChild(root.stack, "menuRow_music").title, expected[other].music)
            compare(findChild(root.stack, "menuButton").text, expected[other].menu)
            wait(300)
            chooseLanguage(first)
            compare(findChild(root.stack, "menuButton").text, expected[first].menu)
            closeMenu()
            TestGame.settle()
        }

        function test_fault04_the_chat_fades_in_after_a_rebuild() {
            mouseClick(findChild(cell(2), "replyButton"))
            const reply = cell(rowOf("player"))
            mouseDrag(reply, reply.width - 20, reply.height / 2, -200, 0)
            tryVerify(function() { return reply.swipe.position < 0 }, 1000)
            mouseClick(findChild(reply, "changeReplyButton"))
            wait(400)  // the chat has faded out
            compare(chat().opacity, 0)
            TestGame.advance(0.3)
            TestGame.settle()
            let seenBetween = false
            tryVerify(function() {
                const o = chat().opacity
                if (o > 0.02 && o < 0.98)
                    seenBetween = true
                return o === 1
            }, 2000)
            verify(seenBetween, "the chat came back gradually, not at once")
        }

        function test_fault05_the_sound_switch_clicks_when_turned_on_not_off() {
            openMenu()
            const sound = findChild(root.stack, "soundSwitch")
            verify(sound.checked)
            TestGame.takeSounds()
            mouseClick(sound)
            compare(TestGame.controller.soundOn, false)
            compare(TestGame.takeSounds(), [])
            mouseClick(sound)
            compare(TestGame.controller.soundOn, true)
            compare(TestGame.takeSounds(), ["switch"])
            closeMenu()
        }

        function test_fault06_the_chat_keeps_its_end_in_view_on_return_and_on_resize() {
            root.height = 260  // the chat no longer fits
            wait(100)
            chat().positionViewAtEnd()
            verify(chat().atYEnd)
            openMenu()
            closeMenu()
            wait(300)
            verify(chat().atYEnd, "back from the menu at the end")
            const last = chat().itemAtIndex(chat().count - 1)
            verify(last.mapToItem(root, 0, last.height).y <= root.height, "the last reply is in the window")
            root.height = 200
            wait(300)
            verify(chat().atYEnd, "after a resize at the end")
            root.height = 844
        }

        function test_fault07_a_long_reply_title_is_shown_whole() {
            const button = findChild(cell(4), "replyButton")
            const label = button.contentItem
            verify(label.text.length > 40)
            verify(!label.truncated, "not cut")
            verify(label.lineCount > 1, "wrapped")
            verify(button.height >= label.implicitHeight, "the button grew to hold it")
        }

        function test_fault08_switches_and_the_chosen_language_look_on_when_on() {
            openMenu()
            const music = findChild(root.stack, "musicSwitch")
            verify(music.checked)
            verify(showsAccent(music), "a switch that is on shows the accent")
            mouseClick(music)
            verify(!music.checked)
            wait(300)
            verify(!showsAccent(music), "a switch that is off does not")
            mouseClick(music)
            mouseClick(findChild(root.stack, "menuRow_language"))
            const chosen = TestGame.controller.language === "en" ? "choice0" : "choice1"
            const other = chosen === "choice0" ? "choice1" : "choice0"
            wait(500)  // the chooser has come up
            verify(showsAccent(findChild(root.Overlay.overlay, chosen)), "the chosen language stands out")
            verify(!showsAccent(findChild(root.Overlay.overlay, other)))
            TestGame.controller.popupDismissed(root.popups.pop().id)
            closeMenu()
        }

        function test_fault09_the_hidden_typing_indicator_does_not_animate() {
            verify(!TestGame.controller.typing)
            const footer = chat().footerItem
            const frame = footer.frame
            wait(400)
            compare(footer.frame, frame)
        }

        // The window of a relaunched game takes its final size only after the
        // saved chat has been revealed (as when the desktop fits it on screen).
        function test_fault10_after_a_relaunch_the_typing_indicator_is_whole() {
            const again = TestGame.relaunchLongChat()
            const view = relaunchedView.createObject(root, { width: root.width, height: root.height })
            view.push(relaunchedPage, { controller: again })
            TestGame.advance(0)  // the replay's reveal
            wait(50)
            view.height = root.height - 40
            wait(300)
            verify(again.typing)
            const list = findChild(view, "chat")
            verify(list.contentHeight > 3 * list.height, "a long chat")
            const image = findChild(list.footerItem, "typingImage")
            verify(image.visible)
            const bottom = image.mapToItem(list, 0, image.height).y
            verify(bottom <= list.height + 0.5, "the indicator's bottom " + bottom + " is inside " + list.height)
            again.didDisappear()  // the second game stops here
            view.destroy()
            wait(50)
        }

        function test_fault11_a_tap_on_your_own_reply_skips_the_pause() {
            mouseClick(findChild(cell(2), "replyButton"))
            TestGame.advance(0)  // the jump: the reply's reading pause begins
            const count = chat().count
            const reply = cell(rowOf("player"))
            mouseClick(findChild(reply, "bubble"))
            compare(chat().count, count + 1, "a tap on the reply's bubble skipped the pause")
            mouseClick(reply, 20, reply.height / 2)
            compare(chat().count, count + 2, "a tap beside the reply skipped the pause")
            TestGame.settle()
        }

        function test_fault12_a_tap_elsewhere_closes_an_open_reply_and_taps_skip_again() {
            mouseClick(findChild(cell(2), "replyButton"))
            TestGame.advance(0)
            const reply = cell(rowOf("player"))
            openReply(reply)
            const count = chat().count
            mouseClick(cell(0), 200, 10)  // the first message's row
            tryCompare(reply.swipe, "position", 0, 1000)
            compare(chat().count, count, "the tap closed the reply and did nothing else")
            wait(300)
            mouseClick(cell(0), 200, 10)
            compare(chat().count, count + 1, "taps skip again")
            TestGame.settle()
        }

        function test_fault13_nothing_of_the_change_button_stays_after_it_closes() {
            mouseClick(findChild(cell(2), "replyButton"))
            const reply = cell(rowOf("player"))
            openReply(reply)
            verify(showsAccent(reply), "the open reply shows its button")
            reply.swipe.close()
            tryCompare(reply.swipe, "position", 0, 1000)
            wait(300)
            verify(!showsAccent(reply), "nothing of the button remains")
            TestGame.settle()
        }

        function test_fault14_a_scroll_closes_an_open_reply() {
            mouseClick(findChild(cell(2), "replyButton"))
            TestGame.settle()
            root.height = 300  // the chat no longer fits
            wait(300)
            const reply = cell(rowOf("player"))
            openReply(reply)
            chat().positionViewAtEnd()
            wait(100)
            mouseDrag(chat(), 200, 60, 0, 160)  // back up the chat
            tryCompare(reply.swipe, "position", 0, 1000)
            root.height = 844
        }

        function test_fault15_the_clock_button_wears_the_game_s_colours() {
            mouseClick(findChild(cell(2), "replyButton"))
            TestGame.settle()
            wait(300)
            const clock = findChild(cell(rowOf("player")), "clockButton")
            verify(clock.visible)
            verify(!showsDefaultGrey(clock), "not the default light-grey button")
        }
    }
}
