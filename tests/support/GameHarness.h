#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "chat/TableViewPhrases.h"
#include "engine/Phrase.h"
#include "engine/Script.h"
#include "engine/Story.h"
#include "platform/AudioPlayer.h"
#include "platform/Services.h"
#include "progress/Progress.h"
#include "support/ServiceDoubles.h"
#include "support/StoryHarness.h"

namespace korvale::testing {

// Sound players that write down what they were asked to do.
class RecordingAudio final : public AudioBackend {
 public:
  class Player final : public AudioPlayer {
   public:
    Player(RecordingAudio& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    void play() override { owner_.log.push_back("play " + name_); }
    void pause() override { owner_.log.push_back("pause " + name_); }
    void setPosition(double s) override {
      if (s == 0) owner_.log.push_back("rewind " + name_);
    }
    void setVolume(float v) override { owner_.volumes[name_] = v; }
    void setLoops(int loops) override { owner_.loops[name_] = loops; }

   private:
    RecordingAudio& owner_;
    std::string name_;
  };

  std::unique_ptr<AudioPlayer> load(const std::filesystem::path& file, std::string&) override {
    return std::make_unique<Player>(*this, file.stem().string());
  }
  // The names of the sounds played, in order.
  std::vector<std::string> played() {
    std::vector<std::string> out;
    for (const auto& line : log) {
      if (line.rfind("play ", 0) == 0) out.push_back(line.substr(5));
    }
    log.clear();
    return out;
  }

  std::vector<std::string> log;
  std::map<std::string, float> volumes;
  std::map<std::string, int> loops;
};

// Analytics event names, in order.
class RecordingSink final : public AnalyticsSink {
 public:
  void logEvent(const std::string& name, const Attributes&) override { events.push_back(name); }
  std::vector<std::string> events;
};

// A game on a virtual clock over an in-memory store, playing a script text.
class GameTest : public ::testing::Test {
 protected:
  // Starts (or restarts, keeping the store) a game on the script.
  void launch(const std::string& script, std::uint64_t seed = 1) {
    text = script;
    game.reset();
    options.seed = seed;
    game = std::make_unique<HeadlessGame>(
        store, [this](const std::string&) { return text; }, options);
    game->launch();
  }
  void settle() { ASSERT_TRUE(game->settle(100000)); }
  // The game object of the running game.
  Game& core() { return game->game; }
  TableViewPhrases& chat() { return game->transcript(); }
  Progress& progress() { return core().progress; }
  std::vector<std::string> shown() { return shownEntries(chat().phrases); }
  // The row of the n-th player reply in the transcript.
  std::shared_ptr<Phrase> reply(std::size_t n) {
    for (const auto& p : chat().phrases) {
      if (p->phraseType == Phrase::Type::player && n-- == 0) return p;
    }
    return nullptr;
  }
  void TearDown() override { game.reset(); }

  MemorySettingsStore store;
  // What the next launch runs on besides the store (a test sets its pieces first).
  HeadlessGame::Options options;
  std::string text;
  std::unique_ptr<HeadlessGame> game;
};

}  // namespace korvale::testing
