import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import Korvale
import KorvaleTest

// The window played with the keys alone, and read as a screen reader reads
// it: the names and roles of its rows and controls, the messages announced
// as they arrive, the text size and the reading speed. Every setting changed
// here is put back, since the next test files share the game.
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
        name: "Access"
        when: windowShown

        function chat() { return findChild(root.stack, "chat") }
        function focused() { return root.Window.activeFocusItem }
        function rowOf(kind) {
            for (let row = 0; row < chat().count; ++row)
                if (TestGame.rowKind(row) === kind)
                    return row
            return -1
        }
        function cell(row) {
            tryVerify(function() { return !chat().moving }, 2000)
            chat().positionViewAtIndex(row, ListView.Contain)
            chat().forceLayout()
            return chat().itemAtIndex(row)
        }
        function key(k, modifiers) {
            keyClick(k, modifiers === undefined ? Qt.NoModifier : modifiers)
        }
        // The popup on top, through its content.
        function popupOnTop() {
            const content = findChild(root.Overlay.overlay, "popupContent")
            verify(content, "a popup is open")
            return content.dialog
        }
        function noPopups() { tryCompare(view, "popupsOpen", 0, 2000) }
        function settlePopups() { wait(450) }
        // Tab until the focused item passes the check; the item, or null.
        function tabTo(check, backwards) {
            for (let i = 0; i < 40; ++i) {
                key(Qt.Key_Tab, backwards ? Qt.ShiftModifier : Qt.NoModifier)
                const item = focused()
                if (item && check(item))
                    return item
            }
            return null
        }
        function named(prefix) {
            return function(item) { return String(item.Accessible.name).startsWith(prefix) }
        }
        function ring(item) {
            for (let i = 0; i < item.children.length; ++i) {
                const c = item.children[i]
                if (c.border !== undefined && c.border.width === 3 && c.color.a === 0)
                    return c
            }
            return item.background ? ring(item.background) : null
        }

        // A new game by the keys: Tab to the ending panel's new-game button,
        // Space, then Enter on "yes" in the question, where the focus went.
        function newGameByKeys() {
            TestGame.settle()
            if (rowOf("newGameButtons") < 0) {
                key(Qt.Key_1)
                TestGame.settle()
            }
            cell(rowOf("newGameButtons"))
            const button = tabTo(function(item) { return item.objectName === "newGameButton" })
            verify(button, "Tab reaches the new-game button")
            key(Qt.Key_Space)
            settlePopups()
            verify(view.popupsOpen === 1, "the question opened")
            verify(focused().objectName.startsWith("popupButton"), "focus moved into the popup")
            verify(focused().visualFocus, "with its ring")
            key(Qt.Key_Tab)
            compare(focused().objectName, "popupButton1")
            key(Qt.Key_Return)  // yes
            TestGame.advance(0)
            noPopups()
        }

        function initTestCase() {
            TestGame.markRated()
            root.stack.currentItem.forceActiveFocus()
        }

        function init() {
            while (root.popups.length > 0)
                TestGame.controller.popupDismissed(root.popups.pop().id)
            noPopups()
            if (root.stack.depth > 1)
                root.stack.pop(null, StackView.Immediate)
            root.stack.currentItem.forceActiveFocus()
        }

        function test_1_the_opening_played_with_the_keys_alone() {
            newGameByKeys()
            compare(chat().count, 1)
            const announcer = findChild(root.stack, "announcer")
            const announced = announcer.announced
            key(Qt.Key_Space)  // skips the reading pause, as a tap does
            compare(chat().count, 2)
            compare(announcer.announced, announced + 1, "the new message is announced once")
            compare(announcer.Accessible.name, "Nika: Second message.")
            TestGame.settle()
            compare(rowOf("button"), 2)
            compare(announcer.announced, announced + 1, "the reply buttons are not announced")
            key(Qt.Key_7)  // no such reply: nothing happens
            compare(rowOf("button"), 2)
            key(Qt.Key_2)
            compare(TestGame.rowKind(2), "player")
            compare(TestGame.rowText(2), "Sad")
            TestGame.settle()
            compare(Number(TestGame.decisions()[0]), 1)

            // The reply is changed from the keys: Tab to it, Enter.
            cell(2)
            const reply = tabTo(named("You: "), true)
            verify(reply, "Shift+Tab reaches the reply")
            compare(reply.Accessible.name, "You: Sad")
            verify(ring(reply).visible, "the focused reply shows the ring")
            key(Qt.Key_Return)
            TestGame.settle()
            wait(350)
            compare(rowOf("player"), -1)
            compare(rowOf("button"), 2)
            key(Qt.Key_1)
            compare(TestGame.rowText(2), "Happy and warm")
            TestGame.settle()

            // Escape opens the menu and goes back from it.
            key(Qt.Key_Escape)
            tryVerify(function() { return root.stack.depth === 2 && !root.stack.busy }, 2000)
            const close = tabTo(function(item) { return item.objectName === "closeMenu" })
            verify(close, "Tab reaches the close button")
            verify(ring(close).visible, "a visible focus ring")
            key(Qt.Key_Escape)
            tryVerify(function() { return root.stack.depth === 1 && !root.stack.busy }, 2000)
            verify(root.stack.currentItem.activeFocus, "the keys play the chat again")
        }

        function test_2_escape_closes_a_popup_and_focus_returns() {
            TestGame.settle()
            cell(rowOf("newGameButtons"))
            const button = tabTo(function(item) { return item.objectName === "newGameButton" })
            key(Qt.Key_Space)
            settlePopups()
            compare(view.popupsOpen, 1)
            key(Qt.Key_Escape)  // as a tap outside: no new game
            noPopups()
            verify(rowOf("newGameButtons") >= 0, "the story is where it was")
            compare(focused(), button)
        }

        function test_3_names_and_roles_for_a_screen_reader() {
            newGameByKeys()
            const list = chat()
            compare(list.Accessible.role, Accessible.List)
            compare(list.Accessible.name, "Chat")
            const typing = list.footerItem
            compare(typing.Accessible.name, "Nika is typing…")
            compare(typing.Accessible.ignored, !TestGame.controller.typing)
            compare(cell(0).Accessible.name, "Nika: First message.")
            compare(cell(0).Accessible.role, Accessible.ListItem)
            TestGame.settle()
            const reply = findChild(cell(rowOf("button")), "replyButton")
            compare(reply.Accessible.name, "Happy")
            compare(reply.Accessible.role, Accessible.Button)
            key(Qt.Key_1)
            TestGame.settle()
            compare(cell(2).Accessible.name, "You: Happy and warm")
            const narration = cell(3)
            compare(narration.Accessible.name, "Narration on the right.")

            key(Qt.Key_Escape)
            tryVerify(function() { return root.stack.depth === 2 && !root.stack.busy }, 2000)
            const music = findChild(root.stack, "musicSwitch")
            compare(music.Accessible.name, "Music")
            verify(music.checked)
            const speed = findChild(root.stack, "menuRow_readingSpeed")
            compare(speed.Accessible.name, "Reading speed, Normal")
            compare(findChild(root.stack, "closeMenu").Accessible.name, "Close the menu")

            // A popup is a dialog named by its title.
            mouseClick(findChild(root.stack, "menuRow_language"))
            settlePopups()
            settlePopups()
            const dialog = popupOnTop()
            compare(dialog.screen, "LanguageController")
            compare(dialog.contentItem.Accessible.role, Accessible.Dialog)
            compare(dialog.contentItem.Accessible.name, "LANGUAGE")
            verify(focused().objectName.startsWith("choice"), "focus moved into the popup")
            key(Qt.Key_Escape)
            noPopups()

            // A notice is a notification named by its text, heard as it shows;
            // the count behind it and its close button are named too.
            TestGame.tellPlayer("notice_saving_failed", "the disk is full")
            TestGame.tellPlayer("notice_store_locked", "")
            const notice = findChild(view, "notice")
            tryVerify(function() { return notice.visible }, 1000)
            compare(notice.Accessible.role, Accessible.Notification)
            compare(notice.Accessible.name, TestGame.controller.strings.text("notice_saving_failed"))
            compare(findChild(notice, "moreNotices").Accessible.name, "More notices: 1")
            const dismiss = findChild(notice, "dismissNotice")
            compare(dismiss.Accessible.name, "Dismiss this notice")
            mouseClick(dismiss)
            compare(notice.Accessible.name, TestGame.controller.strings.text("notice_store_locked"))
            mouseClick(dismiss)
            tryVerify(function() { return !notice.visible }, 1000)
        }

        function test_4_text_size_from_the_keys_and_the_menu_reflows() {
            const controller = TestGame.controller
            compare(controller.textScale, 1)
            key(Qt.Key_Plus, Qt.ControlModifier)
            compare(controller.textScale, 1.25)
            compare(Theme.fontSize, 20)
            key(Qt.Key_Minus, Qt.ControlModifier)
            key(Qt.Key_Minus, Qt.ControlModifier)
            compare(controller.textScale, 0.75)
            key(Qt.Key_Minus, Qt.ControlModifier)
            compare(controller.textScale, 0.75)  // the smallest
            key(Qt.Key_0, Qt.ControlModifier)
            compare(controller.textScale, 1)
            for (let i = 0; i < 6; ++i)
                key(Qt.Key_Plus, Qt.ControlModifier)
            compare(controller.textScale, 2)
            compare(Theme.fontSize, 32)

            // At 200% the replies and the chat's messages are whole.
            newGameByKeys()
            TestGame.settle()
            wait(100)
            for (let row = 0; row < chat().count; ++row) {
                const item = cell(row)
                verify(item.height > 0)
                const button = findChild(item, "replyButton")
                if (button) {
                    verify(!button.contentItem.truncated, "reply " + row + " is whole")
                    verify(button.height >= button.contentItem.implicitHeight, "reply " + row + " holds its title")
                }
            }
            // The keys scroll the chat, made longer than the window.
            root.height = 300
            wait(100)
            verify(chat().contentHeight > chat().height + 100)
            key(Qt.Key_Home)
            verify(chat().atYBeginning, "Home: the top")
            key(Qt.Key_PageDown)
            verify(!chat().atYBeginning, "PageDown: further down")
            key(Qt.Key_End)
            verify(chat().atYEnd, "End: the bottom")
            const bottom = chat().contentY
            key(Qt.Key_PageUp)
            verify(chat().contentY < bottom, "PageUp: further up")
            key(Qt.Key_End)
            root.height = 844
            wait(100)

            // The menu's rows grow with their text.
            key(Qt.Key_Escape)
            tryVerify(function() { return root.stack.depth === 2 && !root.stack.busy }, 2000)
            const table = findChild(root.stack, "menuTable")
            for (let i = 0; i < table.count; ++i) {
                const row = table.itemAtIndex(i)
                if (!row)
                    continue
                const title = findChild(row, "rowTitle")
                verify(!title.truncated, row.rowName + " title whole")
                verify(row.height >= title.implicitHeight, row.rowName + " holds its title")
                const detail = findChild(row, "rowDetail")
                if (detail.visible)
                    verify(title.x + title.width <= detail.x, row.rowName + ": no overlap")
            }
            // The menu row takes the next size, from the largest to the smallest.
            const size = findChild(root.stack, "menuRow_textSize")
            size.forceActiveFocus(Qt.TabFocusReason)
            key(Qt.Key_Return)
            compare(controller.textScale, 0.75)
            compare(size.Accessible.name, "Text size, 75%")
            verify(size.activeFocus, "the row keeps the focus")
            key(Qt.Key_0, Qt.ControlModifier)
            compare(controller.textScale, 1)
        }

        function test_5_one_message_per_key_press() {
            newGameByKeys()
            key(Qt.Key_Escape)
            tryVerify(function() { return root.stack.depth === 2 && !root.stack.busy }, 2000)
            const speed = findChild(root.stack, "menuRow_readingSpeed")
            speed.forceActiveFocus(Qt.TabFocusReason)
            key(Qt.Key_Return)  // faster
            key(Qt.Key_Return)  // one per key press or tap
            compare(speed.Accessible.name, "Reading speed, One per key or tap")
            key(Qt.Key_Escape)
            tryVerify(function() { return root.stack.depth === 1 && !root.stack.busy }, 2000)
            compare(chat().count, 1)
            TestGame.advance(3600)
            compare(chat().count, 1, "no pause runs out by itself")
            key(Qt.Key_Space)
            compare(chat().count, 2)
            TestGame.advance(3600)
            compare(chat().count, 2)
            key(Qt.Key_Space)
            verify(rowOf("button") > 0, "the replies follow the key press")

            // Back to normal for the next tests.
            key(Qt.Key_Escape)
            tryVerify(function() { return root.stack.depth === 2 && !root.stack.busy }, 2000)
            const again = findChild(root.stack, "menuRow_readingSpeed")
            again.forceActiveFocus(Qt.TabFocusReason)
            key(Qt.Key_Return)  // slower
            key(Qt.Key_Return)  // normal
            compare(again.Accessible.name, "Reading speed, Normal")
            key(Qt.Key_Escape)
            tryVerify(function() { return root.stack.depth === 1 && !root.stack.busy }, 2000)
        }

        function test_6_reduce_motion_turns_popups_into_fades() {
            key(Qt.Key_Escape)
            tryVerify(function() { return root.stack.depth === 2 && !root.stack.busy }, 2000)
            const toggle = tabTo(function(item) { return item.objectName === "reduceMotionSwitch" })
            verify(toggle, "Tab reaches the switch")
            compare(toggle.Accessible.name, "Reduce motion")
            verify(!toggle.checked)
            key(Qt.Key_Space)
            verify(toggle.checked)
            verify(TestGame.controller.reduceMotion)
            verify(Theme.reduceMotion)
            mouseClick(findChild(root.stack, "menuRow_language"))
            const dialog = popupOnTop()
            compare(dialog.enter, dialog.fadeIn)
            key(Qt.Key_Escape)
            noPopups()
            toggle.forceActiveFocus(Qt.TabFocusReason)
            key(Qt.Key_Space)
            verify(!TestGame.controller.reduceMotion)
            key(Qt.Key_Escape)
            tryVerify(function() { return root.stack.depth === 1 && !root.stack.busy }, 2000)
        }

        function test_8_read_aloud_speaks_each_new_message_and_the_replies() {
            newGameByKeys()
            key(Qt.Key_Escape)
            tryVerify(function() { return root.stack.depth === 2 && !root.stack.busy }, 2000)
            const toggle = tabTo(function(item) { return item.objectName === "readAloudSwitch" })
            verify(toggle, "Tab reaches the switch")
            compare(toggle.Accessible.name, "Read aloud")
            verify(!toggle.checked)
            TestGame.takeSpoken()
            key(Qt.Key_Space)
            verify(toggle.checked)
            compare(TestGame.takeSpoken(), ["Read aloud is on."], "turning it on tries the voice")
            TestGame.finishSpeech()
            key(Qt.Key_Escape)
            tryVerify(function() { return root.stack.depth === 1 && !root.stack.busy }, 2000)

            key(Qt.Key_Space)  // skips the reading pause
            compare(chat().count, 2)
            compare(TestGame.takeSpoken(), ["Nika: Second message."])
            // The pause has run out, the voice has not: the replies wait for it.
            TestGame.advance(8)
            compare(rowOf("button"), -1, "the replies wait for the voice")
            TestGame.finishSpeech()
            TestGame.advance(0)
            verify(rowOf("button") > 0, "the replies follow the end of the speech")
            compare(TestGame.takeSpoken(), ["Replies. 1: Happy. 2: Sad. 3: Third: a reply long enough "
                                            + "to need a second line in the chat window."])
            key(Qt.Key_1)
            compare(TestGame.rowText(2), "Happy and warm")

            key(Qt.Key_Escape)
            tryVerify(function() { return root.stack.depth === 2 && !root.stack.busy }, 2000)
            const again = findChild(root.stack, "readAloudSwitch")
            again.forceActiveFocus(Qt.TabFocusReason)
            key(Qt.Key_Space)
            verify(!again.checked)
            // Enter and a screen reader's actions toggle it as Space does.
            key(Qt.Key_Return)
            verify(again.checked, "Enter")
            again.Accessible.toggleAction()
            verify(!again.checked, "the toggle action")
            again.Accessible.pressAction()
            verify(again.checked, "the press action")
            key(Qt.Key_Enter)
            verify(!again.checked, "Enter on the keypad")
            compare(TestGame.takeSpoken(), ["Read aloud is on.", "Read aloud is on."])
            key(Qt.Key_Escape)
            tryVerify(function() { return root.stack.depth === 1 && !root.stack.busy }, 2000)
            TestGame.settle()
            compare(TestGame.takeSpoken(), [], "nothing is said with the switch off")
        }

        // WCAG's contrast ratio of two colours.
        function contrast(a, b) {
            function channel(c) { return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4) }
            function luminance(c) { return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b) }
            const la = luminance(a), lb = luminance(b)
            return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
        }

        function test_7_every_text_colour_reads_against_its_background() {
            const pairs = [
                ["text on the chat", Theme.text, Theme.background],
                ["text on the header", Theme.text, Theme.navigation],
                ["text on a menu row", Theme.text, Theme.menuRow],
                ["dim text on the chat", Theme.dimText, Theme.background],
                ["dim text on a menu row", Theme.dimText, Theme.menuRow],
                ["narration", Theme.writerText, Theme.background],
                ["ending lines", Theme.endText, Theme.background],
                ["popup text", Theme.popupText, Theme.popupBackground],
                ["focus ring on the chat", Theme.focusRing, Theme.background],
                ["focus ring on a menu row", Theme.focusRing, Theme.menuRow],
                ["focus ring in a popup", Theme.focusRingOnLight, Theme.popupBackground],
            ]
            // The reply buttons' green is in their images: read off the screen
            // beside a title.
            newGameByKeys()
            TestGame.settle()
            const replyCell = cell(rowOf("button"))
            const reply = findChild(replyCell, "replyButton")
            wait(500)  // the new row has faded in
            const shot = grabImage(root)
            const beside = reply.mapToItem(root, 6, reply.height / 2)
            const green = shot.pixel(Math.round(beside.x), Math.round(beside.y))
            pairs.push(["reply titles", Qt.rgba(1, 1, 1, 1), green])
            // The popup's own colours, as the game sets them.
            key(Qt.Key_Escape)
            tryVerify(function() { return root.stack.depth === 2 && !root.stack.busy }, 2000)
            mouseClick(findChild(root.stack, "menuRow_language"))
            const dialog = popupOnTop()
            // Copied: the popup and its colours go when it closes.
            function copy(c) { return Qt.rgba(c.r, c.g, c.b, c.a) }
            pairs.push(["popup title", copy(dialog.titleColour), Theme.popupBackground])
            pairs.push(["popup button", copy(dialog.defaultColour), Theme.popupBackground])
            pairs.push(["popup cancel", copy(dialog.cancelColour), Theme.popupBackground])
            pairs.push(["the chosen row", Theme.popupText, copy(dialog.chosenColour)])
            key(Qt.Key_Escape)
            noPopups()
            key(Qt.Key_Escape)
            tryVerify(function() { return root.stack.depth === 1 && !root.stack.busy }, 2000)
            for (const [what, fore, back] of pairs) {
                // Focus rings are not text: 3:1 is their bar.
                const bar = what.startsWith("focus") ? 3 : 4.5
                verify(contrast(fore, back) >= bar, what + ": " + contrast(fore, back).toFixed(2))
            }
        }
    }
}
