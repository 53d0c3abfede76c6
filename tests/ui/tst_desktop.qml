import QtQuick
import QtQuick.Controls
import QtTest
import Korvale
import KorvaleTest

// The window on a desktop's screen, 1200 × 900: the chat, the menu and the
// popups keep a phone's shape in a centred column; and what the desktop
// leaves the game to say: text copied, a page no browser could open, the
// endings' texts, quitting with a popup open.
Item {
    id: root
    width: 1200
    height: 900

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
        id: separateWindow
        Window {
            id: window
            property alias controller: separateView.controller
            width: 390
            height: 844
            visible: true
            GameView {
                id: separateView
                anchors.fill: parent
            }
        }
    }

    TestCase {
        id: test
        name: "Desktop"
        when: windowShown

        // The widest the column may be: a large phone's width.
        readonly property real phoneWidth: 480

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

        function settlePopups() { wait(450) }
        function noPopups() { tryCompare(view, "popupsOpen", 0, 2000) }
        function inPopup(name) {
            const item = findChild(root.Overlay.overlay, name)
            verify(item, "the popup shows " + name)
            return item
        }

        function tapReply(button) {
            mouseClick(findChild(cell(rowOf("button") + button), "replyButton"))
            TestGame.settle()
            wait(300)
        }

        function startAgain() {
            TestGame.settle()
            if (rowOf("newGameButtons") < 0)
                tapReply(0)
            mouseClick(findChild(cell(rowOf("newGameButtons")), "newGameButton"))
            settlePopups()
            mouseClick(inPopup("popupButton1"))  // yes
            TestGame.advance(0)
            noPopups()
            TestGame.settle()
        }

        function openMenu() {
            noPopups()
            mouseClick(findChild(root.stack, "menuButton"))
            tryVerify(function() { return root.stack.depth === 2 && !root.stack.busy }, 2000)
        }
        function closeMenu() {
            noPopups()
            mouseClick(findChild(root.stack, "closeMenu"))
            tryVerify(function() { return root.stack.depth === 1 && !root.stack.busy }, 2000)
        }
        function menuRow(name) { return findChild(root.stack, "menuRow_" + name) }

        // Where an item lies in the window.
        function box(item) {
            const at = item.mapToItem(root, 0, 0)
            return { left: at.x, right: at.x + item.width, top: at.y, bottom: at.y + item.height }
        }
        function verifyInColumn(item, what) {
            const b = box(item)
            const left = (root.width - phoneWidth) / 2
            verify(b.left >= left - 0.5 && b.right <= left + phoneWidth + 0.5,
                   what + " runs from " + b.left + " to " + b.right + ", outside the column")
        }

        function initTestCase() { TestGame.markRated() }

        function init() {
            while (root.popups.length > 0)
                TestGame.controller.popupDismissed(root.popups.pop().id)
            noPopups()
            while (TestGame.controller.notices.length > 0)
                TestGame.controller.dismissNotice(0)
            if (root.stack.depth > 1)
                root.stack.pop(null, StackView.Immediate)
            startAgain()
            wait(300)
        }

        function test_the_chat_keeps_a_phone_s_width_in_the_middle() {
            const list = chat()
            compare(list.width, phoneWidth)
            verifyInColumn(list, "the chat")
            verifyInColumn(findChild(cell(0), "bubble"), "a message")
            for (let i = 0; i < 3; ++i)
                verifyInColumn(findChild(cell(rowOf("button") + i), "replyButton"), "a reply button")
            verify(findChild(cell(rowOf("button") + 2), "replyButton").width <= phoneWidth - 60)
        }

        function test_the_menu_s_switches_sit_by_their_labels() {
            openMenu()
            const row = menuRow("music")
            verifyInColumn(row, "the music row")
            const label = box(findChild(row, "rowTitle"))
            const toggle = box(findChild(row, "musicSwitch"))
            verify(toggle.right - label.left <= phoneWidth, "the switch is " + (toggle.left - label.left) + " from its label")
            closeMenu()
        }

        function test_popups_sit_in_the_column() {
            TestGame.controller.changeReplyInfoPressed()
            settlePopups()
            verifyInColumn(inPopup("popupBackground"), "the explanation")
            TestGame.controller.popupDismissed(root.popups.pop().id)
            noPopups()
            TestGame.showPromotion("Duskwater")
            settlePopups()
            const card = inPopup("popupBackground")
            verifyInColumn(card, "the promotion")
            compare(card.width, Math.round(phoneWidth * 0.8))
            TestGame.controller.popupDismissed(root.popups.pop().id)
            noPopups()
        }

        function test_copying_the_share_text_says_so() {
            openMenu()
            mouseClick(menuRow("share"))
            TestGame.advance(0)
            settlePopups()
            mouseClick(inPopup("popupButton0"))  // copy
            noPopups()
            const toast = findChild(view, "toast")
            tryVerify(function() { return toast.visible && toast.opacity > 0.9 }, 1000)
            compare(toast.text, TestGame.controller.strings.text("copied"))
            verifyInColumn(toast, "the confirmation")
            closeMenu()
        }

        function test_rating_without_a_browser_says_the_page_could_not_be_opened() {
            openMenu()
            mouseClick(menuRow("rate"))
            const notice = findChild(view, "notice")
            tryVerify(function() { return notice.visible }, 1000)
            const text = findChild(notice, "noticeText").text
            verify(text.indexOf(TestGame.controller.strings.text("link_not_opened")) === 0, text)
            verify(text.indexOf("https://") > 0, "the address is shown: " + text)
            verifyInColumn(notice, "the notice")
            mouseClick(findChild(notice, "dismissNotice"))
            closeMenu()
        }

        function test_an_ending_s_text_reads_in_paragraphs_on_the_game_s_colours() {
            tapReply(2)  // "Another way home.", two paragraphs
            openMenu()
            mouseClick(menuRow("endings"))
            tryVerify(function() { return root.stack.depth === 3 && !root.stack.busy }, 2000)
            const list = findChild(root.stack, "endingsList")
            let section = null
            for (let i = 0; i < list.count; ++i) {
                const s = list.itemAtIndex(i)
                if (findChild(s, "endingText").text.indexOf("Another way home.") === 0)
                    section = s
            }
            verify(section, "the ending is listed")
            const text = findChild(section, "endingText")
            const paragraphs = []
            for (let i = 0; i < text.children.length; ++i)
                if (text.children[i].objectName === "paragraph")
                    paragraphs.push(text.children[i])
            compare(paragraphs.length, 2)
            const first = paragraphs[0], second = paragraphs[1]
            compare(first.text, "Another way home.")
            compare(second.text, "The lights of the valley came on one by one.")
            verify(second.y - (first.y + first.height) >= 6, "the paragraphs are set apart")
            // The card wears the same colour as the menu's rows.
            compare(findChild(section, "endingCard").color, Theme.menuRow)
            mouseClick(findChild(root.stack, "closeEndings"))
            tryVerify(function() { return root.stack.depth === 2 && !root.stack.busy }, 2000)
            closeMenu()
        }

        function test_quitting_with_a_popup_open_is_quiet() {
            failOnWarning(/TypeError/)
            const again = TestGame.relaunchLongChat()
            const window = separateWindow.createObject(root, { controller: again })
            tryVerify(function() { return window.visible }, 1000)
            again.changeReplyInfoPressed()
            wait(450)
            again.didDisappear()
            window.destroy()
            wait(100)
        }
    }
}
