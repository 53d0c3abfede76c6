/*
 * Checks how one command line of the story format is classified and carried out against a small
 * two-block script. Each test builds the command through the fixture's run helper, which places it
 * in block 0 and calls makeAction. It then checks the item map, the decision record, the chat and
 * the event loop. makeAction does not carry out a jump itself: the jump is posted to the loop and
 * takes effect only after loop.runDue(), so tests check the chat both before and after that call.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "support/StoryHarness.h"

namespace korvale::testing {
namespace {

using Items = std::map<std::string, std::int64_t>;

class Commands : public StoryTest {
 protected:
  void SetUp() override {
    // Block 0 has points 0, 1 and 2 showing start, one and two, and block 1 has point 0 showing b;
    // the jump tests tell which point was entered by these texts.
    load("::block 0 A\n::0\nstart\n::1\none\n::2\ntwo\n::block 1 B\n::0\nb");
    story.isPlaying = true;
  }
  // Runs a command as a line of the first block of the script in play.
  bool run(std::string_view text) {
    // actions holds base Action pointers, so the first entry is cast to Block; building the
    // command against it is what makes a point jump such as '>> 2' land in block 0, as
    // SequenceStopsAtAJump shows.
    const auto block = std::static_pointer_cast<Block>(script().actions.at(0));
    const auto command = Command::create(text, block, {}, 0);
    // In these tests makeAction returns true for commands that post a jump, alone or inside a
    // sequence, and false for the rest.
    return command->makeAction();
  }
  // A reference into the script, so assigning to it replaces the whole item map before a case
  // runs.
  Items& items() { return script().items; }
};

// Creation sees only the text: the block and the other arguments are left empty, yet the type is
// already set.
TEST_F(Commands, TypeIsDecidedAtCreation) {
  struct Case {
    std::string text;
    Action::Type type;
  };
  // An operator must open the text, and the space after it is optional. Text that starts like a
  // form but does not complete it falls back to the plain command type: a set with no number, a
  // negative amount, or a point number followed by letters.
  const std::vector<Case> cases = {
      {">> block 2", Action::Type::nextBlock},
      {">>block2", Action::Type::nextBlock},
      {">> 3", Action::Type::nextPoint},
      {"&& a && b &&", Action::Type::sequence},
      {"|| 50% a || 50% b ||", Action::Type::random},
      {"++ gold", Action::Type::plusItem},
      {"++gold 3", Action::Type::plusItem},
      {"--gold", Action::Type::minusItem},
      {"== gold 4", Action::Type::equalItem},
      {"??a?? >> 1 :: >> 2", Action::Type::conditionIfElse},
      {"== gold", Action::Type::command},
      {"== gold -5", Action::Type::command},
      {"say ++gold now", Action::Type::command},
      {">> 1a", Action::Type::command},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Command::create(c.text, {}, {}, 0)->type, c.type) << c.text;
  }
}

TEST_F(Commands, ItemCommands) {
  struct Case {
    Items before;
    std::string command;
    Items after;
  };
  // Both the overflowing sum and the overflowing literal are expected to stop at this value.
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // Without a number, ++ sets the item to 1 and -- sets it to 0, whatever it held; with a number
  // the amount is added or subtracted. Subtraction stops at 0, so gold 2 with '--gold 3' ends at
  // 0, not -1. Names are folded to lower case, also outside ASCII.
  const std::vector<Case> cases = {
      {{{"gold", 5}}, "++gold", {{"gold", 1}}},
      {{{"gold", 5}}, "++ gold 3", {{"gold", 8}}},
      {{}, "++gold 3", {{"gold", 3}}},
      {{{"gold", 5}}, "--gold", {{"gold", 0}}},
      {{{"gold", 2}}, "--gold 3", {{"gold", 0}}},
      {{}, "--gold 3", {{"gold", 0}}},
      {{{"gold", 9}}, "== gold 4", {{"gold", 4}}},
      {{{"gold", 1}}, "++GOLD 2", {{"gold", 3}}},
      {{},
       "++\u0414\u041E\u0412\u0415\u0420\u0418\u0415 2",
       {{"\u0434\u043E\u0432\u0435\u0440\u0438\u0435", 2}}},
      // Outside the format, handled without harm:
      {{{"big", kMax}}, "++big 5", {{"big", kMax}}},
      {{}, "++big 99999999999999999999", {{"big", kMax}}},
      {{}, "==gold5", {}},                              // a set command without a number
      {{{"gold", 4}}, "++gold \u0663", {{"gold", 4}}},  // digits that are not ASCII
  };
  for (const auto& c : cases) {
    items() = c.before;
    // Item commands post no jump, so run reports false for each case.
    EXPECT_FALSE(run(c.command)) << c.command;
    EXPECT_EQ(items(), c.after) << c.command;
  }
}

TEST_F(Commands, RandomPicksByRunningSum) {
  struct Case {
    std::string command;
    std::int64_t roll;
    Items after;
  };
  // Percentages are summed from left to right, and the first part whose running total reaches the
  // roll is run. With 30% and 70%, rolls 1 to 30 pick the first part and 31 to 100 the second. A
  // roll above the total runs nothing, as 61 against 30 + 30 does. Each roll is appended to
  // record.decisions.
  const std::vector<Case> cases = {
      {"|| 30% ++a || 70% ++b ||", 1, {{"a", 1}}},
      {"|| 30% ++a || 70% ++b ||", 30, {{"a", 1}}},
      {"|| 30% ++a || 70% ++b ||", 31, {{"b", 1}}},
      {"|| 30% ++a || 70% ++b ||", 100, {{"b", 1}}},
      {"|| 30% ++a || 30% ++b ||", 61, {}},
      {"||30%++a||x||70%++b||", 31, {{"b", 1}}},  // a part without a percent sign weighs 0
  };
  for (const auto& c : cases) {
    items().clear();
    // Cleared for each case so the last check sees exactly the one roll this command drew.
    record.decisions.clear();
    // The value the fixture hands out for the next live draw.
    nextRoll = c.roll;
    EXPECT_FALSE(run(c.command)) << c.command;
    EXPECT_EQ(items(), c.after) << c.command << " roll " << c.roll;
    EXPECT_EQ(record.decisions, std::vector<std::int64_t>{c.roll});
  }
}

TEST_F(Commands, RandomInAReplayTakesTheSavedRollUntilThereIsNoneLeft) {
  record.loading = true;
  // With loading set, the saved 80 is used instead of nextRoll. It is above the 50 of the first
  // part, so b runs, record.next moves past it and nothing is logged.
  record.decisions = {80};
  run("|| 50% ++a || 50% ++b ||");
  EXPECT_EQ(items(), (Items{{"b", 1}}));
  EXPECT_EQ(record.next, 1u);
  EXPECT_TRUE(record.log.empty());
  // Out of saved decisions: the replay ends there, and the draw is a live
  // one, recorded, so that later decisions keep their places in the list.
  nextRoll = 70;
  run("|| 50% ++c || 50% ++d ||");
  EXPECT_EQ(items(), (Items{{"b", 1}, {"d", 1}}));
  EXPECT_EQ(record.log, (std::vector<std::string>{"replay ran out", "roll 70"}));
  EXPECT_EQ(record.decisions, (std::vector<std::int64_t>{80, 70}));
}

TEST_F(Commands, SequenceStopsAtAJump) {
  // The sequence runs ++a, reaches the jump, posts it and stops, so ++b never runs and run returns
  // true.
  EXPECT_TRUE(run("&& ++a && >> 2 && ++b &&"));
  EXPECT_EQ(items(), (Items{{"a", 1}}));
  // The jump runs later, as its own task.
  EXPECT_TRUE(chat().phrases.empty());
  loop.runDue();
  EXPECT_EQ(shown(), std::vector<std::string>{"character: two"});
}

TEST_F(Commands, SequenceOfAMessageAndAnItemShowsThenChanges) {
  // With no jump in it, the sequence runs both parts at once: the message is shown, the item rises
  // and nothing is left on the loop.
  EXPECT_FALSE(run("&& We are here. && ++rest &&"));
  EXPECT_EQ(shown(), std::vector<std::string>{"character: We are here."});
  EXPECT_EQ(items(), (Items{{"rest", 1}}));
  EXPECT_FALSE(loop.hasPending());
}

TEST_F(Commands, IfElse) {
  struct Case {
    Items before;
    std::string command;
    Items after;
  };
  // The condition is read before a branch is chosen, so a missing item is stored as 0 even when no
  // branch runs. A false condition with only one branch runs nothing, and so does a line with
  // three branches.
  const std::vector<Case> cases = {
      {{{"a", 1}}, "??a?? ++yes :: ++no", {{"a", 1}, {"yes", 1}}},
      {{}, "??a?? ++yes :: ++no", {{"a", 0}, {"no", 1}}},
      {{}, "??a?? ++yes", {{"a", 0}}},
      {{}, "??a?? ++yes :: ++no :: ++other", {{"a", 0}}},
      {{}, "??a b c?? ++yes :: ++no", {{"no", 1}}},  // unreadable: else
  };
  for (const auto& c : cases) {
    items() = c.before;
    EXPECT_FALSE(run(c.command)) << c.command;
    EXPECT_EQ(items(), c.after) << c.command;
  }
}

TEST_F(Commands, CommandTextThatIsNoFormShowsAsAMessage) {
  // An operator in the middle of the text makes no form, so makeAction shows the whole line as a
  // character message.
  EXPECT_FALSE(run("we ++ argued"));
  EXPECT_EQ(shown(), std::vector<std::string>{"character: we ++ argued"});
}

TEST_F(Commands, JumpsArePostedAndEnterTheirTarget) {
  EXPECT_TRUE(run(">> block 1"));
  EXPECT_TRUE(chat().phrases.empty());
  loop.runDue();
  // contents lists both blocks entered, the script's current index moves to block 1, and the jump
  // is logged as block:point.
  EXPECT_EQ(script().contents, (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(script().currentActionIndex, 1);
  EXPECT_EQ(shown(), std::vector<std::string>{"character: b"});
  EXPECT_EQ(record.log, std::vector<std::string>{"point 1:0"});
}

TEST_F(Commands, JumpBeyondTheLastPointLeavesNoCurrentPoint) {
  // Block 0 has no point 9: the jump is logged, but the block is left with no current point and
  // nothing is shown.
  EXPECT_TRUE(run(">> 9"));
  loop.runDue();
  EXPECT_TRUE(chat().phrases.empty());
  EXPECT_EQ(record.log, std::vector<std::string>{"point 0:9"});
  EXPECT_FALSE(script().currentAction()->currentAction());
  // A number too large for 64 bits goes nowhere either.
  EXPECT_TRUE(run(">> 99999999999999999999"));
  loop.runDue();
  EXPECT_TRUE(chat().phrases.empty());
}

TEST_F(Commands, QueuedJumpIsDroppedWhenTheScriptIsReplaced) {
  // The jump is posted against the old script; after clearStory and a new load, running the loop
  // shows nothing and the new script stays at its first point.
  run(">> 1");
  story.clearStory();
  load("::block 0 New\n::0\nfresh\n::1\nwrong");
  loop.runDue();
  EXPECT_TRUE(chat().phrases.empty());
  EXPECT_EQ(script().currentAction()->currentActionIndex, 0);
}

}  // namespace
}  // namespace korvale::testing
