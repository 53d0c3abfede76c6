import QtQuick
import QtQuick.Controls
import QtTest
import Korvale
import KorvaleTest

// The screens beyond the chat as a player uses them: the rewinds from the
// menu and from the ending panel, their confirmations, popups over the chat
// and over the menu, the menu's rows, the endings list, sharing, the
// rating question, the promotion, and a notice of a run-time problem.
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

    TestCase {
        id: test
        name: "Screens"
        when: windowShown

        function chat() { return findChild(root.stack, "chat") }

        function kinds() {
            const out = []
            for (let row = 0; row < chat().count; ++row)
                out.push(TestGame.rowKind(row))
            return out
        }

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

        // Lets a popup finish coming up or going away.
        function settlePopups() { wait(450) }
        function noPopups() { tryCompare(view, "popupsOpen", 0, 2000) }
        // An item of the popup on top, by name.
        function inPopup(name) {
            const item = findChild(root.Overlay.overlay, name)
            verify(item, "the popup shows " + name)
            return item
        }
        function newestPopup() { return root.popups[root.popups.length - 1] }

        function tapReply(button) {
            mouseClick(findChild(cell(rowOf("button") + button), "replyButton"))
            TestGame.settle()
            wait(300)
        }

        function startAgain(playOn) {
            TestGame.settle()
            if (rowOf("newGameButtons") < 0)
                tapReply(0)
            mouseClick(findChild(cell(rowOf("newGameButtons")), "newGameButton"))
            settlePopups()
            mouseClick(inPopup("popupButton1"))  // yes
            TestGame.advance(0)
            noPopups()
            if (playOn)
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
        function menuRows() {
            const table = findChild(root.stack, "menuTable")
            const out = []
            for (let i = 0; i < table.count; ++i)
                out.push(table.itemAtIndex(i).rowName)
            return out
        }
        // Closes the popup on top by a tap outside it.
        function tapOutside() { mouseClick(root, 8, 8) }
        function swipeAway() {
            const card = inPopup("popupBackground")
            mouseDrag(card, card.width / 2, 12, 0, 160)
        }

        function initTestCase() { TestGame.markRated() }

        function init() {
            while (root.popups.length > 0)
                TestGame.controller.popupDismissed(root.popups.pop().id)
            noPopups()
            if (root.stack.depth > 1)
                root.stack.pop(null, StackView.Immediate)
            startAgain(true)
            wait(300)
        }

        function test_a_new_game_from_the_rewind_menu_declined_then_taken() {
            tapReply(0)  // a happy ending
            const endings = TestGame.endsOpened().length
            openMenu()
            mouseClick(menuRow("rewind"))
            settlePopups()
            compare(newestPopup().screen, "RewindController")
            mouseClick(inPopup("choice0"))  // start a new game
            settlePopups()
            compare(newestPopup().kind, "message")
            mouseClick(inPopup("popupButton0"))  // no: the rewind menu again
            settlePopups()
            compare(newestPopup().screen, "RewindController")
            compare(root.stack.depth, 2)
            mouseClick(inPopup("choice0"))
            settlePopups()
            mouseClick(inPopup("popupButton1"))  // yes
            TestGame.advance(0)
            tryVerify(function() { return root.stack.depth === 1 && !root.stack.busy }, 2000)
            verify(!TestGame.controller.transcript.busy, "the indicator went with the rebuilt chat")
            compare(chat().count, 1)  // the story started when the chat came back
            TestGame.settle()
            compare(kinds(), ["character", "character", "button", "button", "button"])
            compare(TestGame.decisions(), [])
            compare(TestGame.endsOpened().length, endings)
        }

        function test_an_episode_from_the_ending_panel_declined_then_taken() {
            tapReply(1)  // a bad ending
            mouseClick(findChild(cell(rowOf("newGameButtons")), "chooseEpisodeButton"))
            settlePopups()
            const chooser = newestPopup()
            compare(chooser.screen, "ChooseEpisodeController")
            compare(chooser.choices.map(function(c) { return c.title }), ["1.\tTest"])
            verify(inPopup("episodeFooter").text.length > 0)
            tapOutside()  // the chooser stays
            settlePopups()
            compare(view.popupsOpen, 1)
            mouseClick(inPopup("episode0"))
            settlePopups()
            verify(newestPopup().message.indexOf("1. Test") >= 0, newestPopup().message)
            mouseClick(inPopup("popupButton0"))  // no: the chooser again
            settlePopups()
            compare(newestPopup().screen, "ChooseEpisodeController")
            mouseClick(inPopup("episode0"))
            settlePopups()
            mouseClick(inPopup("popupButton1"))  // yes
            TestGame.advance(0)
            noPopups()
            TestGame.settle()
            compare(kinds(), ["character", "character", "button", "button", "button"])
            compare(TestGame.decisions(), [])
            compare(TestGame.openDialogCount(), 0)
        }

        function test_declining_a_new_game_at_an_ending_only_closes_it() {
            tapReply(0)
            mouseClick(findChild(cell(rowOf("newGameButtons")), "newGameButton"))
            settlePopups()
            mouseClick(inPopup("popupButton0"))  // no
            noPopups()
            compare(TestGame.openDialogCount(), 0)
            verify(TestGame.playing())
            compare(TestGame.rowKind(chat().count - 1), "newGameButtons")
        }

        function test_the_explanation_of_changing_a_reply_closes_by_a_tap_outside() {
            tapReply(0)
            mouseClick(findChild(cell(rowOf("newGameButtons")), "changeReplyButton"))
            settlePopups()
            compare(newestPopup().screen, "ChangeReplyInfoController")
            compare(newestPopup().buttons.length, 0)
            verify(inPopup("changeReplyPicture").visible)
            tapOutside()
            noPopups()
        }

        function test_two_popups_over_the_chat_resume_the_story_only_when_both_are_gone() {
            startAgain(false)  // the first message, its pause pending
            TestGame.controller.changeReplyInfoPressed()
            TestGame.controller.changeReplyInfoPressed()
            settlePopups()
            compare(view.popupsOpen, 2)
            TestGame.advance(30)
            compare(chat().count, 1)
            tapOutside()  // the one on top
            settlePopups()
            compare(view.popupsOpen, 1)
            TestGame.advance(30)
            compare(chat().count, 1)
            swipeAway()  // the other, by a swipe
            noPopups()
            verify(TestGame.playing())
            TestGame.advance(2.5)  // the pause is waited again
            compare(chat().count, 2)
        }

        function test_a_popup_over_the_menu_leaves_the_story_paused() {
            startAgain(false)
            openMenu()
            mouseClick(menuRow("rewind"))
            settlePopups()
            tapOutside()
            noPopups()
            compare(TestGame.openDialogCount(), 0)
            verify(!TestGame.playing())
            TestGame.advance(30)
            compare(chat().count, 1)
            closeMenu()
            verify(TestGame.playing())
        }

        function test_the_menu_rows_with_and_without_the_companion_game() {
            TestGame.setPromotion(true, "Duskwater: a new story")
            openMenu()
            if (TestGame.controller.language !== "en") {
                mouseClick(menuRow("language"))
                settlePopups()
                mouseClick(inPopup("choice0"))
                noPopups()
            }
            // This window has no reminders to offer: no switch for them. It can read aloud.
            compare(menuRows(), ["music", "sound", "language", "readingSpeed", "textSize",
                                "reduceMotion", "readAloud", "rewind", "endings", "share", "rate"])
            compare(menuRow("music").height, 44)
            mouseClick(menuRow("language"))
            settlePopups()
            mouseClick(inPopup("choice1"))  // Russian
            noPopups()
            compare(menuRows(), ["companion", "music", "sound", "language", "readingSpeed",
                                 "textSize", "reduceMotion", "readAloud", "rewind", "endings", "share",
                                 "rate"])
            const companion = menuRow("companion")
            compare(companion.height, 80)
            compare(findChild(companion, "companionMessage").text, "DUSKWATER: A NEW STORY")
            mouseClick(companion)
            settlePopups()
            compare(newestPopup().kind, "promotion")
            compare(newestPopup().buttons.length, 3)
            TestGame.controller.popupDismissed(newestPopup().id)
            noPopups()
            mouseClick(menuRow("language"))
            settlePopups()
            mouseClick(inPopup("choice0"))  // English again
            noPopups()
            compare(menuRows()[0], "music")
            TestGame.setPromotion(false, "")
            closeMenu()
            TestGame.advance(0)
            TestGame.settle()
        }

        function test_the_endings_list_after_two_endings() {
            tapReply(0)  // "All is well."
            startAgain(true)
            tapReply(2)  // "Another way home."
            openMenu()
            compare(findChild(menuRow("endings"), "rowDetail").text, "2/10")
            mouseClick(menuRow("endings"))
            tryVerify(function() { return root.stack.depth === 3 && !root.stack.busy }, 2000)
            const list = findChild(root.stack, "endingsList")
            compare(list.count, 2)
            const texts = [list.itemAtIndex(0), list.itemAtIndex(1)].map(function(section) {
                return findChild(section, "endingHeader").text + " | " + findChild(section, "endingText").text
            })
            compare(texts, ["1. Test | All is well.",
                          "2. Test | Another way home.\nThe lights of the valley came on one by one."])
            compare(findChild(list.itemAtIndex(0), "endingHeader").color, TestGame.controller.colour("#FFA700"))
            mouseClick(findChild(root.stack, "closeEndings"))
            tryVerify(function() { return root.stack.depth === 2 && !root.stack.busy }, 2000)
            closeMenu()
        }

        function test_sharing_copies_the_text_and_completes_the_share() {
            openMenu()
            TestGame.takeEvents()
            mouseClick(menuRow("share"))
            TestGame.advance(0)
            settlePopups()
            compare(newestPopup().screen, "ShareController")
            verify(inPopup("popupImage").visible)
            const text = inPopup("shareText").text
            verify(text.indexOf("\nhttps://") > 0, text)
            mouseClick(inPopup("popupButton0"))  // copy
            noPopups()
            compare(TestGame.clipboardText(), text)
            compare(TestGame.takeEvents(), ["Рассказать друзьям", "Рассказать друзьям (ОТПРАВЛЕНО)"])
            closeMenu()
        }

        function test_the_rating_question_stays_on_a_tap_outside_and_goes_with_a_swipe() {
            TestGame.askRating()
            settlePopups()
            compare(newestPopup().screen, "RateController")
            compare(newestPopup().buttons.length, 3)
            tapOutside()
            settlePopups()
            compare(view.popupsOpen, 1)
            swipeAway()
            noPopups()
        }

        function test_the_promotion_is_a_share_of_the_window_wide_with_its_picture_and_plain_text() {
            TestGame.showPromotion("Play <b>Duskwater</b>")
            settlePopups()
            compare(inPopup("popupMessage").text, "Play <b>Duskwater</b>")
            verify(inPopup("popupImage").status === Image.Ready)
            const card = inPopup("popupBackground")
            compare(card.width, Math.round(root.width * 0.8))
            mouseClick(inPopup("popupButton1"))  // not now: a hint follows
            settlePopups()
            compare(newestPopup().message, "Вы можете загрузить игру позже из меню.")
            mouseClick(inPopup("popupButton0"))
            noPopups()
            verify(TestGame.playing())
        }

        function test_a_swipe_from_the_edge_leaves_the_menu() {
            openMenu()
            mouseDrag(findChild(root.stack, "menuPage"), 6, 400, 160, 0)
            tryVerify(function() { return root.stack.depth === 1 && !root.stack.busy }, 2000)
        }

        function test_a_notice_of_a_problem_shows_until_dismissed() {
            const notice = findChild(view, "notice")
            verify(!notice.visible)
            TestGame.tellPlayer("notice_saved_game_set_aside", "/data/korvale/settings.sqlite: unreadable")
            verify(notice.visible)
            compare(findChild(notice, "noticeText").text,
                    TestGame.controller.strings.text("notice_saved_game_set_aside"))
            // Under the header, clear of the reply buttons at the bottom.
            const top = notice.mapToItem(view, 0, 0).y
            verify(top >= 52, "the notice covers the header")
            verify(top + notice.height < view.height / 2, "the notice covers the replies")
            mouseClick(findChild(notice, "dismissNotice"))
            verify(!notice.visible)
        }
    }
}
