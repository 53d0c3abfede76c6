/*
 * Evaluates condition texts from a parameter table against a fresh one-point script and checks
 * both the truth value and the item map afterwards, because reading a name that is not yet an item
 * stores it with 0. A name alone is true when its value is non-zero; with an operator the two
 * sides are compared. Number literals, the int64 minimum included, are compared as numbers and are
 * not stored. Parts joined by || and && are read from left to right.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/Condition.h"
#include "support/StoryHarness.h"

namespace korvale::testing {
namespace {

using Items = std::map<std::string, std::int64_t>;

struct ConditionCase {
  std::string text;
  Items before;
  bool result;
  Items after;  // the items once the condition was read
};

// gtest calls this to print a parameter, so a failure names the condition text instead of dumping
// the struct's bytes.
void PrintTo(const ConditionCase& c, std::ostream* out) { *out << c.text; }

class Conditions : public StoryTest, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(Conditions, EvaluateWithTheirSideEffects) {
  load("::block 0 A\n::0\nx");
  script().items = GetParam().before;
  // Condition takes the script by pointer and reads and writes its items directly, which is why
  // the map is compared afterwards.
  EXPECT_EQ(Condition(GetParam().text, &script()).isTrue(), GetParam().result) << GetParam().text;
  EXPECT_EQ(script().items, GetParam().after) << GetParam().text;
}

// A leading || leaves an empty left part, which is stored under an empty name; a trailing || adds
// nothing. In 'a > 1 || b > 1 && c > 1' with a missing, a is read and stored first, and c is
// reached only because a is false.
INSTANTIATE_TEST_SUITE_P(
    Table, Conditions,
    ::testing::Values(
        ConditionCase{"trust", {}, false, {{"trust", 0}}},
        ConditionCase{"trust", {{"trust", 1}}, true, {{"trust", 1}}},
        ConditionCase{"trust == 0", {}, true, {{"trust", 0}}},
        ConditionCase{"TRUST > 1", {{"trust", 2}}, true, {{"trust", 2}}},
        // "<=" is tried before "<".
        ConditionCase{"a <= 1", {{"a", 1}}, true, {{"a", 1}}},
        ConditionCase{"a >= 2", {{"a", 1}}, false, {{"a", 1}}},
        ConditionCase{"a != 1", {{"a", 1}}, false, {{"a", 1}}},
        // A single equals sign is no operator: three words are false.
        ConditionCase{"a = 1", {{"a", 1}}, false, {{"a", 1}}},
        ConditionCase{"x > -1", {}, true, {{"x", 0}}},
        ConditionCase{"5 > 3", {}, true, {}},
        ConditionCase{"5", {}, false, {{"5", 0}}},
        ConditionCase{"big bad wolf > 0", {}, false, {{"big bad wolf", 0}}},
        // Only the first two pieces around an operator are compared.
        ConditionCase{"a < b < c", {{"b", 1}}, true, {{"a", 0}, {"b", 1}}},
        ConditionCase{"", {}, false, {{"", 0}}},
        ConditionCase{"a > 1 ||", {{"a", 2}}, true, {{"a", 2}}},
        ConditionCase{"|| a > 1", {{"a", 2}}, true, {{"", 0}, {"a", 2}}},
        ConditionCase{"a > 1 || b > 1 && c > 1", {{"b", 2}, {"c", 2}}, true,
                      {{"a", 0}, {"b", 2}, {"c", 2}}},
        ConditionCase{"a > 1 || b > 1 && c > 1", {{"b", 2}}, false,
                      {{"a", 0}, {"b", 2}, {"c", 0}}},
        // The logical operators stop at the first part that decides.
        ConditionCase{"a || b", {{"a", 1}}, true, {{"a", 1}}},
        ConditionCase{"a && b", {}, false, {{"a", 0}}},
        ConditionCase{"\u0434\u043E\u0432\u0435\u0440\u0438\u0435 > 0",
                      {{"\u0434\u043E\u0432\u0435\u0440\u0438\u0435", 3}}, true,
                      {{"\u0434\u043E\u0432\u0435\u0440\u0438\u0435", 3}}},
        // Numbers beyond 64 bits are names, not numbers.
        ConditionCase{"99999999999999999999 == 0", {}, true, {{"99999999999999999999", 0}}},
        ConditionCase{"-9223372036854775808 < 0", {}, true, {}}),
    [](const ::testing::TestParamInfo<ConditionCase>& info) {
      // gtest takes only letters, digits and underscores in test names, which most condition texts
      // lack, so the instances are numbered instead.
      return "case" + std::to_string(info.index);
    });

}  // namespace
}  // namespace korvale::testing
