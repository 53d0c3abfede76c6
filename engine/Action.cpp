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
  // Steps that need no pause follow one another in this loop instead of
  // calling each other, so a point of any length, live or replayed, runs in
  // constant stack. The result is that of the first step: true when it
  // stopped the point, false once it has moved the cursor on.
  std::shared_ptr<Action> self;
  for (bool first = true;; first = false) {
    Story* story = this->story();
    if (!story) return first;
    story->cancelScheduledAction();
    if (auto* transcript = story->transcript()) transcript->setLastPhraseWasRead(true);
    if (!story->isPlaying) return first;
    const std::shared_ptr<Action> child = currentAction();
    if (!child) return first;
    // Hold this node: a child's step may replace the whole story.
    if (!self) self = shared_from_this();
    if (child->makeAction()) return first;
    ++currentActionIndex;
    // The child's step may have handed the script to no story at all.
    story = this->story();
    if (!story || !story->isPlaying) return false;
    if (startReadingPause(*story)) return false;
  }
}

bool Action::startReadingPause(Story& story) {
  Transcript* transcript = story.transcript();
  if (!transcript || story.progress().isLoading()) return false;
  const auto last = transcript->lastPhrase();
  if (!last) return false;
  const double pause = last->delay();
  if (pause <= 0 || transcript->lastPhraseWasRead()) return false;
  std::shared_ptr<Action> self = shared_from_this();
  // A held pause has no timer: only the player's skip ends it.
  if (story.pauseScale) {
    story.scheduledTimer = story.loop.startTimer(pause * *story.pauseScale, [self] {
      Story* current = self->story();
      if (current && current->holdPauseForSpeech()) return;
      self->makeAction();
    });
  }
  story.scheduledTarget = self;
  return true;
}

void Action::scheduleMakeAction() {
  Story* story = this->story();
  if (!story || startReadingPause(*story)) return;
  makeAction();
}

std::string_view toString(Action::Type type) {
  switch (type) {
    case Action::Type::script:
      return "script";
    case Action::Type::block:
      return "block";
    case Action::Type::point:
      return "point";
    case Action::Type::phrase:
      return "phrase";
    case Action::Type::command:
      return "command";
    case Action::Type::nextBlock:
      return "nextBlock";
    case Action::Type::nextPoint:
      return "nextPoint";
    case Action::Type::sequence:
      return "sequence";
    case Action::Type::random:
      return "random";
    case Action::Type::plusItem:
      return "plusItem";
    case Action::Type::minusItem:
      return "minusItem";
    case Action::Type::equalItem:
      return "equalItem";
    case Action::Type::conditionIfElse:
      return "conditionIfElse";
    case Action::Type::condition:
      return "condition";
  }
  return "command";
}

}  // namespace korvale
