/*
 * Turns one invisible script line into a story step. On creation the text is tested against eight
 * command forms to set its type, and makeAction dispatches on that type. Jumps are posted to the
 * story and stop the point. Item commands change the script's counters and let play go on.
 * Sequence, random and if-else commands cut their text and run each chosen part as a fresh Command
 * through runSubcommand, so compound forms can nest. A text that fits no form is shown as a
 * character phrase.
 */
#include "engine/Command.h"

#include <array>
#include <utility>

#include "engine/Condition.h"
#include "engine/Patterns.h"
#include "engine/Phrase.h"
#include "engine/Script.h"
#include "engine/Story.h"
#include "engine/Text.h"

namespace korvale {
namespace {

struct Form {
  Pattern pattern;
  Action::Type type;
};

// The command forms, in the order that decides a command's type.
const std::array<Form, 8>& forms() {
  static const std::array<Form, 8> all = {{
      {Pattern(R"(>>\s*block\s*\d+)", {{">>"}, ""}), Action::Type::nextBlock},
      {Pattern(R"(>>\s*\d+)", {{">>"}, ""}), Action::Type::nextPoint},
      {Pattern("&&.*&&", {{"&&"}, ""}), Action::Type::sequence},
      {Pattern(R"(\|\|.*\|\|)", {{"||"}, ""}), Action::Type::random},
      {Pattern(R"(\+\+\s*\S+\s*\d*)", {{"++"}, ""}), Action::Type::plusItem},
      {Pattern(R"(--\s*\S+\s*\d*)", {{"--"}, ""}), Action::Type::minusItem},
      {Pattern(R"(==\s*\S+\s*\d+)", {{"=="}, ""}), Action::Type::equalItem},
      {Pattern(R"(\?\?.+\?\?.+)", {{"??"}, ""}), Action::Type::conditionIfElse},
  }};
  return all;
}

// The words of an item command after its operator: name and optional number.
std::vector<std::string> itemWords(std::string_view text, const Pattern& mark) {
  // Every occurrence of the operator mark is removed, then the rest is trimmed and split on
  // whitespace: "++ gold 5" gives gold and 5, and "++gold" gives gold alone.
  const std::string rest(trimSpaces(regexReplace(text, mark, "")));
  return regexSplit(rest, Patterns::whiteSpace());
}

}  // namespace

std::shared_ptr<Command> Command::create(std::string_view text, std::weak_ptr<Block> block,
                                         std::weak_ptr<Point> point, std::int64_t phraseIndex) {
  auto command = std::make_shared<Command>(text, phraseIndex);
  command->deserializeOnce();
  command->block = std::move(block);
  command->point = std::move(point);
  return command;
}

Command::Command(std::string_view text, std::int64_t phraseIndex)
    : Action(text, Type::command), phraseIndex(phraseIndex) {}

// The first form whose pattern matches the whole text sets the type. Text that no form matches
// keeps the command type given by the constructor.
void Command::deserializeCondition() {
  for (const auto& form : forms()) {
    if (isExactMatch(form.pattern, text)) {
      type = form.type;
      return;
    }
  }
}

bool Command::makeAction() {
  // An unset type is handled like the plain command type.
  switch (type.value_or(Type::command)) {
    // Jumps return true: the jump is only posted to the story, and the point must not move its
    // cursor past this line.
    case Type::nextBlock:
      runGoToBlock();
      return true;
    case Type::nextPoint:
      runGoToPoint();
      return true;
    case Type::sequence:
      return runSequence();
    case Type::random:
      return runRandom();
    // Item changes never stop play, so the point moves on to its next line in the same loop.
    case Type::plusItem:
      runPlusItem();
      return false;
    case Type::minusItem:
      runMinusItem();
      return false;
    case Type::equalItem:
      runEqualItem();
      return false;
    case Type::conditionIfElse:
      return runConditionIfElse();
    default: {
      // The fallback shows the text as a character message at this command's position and passes
      // on whether that phrase stopped the point.
      auto message = Phrase::create(text, block, point, Phrase::Type::character, phraseIndex);
      return message->makeAction();
    }
  }
}

std::optional<std::int64_t> Command::jumpTarget() const {
  if (type == Type::nextBlock) {
    // The target is read from the digits left after the prefix is removed. An unreadable number
    // gives no target, and the jump runners then do nothing.
    return readClampedInteger(regexReplace(text, Patterns::goToBlockPrefix(), ""));
  }
  if (type == Type::nextPoint) {
    return readClampedInteger(regexReplace(text, Patterns::goToPointPrefix(), ""));
  }
  return std::nullopt;
}

void Command::runGoToBlock() {
  Story* story = this->story();
  const auto n = jumpTarget();
  // The target is captured by value into the posted jump. Without a story or a target, nothing is
  // posted.
  if (story && n) story->postJump([n = *n](Script& script) { script.goToBlock(n); });
}

void Command::runGoToPoint() {
  Story* story = this->story();
  const auto n = jumpTarget();
  if (story && n) story->postJump([n = *n](Script& script) { script.goToPoint(n); });
}

bool Command::runSubcommand(std::string_view part) {
  auto command = Command::create(part, block, point, phraseIndex);
  return command->makeAction();
}

bool Command::runSequence() {
  const auto parts = regexSplit(text, Patterns::andMark());
  // The first and last split pieces are skipped as what lies outside the enclosing marks. Parts
  // run in order, and the first part that stops the point ends the sequence, so later parts are
  // not run.
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    if (runSubcommand(parts[i])) return true;
  }
  return false;
}

std::vector<Command::RandomPart> Command::randomParts() const {
  std::vector<RandomPart> out;
  const auto parts = regexSplit(text, Patterns::orMark());
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    // Each part reads as percentage, then %, then command: "30% >> 2" gives weight 30 and command
    // " >> 2".
    const auto pieces = regexSplit(parts[i], Patterns::percent());
    // A part without a percent sign, or with an unreadable percentage, weighs 0.
    const std::int64_t percentage = readClampedInteger(trimSpaces(pieces[0])).value_or(0);
    out.push_back({percentage, pieces.size() > 1 ? pieces[1] : std::string{}});
  }
  return out;
}

bool Command::runRandom() {
  Story* story = this->story();
  if (!story) return false;
  const auto parts = randomParts();
  StoryRecord& record = story->progress();
  // A replay that has no saved draw left ends here: this draw, and all
  // that follows, is live play and is recorded.
  if (record.isLoading() && !record.replayedDecision()) record.replayRanOut();
  // The roll is the saved decision during replay, otherwise a fresh draw. Either way it is
  // recorded, so a later replay draws the same branch.
  const std::int64_t roll = record.isLoading() ? *record.replayedDecision() : story->drawRoll();
  record.addDecision(roll, false);
  // Weights add up until the running total reaches the roll: with weights 30, 50, 20 and roll 45,
  // the totals are 30 and then 80, so the second part runs. A roll above the total weight runs
  // nothing and lets play continue.
  std::int64_t sum = 0;
  for (const auto& part : parts) {
    sum = saturatingAdd(sum, part.percentage);
    if (sum >= roll) return runSubcommand(part.command);
  }
  return false;
}

void Command::runPlusItem() {
  Script* script = owningScript();
  if (!script) return;
  const auto words = itemWords(text, Patterns::plusMark());
  if (words.size() == 2) {
    const auto n = readClampedInteger(words[1]);
    if (!n) return;  // digits of another script: not a number we can add
    // The addition saturates, so a large count cannot wrap around.
    script->setItem(words[0], saturatingAdd(script->itemValue(words[0]), *n));
  } else {
    // "++name" with no number sets the item to 1 rather than adding 1.
    script->setItem(words[0], 1);
  }
}

void Command::runMinusItem() {
  Script* script = owningScript();
  if (!script) return;
  const auto words = itemWords(text, Patterns::minusMark());
  if (words.size() == 2) {
    const auto n = readClampedInteger(words[1]);
    if (!n) return;
    // The subtraction saturates and is floored at 0, so "-- gold 10" with gold at 3 leaves 0.
    // "--name" alone resets the item to 0.
    const std::int64_t value = saturatingSubtract(script->itemValue(words[0]), *n);
    script->setItem(words[0], value < 0 ? 0 : value);
  } else {
    script->setItem(words[0], 0);
  }
}

void Command::runEqualItem() {
  Script* script = owningScript();
  if (!script) return;
  const auto words = itemWords(text, Patterns::equalMark());
  if (words.size() < 2) return;  // a name without a number sets nothing
  // An unreadable number leaves the item unchanged.
  if (const auto n = readClampedInteger(words[1])) script->setItem(words[0], *n);
}

bool Command::runConditionIfElse() {
  const auto parts = regexSplit(text, Patterns::questionMarks());
  if (parts.size() < 3) return false;
  const Condition condition(parts[1], owningScript());
  const std::string rest(trimSpaces(parts[2]));
  const auto branches = regexSplit(rest, Patterns::elseMark());
  if (condition.isTrue()) return runSubcommand(branches[0]);
  // The else branch runs only when there are exactly two branches. A false condition with no else
  // branch runs nothing and returns false, so play goes on.
  if (branches.size() == 2) return runSubcommand(branches[1]);
  return false;
}

}  // namespace korvale
