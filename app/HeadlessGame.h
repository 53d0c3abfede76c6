#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/Game.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/RecordingChatView.h"
#include "platform/SettingsStore.h"
#include "platform/VirtualEventLoop.h"

namespace korvale {

class TableViewPhrases;

// The whole game without a window, on a virtual clock: the authors' tool,
// tests and benchmarks play through it.
class HeadlessGame {
 public:
  using ScriptSource = std::function<std::string(const std::string& lang)>;

  struct Options {
    std::uint64_t seed = 1;
    // None: the system's time when the game was made, moving on with the
    // virtual loop.
    Clock* clock = nullptr;
    AudioBackend* audio = nullptr;                // none: silent
    Presenter* presenter = nullptr;               // none: popups are not shown
    AnalyticsSink* analytics = nullptr;           // none: events are dropped
    Diagnostics* diagnostics = nullptr;           // none: kept in `diagnostics`
    UrlOpener* urlOpener = nullptr;               // none: links are not opened
    NotificationCenter* notifications = nullptr;  // none: no reminders
    RemoteConfigSource* remoteConfig = nullptr;   // none: no remote configuration
    CrashReporting* crashReporting = nullptr;     // none: no crash reports
    std::string timeZone;                         // empty: the system's
    Clipboard* clipboard = nullptr;               // none: nothing is copied
    SpeechSynthesizer* speech = nullptr;          // none: nothing is read aloud
  };

  HeadlessGame(SettingsStore& store, ScriptSource source);
  HeadlessGame(SettingsStore& store, ScriptSource source, const Options& options);
  HeadlessGame(const HeadlessGame&) = delete;
  HeadlessGame& operator=(const HeadlessGame&) = delete;

  // Launch: counters and progress are read, play time starts to count, the
  // chat screen loads and appears; a saved game starts replaying. (The game's becoming active and
  // going to the background are the caller's: game.appDelegate.)
  void launch(const std::string& languageOverride = "");

  // Runs tasks, letting every pause elapse at once, until nothing is pending
  // or `budget` tasks have run. Returns false when the budget ran out.
  bool settle(std::size_t budget = SIZE_MAX);

  // The player taps the offered button with this buttonIndex; false when no
  // such button is offered.
  bool choose(std::int64_t buttonIndex);

  // Runs the tasks that are due now (and those they post for now), without
  // letting any pause elapse; false when `budget` tasks ran and more were
  // still due (a story that jumps on for ever without a message).
  bool runDueTasks(std::size_t budget = SIZE_MAX);
  // Runs the tasks of a restore (or a rewind) until its replay has ended,
  // then what is due at once (the chat shown); no pause elapses. False when
  // that took more than `budget` tasks.
  bool finishReplay(std::size_t budget = SIZE_MAX);
  // Everything a restore must bring back, as one text: the items, the
  // decisions, the place, the endings found and the chat; with `counts`,
  // also the points entered and how often a bad ending was reached (which a
  // replay does not count, so that a game whose replay came to rest short of
  // its place may differ there from its restart).
  std::string restoredState(bool counts = true) const;

  TableViewPhrases& transcript() const;
  bool choiceOffered() const;
  bool atEnding() const;

  VirtualEventLoop loop;
  RecordingChatView view;
  SystemClock systemClock;
  VirtualLoopClock loopClock{loop, systemClock.now()};
  RecordingDiagnostics diagnostics;
  Game game;
  ChatScreen& screen = game.chatScreen;
  std::size_t tasksRun = 0;
};

}  // namespace korvale
