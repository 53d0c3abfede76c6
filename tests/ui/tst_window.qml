import QtQuick
import QtQuick.Controls
import QtTest
import Korvale
import KorvaleTest

// The window as a player on a wide screen meets it: the chat followed back
// to its end however the player scrolls, the menu sliding inside the centred
// column, and a notice that covers nothing the player needs. The story's
// clock is advanced, never waited.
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

    TestCase {
        id: test
        name: "Window"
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

        // Whether the newest row is wholly in the chat's visible area.
        function newestInView() {
            const list = chat()
            const last = list.itemAtIndex(list.count - 1)
            if (!last)
                return false
            const bottom = last.mapToItem(list, 0, last.height).y
            return list.atYEnd && bottom <= list.height + 0.5
        }

        // The window's pixels in a rectangle, one colour name per pixel.
        function pixels(image, x0, y0, x1, y1) {
            const out = []
            for (let y = y0; y < y1; y += 7)
                for (let x = x0; x < x1; x += 5)
                    out.push(String(image.pixel(x, y)))
            return out
        }

        function initTestCase() { TestGame.markRated() }

        function init() {
            while (root.popups.length > 0)
                TestGame.controller.popupDismissed(root.popups.pop().id)
            while (TestGame.controller.notices.length > 0)
                TestGame.controller.dismissNotice(0)
            tryCompare(view, "popupsOpen", 0, 2000)
            root.width = 1200
            root.height = 900
            if (root.stack.depth > 1)
                root.stack.pop(null, StackView.Immediate)
            startAgain(true)
            wait(300)
        }

        function cleanup() {
            root.width = 1200
            root.height = 900
            while (TestGame.controller.notices.length > 0)
                TestGame.controller.dismissNotice(0)
            if (root.stack.depth > 1)
                root.stack.pop(null, StackView.Immediate)
            TestGame.settle()
        }

        // A chat longer than the window, scrolled back to its first row with
        // the wheel, while a reading pause runs.
        function scrolledBackDuringAPause() {
            mouseClick(findChild(cell(4), "replyButton"))  // the long reply: two more messages follow
            TestGame.advance(0)  // the jump: the reply's reading pause begins
            root.height = 170  // the chat no longer fits
            wait(300)
            verify(chat().contentHeight > chat().height + 40, "a chat longer than the window")
            tryVerify(newestInView, 1000, "the chat follows at first")
            mouseWheel(chat(), chat().width / 2, chat().height / 2, 0, 120 * 10)
            tryVerify(function() { return !chat().moving }, 2000)
            wait(100)
            verify(chat().atYBeginning, "scrolled back to the first row")
            root.stack.currentItem.forceActiveFocus()
        }

        // However the player comes back to the end, the chat follows again
        // and a tap skips the pause; the new row lands in view.
        function test_follow_01_back_at_the_end_the_chat_follows_again_data() {
            return [
                { tag: "End", back: function() { keyClick(Qt.Key_End) } },
                { tag: "PageDown", back: function() {
                    for (let i = 0; i < 10; ++i)
                        keyClick(Qt.Key_PageDown)
                } },
                { tag: "wheel", back: function() {
                    mouseWheel(chat(), chat().width / 2, chat().height / 2, 0, -120 * 10)
                } },
                { tag: "resize", back: function() {
                    root.height = 900  // everything fits: the end is in view
                    wait(300)
                    root.height = 170
                } },
            ]
        }
        function test_follow_01_back_at_the_end_the_chat_follows_again(data) {
            scrolledBackDuringAPause()
            data.back()
            tryVerify(function() { return !chat().moving }, 2000)
            wait(300)
            verify(chat().atYEnd, "back at the end")
            const count = chat().count
            mouseClick(chat(), chat().width / 2, chat().height / 2)
            compare(chat().count, count + 1, "the tap skipped the pause")
            tryVerify(newestInView, 2000, "the new row came into view")
            keyClick(Qt.Key_Space)
            compare(chat().count, count + 2, "Space skipped the pause")
            tryVerify(newestInView, 2000, "the next row came into view")
            // The window shrinks: the newest rows stay in view.
            root.height = 140
            wait(300)
            verify(newestInView(), "the newest row stays in view after a resize")
        }

        // Scrolled back, a tap or Space still skips the pause; the chat stays
        // where the player reads.
        function test_follow_02_scrolled_back_a_tap_skips_and_the_chat_stays() {
            scrolledBackDuringAPause()
            const count = chat().count
            const y = chat().contentY
            mouseClick(chat(), chat().width / 2, chat().height / 2)
            compare(chat().count, count + 1, "the tap skipped the pause")
            keyClick(Qt.Key_Space)
            compare(chat().count, count + 2, "Space skipped the pause")
            wait(300)
            compare(chat().contentY, y, "the chat stayed where the player reads")
        }

        // While the menu opens and closes, it slides inside the centred
        // column: nothing moves on the background beside it.
        function test_menu_01_slides_inside_its_column() {
            const column = view.column
            verify(column.width < root.width, "a wide window")
            const left = Math.floor(column.x) - 2
            const right = Math.ceil(column.x + column.width) + 2
            const before = grabImage(root)
            const beside = function(image) {
                return pixels(image, 0, 60, left, root.height - 10)
                    .concat(pixels(image, right, 60, root.width, root.height - 10))
            }
            const still = beside(before)
            mouseClick(findChild(root.stack, "menuButton"))
            let seen = 0
            for (let i = 0; i < 20 && root.stack.busy; ++i) {
                const image = grabImage(root)
                if (!root.stack.busy)
                    break
                compare(beside(image), still, "the background beside the column while the menu opens")
                seen += 1
                wait(30)
            }
            verify(seen > 0, "the menu was seen sliding in")
            tryVerify(function() { return root.stack.depth === 2 && !root.stack.busy }, 2000)
            mouseClick(findChild(root.stack, "closeMenu"))
            seen = 0
            for (let j = 0; j < 20 && root.stack.busy; ++j) {
                const image = grabImage(root)
                if (!root.stack.busy)
                    break
                compare(beside(image), still, "the background beside the column while the menu closes")
                seen += 1
                wait(30)
            }
            verify(seen > 0, "the menu was seen sliding out")
            tryVerify(function() { return root.stack.depth === 1 && !root.stack.busy }, 2000)
        }

        // A notice over the menu is opaque and covers no row: the rows make
        // room for it and every one can be reached.
        function test_notice_01_covers_no_row_and_hides_what_is_behind_it() {
            openMenu()
            TestGame.tellPlayer("Your progress could not be saved: the disk is full.", "test")
            const bar = findChild(view, "notice")
            tryVerify(function() { return bar.visible && bar.height > 0 }, 1000)
            wait(300)
            const barBottom = bar.mapToItem(root, 0, bar.height).y
            const table = findChild(root.stack, "menuTable")
            verify(table.mapToItem(root, 0, 0).y >= barBottom, "the menu's rows begin below the notice")
            const music = findChild(root.stack, "menuRow_music")
            verify(music.mapToItem(root, 0, 0).y >= barBottom, "the Music row is below the notice")
            // The switch answers a tap.
            const sw = findChild(root.stack, "musicSwitch")
            const on = sw.checked
            mouseClick(sw)
            compare(sw.checked, !on, "the Music switch can be reached")
            mouseClick(sw)
            compare(sw.checked, on)
            // The bar's own colour, whatever is behind it.
            const image = grabImage(root)
            const at = bar.mapToItem(root, 4, bar.height / 2)
            const drawn = image.pixel(Math.round(at.x), Math.round(at.y))
            compare(bar.color.a, 1, "an opaque bar")
            compare(String(drawn), String(Qt.rgba(bar.color.r, bar.color.g, bar.color.b, 1)))
            // Back in the chat, the newest row is not under the bar either.
            TestGame.controller.dismissNotice(0)
            closeMenu()
            TestGame.tellPlayer("Another notice.", "test")
            tryVerify(function() { return bar.visible && bar.height > 0 }, 1000)
            wait(300)
            const list = chat()
            verify(list.mapToItem(root, 0, 0).y >= bar.mapToItem(root, 0, bar.height).y,
                   "the chat's rows begin below the notice")
            TestGame.controller.dismissNotice(0)
        }
    }
}
