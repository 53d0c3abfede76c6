/*
 * Table-driven tests of the script analysis shared by the tool's commands: the rolls that reach
 * each branch of a random draw, the order nested commands are visited in, skeletons that ignore
 * wording, the canonical reading of conditions and their items, and which items a script sets and
 * reads. Each check streams its input, so a failing case names itself.
 */
#include <gtest/gtest.h>

#include "cli/CommandParts.h"
#include "engine/Command.h"
#include "engine/Script.h"

namespace korvale::cli {
namespace {

// Each expected roll opens one branch's range out of a hundred. With 30% and 10%, the ranges are
// 1–30 and 31–40, and 41 opens the part that picks nothing. A 0% branch gets no roll. With two
// draws the rolls merge: 1 and 21 from 20/80, with 1 and 51 from 50/50, give {1, 21, 51}.
TEST(CommandParts, OneRollForEachDistinctBranchOfTheRandomCommands) {
  struct Case {
    std::string_view command;
    std::vector<std::int64_t> rolls;
  };
  const std::vector<Case> cases = {
      {">> 1", {1}},
      {"|| 30% >> 1 || 70% >> 2 ||", {1, 31}},
      // 60 in a hundred pick nothing.
      {"|| 30% >> 1 || 10% >> 2 ||", {1, 31, 41}},
      {"|| 0% >> 1 || 100% >> 2 ||", {1}},
      {"|| 60% >> 1 || 60% >> 2 ||", {1, 61}},
      {"&& ++x && || 50% >> 1 || 50% >> 2 || &&", {1, 51}},
      {"??x?? || 25% >> 1 || 75% >> 2 || :: >> 3", {1, 26}},
      // Two draws in one command: every combination of their branches.
      {"&& || 50% ++a || 50% ++b || && || 20% ++c || 80% ++d || &&", {1, 21, 51}},
  };
  for (const auto& c : cases) EXPECT_EQ(distinctRolls(c.command), c.rolls) << c.command;
}

// The expected order puts the outer command first, then each nested command before its next
// sibling. Plain message text is visited as a command too, but a condition's text is not.
TEST(CommandParts, VisitsEveryNestedCommandInRunningOrder) {
  std::vector<std::string> seen;
  visitCommands("&& ++x && ??x > 1?? >> 2 :: || 50% >> 3 || 50% Hello there. || &&",
                [&](const Command& c) { seen.push_back(c.text); });
  const std::vector<std::string> expected = {
      "&& ++x && ??x > 1?? >> 2 :: || 50% >> 3 || 50% Hello there. || &&",
      "++x",
      "??x > 1?? >> 2 :: || 50% >> 3 || 50% Hello there. ||",
      ">> 2",
      "|| 50% >> 3 || 50% Hello there. ||",
      ">> 3",
      "Hello there.",
  };
  EXPECT_EQ(seen, expected);
}

TEST(CommandParts, SkeletonsKeepWhatACommandDoesAndDropWhatItSays) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  };
  // Skeletons ignore spacing, the case of item names and what messages say. They keep the order of
  // parts, targets, amounts, operators, percentages and whether an else part is present.
  const std::vector<Case> cases = {
      {">> 3", ">>3", true},
      {">> 3", ">> 4", false},
      {">> block 2", ">> 2", false},
      {"++Trust 1", "++  trust 1", true},
      {"++trust 1", "++trust 2", false},
      {"++trust", "++trust 1", false},
      {"--battery 5", "==battery 5", false},
      {"&& Hi there. && >> 2 &&", "&& Привет. && >> 2 &&", true},
      {"&& Hi there. && >> 2 &&", "&& >> 2 && Hi there. &&", false},
      {"|| 50% >> 1 || 50% Wait. ||", "|| 50% >> 1 || 50% Жди. ||", true},
      {"|| 50% >> 1 || 50% Wait. ||", "|| 40% >> 1 || 60% Wait. ||", false},
      {"??a > 1?? >> 1 :: >> 2", "??A>1?? >>1 :: >>2", true},
      {"??a > 1?? >> 1 :: >> 2", "??a >= 1?? >> 1 :: >> 2", false},
      {"??a > 1?? >> 1 :: >> 2", "??a > 1?? >> 1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(commandSkeleton(c.a) == commandSkeleton(c.b), c.same)
        << c.a << " -> " << commandSkeleton(c.a) << "\n"
        << c.b << " -> " << commandSkeleton(c.b);
  }
}

TEST(CommandParts, ReadsConditionsAsTheEngineDoes) {
  struct Case {
    std::string_view condition;
    std::string_view canonical;
    std::set<std::string> items;
  };
  // The canonical form lowercases, trims, drops a leading plus on numbers and spaces out
  // operators. Text that is not a condition reads as "(false)" and names no items.
  const std::vector<Case> cases = {
      {"trust > 2", "trust > 2", {"trust"}},
      {" Trust>+2 ", "trust > 2", {"trust"}},
      {"a > 1 || b > 1 && c", "a > 1 || b > 1 && c", {"a", "b", "c"}},
      {"lie", "lie", {"lie"}},
      {"x <= y", "x <= y", {"x", "y"}},
      {"5", "5", {"5"}},  // a lone word is an item, even a number
      {"two words", "(false)", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canonicalCondition(c.condition), c.canonical) << c.condition;
    EXPECT_EQ(conditionItems(c.condition), c.items) << c.condition;
  }
  // There is one read per comparison: "a > 3" carries constant 3, while "a < b" compares two items
  // and carries none.
  const auto reads = conditionReads("a > 3 && a < b");
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].constant, 3);
  EXPECT_EQ(reads[1].items, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(reads[1].constant);
}

TEST(CommandParts, FindsItemsThatAreReadButNeverSet) {
  const auto script = Script::create(
      "::block 0 Items\n::0\n++trust 1\n??trsut > 1?? >> 1 :: >> 1\n::1\n::buttons\n"
      "??trust > 0?? [Go] && ==lena 2 && >> 0 &&\n",
      nullptr);
  const auto use = itemUse(*script);
  // Sets come from ++ and == commands, including those after a button's condition. Reads come from
  // conditions, so "trsut" shows up only among the reads.
  EXPECT_EQ(use.set, (std::set<std::string>{"trust", "lena"}));
  std::set<std::string> read;
  for (const auto& r : use.reads) read.insert(r.item);
  EXPECT_EQ(read, (std::set<std::string>{"trust", "trsut"}));
}

}  // namespace
}  // namespace korvale::cli
