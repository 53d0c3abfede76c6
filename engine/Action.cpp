#include "engine/Action.h"

#include "engine/Block.h"
#include "engine/Phrase.h"
#include "engine/Script.h"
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

Script* Action::owningScript() const {
  const auto b = block.lock();
  return b ? b->owningScript() : nullptr;
}

Story* Action::story() const {
  const Script* script = owningScript();
  return script ? script->story : nullptr;
}

bool Action::makeAction() {
  Story* story = this->story();
  if (!story) return true;
  story->cancelScheduledAction();
  if (auto* transcript = story->transcript()) transcript->setLastPhraseWasRead(true);
  if (!story->isPlaying) return true;
  const std::shared_ptr<Action> child = currentAction();
  if (!child) return true;
  // Hold this node: a child's step may replace the whole story.
  const std::shared_ptr<Action> self = shared_from_this();
  if (child->makeAction()) return true;
  ++currentActionIndex;
  // The child's step may have handed the script to no story at all.
  story = this->story();
  if (story && story->isPlaying) scheduleMakeAction();
  return false;
}

void Action::scheduleMakeAction() {
  Story* story = this->story();
  if (!story) return;
  Transcript* transcript = story->transcript();
  if (transcript && !story->progress().isLoading()) {
    if (const auto last = transcript->lastPhrase()) {
      const double pause = last->delay();
      if (pause > 0 && !transcript->lastPhraseWasRead()) {
        std::shared_ptr<Action> self = shared_from_this();
        story->scheduledTimer = story->loop.startTimer(pause, [self] { self->makeAction(); });
        story->scheduledTarget = self;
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
