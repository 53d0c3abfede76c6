#include "engine/Story.h"

#include <random>

#include "engine/Command.h"
#include "engine/Phrase.h"
#include "engine/Script.h"

namespace korvale {
namespace {

// Play without a progress record: nothing is kept and nothing replays.
class SilentRecord final : public StoryRecord {
 public:
  bool isLoading() const override { return false; }
  std::int64_t replayedDecision() const override { return -1; }
  void addDecision(std::int64_t, bool) override {}
  void openEnd(std::int64_t, std::int64_t) override {}
  void openBadEnd(std::int64_t, std::int64_t) override {}
  void addPoint(std::int64_t, std::int64_t) override {}
};

SilentRecord silentRecord;

std::int64_t uniformRoll() {
  static std::mt19937_64 generator{std::random_device{}()};
  return std::uniform_int_distribution<std::int64_t>(0, 99)(generator) + 1;
}

}  // namespace

bool Story::isPlaying = false;
std::shared_ptr<Timer> Story::scheduledTimer;
std::shared_ptr<Action> Story::scheduledTarget;
std::function<void(bool)> Story::showTyping = [](bool) {};
std::function<void(bool)> Story::showRateIfNeeded = [](bool) {};
EventLoop* Story::loop = nullptr;
StoryRecord* Story::record = nullptr;
std::function<std::int64_t()> Story::drawRoll = uniformRoll;
int Story::pendingJumps = 0;

StoryRecord& Story::progress() { return record ? *record : silentRecord; }

Transcript* Story::transcript() {
  return Script::shared ? Script::shared->tableViewPhrases.get() : nullptr;
}

void Story::cancelScheduledAction() {
  if (scheduledTimer && scheduledTimer->isValid()) scheduledTimer->cancel();
  scheduledTimer.reset();
  scheduledTarget.reset();
}

void Story::makeScheduledActionNow() {
  if (scheduledTimer && scheduledTimer->isValid() && scheduledTarget) {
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

void Story::choose(const std::shared_ptr<Button>& button) {
  if (!button) return;
  if (auto* t = transcript()) t->chooseButton(button);
  progress().addDecision(button->buttonIndex.value_or(0), true);
  if (const auto command = button->command()) command->makeAction();
}

void Story::reset() {
  cancelScheduledAction();
  isPlaying = false;
  showTyping = [](bool) {};
  showRateIfNeeded = [](bool) {};
  loop = nullptr;
  record = nullptr;
  drawRoll = uniformRoll;
  pendingJumps = 0;
  Script::shared.reset();
}

}  // namespace korvale
