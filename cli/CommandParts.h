#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvale {

class Command;
class Script;

namespace cli {

// Visits a command made of `text` and, depth first, every command nested in
// its parts (sequence parts, random parts, if-else branches), made the way
// the engine makes them when it runs them.
void visitCommands(std::string_view text, const std::function<void(const Command&)>& visit);

// As visitCommands, also telling how play gets to each command: one step per
// compound command on the way, "N%" for a random part, "if C" for an
// if-else's then-part and "else" for its else-part (sequence parts add none).
void visitCommandRoutes(
    std::string_view text,
    const std::function<void(const Command&, const std::vector<std::string>& route)>& visit);

// The item an item command changes, lower-cased; empty for other commands.
std::string itemName(const Command& command);

// One roll per distinct outcome of the random commands nested in `text`: the
// smallest roll from 1 to 100 that gives each combination of chosen parts.
// {1} when there is no random command.
std::vector<std::int64_t> distinctRolls(std::string_view text);

// The behaviour of a command written canonically: types, targets, item names
// (lower-cased), numbers and conditions; texts that show as messages become
// a placeholder, so two languages of one story give the same skeleton.
std::string commandSkeleton(std::string_view text);

// A condition written canonically, as the engine reads it: operands trimmed,
// item names lower-cased, numbers in plain digits, one space around marks;
// a condition that can only be false becomes "(false)".
std::string canonicalCondition(std::string_view condition);

// One comparison a condition makes, as the engine reads it: an item with a
// number (a lone item word compares with 0), or two items.
struct ConditionRead {
  std::vector<std::string> items;  // lower-cased
  std::optional<std::int64_t> constant;
};
std::vector<ConditionRead> conditionReads(std::string_view condition);

// The item names (lower-cased) that a condition reads.
std::set<std::string> conditionItems(std::string_view condition);

// Items of a whole script: those some command sets, and where each is read.
struct ItemUse {
  std::set<std::string> set;
  struct Read {
    std::string item;
    std::int64_t block;
    std::int64_t point;
    std::size_t child;
  };
  std::vector<Read> reads;
};
// Parses every block and point of the script.
ItemUse itemUse(Script& script);

}  // namespace cli
}  // namespace korvale
