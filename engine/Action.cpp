#include "engine/Action.h"

#include "engine/Phrase.h"
#include "engine/Story.h"
#include "engine/Text.h"

namespace korvale {

Action::Action(std::string_view text, std::optional<Type> type)
    : type(type), text(trimSpaces(text)) {}

void Action::deserializeOnce() {
  if (isDeserialized) return;
  deserializeCondition();
  isDeserialized = true;
}

std::shared_ptr<Action> Action::currentAction() {
  deserializeOnce();
  if (currentActionIndex < 0 || currentActionIndex >= static_cast<std::int64_t>(actions.size())) {
    return nullptr;
  }
  return actions[static_cast<std::size_t>(currentActionIndex)];
}

bool Action::makeAction() {
  Story::cancelScheduledAction();
  if (auto* transcript = Story::transcript()) transcript->setLastPhraseWasRead(true);
  if (!Story::isPlaying) return true;
  const std::shared_ptr<Action> child = currentAction();
  if (!child) return true;
  // Hold this node: a child's step may replace the whole story.
  const std::shared_ptr<Action> self = shared_from_this();
  if (child->makeAction()) return true;
  ++currentActionIndex;
  if (Story::isPlaying) scheduleMakeAction();
  return false;
}

void Action::scheduleMakeAction() {
  Transcript* transcript = Story::transcript();
  if (transcript && !Story::progress().isLoading()) {
    if (const auto last = transcript->lastPhrase()) {
      const double pause = last->delay();
      if (pause > 0 && !transcript->lastPhraseWasRead() && Story::loop) {
        std::shared_ptr<Action> self = shared_from_this();
        Story::scheduledTimer = Story::loop->startTimer(pause, [self] { self->makeAction(); });
        Story::scheduledTarget = self;
        return;
      }
    }
  }
  makeAction();
}

std::string_view toString(Action::Type type) {
  switch (type) {
    case Action::Type::script: return "script";
    case Action::Type::block: return "block";
    case Action::Type::point: return "point";
    case Action::Type::phrase: return "phrase";
    case Action::Type::command: return "command";
    case Action::Type::nextBlock: return "nextBlock";
    case Action::Type::nextPoint: return "nextPoint";
    case Action::Type::sequence: return "sequence";
    case Action::Type::random: return "random";
    case Action::Type::plusItem: return "plusItem";
    case Action::Type::minusItem: return "minusItem";
    case Action::Type::equalItem: return "equalItem";
    case Action::Type::conditionIfElse: return "conditionIfElse";
    case Action::Type::condition: return "condition";
  }
  return "command";
}

}  // namespace korvale
