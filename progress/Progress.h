#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/StoryPorts.h"

namespace korvale {

class Diagnostics;
class SettingsStore;
class Story;

// The stored values of a player's game, in their stored order, and the form
// they are kept in.
struct ProgressRecord {
  // The version of the stored form this build writes, and the oldest it can
  // read (a record without a version is of version 0).
  static constexpr std::int64_t kSaveVersion = 1;
  static constexpr std::int64_t kOldestReadableSaveVersion = 0;

  // The full initializer: the thirteen stored values in their stored order.
  // An empty or unsupported language becomes the default language.
  ProgressRecord(std::vector<std::int64_t> indexDecisionArray, std::int64_t indexLastBlock,
                 std::int64_t indexLastPoint, std::int64_t indexLastPhrase, bool buttonPressed,
                 bool musicOn, bool soundOn, std::string lang, std::set<std::string> endsOpened,
                 std::int64_t lives, std::set<std::string> badEndsOpened, std::int64_t badEndsCount,
                 std::set<std::string> allPoints);
  static ProgressRecord fresh();

  std::string encode() const;
  // Nothing when the bytes are no record this build can read; `error` then
  // says why.
  static std::optional<ProgressRecord> decode(std::string_view bytes, std::string* error = nullptr);

  std::vector<std::int64_t> indexDecisionArray;
  std::int64_t indexLastBlock;
  std::int64_t indexLastPoint;
  std::int64_t indexLastPhrase;
  bool buttonPressed;
  bool musicOn;
  bool soundOn;
  std::string lang;
  std::set<std::string> endsOpened;
  std::int64_t lives;
  std::set<std::string> badEndsOpened;
  std::int64_t badEndsCount;
  std::set<std::string> allPoints;
};

// The one persisted record of a player's game: every decision, the position
// of the last phrase shown, the endings found, the points entered and the
// settings. A game is restored by replaying the decisions into a fresh script
// until the saved position is reached again.
class Progress final : public ProgressRecord, public StoryRecord {
 public:
  // A fresh record; `load` reads the stored one.
  Progress(SettingsStore& store, Story& story, Diagnostics& diagnostics);
  ~Progress() override;
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  static constexpr std::string_view kStoreKey = "progress";

  // Reads the stored record (or starts a fresh one) and decides whether a
  // replay is needed.
  void load();
  void save() const;

  void rewind(std::int64_t block, std::int64_t point, std::int64_t phrase, bool pressed);
  void savePosition(std::int64_t block, std::int64_t point, std::int64_t phrase) override;
  void addDecision(std::int64_t value, bool pressed) override;
  void openEnd(std::int64_t block, std::int64_t point) override;
  void openBadEnd(std::int64_t block, std::int64_t point) override;
  void addPoint(std::int64_t block, std::int64_t point) override;
  void dropUnusedDecisions();
  void checkLoading();

  bool isLoading() const override { return isLoadingFlag; }
  std::int64_t replayedDecision() const override;

  // Ends a replay that can never reach its target: once it comes to rest
  // before the target, play goes on from where it stopped.
  void watchReplay();

  static std::string pointKey(std::int64_t block, std::int64_t point);

  // Reported when an ending is found for the first time (analytics listens).
  std::function<void(std::int64_t block, std::int64_t point)> onHappyEndOpened = [](auto, auto) {};
  std::function<void(std::int64_t block, std::int64_t point)> onBadEndOpened = [](auto, auto) {};

  // Transient: never stored.
  bool isLoadingFlag = false;
  std::int64_t loadedIndexDecision = 0;
  std::int64_t loadedIndexLastBlock = 0;
  std::int64_t loadedIndexLastPoint = 0;
  std::int64_t loadedIndexLastPhrase = 0;

 private:
  void finishStalledReplay();
  void postReloadAll();

  SettingsStore& store_;
  Story& story_;
  Diagnostics& diagnostics_;
  bool replayWatched_ = false;
  // Tasks posted on the loop hold this weakly: they do nothing once the
  // record is gone.
  std::shared_ptr<Progress*> self_;
};

}  // namespace korvale
