#include "engine/Phrase.h"

#include <algorithm>

#include "engine/Block.h"
#include "engine/Command.h"
#include "engine/Condition.h"
#include "engine/Patterns.h"
#include "engine/Point.h"
#include "engine/Script.h"
#include "engine/Story.h"
#include "engine/Text.h"

namespace korvale {
namespace {
constexpr double kSecondsPerCharacter = 0.065;
constexpr double kSecondsPerReplyCharacter = 0.055;
constexpr double kMinimumPause = 2.5;
}  // namespace

std::shared_ptr<Phrase> Phrase::create(std::string_view text, std::weak_ptr<Block> block,
                                       std::weak_ptr<Point> point, Type phraseType,
                                       std::int64_t phraseIndex) {
  auto phrase = std::make_shared<Phrase>(text, phraseType, phraseIndex);
  phrase->block = std::move(block);
  phrase->point = std::move(point);
  phrase->deserializeOnce();
  return phrase;
}

Phrase::Phrase(std::string_view text, Type phraseType, std::int64_t phraseIndex)
    : Action(text, Action::Type::phrase), phraseType(phraseType), phraseIndex(phraseIndex) {}

double Phrase::delay() const {
  // Buttons and end-of-game buttons have no reading pause.
  if (phraseType == Type::button || phraseType == Type::newGameButtons) return 0;
  const double perCharacter =
      phraseType == Type::player ? kSecondsPerReplyCharacter : kSecondsPerCharacter;
  // The pause is counted per grapheme, with a 2.5 s floor: a 20-grapheme character line gives 1.3
  // s, which is raised to 2.5, and a 60-grapheme player reply gives 3.3 s.
  return std::max(kMinimumPause, static_cast<double>(graphemeCount(text)) * perCharacter);
}

std::optional<std::int64_t> Phrase::blockIndex() const {
  if (const auto b = block.lock()) return b->index;
  return std::nullopt;
}

std::optional<std::int64_t> Phrase::pointIndex() const {
  if (const auto p = point.lock()) return p->index;
  return std::nullopt;
}

bool Phrase::makeAction() {
  Story* story = this->story();
  if (!story) return false;
  StoryRecord& record = story->progress();
  if (phraseType == Type::newGameButtons) {
    // A missing block or point is recorded as 0. isHappyEnd picks the kind of ending, and
    // showRateIfNeeded is called for either kind with that flag.
    const std::int64_t b = blockIndex().value_or(0);
    const std::int64_t p = pointIndex().value_or(0);
    if (isHappyEnd) {
      record.openEnd(b, p);
    } else {
      record.openBadEnd(b, p);
    }
    story->showRateIfNeeded(isHappyEnd);
  }
  auto* button = dynamic_cast<Button*>(this);
  // Only a Button can be hidden; every other phrase is visible.
  const bool visible = button ? button->isVisible() : true;
  const auto self = std::static_pointer_cast<Phrase>(shared_from_this());
  if (visible) {
    story->jumpsUnseen = 0;
    if (auto* transcript = story->transcript()) transcript->addPhrase(self);
  }
  // The replay check does not look at visibility, so a hidden button can still take the saved
  // decision. Returning true stops the point's loop at this button.
  if (button && record.isLoading()) {
    const auto decision = record.replayedDecision();
    if (decision && button->buttonIndex == *decision) {
      // The saved decision is taken as if the player had chosen it.
      story->takeChoice(std::static_pointer_cast<Button>(self));
      return true;
    }
  }
  if (phraseType == Type::newGameButtons) {
    if (auto* transcript = story->transcript()) transcript->setEditing(true, true);
  }
  return false;
}

std::shared_ptr<Button> Button::create(std::string_view text, std::weak_ptr<Block> block,
                                       std::weak_ptr<Point> point, std::int64_t phraseIndex) {
  auto button = std::make_shared<Button>(text, phraseIndex);
  button->block = std::move(block);
  button->point = std::move(point);
  // Block and point are set before parsing because deserializeCondition hands them to the Command
  // child; parsing first would leave that child with empty links.
  button->deserializeOnce();
  return button;
}

Button::Button(std::string_view text, std::int64_t phraseIndex)
    : Phrase(text, Type::button, phraseIndex) {}

void Button::extractCondition() {
  if (!isExactMatch(Patterns::conditionLine(), text)) return;
  const auto part = Patterns::conditionPart().findFirst(text);
  if (!part) return;  // a condition with a single question mark inside: no condition
  const std::string condition = text.substr(part->begin, part->end - part->begin);
  text = std::string(trimSpaces(replaceAll(text, condition, "")));
  conditionText = regexReplace(condition, Patterns::questionMarks(), "");
}

void Button::deserializeCondition() {
  extractCondition();
  std::string commandText;
  // The pattern is unanchored, so the first command anywhere in the line is taken. A line without
  // one still gets a Command with empty text, which command() turns into nullptr.
  if (const auto m = Patterns::commandPattern().findFirst(text)) {
    commandText = text.substr(m->begin, m->end - m->begin);
  }
  actions.push_back(Command::create(commandText, block, point, phraseIndex));
  // The title joins the bracketed labels with spaces ("[Buy] [now]" gives "Buy now"), or is the
  // whole rest when there are no labels. phrase keeps the rest with its brackets removed.
  const std::string rest = replaceAll(text, commandText, "");
  const auto labels = regexMatches(Patterns::buttonRegex(), rest);
  if (labels.empty()) {
    title = rest;
  } else {
    title.clear();
    for (const auto& label : labels) {
      if (!title.empty()) title += ' ';
      title += regexReplace(label, Patterns::squareBrackets(), "");
    }
  }
  phrase = regexReplace(rest, Patterns::squareBrackets(), "");
}

bool Button::isVisible() const {
  // The condition is evaluated again on each call, so visibility follows item changes made after
  // parsing.
  return conditionText.empty() || Condition(conditionText, owningScript()).isTrue();
}

std::shared_ptr<Command> Button::command() {
  auto command = std::dynamic_pointer_cast<Command>(currentAction());
  // A button line without a command: choosing it leads nowhere.
  if (!command || command->text.empty()) return nullptr;
  return command;
}

bool Button::makeAction() {
  // Only the first button (index 0) calls updateButtonPositions on its point, before the shared
  // Phrase step; later buttons skip it.
  if (buttonIndex == 0) {
    if (const auto p = point.lock()) p->updateButtonPositions();
  }
  return Phrase::makeAction();
}

std::string_view toString(Phrase::Type type) {
  switch (type) {
    case Phrase::Type::character:
      return "character";
    case Phrase::Type::player:
      return "player";
    case Phrase::Type::button:
      return "button";
    case Phrase::Type::writer:
      return "writer";
    case Phrase::Type::end:
      return "end";
    case Phrase::Type::newGameButtons:
      return "newGameButtons";
  }
  // The return after each switch covers values outside the enumerators.
  return "character";
}

std::string_view toString(Phrase::Align align) {
  switch (align) {
    case Phrase::Align::left:
      return "left";
    case Phrase::Align::center:
      return "center";
    case Phrase::Align::right:
      return "right";
  }
  return "left";
}

std::string_view toString(Button::Position position) {
  switch (position) {
    case Button::Position::normal:
      return "normal";
    case Button::Position::up:
      return "up";
    case Button::Position::center:
      return "center";
    case Button::Position::down:
      return "down";
  }
  return "normal";
}

}  // namespace korvale
