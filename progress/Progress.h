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
#include "platform/SettingsStore.h"

namespace korvale {

class Diagnostics;
class Story;
struct StoredProgress;

// The stored values of a player's game, in their stored order, and the form
// they are kept in.
//
// The record's single values are one document under "progress"; each of its
// growing lists (the decisions and the three sets of point keys) is a list
// of the store, so that an event writes only what it changed, whatever the
// length of the game. Up to version 1 the whole record was the one document;
// such a record is read, and rewritten in the current form when loaded.
struct ProgressRecord {
  // The version of the stored form this build writes, and the oldest it can
  // read (a record without a version is of version 0).
  static constexpr std::int64_t kSaveVersion = 2;
  static constexpr std::int64_t kOldestReadableSaveVersion = 0;
  // The last version that kept the whole record in one document.
  static constexpr std::int64_t kLastSingleDocumentVersion = 1;

  static constexpr std::string_view kStoreKey = "progress";
  // The store's lists that hold the growing fields, in the record's order.
  static constexpr std::string_view kDecisionsList = "progress.indexDecisionArray";
  static constexpr std::string_view kEndsOpenedList = "progress.endsOpened";
  static constexpr std::string_view kBadEndsOpenedList = "progress.badEndsOpened";
  static constexpr std::string_view kAllPointsList = "progress.allPoints";

  // The full initializer: the thirteen stored values in their stored order.
  // An empty or unsupported language becomes the default language.
  ProgressRecord(std::vector<std::int64_t> indexDecisionArray, std::int64_t indexLastBlock,
                 std::int64_t indexLastPoint, std::int64_t indexLastPhrase, bool buttonPressed,
                 bool musicOn, bool soundOn, std::string lang, std::set<std::string> endsOpened,
                 std::int64_t lives, std::set<std::string> badEndsOpened, std::int64_t badEndsCount,
                 std::set<std::string> allPoints);
  static ProgressRecord fresh();

  // The document of the single values, in the current form.
  std::string encodeValues() const;
  // A whole record kept as one document (version 1 and earlier). Nothing
  // when the bytes are no such record; `error` then says why.
  static std::optional<ProgressRecord> decode(std::string_view bytes, std::string* error = nullptr);

  // What the store holds under the record's keys, in either form.
  static StoredProgress read(const SettingsStore& store);
  // Writes the whole record, replacing every item of its lists.
  void writeWhole(SettingsStore::Batch& batch) const;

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

// What a store holds under the record's keys.
struct StoredProgress {
  // None: nothing is stored, or what is stored cannot be read.
  std::optional<ProgressRecord> record;
  // Why it cannot be read; empty when it can, or when nothing is stored.
  std::string error;
  // The stored document, when there is one.
  std::optional<std::string> bytes;
  // The record is in the single-document form of an earlier version.
  bool singleDocument = false;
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

  // Reads the stored record (or starts a fresh one) and decides whether a
  // replay is needed. A record of an earlier form is rewritten in the
  // current one.
  void load();
  // Writes whatever differs from what is stored: the single values, and the
  // items by which the lists changed (the lists may have been changed
  // directly). The operations below write only what they change.
  void save();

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
  // Applies the changes of one event; when the store could not keep them,
  // the next save writes the whole record.
  bool write(const SettingsStore::Batch& batch);
  void addKey(std::string_view list, std::set<std::string>& stored, const std::string& key,
              bool valuesChanged);
  // Moves what is stored under the record's keys to keys of its own (the
  // document, when given, and the items of every list), and empties the
  // lists. Returns the key it was kept under.
  std::string keepAside(const std::optional<std::string>& bytes);

  // The lists as the store holds them, so that a save writes only the
  // difference; not trusted while `storedListsUnknown_` is set.
  struct StoredLists {
    std::vector<std::int64_t> decisions;
    std::set<std::string> endsOpened;
    std::set<std::string> badEndsOpened;
    std::set<std::string> allPoints;
  };
  StoredLists stored_;
  bool storedListsUnknown_ = true;

  SettingsStore& store_;
  Story& story_;
  Diagnostics& diagnostics_;
  bool replayWatched_ = false;
  // Tasks posted on the loop hold this weakly: they do nothing once the
  // record is gone.
  std::shared_ptr<Progress*> self_;
};

}  // namespace korvale
