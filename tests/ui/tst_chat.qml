import QtQuick
import QtQuick.Controls
import QtTest
import Korvale
import KorvaleTest

// The chat screen as a player meets it: taps on replies, a tap to skip the
// reading pause, the swipe and the clock button, both kinds of ending panel,
// and going to the background. The story's clock is advanced, never waited.
Item {
    id: root
    width: 390
    height: 844

    // Popups the controller asked for, newest last.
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

    TestCase {
        id: test
        name: "Chat"
        when: windowShown

        function chat() { return findChild(root.stack, "chat") }

        function kinds() {
            const out = []
            for (let row = 0; row < chat().count; ++row)
                out.push(TestGame.rowKind(row))
            return out
        }

        function cell(row) {
            // A moving list takes a tap as "stop": let its scrolling end first.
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

        // A new game through the ending panel's new-game button; it stops at
        // the first message unless asked to play on to the first choice.
        function startAgain(playOn) {
            TestGame.settle()
            if (rowOf("newGameButtons") < 0)
                mouseClick(findChild(cell(rowOf("button")), "replyButton"))
            TestGame.settle()
            const panel = cell(rowOf("newGameButtons"))
            const newGame = findChild(panel, "newGameButton")
            verify(newGame, "the panel has its new-game button")
            mouseClick(newGame)
            verify(root.popups.length > 0, "the new-game question was asked")
            const ask = root.popups.pop()
            TestGame.controller.popupButtonTapped(ask.id, 1)  // "yes"
            TestGame.advance(0)
            tryCompare(view, "popupsOpen", 0, 2000)  // the rewind itself, but no reading pause
            if (playOn)
                TestGame.settle()
        }

        function initTestCase() { TestGame.markRated() }

        function init() {
            // The chat page is pushed once the game has started: on a busy
            // machine that can come after the window is shown.
            tryVerify(function() { return chat() !== null }, 20000)
            while (root.popups.length > 0)
                TestGame.controller.popupDismissed(root.popups.pop().id)
            tryCompare(view, "popupsOpen", 0, 2000)
            startAgain(true)
            wait(300)  // rows fade in
        }

        function test_1_tap_on_a_reply_button_chooses_it() {
            compare(kinds(), ["character", "character", "button", "button", "button"])
            const button = findChild(cell(3), "replyButton")
            verify(button)
            mouseClick(button)
            compare(TestGame.rowKind(2), "player")
            compare(TestGame.rowText(2), "Sad")
            compare(chat().count, 3)
            TestGame.settle()
            compare(kinds(), ["character", "character", "player", "end", "newGameButtons"])
        }

        function test_2_a_tap_skips_the_reading_pause() {
            startAgain(false)
            // A fresh game shows its first message and waits its pause.
            compare(chat().count, 1)
            TestGame.advance(1.0)
            compare(chat().count, 1)
            mouseClick(chat(), 200, 700)
            compare(chat().count, 2)
            compare(TestGame.rowText(1), "Second message.")
            TestGame.settle()
        }

        function test_3_button_group_pieces_follow_their_place() {
            const expected = ["up", "center", "down"]
            for (let i = 0; i < 3; ++i)
                compare(cell(2 + i).buttonPosition, expected[i])
            // The second message ended a run of two: the first lost its tail.
            compare(cell(0).roundBubble, true)
            compare(cell(1).roundBubble, false)
        }

        function test_4_happy_ending_panel_is_red_with_white_titles() {
            mouseClick(findChild(cell(2), "replyButton"))
            TestGame.settle()
            wait(300)
            const panel = cell(rowOf("newGameButtons"))
            compare(panel.happyEnd, true)
            compare(panel.colourName, "red")
            compare(panel.titleColour, Qt.color("white"))
            verify(findChild(panel, "endingMessage").text.length > 0)
            compare(TestGame.controller.endingsFound, 1)
        }

        function test_5_bad_ending_panel_is_yellow_with_black_titles() {
            mouseClick(findChild(cell(3), "replyButton"))
            TestGame.settle()
            wait(300)
            const panel = cell(rowOf("newGameButtons"))
            compare(panel.happyEnd, false)
            compare(panel.colourName, "yellow")
            compare(panel.titleColour, Qt.color("black"))
            const message = findChild(panel, "endingMessage").text
            compare(message, message.toUpperCase())
            verify(message.indexOf("\n") > 0)
        }

        function test_6_a_swiped_reply_can_be_changed() {
            mouseClick(findChild(cell(2), "replyButton"))  // "Happy and warm"
            const row = rowOf("player")
            const reply = cell(row)
            mouseDrag(reply, reply.width - 20, reply.height / 2, -200, 0)
            wait(400)
            verify(reply.swipe.position < 0)
            const change = findChild(reply, "changeReplyButton")
            verify(change.visible)
            mouseClick(change)
            TestGame.advance(0.3)  // the chat fades out, then rebuilds
            TestGame.settle()
            compare(kinds(), ["character", "character", "button", "button", "button"])
            compare(TestGame.decisions(), [])  // the changed reply was the first decision
        }

        function test_7_the_clock_button_opens_the_swipe_at_an_ending() {
            mouseClick(findChild(cell(2), "replyButton"))
            TestGame.settle()
            wait(300)
            verify(TestGame.controller.transcript.editing)
            const reply = cell(rowOf("player"))
            const clock = findChild(reply, "clockButton")
            verify(clock.visible)
            mouseClick(clock)
            wait(400)
            verify(reply.swipe.position < 0)
        }

        function test_8_background_pauses_and_return_waits_the_pause_again() {
            startAgain(false)
            compare(chat().count, 1)
            TestGame.advance(2.0)
            TestGame.controller.windowVisibilityChanged(false)
            TestGame.advance(30)
            compare(chat().count, 1)
            TestGame.controller.windowVisibilityChanged(true)
            TestGame.advance(2.4)
            compare(chat().count, 1)
            TestGame.advance(0.2)
            compare(chat().count, 2)
        }
    
        function test_9_the_menu_pauses_and_another_language_rebuilds_the_chat() {
            startAgain(false)
            compare(chat().count, 1)
            mouseClick(findChild(root.stack, "menuButton"))
            tryVerify(function() { return root.stack.depth === 2 && !root.stack.busy }, 2000)
            TestGame.advance(30)
            compare(chat().count, 1)  // nothing is played while the menu covers the chat
            const before = TestGame.controller.language
            const other = before === "en" ? "ru" : "en"
            mouseClick(findChild(root.stack, "menuRow_language"))
            const chooser = root.popups.pop()
            compare(chooser.screen, "LanguageController")
            TestGame.controller.popupChoiceTapped(chooser.id, other === "en" ? 0 : 1)
            compare(TestGame.controller.language, other)
            tryCompare(view, "popupsOpen", 0, 2000)
            mouseClick(findChild(root.stack, "closeMenu"))
            tryVerify(function() { return root.stack.depth === 1 && !root.stack.busy }, 2000)
            TestGame.advance(0)  // the rebuild, posted when the chat came back
            compare(chat().count, 1)   // the same first message, replayed
            TestGame.settle()
            compare(kinds(), ["character", "character", "button", "button", "button"])
        }
}
}
