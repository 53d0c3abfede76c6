#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "engine/StoryPorts.h"
#include "platform/EventLoop.h"

namespace korvale {

class Action;
class Button;
class Script;

// One run of the engine: the script in play and the state of its playing
// (whether steps may run, the one pending step, the jumps queued), with the
// ports it reports to. A script belongs to one story at a time and its nodes
// reach the story through it, so any number of stories can play side by side.
class Story {
 public:
  // Stopped: nothing runs. Playing: a step or a queued jump is under way.
  // Pausing: the next step waits for a reading pause. Choosing: the current
  // point has nothing left to run (buttons offered, an ending, a dead end).
  enum class State { stopped, playing, pausing, choosing };

  explicit Story(EventLoop& loop);
  ~Story();
  Story(const Story&) = delete;
  Story& operator=(const Story&) = delete;

  // The main loop; jumps are posted on it and pauses are its timers.
  EventLoop& loop;
  // The progress record; without one, play records nothing and never replays.
  StoryRecord* record = nullptr;
  // A uniform draw from 1 to 100 for random commands in live play.
  std::function<std::int64_t()> drawRoll;
  // Makes the draws of random commands in live play repeatable.
  void seedRolls(std::uint64_t seed) { random_.emplace(seed); }
  // Shows or hides the chat's typing indicator.
  std::function<void(bool)> showTyping = [](bool) {};
  // Asked each time an ending is reached (true: a happy one).
  std::function<void(bool)> showRateIfNeeded = [](bool) {};
  // Told that play stopped in a loop of jumps that shows nothing, with the
  // block and point it stopped at.
  std::function<void(std::int64_t block, std::int64_t point)> loopsWithoutMessage =
      [](std::int64_t, std::int64_t) {};

  // Jumps in a row with nothing shown to the player between them. A real
  // story takes a handful (an item test, an episode's first point); the
  // bundled one has 198 points in all. Past this bound the story is caught
  // in a loop (a point that jumps to itself, a ring of points with no
  // message) and play stops there instead of spinning for ever: a fraction
  // of a second of the player's time.
  static constexpr std::int64_t kMaxJumpsUnseen = 10000;
  std::int64_t maxJumpsUnseen = kMaxJumpsUnseen;
  std::int64_t jumpsUnseen = 0;

  // A jump to a block or a point the script does not have: play cannot go on.
  struct MissingJump {
    std::int64_t fromBlock = 0;  // where the jump was made
    std::int64_t fromPoint = 0;
    bool toBlock = false;  // a jump to a block (else to a point of the same block)
    std::int64_t target = 0;
  };
  std::function<void(const MissingJump&)> jumpedNowhere = [](const MissingJump&) {};

  bool isPlaying = false;
  // How long reading pauses last in live play, as a share of their natural
  // length; none: a pause lasts until the player skips it (one message per
  // key press or tap). A replay never pauses, whatever this says.
  std::optional<double> pauseScale = 1.0;
  // Whether the last entry is still being read aloud. A timed pause lasts at
  // least as long as that speech: when its time is up first, it is held
  // until `readingAloudEnded`.
  std::function<bool()> isReadingAloud = [] { return false; };
  std::shared_ptr<Timer> scheduledTimer;
  std::shared_ptr<Action> scheduledTarget;
  // Jumps posted and not yet run.
  int pendingJumps = 0;
  // The script in play: replaced, never changed into another story, on every
  // rewind and change of language.
  std::shared_ptr<Script> script;

  // Makes the script the one in play (it belongs to this story from now on);
  // play stops until it is started.
  void load(std::shared_ptr<Script> next);
  // Starts or resumes play where it stopped; nothing when already playing.
  void play();
  // Stops play; the pending step is forgotten and waited again on resuming.
  void pause();
  // The player tapped the chat: the pending step runs now.
  void skipPause() { makeScheduledActionNow(); }
  State state() const;

  // The reply buttons on offer now, in the order shown.
  std::vector<std::shared_ptr<Button>> offeredButtons() const;
  // The player chose the offered button with this number; false when no
  // such button is on offer.
  bool choose(std::int64_t buttonIndex);
  // The player chose this button; false when it is not on offer.
  bool choose(const std::shared_ptr<Button>& button);
  // A choice is taken (live or replayed): the reply replaces the buttons,
  // the decision is recorded and the button's command runs.
  void takeChoice(const std::shared_ptr<Button>& button);

  // A reading pause is under way: timed, or held until the player skips it
  // (or until the speech it waits for ends).
  bool isPausing() const;
  // A timed pause's time is up: true when it is held for speech instead of
  // ending now.
  bool holdPauseForSpeech();
  // The speech a held pause waited for has ended: the pause ends now.
  void readingAloudEnded();
  void cancelScheduledAction();
  void makeScheduledActionNow();
  // Stops the story and empties the chat before the script is replaced.
  void clearStory();
  // Runs the jump after the current task, unless the script has been
  // replaced by then.
  void postJump(std::function<void(Script&)> jump);

  // The record in use (a silent one when none is set).
  StoryRecord& progress() const;
  // The transcript of the script in play, if any.
  Transcript* transcript() const;

 private:
  // The story has jumped on too long without showing anything.
  void stopLooping();

  mutable SilentRecord silentRecord_;
  bool pauseHeldForSpeech_ = false;
  // Made on the first draw: stories whose draws come from elsewhere (the
  // explorer makes one per piece of play) never pay for seeding it.
  std::optional<std::mt19937_64> random_;
};

}  // namespace korvale
