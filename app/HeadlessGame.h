#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "app/ChatScreen.h"
#include "platform/RecordingChatView.h"
#include "platform/SettingsStore.h"
#include "platform/VirtualEventLoop.h"

namespace korvale {

class TableViewPhrases;
class Button;

// The whole game without a window, on a virtual clock: the authors' tool,
// tests and benchmarks play through it. One at a time per process.
class HeadlessGame {
 public:
  using ScriptSource = std::function<std::string(const std::string& lang)>;

  HeadlessGame(SettingsStore& store, ScriptSource source, std::uint64_t seed = 1);
  ~HeadlessGame();
  HeadlessGame(const HeadlessGame&) = delete;
  HeadlessGame& operator=(const HeadlessGame&) = delete;

  // Launch: counters and progress are read, the chat screen loads and
  // appears; a saved game starts replaying.
  void launch(const std::string& languageOverride = "");

  // Runs tasks, letting every pause elapse at once, until nothing is pending
  // or `budget` tasks have run. Returns false when the budget ran out.
  bool settle(std::size_t budget = SIZE_MAX);

  // The player taps the offered button with this buttonIndex; false when no
  // such button is offered.
  bool choose(std::int64_t buttonIndex);

  TableViewPhrases& transcript() const;
  bool choiceOffered() const;
  bool atEnding() const;

  VirtualEventLoop loop;
  RecordingChatView view;
  ChatScreen screen{view};
  std::size_t tasksRun = 0;

 private:
  std::mt19937_64 random_;
};

}  // namespace korvale
