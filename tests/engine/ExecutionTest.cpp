/*
 * Plays whole scripts through the harness and checks what reaches the chat and when. start() shows
 * the first entry at once, and each later entry waits for the reading pause of the one before,
 * timed by the fake clock in loop. The buttons of a point are offered together, and play then
 * waits for story.choose. With record.loading set, a replay takes saved decisions, shows entries
 * without waiting and logs nothing, while live choices and endings are written to record.log.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/StoryHarness.h"

namespace korvale::testing {
namespace {

using Shown = std::vector<std::string>;

class Execution : public StoryTest {};

TEST_F(Execution, MessagesAppearAfterTheReadingPause) {
  // 10 characters: the 2.5 s minimum; the item command adds no pause.
  load("::block 0 A\n::0\n0123456789\n++x\nsecond\nthird");
  start();
  EXPECT_EQ(shown(), Shown{"character: 0123456789"});
  // Just before 2.5 s only the first message is out. The item command and the second message come
  // together when the pause ends, and the third follows 2.5 s later.
  loop.advance(2.49);
  EXPECT_EQ(shown().size(), 1u);
  loop.advance(0.01);
  EXPECT_EQ(shown(), (Shown{"character: 0123456789", "character: second"}));
  EXPECT_EQ(script().items.at("x"), 1);
  loop.advance(2.5);
  EXPECT_EQ(shown().size(), 3u);
}

TEST_F(Execution, TapSkipsThePauseAndDoesNothingWhenNothingWaits) {
  load("::block 0 A\n::0\none\ntwo\n::buttons\n[ok] >> 0");
  start();
  // Runs the pending step at once instead of waiting for its pause.
  story.makeScheduledActionNow();
  EXPECT_EQ(shown(), (Shown{"character: one", "character: two"}));
  // The second tap ends the pause after two, so the buttons come out.
  story.makeScheduledActionNow();
  EXPECT_EQ(shown(), (Shown{"character: one", "character: two", "button: ok"}));
  // The buttons are offered and nothing is pending: a tap changes nothing.
  EXPECT_FALSE(loop.hasPending());
  story.makeScheduledActionNow();
  EXPECT_EQ(shown().size(), 3u);
}

TEST_F(Execution, PausingCancelsThePauseAndResumingWaitsItAgain) {
  load("::block 0 A\n::0\none\ntwo");
  start();
  loop.advance(2.0);
  story.isPlaying = false;  // to the background
  // Cancelling drops the timer. After start() the pause is waited in full again, not the 0.5 s
  // that was left.
  story.cancelScheduledAction();
  loop.advance(10);
  EXPECT_EQ(shown().size(), 1u);
  start();
  loop.advance(2.4);
  EXPECT_EQ(shown().size(), 1u);
  loop.advance(0.1);
  EXPECT_EQ(shown(), (Shown{"character: one", "character: two"}));
}

TEST_F(Execution, ButtonsAreOfferedAtOnceAsAGroup) {
  load("::block 0 A\n::0\n::buttons\n[a] >> 1\n??hidden?? [b] >> 1\n[c] >> 1\n[d] >> 1\n::1\nx");
  start();
  EXPECT_EQ(shown(), (Shown{"button: a", "button: c", "button: d"}));
  EXPECT_EQ(offered(0)->buttonPosition, Button::Position::up);
  EXPECT_EQ(offered(1)->buttonPosition, Button::Position::center);
  EXPECT_EQ(offered(2)->buttonPosition, Button::Position::down);
  EXPECT_FALSE(loop.hasPending());
}

TEST_F(Execution, ButtonPositions) {
  struct Case {
    std::string buttons;
    std::vector<Button::Position> positions;
  };
  using P = Button::Position;
  // A lone visible button is normal and two are up and down. Hidden buttons are not counted, so
  // one hidden first or between changes the result as if it were absent.
  const std::vector<Case> cases = {
      {"[a] >> 1", {P::normal}},
      {"[a] >> 1\n[b] >> 1", {P::up, P::down}},
      {"[a] >> 1\n??no?? [b] >> 1\n[c] >> 1", {P::up, P::down}},
      {"??no?? [a] >> 1\n[b] >> 1", {P::normal}},
  };
  for (const auto& c : cases) {
    load("::block 0 A\n::0\n::buttons\n" + c.buttons + "\n::1\nx");
    start();
    std::vector<Button::Position> positions;
    // Every chat phrase here is a button, so the cast to Button holds for these scripts.
    for (const auto& p : chat().phrases) positions.push_back(static_cast<Button&>(*p).buttonPosition);
    EXPECT_EQ(positions, c.positions) << c.buttons;
  }
}

TEST_F(Execution, AllButtonsHiddenOffersNothingAndWaits) {
  load("::block 0 A\n::0\nq\n::buttons\n??a?? [x] >> 1\n??b?? [y] >> 1\n::1\nz");
  start();
  // With no button visible, nothing is offered or pending, so playOut stops after q.
  playOut();
  EXPECT_EQ(shown(), Shown{"character: q"});
}

TEST_F(Execution, ChoosingAReplyJumpsAfterTheReplyPause) {
    load("::block 0 A\n::0\nq\n::buttons\n[Yes] and that is all >> 1\n[No] >> 1\n::1\nnext");
  start();
  loop.advance(2.5);  // the buttons come after the pause of the question
  EXPECT_EQ(shown(), (Shown{"character: q", "button: Yes", "button: No"}));
  // Choosing replaces the offered buttons with the player's reply and logs the button's index at
  // once, while its jump is posted to the loop.
  story.choose(offered(0));
  // The reply is trimmed like every node text.
  EXPECT_EQ(shown(), (Shown{"character: q", "player: Yes and that is all"}));
  EXPECT_EQ(record.log, (std::vector<std::string>{"button 0"}));
  loop.runDue();  // the jump
  EXPECT_EQ(record.log, (std::vector<std::string>{"button 0", "point 0:1"}));
  EXPECT_EQ(shown().size(), 2u);
  loop.advance(2.49);  // 27 characters x 0.055 is below the 2.5 s minimum
  EXPECT_EQ(shown().size(), 2u);
  loop.advance(0.01);
  EXPECT_EQ(shown().back(), "character: next");
}

TEST_F(Execution, JumpAfterAReadEntryNeedsNoPause) {
  load("::block 0 A\n::0\nhello\n>> 1\n::1\nagain");
  start();
  loop.advance(2.5);  // the pause of "hello" elapses, then the jump runs
  EXPECT_EQ(shown(), (Shown{"character: hello", "character: again"}));
}

TEST_F(Execution, EndingsAreRecordedAndAskForARating) {
  std::vector<bool> asked;
  // Receives whether the ending was happy.
  story.showRateIfNeeded = [&](bool happy) { asked.push_back(happy); };
  load("::block 0 A\n::0\n::buttons\n[good] >> 1\n[bad] >> 2\n::1\n::happy_end\nhome\n::2\n::end\nlost");
  start();
  story.choose(offered(0));
  playOut();
  // The end phrase is followed by new-game buttons with empty text. The view is then in editing
  // state, and the log names the happy ending by block and point.
  EXPECT_EQ(shown(), (Shown{"player: good", "end: home", "newGameButtons: "}));
  EXPECT_TRUE(view.editing);
  EXPECT_EQ(record.log.back(), "happy 0:1");
  EXPECT_EQ(asked, std::vector<bool>{true});
}

TEST_F(Execution, TheWorkedExamplePlaysAsTold) {
  // KORVALE_FIXTURES names the fixture directory. The example's first part ends on a single Stay
  // button, hence the normal position, with trust at 2.
  std::ifstream in(std::string(KORVALE_FIXTURES) + "/worked_example.txt");
  std::stringstream text;
  text << in.rdbuf();
  load(text.str());
  start();
  playOut();
  EXPECT_EQ(shown(), (Shown{"character: The lights in the valley are going out.",
                            "character: Will you stay a little longer?", "button: Stay"}));
  EXPECT_EQ(script().items.at("trust"), 2);
  EXPECT_EQ(offered(0)->buttonPosition, Button::Position::normal);
  story.choose(offered(0));
  playOut();
  EXPECT_EQ(shown(), (Shown{"character: The lights in the valley are going out.",
                            "character: Will you stay a little longer?",
                            "player: Stay with you a while", "writer: She smiles and pours more tea.",
                            "character: Thank you for staying.", "end: The evening ends warmly.",
                            "newGameButtons: "}));
}

TEST_F(Execution, ClearStoryWhileAPauseIsPending) {
  bool typing = true;
  story.showTyping = [&](bool on) { typing = on; };
  load("::block 0 A\n::0\none\ntwo");
  start();
  // clearStory stops play, turns off the typing indicator and empties the chat, and the pause
  // already waiting shows nothing even 60 s later.
  story.clearStory();
  EXPECT_FALSE(story.isPlaying);
  EXPECT_FALSE(typing);
  EXPECT_TRUE(chat().phrases.empty());
  loop.advance(60);
  EXPECT_TRUE(chat().phrases.empty());
}

TEST_F(Execution, ReplayTakesSavedDecisionsWithoutPauses) {
  load("::block 0 A\n::0\nq\n::buttons\n[a] >> 1\n[b] >> 2\n::1\nwrong\n::2\nrolled\n"
       "|| 50% >> 3 || 50% >> 4 ||\n::3\nlow\n::4\nhigh\n::buttons\n[x] >> 4");
  record.loading = true;
  // Saved 1 picks button b, index 1, and so point 2; saved 90 is above 50 and takes >> 4. Play
  // then halts at the offered button x with record.next at 2.
  record.decisions = {1, 90};
  start();
  loop.runUntilIdle();
  EXPECT_EQ(loop.now(), 0);  // no pause was waited
  EXPECT_EQ(shown(), (Shown{"character: q", "player: b", "character: rolled", "character: high",
                            "button: x"}));
  EXPECT_EQ(record.next, 2u);
  EXPECT_TRUE(record.log.empty());
}

TEST_F(Execution, ReplayChoosesTheSavedButtonEvenWhenItsConditionIsFalse) {
  // The saved 1 selects b, which is hidden, so saved indices count every button of the group, not
  // only the visible ones.
  load("::block 0 A\n::0\n::buttons\n[a] >> 1\n??never?? [b] >> 2\n::1\none\n::2\ntwo");
  record.loading = true;
  record.decisions = {1};
  start();
  loop.runUntilIdle();
  EXPECT_EQ(shown(), (Shown{"player: b", "character: two"}));
}

TEST_F(Execution, ButtonWithoutACommandShowsTheReplyAndWaits) {
  // With no command after the reply, nothing follows and play simply waits.
  load("::block 0 A\n::0\n::buttons\n[just words]\n::1\nnever");
  start();
  story.choose(offered(0));
  playOut();
  EXPECT_EQ(shown(), Shown{"player: just words"});
}

}  // namespace
}  // namespace korvale::testing
