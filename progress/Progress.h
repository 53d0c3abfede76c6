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

// The one persisted record of a player's game: every decision, the position
// of the last phrase shown, the endings found, the points entered and the
// settings. A game is restored by replaying the decisions into a fresh script
// until the saved position is reached again.
class Progress final : public StoryRecord {
 public:
  // The full initializer: the thirteen stored values in their stored order.
  // An empty or unsupported language becomes the default language.
  Progress(std::vector<std::int64_t> indexDecisionArray, std::int64_t indexLastBlock,
           std::int64_t indexLastPoint, std::int64_t indexLastPhrase, bool buttonPressed,
           bool musicOn, bool soundOn, std::string lang, std::set<std::string> endsOpened,
           std::int64_t lives, std::set<std::string> badEndsOpened, std::int64_t badEndsCount,
           std::set<std::string> allPoints);
  static Progress fresh();

  static constexpr std::string_view kStoreKey = "progress";
  // The shared record; the engine replays from it.
  static std::unique_ptr<Progress> shared;

  // Reads the stored record (or makes a fresh one) into `shared`.
  static void load();
  void save() const;
  std::string encode() const;
  static std::optional<Progress> decode(std::string_view bytes);

  void rewind(std::int64_t block, std::int64_t point, std::int64_t phrase, bool pressed);
  void savePosition(std::int64_t block, std::int64_t point, std::int64_t phrase);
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
  static std::function<void(std::int64_t block, std::int64_t point)> onHappyEndOpened;
  static std::function<void(std::int64_t block, std::int64_t point)> onBadEndOpened;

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

  // Transient: never stored.
  bool isLoadingFlag = false;
  std::int64_t loadedIndexDecision = 0;
  std::int64_t loadedIndexLastBlock = 0;
  std::int64_t loadedIndexLastPoint = 0;
  std::int64_t loadedIndexLastPhrase = 0;

 private:
  void finishStalledReplay();
  static void postReloadAll();
  bool replayWatched_ = false;
};

}  // namespace korvale
