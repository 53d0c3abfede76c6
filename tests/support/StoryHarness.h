#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Block.h"
#include "engine/Command.h"
#include "engine/Phrase.h"
#include "engine/Point.h"
#include "engine/Script.h"
#include "engine/Story.h"
#include "platform/VirtualEventLoop.h"

namespace korvale::testing {

// The texts of transcript entries, each prefixed with its kind ("button: "
// entries show their title).
inline std::vector<std::string> shownEntries(const std::vector<std::shared_ptr<Phrase>>& phrases) {
  std::vector<std::string> out;
  for (const auto& p : phrases) {
    const auto* button = dynamic_cast<const Button*>(p.get());
    out.push_back(std::string(toString(p->phraseType)) + ": " + (button ? button->title : p->text));
  }
  return out;
}

// A transcript that keeps its entries and the order of what happened to it.
class RecordingTranscript final : public Transcript {
 public:
  void addPhrase(const std::shared_ptr<Phrase>& phrase) override {
    if (phrase->phraseType == Phrase::Type::button) ++buttonsCount;
    phrases.push_back(phrase);
    read = false;
  }
  void chooseButton(const std::shared_ptr<Button>& button) override {
    phrases.resize(phrases.size() - static_cast<std::size_t>(buttonsCount));
    buttonsCount = 0;
    auto reply = std::make_shared<Phrase>(button->phrase, Phrase::Type::player, button->phraseIndex);
    reply->block = button->block;
    reply->point = button->point;
    phrases.push_back(reply);
    read = false;
  }
  std::shared_ptr<Phrase> lastPhrase() const override {
    return phrases.empty() ? nullptr : phrases.back();
  }
  bool lastPhraseWasRead() const override { return read; }
  void setLastPhraseWasRead(bool value) override { read = value; }
  void setEditing(bool value, bool) override { editing = value; }
  void reloadAll() override { ++reloads; }
  void clear() override {
    phrases.clear();
    buttonsCount = 0;
    editing = false;
  }

  std::vector<std::shared_ptr<Phrase>> phrases;
  int buttonsCount = 0;
  bool read = false;
  bool editing = false;
  int reloads = 0;
};

// A progress record that replays a fixed list of decisions and logs the rest.
class FakeRecord final : public StoryRecord {
 public:
  bool isLoading() const override { return loading; }
  std::int64_t replayedDecision() const override {
    return next < decisions.size() ? decisions[next] : -1;
  }
  void addDecision(std::int64_t value, bool pressed) override {
    if (loading) {
      ++next;
      return;
    }
    decisions.push_back(value);
    log.push_back(std::string(pressed ? "button " : "roll ") + std::to_string(value));
  }
  void openEnd(std::int64_t b, std::int64_t p) override {
    if (!loading) log.push_back("happy " + std::to_string(b) + ":" + std::to_string(p));
  }
  void openBadEnd(std::int64_t b, std::int64_t p) override {
    if (!loading) log.push_back("bad " + std::to_string(b) + ":" + std::to_string(p));
  }
  void addPoint(std::int64_t b, std::int64_t p) override {
    if (!loading) log.push_back("point " + std::to_string(b) + ":" + std::to_string(p));
  }

  bool loading = false;
  std::vector<std::int64_t> decisions;
  std::size_t next = 0;
  std::vector<std::string> log;
};

// Resets the engine's process-wide state around each test and gives it a
// virtual clock, a recording transcript and a fake record.
class StoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Story::reset();
    Story::loop = &loop;
    Story::record = &record;
    Story::drawRoll = [this] { return nextRoll; };
  }
  void TearDown() override { Story::reset(); }

  // Makes the script the shared one, with a recording transcript.
  RecordingTranscript& load(std::string_view text) {
    auto transcript = std::make_unique<RecordingTranscript>();
    RecordingTranscript& ref = *transcript;
    Script::shared = Script::create(text, std::move(transcript));
    return ref;
  }
  // Starts play as the chat screen does.
  void start() {
    Story::isPlaying = true;
    Script::shared->makeAction();
  }
  RecordingTranscript& chat() { return static_cast<RecordingTranscript&>(*Script::shared->tableViewPhrases); }
  std::vector<std::string> shown() { return shownEntries(chat().phrases); }
  std::shared_ptr<Button> offered(std::size_t i) {
    std::vector<std::shared_ptr<Button>> buttons;
    for (const auto& p : chat().phrases) {
      if (auto b = std::dynamic_pointer_cast<Button>(p)) buttons.push_back(b);
    }
    return i < buttons.size() ? buttons[i] : nullptr;
  }
  // Lets every pause elapse until nothing more happens.
  void playOut() { loop.runUntilIdle(100000); }

  VirtualEventLoop loop;
  FakeRecord record;
  std::int64_t nextRoll = 1;
};

// One line per node of the parsed tree, for table tests of the parser.
std::vector<std::string> describe(Script& script);

}  // namespace korvale::testing
