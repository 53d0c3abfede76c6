#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace korvale {

class Phrase;
class Button;

// The chat transcript as the story engine sees it. The chat layer implements
// it (one per Script); tools may keep a lighter one.
class Transcript {
 public:
  virtual ~Transcript() = default;
  virtual void addPhrase(const std::shared_ptr<Phrase>& phrase) = 0;
  virtual void chooseButton(const std::shared_ptr<Button>& button) = 0;
  // The newest entry, or none when the transcript is empty.
  virtual std::shared_ptr<Phrase> lastPhrase() const = 0;
  // The reply buttons on offer now, in the order shown.
  virtual std::vector<std::shared_ptr<Button>> offeredButtons() const = 0;
  virtual bool lastPhraseWasRead() const = 0;
  virtual void setLastPhraseWasRead(bool read) = 0;
  // Editing mode of the chat table (offered at an ending).
  virtual void setEditing(bool editing, bool animated) = 0;
  // Empties the transcript before its script is replaced.
  virtual void clear() = 0;
  // Shows the whole transcript at once (the end of a replay).
  virtual void reloadAll() = 0;
};

// The progress record as the story engine sees it: replayed decisions and
// what play reports.
class StoryRecord {
 public:
  virtual ~StoryRecord() = default;
  virtual bool isLoading() const = 0;
  // The saved decision the replay takes next; none when the replay has
  // taken them all.
  virtual std::optional<std::int64_t> replayedDecision() const = 0;
  // How many decisions the game has taken so far: replayed ones during a
  // replay, all of them afterwards.
  virtual std::int64_t decisionsTaken() const = 0;
  // How many phrases the game has shown since its last decision.
  virtual std::int64_t phrasesSinceDecision() const { return 0; }
  // The replay needs a decision (a random draw) and has used up the saved
  // ones: what follows is live play, recorded as it happens.
  virtual void replayRanOut() {}
  virtual void addDecision(std::int64_t value, bool buttonPressed) = 0;
  virtual void openEnd(std::int64_t block, std::int64_t point) = 0;
  virtual void openBadEnd(std::int64_t block, std::int64_t point) = 0;
  virtual void addPoint(std::int64_t block, std::int64_t point) = 0;
  // The transcript shows a new last entry at this place.
  virtual void savePosition(std::int64_t, std::int64_t, std::int64_t) {}
};

// Play without a progress record: nothing is kept and nothing replays.
class SilentRecord final : public StoryRecord {
 public:
  bool isLoading() const override { return false; }
  std::optional<std::int64_t> replayedDecision() const override { return std::nullopt; }
  std::int64_t decisionsTaken() const override { return 0; }
  void addDecision(std::int64_t, bool) override {}
  void openEnd(std::int64_t, std::int64_t) override {}
  void openBadEnd(std::int64_t, std::int64_t) override {}
  void addPoint(std::int64_t, std::int64_t) override {}
};

}  // namespace korvale
