#pragma once

#include <cstdint>
#include <memory>

namespace korvale {

class Phrase;
class Button;

// The chat transcript as the story engine sees it. The chat layer implements
// it (one per Script); tests may record it.
class Transcript {
 public:
  virtual ~Transcript() = default;
  virtual void addPhrase(const std::shared_ptr<Phrase>& phrase) = 0;
  virtual void chooseButton(const std::shared_ptr<Button>& button) = 0;
  // The newest entry, or none when the transcript is empty.
  virtual std::shared_ptr<Phrase> lastPhrase() const = 0;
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
  // The saved decision the replay takes next, or -1 when there is none.
  virtual std::int64_t replayedDecision() const = 0;
  virtual void addDecision(std::int64_t value, bool buttonPressed) = 0;
  virtual void openEnd(std::int64_t block, std::int64_t point) = 0;
  virtual void openBadEnd(std::int64_t block, std::int64_t point) = 0;
  virtual void addPoint(std::int64_t block, std::int64_t point) = 0;
};

}  // namespace korvale
