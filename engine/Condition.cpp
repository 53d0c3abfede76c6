/*
 * Evaluates a condition text against the script's item counters. isTrue tries, in order:
 * alternatives split on ||, conjuncts split on &&, then one comparison operator, and finally a
 * lone item name that is true when its value is above 0. Each alternative or conjunct is evaluated
 * by a new Condition, so || binds looser than &&: "a || b && c" reads as a, or both b and c.
 */
#include "engine/Condition.h"

#include <array>

#include "engine/Patterns.h"
#include "engine/Script.h"
#include "engine/Text.h"

namespace korvale {
namespace {

enum class Comparison { lessOrEqual, greaterOrEqual, less, greater, equal, notEqual };

struct Operator {
  std::string_view mark;
  Comparison comparison;
};

// Two-character operators come first so that "<=" is not read as "<".
constexpr std::array<Operator, 6> kOperators = {{
    {"<=", Comparison::lessOrEqual},
    {">=", Comparison::greaterOrEqual},
    {"<", Comparison::less},
    {">", Comparison::greater},
    {"==", Comparison::equal},
    {"!=", Comparison::notEqual},
}};

}  // namespace

Condition::Condition(std::string_view text, Script* script)
    : Action(text, Type::condition), script_(script) {}

std::int64_t Condition::operandValue(std::string_view operand) const {
  // An operand that reads as an integer is a literal. Anything else is an item name, read from the
  // script, or 0 when there is no script.
  if (const auto number = readInteger(operand)) return *number;
  return script_ ? script_->itemValue(operand) : 0;
}

std::optional<std::pair<std::int64_t, std::int64_t>> Condition::operands(
    std::string_view op) const {
  // Only the first occurrence of the operator splits the text: for "gold >= 3" the left side is
  // gold and the right side is 3.
  const auto at = text.find(op);
  if (at == std::string::npos) return std::nullopt;
  const std::string_view all = text;
  const std::string_view left = trimSpaces(all.substr(0, at));
  std::string_view right = all.substr(at + op.size());
  right = right.substr(0, right.find(op));  // pieces after the second are ignored
  right = trimSpaces(right);
  const std::int64_t l = operandValue(left);
  const std::int64_t r = operandValue(right);
  return std::make_pair(l, r);
}

bool Condition::isTrue() const {
  const auto anyOf = regexSplit(text, Patterns::orMark());
  if (anyOf.size() >= 2) {
    for (const auto& part : anyOf) {
      if (Condition(part, script_).isTrue()) return true;
    }
    return false;
  }
  const auto allOf = regexSplit(text, Patterns::andMark());
  if (allOf.size() >= 2) {
    for (const auto& part : allOf) {
      if (!Condition(part, script_).isTrue()) return false;
    }
    return true;
  }
  // The first table entry found anywhere in the text decides, even when another operator comes
  // earlier: for "a == b < c", < is tried before ==, so "a == b" is read as one item name and
  // compared with c.
  for (const auto& op : kOperators) {
    if (const auto pair = operands(op.mark)) {
      const auto [l, r] = *pair;
      switch (op.comparison) {
        case Comparison::lessOrEqual: return l <= r;
        case Comparison::greaterOrEqual: return l >= r;
        case Comparison::less: return l < r;
        case Comparison::greater: return l > r;
        case Comparison::equal: return l == r;
        case Comparison::notEqual: return l != r;
      }
    }
  }
  const auto words = regexSplit(text, Patterns::whiteSpace());
  // With no operator, a single word is an item that is true above 0. Several words, or no script,
  // give false.
  if (words.size() == 1) return script_ && script_->itemValue(text) > 0;
  return false;
}

}  // namespace korvale
