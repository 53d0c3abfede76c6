#pragma once

#include <array>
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

// A brief of what one of the store's lists holds: how many items, and a sum
// of their hashes. The record's document carries one for each of its lists,
// so that a list that lost, gained or changed items since it was written is
// found out when the game is read, instead of replaying as a shorter game.
struct ListCheck {
  std::uint64_t count = 0;
  std::uint64_t sum = 0;

  void add(const SettingsStore::Value& item);
  void remove(const SettingsStore::Value& item);
  bool operator==(const ListCheck&) const = default;
};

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
  // The checks of the four lists, in the order above.
  using ListChecks = std::array<ListCheck, 4>;

  // The full initializer: the thirteen stored values in their stored order.
  // An empty or unsupported language becomes the default language.
  ProgressRecord(std::vector<std::int64_t> indexDecisionArray, std::int64_t indexLastBlock,
                 std::int64_t indexLastPoint, std::int64_t indexLastPhrase, bool buttonPressed,
                 bool musicOn, bool soundOn, std::string lang, std::set<std::string> endsOpened,
                 std::int64_t lives, std::set<std::string> badEndsOpened, std::int64_t badEndsCount,
                 std::set<std::string> allPoints);
  static ProgressRecord fresh();

  // The document of the single values, in the current form, with the
  // checks of the lists as the store holds them once it is written.
  std::string encodeValues(const ListChecks& checks) const;
  std::string encodeValues() const { return encodeValues(listChecks()); }
  // The checks of this record's lists.
  ListChecks listChecks() const;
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
  // How many decisions had been taken when the place was reached (the
  // place's phrase shown): those after it are draws that followed it, or
  // the press of the button at an answered choice. None in a record of an
  // earlier build.
  std::optional<std::int64_t> decisionsAtPlace;
  // How many phrases had been shown since the last of those decisions, the
  // place's own included: which pass it was of a loop that takes no
  // decision. None where it is not known.
  std::optional<std::int64_t> phrasesAtPlace;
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
  // current one. A record that cannot be read whole is set aside first; if
  // even that cannot be written, the game plays from memory.
  void load();
  // Writes whatever differs from what is stored: the single values, and the
  // items by which the lists changed (the lists may have been changed
  // directly). The operations below write only what they change.
  void save();
  // Writes what the step under way changed and has not written yet, in one
  // transaction. A step is written as the story comes to rest after it: at
  // the phrase it shows or the reply the player chose, before the player can
  // see either; a draw and the point entered go with it. Called too when
  // the game goes to the background and when it closes.
  void writeStep();

  void rewind(std::int64_t block, std::int64_t point, std::int64_t phrase, bool pressed);
  // Back to the start of an episode: the replay ends at the first phrase of
  // the block, wherever the saved decisions go on, and the record is saved
  // only then, with the decisions that led there.
  void rewindToEpisode(std::int64_t block);
  // Back to a choice answered before, to answer it again: keeps the
  // decisions taken before it, and finds the pass of it that had shown
  // `phrases` phrases since the last of them.
  void rewindToChoice(std::int64_t block, std::int64_t point, std::int64_t phrase,
                      std::int64_t decisions, std::int64_t phrases);
  // Replays the record into an edited script (live preview). A replay that
  // does not reach the saved position with every saved decision taken does
  // not replace what is stored: play goes on from memory, and the next
  // edited script is replayed from the record last kept, until one replays
  // it to its end.
  void replayIntoEditedScript();
  void savePosition(std::int64_t block, std::int64_t point, std::int64_t phrase) override;
  void addDecision(std::int64_t value, bool pressed) override;
  void openEnd(std::int64_t block, std::int64_t point) override;
  void openBadEnd(std::int64_t block, std::int64_t point) override;
  void addPoint(std::int64_t block, std::int64_t point) override;
  void dropUnusedDecisions();
  void checkLoading();

  bool isLoading() const override { return isLoadingFlag; }
  std::optional<std::int64_t> replayedDecision() const override;
  std::int64_t decisionsTaken() const override;
  std::int64_t phrasesSinceDecision() const override;
  void replayRanOut() override;

  // Ends a replay that can never reach its target: once it comes to rest
  // before the target, play goes on from where it stopped.
  void watchReplay();
  // Whether what the player does now is kept: false while a save fails,
  // while a preview holds the record back, or when the game plays from
  // memory because a record could not be set aside.
  bool isSaving() const { return hold_ == Hold::none && !saveFailing_; }
  // A preview holds the saved game back (see replayIntoEditedScript).
  bool previewHeld() const { return hold_ == Hold::preview; }
  // Asked when a preview's replay reaches the saved place: whether the chat
  // rebuilt is the one that was saved. None: it is taken to be.
  std::function<bool()> previewReproduced;

  static std::string pointKey(std::int64_t block, std::int64_t point);
  // Where a preview keeps the game it replaced when the author played on in
  // an edited script that did not replay it (one, the last so replaced).
  static constexpr std::string_view kBeforePreviewKey = "progress.before-preview";
  // After a failed save it is tried again on every event, and meanwhile on
  // its own: first after this long, each time twice as long after, a few
  // times (a game left waiting does not try for ever).
  static constexpr double kSaveRetrySeconds = 15;
  static constexpr int kSaveRetries = 6;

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
  // Why nothing is written: a preview whose replay did not reproduce the
  // record, or a record that could not be set aside.
  enum class Hold { none, preview, memoryOnly };
  // What the replay has just done, when it asks whether it is done.
  enum class ReplayStep { started, phraseShown, buttonPressed, drawn };
  void checkLoading(ReplayStep step);

  // The replay reached its target: loading ends, the chat is shown.
  void finishReplay();
  // The replay came to rest before its target (`ranOut`: it used up the
  // saved decisions and needs another): play goes on from there.
  void finishStalledReplay(bool ranOut);
  void postReloadAll();
  // Applies the changes of one event; when the store could not keep them,
  // the next save writes the whole record.
  bool write(const SettingsStore::Batch& batch);
  // The store's answer to a write: tells the player once when saving fails
  // and once when it works again, and tries again meanwhile.
  void noteWrite(bool written);
  void scheduleRetry();
  // Whether the store still holds what stored_ says (it may have set a
  // damaged file aside and started afresh).
  bool storedStateKnown();
  void clearStep();
  void addKey(std::size_t list, std::set<std::string>& stored, const std::string& key);
  // Moves what is stored under the record's keys to keys of its own (the
  // document, when given, and the items of every list), and empties the
  // lists. Returns the key it was kept under, or nothing when the store
  // could not write it (then nothing was moved).
  // `under`: the key to keep it under, replacing what was kept there before;
  // none: a key of its own, named after the time.
  std::optional<std::string> keepAside(const std::optional<std::string>& bytes,
                                       const std::optional<std::string>& under = std::nullopt);
  // The author plays on where an edited script's replay came to rest: that
  // play becomes the saved game.
  void keepPreviewPlay();
  // Sets aside what cannot be read, or plays from memory when that fails.
  void setAsideUnreadable(const StoredProgress& stored, const std::string& why);
  void postMaintenance();
  // Drops the decisions the replay did not take, in memory only; true when
  // there were any.
  bool dropUnusedInMemory();
  // Saves what is in memory and replays it from the start.
  void replayAgain();
  void resetReplay();
  // Whether the phrase just shown counts toward the phrases since the last
  // decision.
  bool countShownPhrase();
  void rewindTo(std::int64_t block, std::int64_t point, std::int64_t phrase, bool pressed,
                std::int64_t decisions, std::optional<std::int64_t> phrases);

  // The lists as the store holds them, so that a save writes only the
  // difference; not trusted while `storedListsUnknown_` is set.
  struct StoredLists {
    std::vector<std::int64_t> decisions;
    std::set<std::string> endsOpened;
    std::set<std::string> badEndsOpened;
    std::set<std::string> allPoints;
  };
  StoredLists stored_;
  ListChecks storedChecks_{};
  // The document last written, so that a step that leaves it as it was
  // does not write it again; none when unknown.
  std::optional<std::string> storedDocument_;
  // What the step under way changed and has not written yet: the decisions
  // and keys to append, or a change only a whole save can write.
  bool stepChanged_ = false;
  bool stepNeedsSave_ = false;
  std::vector<std::int64_t> stepDecisions_;
  std::array<std::vector<std::string>, 4> stepKeys_;
  bool storedListsUnknown_ = true;
  std::uint64_t storeGeneration_ = 0;

  SettingsStore& store_;
  Story& story_;
  Diagnostics& diagnostics_;
  bool replayWatched_ = false;
  // The replay runs to the first phrase of the target block, not to the
  // end of the saved decisions.
  bool episodeRewind_ = false;
  // The replay has shown the place's phrase with the decisions taken then.
  bool placeFound_ = false;
  // Decisions the replay had taken when it showed its last phrase, and the
  // phrases it had shown since its last decision then.
  std::int64_t loadedDecisionsAtLastPhrase_ = 0;
  std::int64_t loadedPhrasesAtLastPhrase_ = 0;
  // Phrases shown since the last decision: in play, and in the replay.
  std::int64_t phrasesSinceDecision_ = 0;
  std::int64_t loadedPhrasesSinceDecision_ = 0;
  bool buttonShownLast_ = false;
  // The replay runs into an edited script.
  bool previewReplay_ = false;
  Hold hold_ = Hold::none;
  // While a preview holds the record back: the record it keeps.
  std::optional<ProgressRecord> heldRecord_;
  bool saveFailing_ = false;
  bool retryScheduled_ = false;
  int retriesLeft_ = 0;
  bool maintenancePosted_ = false;
  // Tasks posted on the loop hold this weakly: they do nothing once the
  // record is gone.
  std::shared_ptr<Progress*> self_;
};

}  // namespace korvale
