/*
 * Checks the reading settings: how the stored speed sets the pause between messages, how
 * one-per-tap holds each pause until a tap, how a replay of saved progress ignores taps, and how
 * stored values outside the known ones read as the defaults. It also checks how text size snaps to
 * its steps and stops at its ends. Tests write settings straight into the store, launch the story,
 * then drive time with the loop and input with the screen.
 */
#include "support/GameHarness.h"

namespace korvale::testing {
namespace {

using Speed = Accessibility::ReadingSpeed;

// Two short messages: the pause after the first is the shortest there is.
const char* kTwoMessages = "::block 0 A\n::0\none\ntwo\nthree";
// The pause after "one", at normal speed.
constexpr double kShortestPause = 2.5;

class ReadingSpeedTest : public GameTest {};

TEST_F(ReadingSpeedTest, ThePauseBetweenMessagesFollowsTheSpeed) {
  struct Case {
    const char* stored;
    double pause;
  };
  // Slower gives 2.5 × 1.6 = 4.0 seconds and faster gives 2.5 × 0.6 = 1.5, each checked 0.05
  // before and 0.05 after.
  for (const Case c : {Case{"slower", kShortestPause * 1.6}, Case{"normal", kShortestPause},
                       Case{"faster", kShortestPause * 0.6}}) {
    game.reset();
    store = MemorySettingsStore{};  // a first launch each time, not a replay
    store.setData("readingSpeed", c.stored);
    launch(kTwoMessages);
    ASSERT_EQ(chat().phrases.size(), 1u);
    game->loop.advance(c.pause - 0.05);
    EXPECT_EQ(chat().phrases.size(), 1u) << c.stored;
    game->loop.advance(0.1);
    EXPECT_EQ(chat().phrases.size(), 2u) << c.stored;
  }
}

TEST_F(ReadingSpeedTest, OnePerTapHoldsEveryPauseUntilTheTap) {
  store.setData("readingSpeed", "perTap");
  launch(kTwoMessages);
  // Even an hour of loop time does not end a per-tap pause.
  game->loop.advance(3600);
  EXPECT_EQ(chat().phrases.size(), 1u);
  EXPECT_EQ(core().story.state(), Story::State::pausing);
  game->screen.tap();
  EXPECT_EQ(chat().phrases.size(), 2u);
  game->loop.advance(3600);
  EXPECT_EQ(chat().phrases.size(), 2u);
  // Going to the background and back holds the pause again, without a timer.
  game->screen.didEnterBackground();
  game->screen.didBecomeActive();
  game->loop.advance(3600);
  EXPECT_EQ(chat().phrases.size(), 2u);
  game->screen.tap();
  EXPECT_EQ(chat().phrases.size(), 3u);
}

TEST_F(ReadingSpeedTest, AReplayOfSavedProgressDoesNotWaitForTaps) {
  const std::string script =
      "::block 0 A\n::0\none\ntwo\n::buttons\n[a] >> 1\n[b] >> 1\n::1\nthree\nfour\nfive";
  store.setData("readingSpeed", "perTap");
  launch(script);
  game->screen.tap();  // two
  game->screen.tap();  // the replies
  const auto offered = core().story.offeredButtons();
  ASSERT_EQ(offered.size(), 2u);
  ASSERT_TRUE(game->screen.chooseButton(*offered.front()->buttonIndex));
  settle();
  for (int i = 0; i < 3; ++i) game->screen.tap();  // three, four, five
  settle();
  const auto before = shown();
  ASSERT_EQ(chat().phrases.size(), 6u);  // one, two, the reply, three, four, five
  // A relaunch over the same store replays to the same chat with no tap at all.
  launch(script);
  settle();
  EXPECT_EQ(shown(), before);
}

TEST_F(ReadingSpeedTest, UnknownStoredValuesReadAsTheDefaults) {
  launch(kTwoMessages);
  auto& settings = core().accessibility;
  store.setData("readingSpeed", "warp");
  EXPECT_EQ(settings.readingSpeed(), Speed::normal);
  // A stored integer of the wrong kind also falls back to normal.
  store.setInt("readingSpeed", 3);
  EXPECT_EQ(settings.readingSpeed(), Speed::normal);
  // Out of range in the store, 900 reads as the default 100, not clamped. The setter below does
  // clamp.
  store.setInt("textSize", 900);
  EXPECT_EQ(settings.textSize(), 100);
  store.setData("textSize", "big");
  EXPECT_EQ(settings.textSize(), 100);
}

TEST_F(ReadingSpeedTest, TextSizeStaysOnItsStepsWithinRange) {
  launch(kTwoMessages);
  auto& settings = core().accessibility;
  struct Case {
    int asked;
    int set;
  };
  // Values are rounded down to steps of 25 and clamped to 75–200. For example, 199 becomes 175,
  // 500 becomes 200, and 10 becomes 75.
  for (const Case c :
       {Case{100, 100}, Case{130, 125}, Case{500, 200}, Case{10, 75}, Case{199, 175}}) {
    EXPECT_EQ(settings.setTextSize(c.asked), c.set) << c.asked;
    EXPECT_EQ(settings.textSize(), c.set) << c.asked;
  }
  settings.setTextSize(175);
  // Stepping stops at either end, so a second step past 200 or 75 leaves the size where it was.
  EXPECT_EQ(settings.stepTextSize(1), 200);
  EXPECT_EQ(settings.stepTextSize(1), 200);  // stops at the end
  settings.setTextSize(100);
  EXPECT_EQ(settings.stepTextSize(-1), 75);
  EXPECT_EQ(settings.stepTextSize(-1), 75);
}

}  // namespace
}  // namespace korvale::testing
