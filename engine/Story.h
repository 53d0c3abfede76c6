#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/StoryPorts.h"
#include "platform/EventLoop.h"

namespace korvale {

class Action;
class Button;

// Process-wide state of the story engine (main thread only): whether play may
// run, the one pending step, the hooks, and the pieces the runtime supplies.
struct Story {
  static bool isPlaying;
  static std::shared_ptr<Timer> scheduledTimer;
  static std::shared_ptr<Action> scheduledTarget;
  // Shows or hides the chat's typing indicator.
  static std::function<void(bool)> showTyping;
  // Asked each time an ending is reached (true: a happy one).
  static std::function<void(bool)> showRateIfNeeded;
  // The main loop; jumps are posted on it and pauses are its timers.
  static EventLoop* loop;
  // The progress record; without one, play records nothing and never replays.
  static StoryRecord* record;
  // A uniform draw from 1 to 100 for random commands in live play.
  static std::function<std::int64_t()> drawRoll;
  // Jumps posted and not yet run.
  static int pendingJumps;

  static void cancelScheduledAction();
  static void makeScheduledActionNow();
  // Stops the story and empties the chat before the script is replaced.
  static void clearStory();
  // The player chose a reply: the reply replaces the buttons, the decision
  // is recorded and the button's command runs.
  static void choose(const std::shared_ptr<Button>& button);

  // The record in use (a silent one when none is set).
  static StoryRecord& progress();
  // The transcript of the shared script, if any.
  static Transcript* transcript();
  // Back to the state of a fresh process; hooks and pieces to their defaults.
  static void reset();
};

}  // namespace korvale
