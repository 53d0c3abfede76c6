/*
 * Tests popups, rating prompts and the promotion through the game harness. SetUp gives the options
 * a PopupRecorder, which keeps shown popups and taps their buttons by index, and a RecordingSink,
 * which keeps analytics event names. Each test then launches a small script and drives the loop
 * clock with advance() to see when the story pauses, when popups appear, and what reaches the
 * store and the sink. A replay of a saved game is expected to ask and report nothing.
 */
#include "app/Dialogs.h"
#include "app/RateUtils.h"
#include "app/UserAnalytics.h"
#include "support/GameHarness.h"

namespace korvale::testing {
namespace {

class DialogsTest : public GameTest {
 protected:
  void SetUp() override {
    // Set before any test calls launch(), which every test does first.
    options.analytics = &sink;
    options.presenter = &presenter;
  }
  Dialogs& dialogs() { return core().dialogs; }
  RateUtils& rateUtils() { return core().rateUtils; }
  PopupRecorder presenter;
  RecordingSink sink;
};

// Two popups open at once: the story stays paused across 60 seconds, shows only its first line,
// and resumes only when the second is closed.
TEST_F(DialogsTest, PopupsOverTheChatPauseTheStoryUntilTheLastCloses) {
  launch("::block 0 A\n::0\none\ntwo\nthree");
  dialogs().showInfo("a", "first");
  dialogs().showInfo("b", "second");
  EXPECT_EQ(dialogs().openDialogCount, 2);
  EXPECT_FALSE(core().story.isPlaying);
  game->loop.advance(60);
  EXPECT_EQ(chat().phrases.size(), 1u);
  presenter.tap(0);
  EXPECT_FALSE(core().story.isPlaying);
  presenter.tap(0);
  EXPECT_TRUE(core().story.isPlaying);
  game->loop.advance(2.5);  // the pause is waited again in full
  EXPECT_EQ(chat().phrases.size(), 2u);
}

TEST_F(DialogsTest, DecliningANewGameFromTheRewindMenuReopensTheMenu) {
  launch("::block 0 A\n::0\none");
  // With true, declining (button 0, a cancel) reopens the rewind menu, which closes on a tap
  // outside; with false, declining reopens nothing and play resumes.
  dialogs().askNewGame([] {}, true);
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].buttons[0].style, Popup::Button::Style::cancel);
  presenter.tap(0);
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].screen, "RewindController");
  EXPECT_TRUE(presenter.shown[0].closesOnTapOutside);
  presenter.tap(99);
  dialogs().askNewGame([] {}, false);
  presenter.tap(0);
  EXPECT_TRUE(presenter.shown.empty());
  EXPECT_TRUE(core().story.isPlaying);
}

// The stage is shownCount. From stage 0, a first happy ending asks and jumps to 2, while only a
// second bad ending asks, moving to 1. Stage 2 asks at five happy endings, stage 3 at ten, and
// stage 4 never.
TEST_F(DialogsTest, RatingIsAskedAtTheChosenEndings) {
  struct Case {
    std::string name;
    std::int64_t stage;
    bool happy;
    std::size_t endsFound;
    std::int64_t badEnds;
    bool asked;
    std::int64_t stageAfter;
  };
  const std::vector<Case> cases = {
      {"first happy ending skips a stage", 0, true, 1, 0, true, 2},
      {"first bad ending", 0, false, 0, 1, false, 0},
      {"second bad ending", 0, false, 0, 2, true, 1},
      {"stage 1 ignores bad endings", 1, false, 0, 5, false, 1},
      {"stage 1 happy ending", 1, true, 1, 0, true, 2},
      {"stage 2 needs five", 2, true, 4, 0, false, 2},
      {"stage 2 with five", 2, true, 5, 0, true, 3},
      {"stage 3 with nine", 3, true, 9, 0, false, 3},
      {"stage 3 with ten", 3, true, 10, 0, true, 4},
      {"stage 4 never", 4, true, 10, 0, false, 4},
  };
  launch("::block 0 A\n::0\none");
  for (const auto& c : cases) {
    rateUtils().isRated = false;
    rateUtils().shownCount = c.stage;
    progress().endsOpened.clear();
    for (std::size_t i = 0; i < c.endsFound; ++i)
      progress().endsOpened.insert("0:" + std::to_string(i));
    progress().badEndsCount = c.badEnds;
    presenter.shown.clear();
    rateUtils().showRateIfNeeded(c.happy);
    // A happy ending asks after 3 seconds and a bad one after 1.5: nothing is shown just short of
    // that, and the prompt appears 0.01 later.
    game->loop.advance(c.happy ? 2.99 : 1.49);
    EXPECT_TRUE(presenter.shown.empty()) << c.name;
    game->loop.advance(0.01);
    EXPECT_EQ(presenter.shown.size(), c.asked ? 1u : 0u) << c.name;
    EXPECT_EQ(rateUtils().shownCount, c.stageAfter) << c.name;
    if (c.asked) {
      EXPECT_EQ(store.intValue("shownCount"), c.stageAfter) << c.name;
    }
    // The prompt a case opens is never tapped, so the count is reset to keep it from pausing the
    // next case.
    dialogs().openDialogCount = 0;
  }
}

// An author's script asks nobody for a rating: the moment is logged, at the
// thresholds of its own count of happy endings (half of them, all of them),
// and the stage moves on as a player's would.
TEST_F(DialogsTest, AnAuthorsScriptLogsTheRatingAtItsOwnCountOfEndings) {
  // With four happy endings in the script, stage 2 is reached at two found (half) and stage 3 at
  // all four.
  struct Case {
    std::string name;
    std::int64_t stage;
    std::size_t endsFound;
    bool asked;
  };
  const std::vector<Case> cases = {
      {"first happy ending", 0, 1, true},       {"stage 2 needs two of four", 2, 1, false},
      {"stage 2 with two of four", 2, 2, true}, {"stage 3 needs all four", 3, 3, false},
      {"stage 3 with all four", 3, 4, true},
  };
  launch(
      "::block 0 A\n::0\n::buttons\n[a] >> 1\n[b] >> 2\n[c] >> 3\n[d] >> 4\n"
      "::1\n::happy_end\none\n::2\n::happy_end\ntwo\n::3\n::happy_end\nthree\n"
      "::4\n::happy_end\nfour\n");
  settle();
  // Set once the script has settled, so only showRateIfNeeded runs as the author's script.
  core().chatScreen.authorsScript = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rateUtils().isRated = false;
    rateUtils().shownCount = c.stage;
    progress().endsOpened.clear();
    for (std::size_t i = 0; i < c.endsFound; ++i)
      progress().endsOpened.insert("0:" + std::to_string(i + 1));
    presenter.shown.clear();
    game->diagnostics.messages.clear();
    rateUtils().showRateIfNeeded(true);
    // Ten seconds covers the delay before a happy ending's prompt.
    game->loop.advance(10);
    EXPECT_TRUE(presenter.shown.empty());
    ASSERT_EQ(game->diagnostics.messages.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_NE(game->diagnostics.messages[0].find("The rating would be asked for here"),
                std::string::npos)
          << game->diagnostics.messages[0];
    }
    // The stage advances exactly when the moment is logged.
    EXPECT_EQ(rateUtils().shownCount > c.stage, c.asked);
  }
}

TEST_F(DialogsTest, RatingButtons) {
  launch("::block 0 A\n::0\none");
  dialogs().rateGame();
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].screen, "RateController");
  EXPECT_FALSE(presenter.shown[0].closesOnTapOutside);
  ASSERT_EQ(presenter.shown[0].buttons.size(), 3u);
  // "Another time" leaves the game unrated, whether isRated was never set or is false.
  presenter.tap(1);  // another time
  EXPECT_FALSE(rateUtils().isRated.value_or(false));
  dialogs().rateGame();
  presenter.tap(2);  // never
  EXPECT_TRUE(*rateUtils().isRated);
  EXPECT_TRUE(store.boolValue("isRated"));
  EXPECT_EQ(sink.events, (std::vector<std::string>{"Окно оценки", "Окно оценки (В другой раз)",
                                                   "Окно оценки", "Окно оценки (Никогда)"}));
  // Rated: never asked again.
  rateUtils().shownCount = 0;
  // Stage 0 with a happy ending would ask an unrated player, so the empty result is due to the
  // rating alone.
  rateUtils().showRateIfNeeded(true);
  game->loop.advance(10);
  EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(DialogsTest, AReplayThroughEndingsAsksNothingAndReportsNothing) {
  const char* story = "::block 0 A\n::0\n::buttons\n[x] >> 1\n::1\n::happy_end\nyes";
  launch(story);
  // Played live, the ending asks for a rating and sends two events.
  ASSERT_TRUE(game->choose(0));
  settle();
  EXPECT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(sink.events, (std::vector<std::string>{"Happy End 1", "Happy End"}));
  sink.events.clear();
  presenter.shown.clear();
  store.setInt("shownCount", 1);  // a stage at which this ending, played live, would ask
  // Launching again on the same store replays into the ending, and even at stage 1 nothing is
  // shown or sent.
  launch(story);
  settle();
  EXPECT_TRUE(game->atEnding());
  EXPECT_TRUE(presenter.shown.empty());
  EXPECT_TRUE(sink.events.empty());
}

TEST_F(DialogsTest, ThePromotionOverTheChatOffersTwoButtonsAndALaterHint) {
  launch("::block 0 A\n::0\none\ntwo");
  dialogs().duskwaterPromoMessage = "Play <b>Duskwater</b>";
  dialogs().showDuskwaterPromo(false);
  ASSERT_EQ(presenter.shown.size(), 1u);
  const Popup& promo = presenter.shown[0];
  EXPECT_EQ(promo.kind, Popup::Kind::promotion);
  EXPECT_EQ(promo.title, "DUSKWATER");
  EXPECT_EQ(promo.message, "Play <b>Duskwater</b>");  // drawn as plain text by the window
  EXPECT_EQ(promo.image, "duskwater_share");
  ASSERT_EQ(promo.buttons.size(), 2u);
  EXPECT_EQ(promo.buttons[0].title, "ЗАГРУЗИТЬ");
  EXPECT_EQ(promo.buttons[1].title, "НЕ СЕЙЧАС");
  EXPECT_FALSE(core().story.isPlaying);
  // Button 1 replaces the promotion with a hint; the story resumes only once the hint is closed
  // too.
  presenter.tap(1);  // not now: a hint follows, and the story still waits
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].message, "Вы можете загрузить игру позже из меню.");
  EXPECT_FALSE(core().story.isPlaying);
  presenter.tap(0);
  EXPECT_TRUE(core().story.isPlaying);
  EXPECT_EQ(sink.events,
            (std::vector<std::string>{"Промо окно Duskwater", "Промо окно Duskwater (Не сейчас)"}));
}

TEST_F(DialogsTest, ThePromotionFromTheMenuCanBeRemovedAfterConfirming) {
  launch("::block 0 A\n::0\none");
  // Opened from the menu, the promotion gains a third button that asks to remove it, after a
  // confirmation.
  dialogs().presenter = Dialogs::Screen::menu;
  int rebuilt = 0;
  dialogs().showDuskwaterPromo(true, [&] { ++rebuilt; });
  ASSERT_EQ(presenter.shown.size(), 1u);
  ASSERT_EQ(presenter.shown[0].buttons.size(), 3u);
  EXPECT_EQ(presenter.shown[0].buttons[2].title, "УБРАТЬ ИЗ МЕНЮ");
  presenter.tap(2);
  ASSERT_EQ(presenter.shown.size(), 1u);  // are you sure?
  EXPECT_EQ(presenter.shown[0].title, "УБРАТЬ ИЗ МЕНЮ");
  // Refusing the confirmation stores nothing and does not call the rebuild callback; accepting,
  // below, does both once.
  presenter.tap(0);  // no
  EXPECT_FALSE(store.boolValue("hideDuskwaterFromMenu"));
  EXPECT_EQ(rebuilt, 0);
  dialogs().showDuskwaterPromo(true, [&] { ++rebuilt; });
  presenter.tap(2);
  presenter.tap(1);  // yes
  EXPECT_TRUE(store.boolValue("hideDuskwaterFromMenu"));
  EXPECT_EQ(rebuilt, 1);
  EXPECT_EQ(sink.events,
            (std::vector<std::string>{"Промо окно (из настроек) Duskwater",
                                      "Промо окно (из настроек) Duskwater (Убрать из меню)"}));
  EXPECT_EQ(dialogs().openDialogCount, 0);  // popups over the menu never count
}

}  // namespace
}  // namespace korvale::testing
