#include "app/Dialogs.h"
#include "app/EndingsList.h"
#include "app/EpisodeChooser.h"
#include "app/Hooks.h"
#include "engine/Script.h"
#include "support/GameHarness.h"

namespace korvale::testing {
namespace {

using Shown = std::vector<std::string>;

// Two episodes and a way back to the first: the second ending returns to
// episode 0, so it can be entered twice.
const char* kStory =
    "::block 0 Start\n"
    "::0\nHello.\n::buttons\n[On] >> 1\n"
    "::1\nThe road.\n>> block 1\n"
    "::block 1 Pass\n"
    "::0\nAt the pass.\n::buttons\n[Cross] >> 1\n[Back] >> 2\n"
    "::1\n::happy_end\nHome.\n"
    "::2\nBack down.\n>> block 0\n";

std::vector<std::string> titles(const std::vector<Popup::Button>& buttons) {
  std::vector<std::string> out;
  for (const auto& b : buttons) out.push_back(b.title);
  return out;
}

class RewindScreensTest : public GameTest {
 protected:
  void SetUp() override { options.presenter = &presenter; }
  // A first launch of the two-episode story, up to its first choice.
  void start() {
    store.setBool("isRated", true);  // no rating prompt at the ending
    launch(kStory);
    progress().lang = "en";
    settle();
  }
  // Taps the offered button and lets the story run to its next stop.
  void tapReply(std::int64_t button) {
    ASSERT_TRUE(game->choose(button));
    settle();
  }
  Popup& top() { return presenter.shown.back(); }
  // Opens the episode chooser; its rows.
  const std::vector<Popup::Button>& episodeRowsPopup() {
    core().dialogs.chooseEpisode([this](std::int64_t b) { accepted.push_back(b); });
    return top().choices;
  }
  PopupRecorder presenter;
  std::vector<std::int64_t> accepted;
};

TEST_F(RewindScreensTest, TheEpisodeChooserListsEveryEntryAndConfirmsWithTheRowTitle) {
  start();
  EXPECT_EQ(titles(episodeRowsPopup()), (Shown{"1.\tStart"}));
  presenter.dismiss();
  tapReply(0);  // On: into Pass
  tapReply(1);  // Back: into Start again
  tapReply(0);  // On: into Pass again
  EXPECT_EQ(core().story.script->contents, (std::vector<std::int64_t>{0, 1, 0, 1}));
  EXPECT_EQ(titles(episodeRowsPopup()), (Shown{"1.\tStart", "2.\tPass", "3.\tStart", "4.\tPass"}));
  const Popup& chooser = top();
  EXPECT_EQ(chooser.lines, (Shown{"CHOOSE AN EPISODE", core().localization.localizedString(
                                                           "choose_episode_description")}));
  EXPECT_FALSE(chooser.closesOnTapOutside);
  ASSERT_EQ(chooser.buttons.size(), 1u);
  EXPECT_EQ(chooser.buttons[0].title, "CANCEL");
  EXPECT_EQ(chooser.buttons[0].style, Popup::Button::Style::cancel);

  presenter.choose(1);
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(top().title, "CHOOSE AN EPISODE");
  EXPECT_NE(top().message.find("“2. Pass”"), std::string::npos) << top().message;
  EXPECT_EQ(titles(top().buttons), (Shown{"NO", "YES"}));
  presenter.tap(0);  // no: the chooser again, with the same rows
  EXPECT_EQ(titles(top().choices).size(), 4u);
  presenter.choose(3);
  presenter.tap(1);  // yes: the fourth row is block 1
  EXPECT_EQ(accepted, (std::vector<std::int64_t>{1}));
  EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(RewindScreensTest, AnEpisodeChosenAtAnEndingIsReplayedInTheChat) {
  start();
  tapReply(0);
  tapReply(0);  // Cross: the happy ending
  ASSERT_TRUE(game->atEnding());
  core().dialogs.chooseEpisode(core().chatCell.onChooseEpisode);
  presenter.choose(1);
  presenter.tap(1);
  settle();
  EXPECT_EQ(shown(), (Shown{"character: Hello.", "player: On", "character: The road.",
                            "character: At the pass.", "button: Cross", "button: Back"}));
  EXPECT_EQ(progress().indexDecisionArray, (std::vector<std::int64_t>{0}));
  EXPECT_EQ(progress().endsOpened, (std::set<std::string>{"1:1"}));
  EXPECT_EQ(core().userAnalytics.episodeReturnsCount, 1);
  EXPECT_EQ(core().dialogs.openDialogCount, 0);
}

TEST_F(RewindScreensTest, ASwipeClosesTheChooserWithoutChoosingAndTheStoryGoesOn) {
  launch("::block 0 A\n::0\none\ntwo");
  core().dialogs.chooseEpisode([this](std::int64_t b) { accepted.push_back(b); });
  EXPECT_FALSE(core().story.isPlaying);
  game->loop.advance(30);
  EXPECT_EQ(chat().phrases.size(), 1u);
  presenter.dismiss();
  EXPECT_TRUE(accepted.empty());
  EXPECT_TRUE(core().story.isPlaying);
  game->loop.advance(2.5);
  EXPECT_EQ(chat().phrases.size(), 2u);
}

TEST_F(RewindScreensTest, TheRewindMenuLeadsToEachRewindAndDecliningANewGameReturnsToIt) {
  start();
  tapReply(0);
  tapReply(0);
  core().dialogs.presenter = Dialogs::Screen::menu;
  int returned = 0;
  game->screen.popToChat = [&] { ++returned; };
  core().dialogs.showRewindMenu(true);
  EXPECT_EQ(top().screen, "RewindController");
  EXPECT_EQ(top().lines, (Shown{"REWIND THE STORY"}));
  EXPECT_EQ(titles(top().choices),
            (Shown{"START A NEW GAME", "CHOOSE AN EPISODE", "CHANGE A REPLY"}));
  EXPECT_TRUE(top().closesOnTapOutside);

  presenter.choose(2);  // how to change a reply
  EXPECT_EQ(top().screen, "ChangeReplyInfoController");
  EXPECT_EQ(top().lines.size(), 5u);
  EXPECT_EQ(top().lines[0], "CHANGE A REPLY");
  EXPECT_EQ(top().lines[3], core().localization.localizedString("change_reply"));
  EXPECT_TRUE(top().buttons.empty());
  EXPECT_TRUE(top().closesOnTapOutside);
  presenter.dismiss();

  core().dialogs.showRewindMenu(true);
  presenter.choose(0);
  EXPECT_EQ(top().title, "NEW GAME");
  presenter.tap(0);  // no: back to the rewind menu
  EXPECT_EQ(top().screen, "RewindController");
  presenter.choose(0);
  presenter.tap(1);  // yes
  EXPECT_TRUE(presenter.shown.empty());
  EXPECT_TRUE(game->view.progressIndicatorShown);
  settle();
  EXPECT_EQ(returned, 1);
  EXPECT_TRUE(chat().phrases.empty());  // nothing plays until the chat is back
  game->screen.willAppear();
  game->screen.didAppear();
  settle();
  EXPECT_EQ(shown(), (Shown{"character: Hello.", "button: On"}));
  EXPECT_TRUE(progress().indexDecisionArray.empty());
  EXPECT_EQ(progress().endsOpened.size(), 1u);

  core().dialogs.presenter = Dialogs::Screen::menu;
  core().dialogs.showRewindMenu(true);
  presenter.choose(1);
  EXPECT_EQ(top().screen, "ChooseEpisodeController");
  presenter.choose(0);
  presenter.tap(1);
  settle();
  EXPECT_EQ(returned, 2);
  EXPECT_EQ(core().userAnalytics.episodeReturnsCount, 1);
  EXPECT_EQ(core().userAnalytics.newGameReturnsCount, 1);
}

TEST_F(RewindScreensTest, TapToSkipFollowsTheReplyRowsActuallyOpen) {
  launch("::block 0 A\n::0\none\ntwo\nthree\nfour");
  auto& screen = game->screen;
  screen.replySwipeChanged(true);
  screen.replySwipeChanged(true);
  screen.replySwipeChanged(false);
  screen.tap();
  EXPECT_EQ(chat().phrases.size(), 1u) << "one row is still open";
  screen.replySwipeChanged(false);
  screen.tap();
  EXPECT_EQ(chat().phrases.size(), 2u);
  screen.replySwipeChanged(false);  // a row reported twice cannot block taps
  screen.tap();
  EXPECT_EQ(chat().phrases.size(), 3u);
}

TEST_F(RewindScreensTest, BecomingActiveResumesOnlyAChatOnScreenWithoutPopups) {
  launch("::block 0 A\n::0\none\ntwo\nthree");
  auto& screen = game->screen;
  screen.didDisappear();  // the menu covers the chat
  screen.didEnterBackground();
  screen.didBecomeActive();
  game->loop.advance(30);
  EXPECT_EQ(chat().phrases.size(), 1u);
  screen.didAppear();
  game->loop.advance(2.5);
  EXPECT_EQ(chat().phrases.size(), 2u);

  core().dialogs.showInfo("", "a popup over the chat");
  screen.didEnterBackground();
  screen.didBecomeActive();
  game->loop.advance(30);
  EXPECT_EQ(chat().phrases.size(), 2u);
  presenter.dismiss();
  game->loop.advance(2.5);
  EXPECT_EQ(chat().phrases.size(), 3u);
}

// The ends of points, as the endings list reads them.
TEST(EndingsList, EachEndingIsReadFromAFreshCopyOfItsBlock) {
  const auto script = Script::create(
      "::block 0 Valley\n"
      "::0\nStart.\n"
      "::1\nBefore.\n::happy_end\n\n\nFirst line.\n\nSecond line.\n"
      "::2\nNo text after it.\n::happy_end\n"
      "::block 1 Ridge\n"
      "::0\n::happy_end: with a note\nUp high.\n"
      "::1\n::end\nA bad one.\n",
      nullptr);
  const std::set<std::string> keys = {"0:1", "0:2", "1:0", "1:1",   "2:0", "0:9",
                                      "x",   "1:",  ":1",  "0:1:2", "-1:0"};
  const auto endings = endingsFound(*script, keys);
  ASSERT_EQ(endings.size(), 4u);  // the keys naming nothing in this script are skipped
  EXPECT_EQ(endings[0].blockName, "Valley");
  // Parsing a block folds its blank lines away.
  EXPECT_EQ(endings[0].text, "First line.\nSecond line.");
  EXPECT_EQ(endings[1].text, "");  // the marker is the point's last line
  EXPECT_EQ(endings[2].blockName, "Ridge");
  EXPECT_EQ(endings[2].text, "Up high.");
  EXPECT_EQ(endings[3].text, "");  // a point without a happy marker
  EXPECT_EQ(endingHeader(0, "Valley"), "1. Valley");
  // The script in play was not parsed by the list.
  EXPECT_FALSE(script->actions[0]->isDeserialized);
}

TEST(EpisodeChooser, RowsFollowTheBlocksEnteredAndNothingWithoutAScript) {
  const auto script = Script::create("::block 0 One\n::0\na\n::block 1 Two\n::0\nb", nullptr);
  script->contents = {0, 1, 7, 1};  // 7 is no block of this script
  const auto rows = episodeRows(script.get());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].block, 1);
  EXPECT_EQ(rows[2].name, "Two");
  EXPECT_EQ(episodeRowTitle(2, rows[2].name, " "), "3. Two");
  EXPECT_TRUE(episodeRows(nullptr).empty());
}

}  // namespace
}  // namespace korvale::testing
