#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chat/TableViewPhrases.h"
#include "engine/Block.h"
#include "engine/Command.h"
#include "engine/Phrase.h"
#include "engine/Point.h"
#include "engine/Script.h"
#include "engine/Story.h"
#include "platform/RecordingChatView.h"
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

// A progress record that replays a fixed list of decisions and logs the rest.
class FakeRecord final : public StoryRecord {
 public:
  bool isLoading() const override { return loading; }
  std::optional<std::int64_t> replayedDecision() const override {
    if (next < decisions.size()) return decisions[next];
    return std::nullopt;
  }
  std::int64_t decisionsTaken() const override {
    return static_cast<std::int64_t>(loading ? next : decisions.size());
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
  void replayRanOut() override {
    loading = false;
    log.push_back("replay ran out");
  }

  bool loading = false;
  std::vector<std::int64_t> decisions;
  std::size_t next = 0;
  std::vector<std::string> log;
};

// A story of its own for each test, on a virtual clock, with the chat's
// real transcript (over a recording view) and a fake record.
class StoryTest : public ::testing::Test {
 protected:
  StoryTest() {
    story.record = &record;
    story.drawRoll = [this] { return nextRoll; };
  }

  // Makes the script the one the story plays, with the chat's transcript.
  TableViewPhrases& load(std::string_view text) {
    auto transcript = std::make_unique<TableViewPhrases>(&view, story);
    TableViewPhrases& ref = *transcript;
    story.load(Script::create(text, std::move(transcript)));
    return ref;
  }
  // Starts play as the chat screen does.
  void start() { story.play(); }
  Script& script() { return *story.script; }
  TableViewPhrases& chat() { return static_cast<TableViewPhrases&>(*story.transcript()); }
  std::vector<std::string> shown() { return shownEntries(chat().phrases); }
  std::shared_ptr<Button> offered(std::size_t i) {
    const auto buttons = story.offeredButtons();
    return i < buttons.size() ? buttons[i] : nullptr;
  }
  // Lets every pause elapse until nothing more happens.
  void playOut() { loop.runUntilIdle(100000); }

  VirtualEventLoop loop;
  RecordingChatView view;
  FakeRecord record;
  Story story{loop};
  std::int64_t nextRoll = 1;
};

// One line per node of the parsed tree, for table tests of the parser.
std::vector<std::string> describe(Script& script);

}  // namespace korvale::testing
