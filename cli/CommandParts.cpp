/*
 * Walks command text the way the engine runs it and derives summaries the checker compares: item
 * names, the items conditions read, the rolls that pick distinct random branches, and normalized
 * command shapes. visitRoutes builds a Command from text, visits it, then recurses into its
 * sequence parts, random parts and if/else branches. While it does, it keeps a route of the
 * choices taken, each pushed before a part and popped after it. itemUse applies the same walk to
 * every block, point and child of a Script.
 */
#include "cli/CommandParts.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "engine/Block.h"
#include "engine/Command.h"
#include "engine/Patterns.h"
#include "engine/Phrase.h"
#include "engine/Point.h"
#include "engine/Script.h"
#include "engine/Text.h"

namespace korvale::cli {
namespace {

// distinctRolls tries every roll from this value down to 1.
constexpr std::int64_t kHighestRoll = 100;
// The comparison operators of conditions, in the order the engine tries them.
constexpr std::array<std::string_view, 6> kOperators = {"<=", ">=", "<", ">", "==", "!="};

// Every command is built from bare text alone, with the other constructor arguments empty or zero.
std::shared_ptr<Command> makeCommand(std::string_view text) {
  return Command::create(text, {}, {}, 0);
}

// The parts of a sequence, as the engine runs them: between the first and the last mark.
std::vector<std::string> sequenceParts(const Command& command) {
  // The first and last pieces are dropped, so four pieces yield the middle two; fewer than two
  // pieces yield no parts at all.
  const auto pieces = regexSplit(command.text, Patterns::andMark());
  if (pieces.size() < 2) return {};
  return {pieces.begin() + 1, pieces.end() - 1};
}

struct IfElse {
  std::string condition;
  std::vector<std::string> branches;
};

// parts[1] is the condition and parts[2] holds the branches split by the else mark; fewer than
// three parts means the text has no if/else shape.
std::optional<IfElse> ifElseParts(const Command& command) {
  const auto parts = regexSplit(command.text, Patterns::questionMarks());
  if (parts.size() < 3) return std::nullopt;
  return IfElse{parts[1], regexSplit(trimSpaces(parts[2]), Patterns::elseMark())};
}

// The words after an item command's operator, the name lower-cased.
std::string itemWords(const Command& command, const Pattern& mark) {
  // Only the first word, the item name, is lower-cased; the remaining words keep their case and
  // are joined by single spaces.
  const std::string rest(trimSpaces(regexReplace(command.text, mark, "")));
  auto words = regexSplit(rest, Patterns::whiteSpace());
  std::string out = lowerCased(words[0]);
  for (std::size_t i = 1; i < words.size(); ++i) out += " " + words[i];
  return out;
}

// Splits by or first, then by and, recursing into each part. A leaf uses the first operator in
// kOperators it contains, so "a <= 3" matches "<=" before "<". A numeric operand becomes the
// constant and any other operand an item; a bare single word reads that item against 0.
void collectConditionReads(std::string_view raw, std::vector<ConditionRead>& out) {
  const std::string text(trimSpaces(raw));
  for (const Pattern* mark : {&Patterns::orMark(), &Patterns::andMark()}) {
    const auto parts = regexSplit(text, *mark);
    if (parts.size() >= 2) {
      for (const auto& part : parts) collectConditionReads(part, out);
      return;
    }
  }
  for (const auto op : kOperators) {
    const auto at = text.find(op);
    if (at == std::string::npos) continue;
    std::string_view right = std::string_view(text).substr(at + op.size());
    // The right operand stops at a second copy of the same operator, so "a < b < c" compares a
    // with b.
    right = right.substr(0, right.find(op));
    ConditionRead read;
    for (const auto operand :
         {trimSpaces(std::string_view(text).substr(0, at)), trimSpaces(right)}) {
      if (const auto number = readInteger(operand)) {
        read.constant = *number;
      } else {
        read.items.push_back(lowerCased(operand));
      }
    }
    // A comparison of two numbers names no item and is dropped.
    if (!read.items.empty()) out.push_back(std::move(read));
    return;
  }
  if (regexSplit(text, Patterns::whiteSpace()).size() == 1) out.push_back({{lowerCased(text)}, 0});
}

// Visits the outer command before its parts. Because each part pops its step after recursing,
// route is back in its entry state when a call returns.
void visitRoutes(
    std::string_view text, std::vector<std::string>& route,
    const std::function<void(const Command&, const std::vector<std::string>&)>& visit) {
  const auto command = makeCommand(text);
  visit(*command, route);
  auto visitPart = [&](std::string_view part, std::optional<std::string> step) {
    if (step) route.push_back(std::move(*step));
    visitRoutes(part, route, visit);
    if (step) route.pop_back();
  };
  // A command with no type is handled as a plain command, which has no parts to descend into.
  switch (command->type.value_or(Action::Type::command)) {
    case Action::Type::sequence:
      for (const auto& part : sequenceParts(*command)) visitPart(part, std::nullopt);
      break;
    case Action::Type::random:
      for (const auto& part : command->randomParts())
        visitPart(part.command, std::to_string(part.percentage) + "%");
      break;
    case Action::Type::conditionIfElse:
      if (const auto parts = ifElseParts(*command)) {
        visitPart(parts->branches[0], "if " + std::string(trimSpaces(parts->condition)));
        // The engine reads an else-part only when there is exactly one.
        if (parts->branches.size() == 2) visitPart(parts->branches[1], "else");
      }
      break;
    default:
      break;
  }
}

}  // namespace

void visitCommandRoutes(
    std::string_view text,
    const std::function<void(const Command&, const std::vector<std::string>& route)>& visit) {
  std::vector<std::string> route;
  visitRoutes(text, route, visit);
}

void visitCommands(std::string_view text, const std::function<void(const Command&)>& visit) {
  visitCommandRoutes(text, [&](const Command& c, const std::vector<std::string>&) { visit(c); });
}

// Returns an empty string for any command that is not ++, -- or ==, and itemUse uses that to skip
// such commands.
std::string itemName(const Command& command) {
  const Pattern* mark = nullptr;
  switch (command.type.value_or(Action::Type::command)) {
    case Action::Type::plusItem:
      mark = &Patterns::plusMark();
      break;
    case Action::Type::minusItem:
      mark = &Patterns::minusMark();
      break;
    case Action::Type::equalItem:
      mark = &Patterns::equalMark();
      break;
    default:
      return {};
  }
  const std::string rest(trimSpaces(regexReplace(command.text, *mark, "")));
  return lowerCased(regexSplit(rest, Patterns::whiteSpace())[0]);
}

// Returns the smallest roll for each distinct combination of picks across all random commands.
// Each random command picks the first part whose running sum reaches the roll, or -1 if the sum
// never does. For example, one random with parts 30 and 70 picks 0 for rolls 1–30 and 1 for
// 31–100, so the result is {1, 31}.
std::vector<std::int64_t> distinctRolls(std::string_view text) {
  std::vector<std::vector<Command::RandomPart>> randoms;
  visitCommands(text, [&](const Command& c) {
    if (c.type == Action::Type::random) randoms.push_back(c.randomParts());
  });
  std::map<std::vector<int>, std::int64_t> firstRoll;
  for (std::int64_t roll = kHighestRoll; roll >= 1; --roll) {
    std::vector<int> chosen;
    for (const auto& parts : randoms) {
      int pick = -1;
      std::int64_t sum = 0;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        // Saturating keeps huge percentages from overflowing the running sum.
        sum = saturatingAdd(sum, parts[i].percentage);
        if (sum >= roll) {
          pick = static_cast<int>(i);
          break;
        }
      }
      chosen.push_back(pick);
    }
    firstRoll[chosen] = roll;  // going down, the last write is the smallest roll
  }
  std::vector<std::int64_t> rolls;
  for (const auto& [chosen, roll] : firstRoll) rolls.push_back(roll);
  std::sort(rolls.begin(), rolls.end());
  return rolls;
}

// Normalizes a condition so equal conditions compare equal. Or-parts are joined by " || " and
// and-parts by " && ", numbers are reprinted, words are lower-cased, and the operator gets single
// spaces around it, so "Key>=2" becomes "key >= 2". A leaf of several words without an operator
// becomes "(false)".
std::string canonicalCondition(std::string_view condition) {
  const std::string text(trimSpaces(condition));
  for (const auto& [mark, joint] :
       {std::pair{&Patterns::orMark(), " || "}, {&Patterns::andMark(), " && "}}) {
    const auto parts = regexSplit(text, *mark);
    if (parts.size() < 2) continue;
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
      out += (i ? joint : "") + canonicalCondition(parts[i]);
    return out;
  }
  auto operand = [](std::string_view word) {
    const auto number = readInteger(word);
    return number ? std::to_string(*number) : lowerCased(word);
  };
  for (const auto op : kOperators) {
    const auto at = text.find(op);
    if (at == std::string::npos) continue;
    std::string_view right = std::string_view(text).substr(at + op.size());
    right = right.substr(0, right.find(op));
    std::string out = operand(trimSpaces(std::string_view(text).substr(0, at)));
    out += ' ';
    out += op;
    out += ' ';
    out += operand(trimSpaces(right));
    return out;
  }
  if (regexSplit(text, Patterns::whiteSpace()).size() == 1) return lowerCased(text);
  return "(false)";
}

std::vector<ConditionRead> conditionReads(std::string_view condition) {
  std::vector<ConditionRead> out;
  collectConditionReads(condition, out);
  return out;
}

// The set drops duplicates, and empty names are skipped.
std::set<std::string> conditionItems(std::string_view condition) {
  std::set<std::string> out;
  for (const auto& read : conditionReads(condition)) {
    for (const auto& item : read.items) {
      if (!item.empty()) out.insert(item);
    }
  }
  return out;
}

namespace {
// Joins pieces by appending (GCC 12 warns falsely on chains of operator+).
template <typename... Pieces>
std::string concat(const Pieces&... pieces) {
  std::string out;
  (out.append(std::string_view(pieces)), ...);
  return out;
}
}  // namespace

// Reduces a command to its shape. Jump targets, item operations, percentages and canonical
// conditions are kept, messages become "(message)", and nested parts are reduced recursively. A
// jump with no readable target shows "?".
std::string commandSkeleton(std::string_view text) {
  const auto command = makeCommand(text);
  const auto type = command->type.value_or(Action::Type::command);
  switch (type) {
    case Action::Type::nextBlock:
    case Action::Type::nextPoint: {
      const auto target = command->jumpTarget();
      return concat(type == Action::Type::nextBlock ? ">> block " : ">> ",
                    target ? std::to_string(*target) : std::string("?"));
    }
    case Action::Type::plusItem:
      return concat("++", itemWords(*command, Patterns::plusMark()));
    case Action::Type::minusItem:
      return concat("--", itemWords(*command, Patterns::minusMark()));
    case Action::Type::equalItem:
      return concat("==", itemWords(*command, Patterns::equalMark()));
    case Action::Type::sequence: {
      std::string out = "&&";
      for (const auto& part : sequenceParts(*command)) out += concat(" ", commandSkeleton(part), " &&");
      return out;
    }
    case Action::Type::random: {
      std::string out = "||";
      for (const auto& part : command->randomParts()) {
        out += concat(" ", std::to_string(part.percentage), "% ", commandSkeleton(part.command), " ||");
      }
      return out;
    }
    case Action::Type::conditionIfElse: {
      const auto parts = ifElseParts(*command);
      if (!parts) return "??";
      std::string out =
          concat("??", canonicalCondition(parts->condition), "?? ", commandSkeleton(parts->branches[0]));
      if (parts->branches.size() == 2) out += concat(" :: ", commandSkeleton(parts->branches[1]));
      // More than two branches mean the engine takes no else-part, matching visitRoutes, which
      // visits else only when there is exactly one.
      if (parts->branches.size() > 2) out += " :: (nothing)";
      return out;
    }
    default:
      return command->text.empty() ? std::string{} : std::string("(message)");
  }
}

// Collects into set every item changed by ++, -- or == anywhere in the script. Each item read by a
// button's condition, or by an if/else in a command or in a button's first action, goes into reads
// with its block index, point index and child position.
ItemUse itemUse(Script& script) {
  ItemUse use;
  auto visitText = [&](std::string_view text, std::int64_t b, std::int64_t p, std::size_t child) {
    visitCommands(text, [&](const Command& c) {
      if (const auto name = itemName(c); !name.empty()) use.set.insert(name);
      if (c.type == Action::Type::conditionIfElse) {
        if (const auto parts = ifElseParts(c)) {
          for (const auto& item : conditionItems(parts->condition))
            use.reads.push_back({item, b, p, child});
        }
      }
    });
  };
  for (const auto& blockNode : script.actions) {
    auto& block = static_cast<Block&>(*blockNode);
    // Blocks and points are deserialized before their actions are read.
    block.deserializeOnce();
    for (const auto& pointNode : block.actions) {
      auto& point = static_cast<Point&>(*pointNode);
      point.deserializeOnce();
      for (std::size_t i = 0; i < point.actions.size(); ++i) {
        const auto& child = point.actions[i];
        if (const auto* button = dynamic_cast<const Button*>(child.get())) {
          for (const auto& item : conditionItems(button->conditionText)) {
            if (!button->conditionText.empty())
              use.reads.push_back({item, block.index, point.index, i});
          }
          // Only a button's first action is scanned for commands.
          if (!button->actions.empty())
            visitText(button->actions[0]->text, block.index, point.index, i);
        } else if (dynamic_cast<const Command*>(child.get())) {
          visitText(child->text, block.index, point.index, i);
        }
      }
    }
  }
  return use;
}

}  // namespace korvale::cli
