#include "engine/Story.h"

#include "engine/Command.h"
#include "engine/Phrase.h"
#include "engine/Script.h"

namespace korvale {

Story::Story(EventLoop& loop) : loop(loop) {
  drawRoll = [this] {
    if (!random_) random_.emplace(std::random_device{}());
    return std::uniform_int_distribution<std::int64_t>(1, 100)(*random_);
  };
}

Story::~Story() {
  cancelScheduledAction();
  // Jumps still queued find no story and are dropped.
  if (script && script->story == this) script->story = nullptr;
}

void Story::load(std::shared_ptr<Script> next) {
  cancelScheduledAction();
  if (script && script->story == this) script->story = nullptr;
  script = std::move(next);
  if (script) script->story = this;
  // Jumps of the script replaced are dropped when they come round.
  pendingJumps = 0;
  jumpsUnseen = 0;
  // A new script does not play until the chat screen starts it.
  isPlaying = false;
}

void Story::play() {
  if (isPlaying || !script) return;
  isPlaying = true;
  // A jump posted before the pause has not run yet: it carries the story on.
  // Starting the current step again as well would show its message twice
  // and run two chains of the story at once.
  if (pendingJumps > 0) return;
  script->makeAction();
}

void Story::pause() {
  isPlaying = false;
  cancelScheduledAction();
}

Story::State Story::state() const {
  if (!isPlaying) return State::stopped;
  if (isPausing()) return State::pausing;
  if (pendingJumps > 0) return State::playing;
  return State::choosing;
}

StoryRecord& Story::progress() const {
  return record ? *record : silentRecord_;
}

Transcript* Story::transcript() const {
  return script ? script->tableViewPhrases.get() : nullptr;
}

std::vector<std::shared_ptr<Button>> Story::offeredButtons() const {
  if (const auto* t = transcript()) return t->offeredButtons();
  return {};
}

bool Story::choose(std::int64_t buttonIndex) {
  for (const auto& button : offeredButtons()) {
    if (button->buttonIndex == buttonIndex) {
      takeChoice(button);
      return true;
    }
  }
  return false;
}

bool Story::choose(const std::shared_ptr<Button>& button) {
  for (const auto& offered : offeredButtons()) {
    if (offered == button) {
      takeChoice(button);
      return true;
    }
  }
  return false;
}

void Story::takeChoice(const std::shared_ptr<Button>& button) {
  jumpsUnseen = 0;
  if (auto* t = transcript()) t->chooseButton(button);
  progress().addDecision(button->buttonIndex.value_or(0), true);
  if (const auto command = button->command()) command->makeAction();
}

void Story::cancelScheduledAction() {
  if (scheduledTimer && scheduledTimer->isValid()) scheduledTimer->cancel();
  scheduledTimer.reset();
  scheduledTarget.reset();
  pauseHeldForSpeech_ = false;
}

bool Story::holdPauseForSpeech() {
  if (!scheduledTarget || !isReadingAloud()) return false;
  // Without a timer the pause is held, as one waiting for a tap is.
  scheduledTimer.reset();
  pauseHeldForSpeech_ = true;
  return true;
}

void Story::readingAloudEnded() {
  if (!pauseHeldForSpeech_) return;
  pauseHeldForSpeech_ = false;
  makeScheduledActionNow();
}

bool Story::isPausing() const {
  if (!scheduledTarget) return false;
  return !scheduledTimer || scheduledTimer->isValid();
}

void Story::makeScheduledActionNow() {
  if (isPausing()) {
    const std::shared_ptr<Action> target = scheduledTarget;
    target->makeAction();
  }
}

void Story::clearStory() {
  isPlaying = false;
  cancelScheduledAction();
  showTyping(false);
  if (auto* t = transcript()) t->clear();
}

void Story::postJump(std::function<void(Script&)> jump) {
  if (!script) return;
  std::weak_ptr<Script> target = script;
  ++pendingJumps;
  loop.post([target, jump = std::move(jump)] {
    const auto script = target.lock();
    // The story is reached through its script, so a story that has gone
    // away, or has moved on to another script, leaves the jump undone.
    Story* story = script ? script->story : nullptr;
    if (!story) return;
    if (story->pendingJumps > 0) --story->pendingJumps;
    if (story->script != script) return;
    if (++story->jumpsUnseen > story->maxJumpsUnseen) return story->stopLooping();
    jump(*script);
  });
}

void Story::stopLooping() {
  jumpsUnseen = 0;
  isPlaying = false;
  cancelScheduledAction();
  std::int64_t block = script->currentActionIndex;
  std::int64_t point = -1;
  if (const auto current = script->currentAction()) point = current->currentActionIndex;
  loopsWithoutMessage(block, point);
}

}  // namespace korvale
