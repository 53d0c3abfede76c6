#include "progress/Progress.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>

#include "engine/Phrase.h"
#include "engine/Resources.h"
#include "engine/Script.h"
#include "engine/Story.h"
#include "engine/Text.h"
#include "platform/Diagnostics.h"
#include "platform/SettingsStore.h"
#include "platform/Json.h"

namespace korvale {

ProgressRecord::ProgressRecord(std::vector<std::int64_t> indexDecisionArray,
                               std::int64_t indexLastBlock, std::int64_t indexLastPoint,
                               std::int64_t indexLastPhrase, bool buttonPressed, bool musicOn,
                               bool soundOn, std::string lang, std::set<std::string> endsOpened,
                               std::int64_t lives, std::set<std::string> badEndsOpened,
                               std::int64_t badEndsCount, std::set<std::string> allPoints)
    : indexDecisionArray(std::move(indexDecisionArray)),
      indexLastBlock(indexLastBlock),
      indexLastPoint(indexLastPoint),
      indexLastPhrase(indexLastPhrase),
      buttonPressed(buttonPressed),
      musicOn(musicOn),
      soundOn(soundOn),
      // Only a language we ship may pick a resource folder.
      lang(isSupportedLanguage(lang) ? std::move(lang) : defaultLanguage()),
      endsOpened(std::move(endsOpened)),
      lives(lives),
      badEndsOpened(std::move(badEndsOpened)),
      badEndsCount(badEndsCount),
      allPoints(std::move(allPoints)) {}

ProgressRecord ProgressRecord::fresh() {
  return ProgressRecord({}, 0, 0, 0, false, true, true, "", {}, 3, {}, 0, {});
}

Progress::Progress(SettingsStore& store, Story& story, Diagnostics& diagnostics)
    : ProgressRecord(fresh()),
      store_(store),
      story_(story),
      diagnostics_(diagnostics),
      self_(std::make_shared<Progress*>(this)) {}

Progress::~Progress() = default;

std::string Progress::pointKey(std::int64_t block, std::int64_t point) {
  return std::to_string(block) + ":" + std::to_string(point);
}

namespace {

std::optional<std::set<std::string>> readStringSet(const json::Value::Object& object,
                                                   std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->second.array()) return std::nullopt;
  std::set<std::string> out;
  for (const auto& item : *it->second.array()) {
    if (!item.string()) return std::nullopt;
    out.insert(*item.string());
  }
  return out;
}

// A missing integer reads as 0 and a missing boolean as false; a value of the
// wrong type makes the record unreadable.
std::optional<std::int64_t> readInteger(const json::Value::Object& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end()) return 0;
  if (const auto* i = it->second.integer()) return *i;
  return std::nullopt;
}

std::optional<bool> readBoolean(const json::Value::Object& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end()) return false;
  if (const auto* b = it->second.boolean()) return *b;
  return std::nullopt;
}

}  // namespace

std::string ProgressRecord::encodeValues() const {
  std::string out = "{\"indexLastBlock\":" + std::to_string(indexLastBlock);
  out += ",\"indexLastPoint\":" + std::to_string(indexLastPoint);
  out += ",\"indexLastPhrase\":" + std::to_string(indexLastPhrase);
  out += ",\"buttonPressed\":" + json::boolean(buttonPressed);
  out += ",\"musicOn\":" + json::boolean(musicOn);
  out += ",\"soundOn\":" + json::boolean(soundOn);
  out += ",\"lang\":" + json::quote(lang);
  out += ",\"lives\":" + std::to_string(lives);
  out += ",\"badEndsCount\":" + std::to_string(badEndsCount);
  out += ",\"version\":" + std::to_string(kSaveVersion);
  return out + "}";
}

namespace {

// The record's fields from a document; the lists are read from it only for
// a single document, else they are left empty.
std::optional<ProgressRecord> fromDocument(const json::Value::Object& o, bool withLists,
                                           std::string& error) {
  std::vector<std::int64_t> decisions;
  std::optional<std::set<std::string>> ends = std::set<std::string>{};
  std::optional<std::set<std::string>> badEnds = std::set<std::string>{};
  std::optional<std::set<std::string>> points = std::set<std::string>{};
  if (withLists) {
    const auto decisionsIt = o.find("indexDecisionArray");
    if (decisionsIt == o.end() || !decisionsIt->second.array()) {
      error = "it has no decisions";
      return std::nullopt;
    }
    for (const auto& item : *decisionsIt->second.array()) {
      if (!item.integer()) {
        error = "a decision is not a number";
        return std::nullopt;
      }
      decisions.push_back(*item.integer());
    }
    ends = readStringSet(o, "endsOpened");
    badEnds = readStringSet(o, "badEndsOpened");
    points = readStringSet(o, "allPoints");
  }
  const auto langIt = o.find("lang");
  if (langIt == o.end() || !langIt->second.string()) {
    error = "it has no language";
    return std::nullopt;
  }
  const auto block = readInteger(o, "indexLastBlock");
  const auto point = readInteger(o, "indexLastPoint");
  const auto phrase = readInteger(o, "indexLastPhrase");
  const auto pressed = readBoolean(o, "buttonPressed");
  const auto music = readBoolean(o, "musicOn");
  const auto sound = readBoolean(o, "soundOn");
  const auto lives = readInteger(o, "lives");
  const auto badEndsCount = readInteger(o, "badEndsCount");
  if (!block || !point || !phrase || !pressed || !music || !sound || !ends || !lives || !badEnds ||
      !badEndsCount || !points) {
    error = "a field has a value of the wrong type";
    return std::nullopt;
  }
  return ProgressRecord(std::move(decisions), *block, *point, *phrase, *pressed, *music, *sound,
                        *langIt->second.string(), std::move(*ends), *lives, std::move(*badEnds),
                        *badEndsCount, std::move(*points));
}

// The parsed document and its version, once the version is one this build
// reads.
std::optional<json::Value> versionedDocument(std::string_view bytes, std::int64_t& version,
                                             std::string& error) {
  auto document = json::parse(bytes);
  if (!document || !document->object()) {
    error = "it is not a record of a game";
    return std::nullopt;
  }
  // A record of another version is refused before any field is read: its
  // fields may mean something else.
  const auto v = readInteger(*document->object(), "version");
  if (!v) {
    error = "its version is not a number";
    return std::nullopt;
  }
  if (*v > ProgressRecord::kSaveVersion || *v < ProgressRecord::kOldestReadableSaveVersion) {
    error = "it was saved in version " + std::to_string(*v) +
            " of the record; this game reads versions " +
            std::to_string(ProgressRecord::kOldestReadableSaveVersion) + " to " +
            std::to_string(ProgressRecord::kSaveVersion);
    return std::nullopt;
  }
  version = *v;
  return document;
}

std::optional<std::set<std::string>> readKeyList(const SettingsStore& store,
                                                 std::string_view list) {
  std::set<std::string> out;
  for (const auto& item : store.list(list)) {
    const auto* key = std::get_if<SettingsStore::Data>(&item);
    if (!key) return std::nullopt;
    out.insert(*key);
  }
  return out;
}

constexpr std::array<std::string_view, 4> kLists = {
    ProgressRecord::kDecisionsList, ProgressRecord::kEndsOpenedList,
    ProgressRecord::kBadEndsOpenedList, ProgressRecord::kAllPointsList};

void appendKeys(SettingsStore::Batch& batch, std::string_view list,
                const std::set<std::string>& keys) {
  for (const auto& key : keys) batch.append(list, SettingsStore::Value(key));
}

// Brings a stored set up to `now`: the new keys are appended; a key that is
// gone (only changed by hand) rewrites the list.
void syncKeys(SettingsStore::Batch& batch, std::string_view list, const std::set<std::string>& now,
              const std::set<std::string>& stored) {
  if (std::includes(now.begin(), now.end(), stored.begin(), stored.end())) {
    std::vector<std::string> added;
    std::set_difference(now.begin(), now.end(), stored.begin(), stored.end(),
                        std::back_inserter(added));
    for (const auto& key : added) batch.append(list, SettingsStore::Value(key));
    return;
  }
  batch.truncate(list, 0);
  appendKeys(batch, list, now);
}

}  // namespace

std::optional<ProgressRecord> ProgressRecord::decode(std::string_view bytes, std::string* error) {
  std::string why;
  std::int64_t version = 0;
  std::optional<ProgressRecord> record;
  if (const auto document = versionedDocument(bytes, version, why)) {
    if (version > kLastSingleDocumentVersion) {
      why = "its lists are kept apart from it";
    } else {
      record = fromDocument(*document->object(), true, why);
    }
  }
  if (!record && error) *error = why;
  return record;
}

StoredProgress ProgressRecord::read(const SettingsStore& store) {
  StoredProgress out;
  // A value that is not a data value counts as no record at all.
  out.bytes = store.data(kStoreKey);
  if (!out.bytes) return out;
  std::int64_t version = 0;
  const auto document = versionedDocument(*out.bytes, version, out.error);
  if (!document) return out;
  out.singleDocument = version <= kLastSingleDocumentVersion;
  auto record = fromDocument(*document->object(), out.singleDocument, out.error);
  if (!record || out.singleDocument) {
    out.record = std::move(record);
    return out;
  }
  for (const auto& item : store.list(kDecisionsList)) {
    const auto* decision = std::get_if<std::int64_t>(&item);
    if (!decision) {
      out.error = "a decision is not a number";
      return out;
    }
    record->indexDecisionArray.push_back(*decision);
  }
  auto ends = readKeyList(store, kEndsOpenedList);
  auto badEnds = readKeyList(store, kBadEndsOpenedList);
  auto points = readKeyList(store, kAllPointsList);
  if (!ends || !badEnds || !points) {
    out.error = "a point key is not text";
    return out;
  }
  record->endsOpened = std::move(*ends);
  record->badEndsOpened = std::move(*badEnds);
  record->allPoints = std::move(*points);
  out.record = std::move(record);
  return out;
}

void ProgressRecord::writeWhole(SettingsStore::Batch& batch) const {
  batch.setValue(kStoreKey, SettingsStore::Value(encodeValues()));
  for (const auto list : kLists) batch.truncate(list, 0);
  for (const auto decision : indexDecisionArray)
    batch.append(kDecisionsList, SettingsStore::Value(decision));
  appendKeys(batch, kEndsOpenedList, endsOpened);
  appendKeys(batch, kBadEndsOpenedList, badEndsOpened);
  appendKeys(batch, kAllPointsList, allPoints);
}

std::string Progress::keepAside(const std::optional<std::string>& bytes) {
  const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  const std::string key = std::string(kStoreKey) + ".unreadable." + std::to_string(stamp);
  SettingsStore::Batch batch;
  if (bytes) {
    batch.setValue(key, SettingsStore::Value(*bytes));
    batch.remove(kStoreKey);
  }
  for (const auto list : kLists) {
    const auto items = store_.list(list);
    if (items.empty()) continue;
    const std::string asideList = key + std::string(list.substr(kStoreKey.size()));
    for (const auto& item : items) batch.append(asideList, item);
    batch.truncate(list, 0);
  }
  storedListsUnknown_ = !store_.apply(batch);
  stored_ = {};
  return key;
}

void Progress::load() {
  StoredProgress stored = read(store_);
  if (stored.record) {
    static_cast<ProgressRecord&>(*this) = std::move(*stored.record);
    if (stored.singleDocument) {
      // Rows that no record of this form can own were left by a newer
      // build's record that an older build set aside: keep them too.
      bool leftRows = false;
      for (const auto list : kLists) leftRows = leftRows || !store_.list(list).empty();
      if (leftRows) {
        diagnostics_.report(
            "Lists of an earlier saved game were found beside it; they were kept under \"" +
            keepAside(std::nullopt) + "\"");
      }
      // Rewritten in the current form, in one go: the old document stays
      // until the new form is complete.
      storedListsUnknown_ = true;
      save();
    } else {
      stored_ = {indexDecisionArray, endsOpened, badEndsOpened, allPoints};
      storedListsUnknown_ = false;
    }
  } else {
    static_cast<ProgressRecord&>(*this) = fresh();
    if (!stored.error.empty()) {
      // Keep what cannot be read, so that a fix can still bring it back.
      const std::string key = keepAside(stored.bytes);
      diagnostics_.report("The saved game could not be read (" + stored.error +
                          "); it was kept under \"" + key + "\"");
    } else {
      bool leftRows = false;
      for (const auto list : kLists) leftRows = leftRows || !store_.list(list).empty();
      if (leftRows) {
        diagnostics_.report("Lists of a saved game were found without it; they were kept under \"" +
                            keepAside(std::nullopt) + "\"");
      } else {
        stored_ = {};
        storedListsUnknown_ = false;
      }
    }
  }
  isLoadingFlag = false;
  loadedIndexDecision = loadedIndexLastBlock = loadedIndexLastPoint = loadedIndexLastPhrase = 0;
  replayWatched_ = false;
  checkLoading();
}

bool Progress::write(const SettingsStore::Batch& batch) {
  if (store_.apply(batch)) return true;
  storedListsUnknown_ = true;
  return false;
}

void Progress::save() {
  SettingsStore::Batch batch;
  if (storedListsUnknown_) {
    writeWhole(batch);
  } else {
    batch.setValue(kStoreKey, SettingsStore::Value(encodeValues()));
    const auto& before = stored_.decisions;
    const auto common =
        static_cast<std::size_t>(std::mismatch(before.begin(), before.end(),
                                               indexDecisionArray.begin(), indexDecisionArray.end())
                                     .first -
                                 before.begin());
    if (common < before.size()) batch.truncate(kDecisionsList, common);
    for (std::size_t i = common; i < indexDecisionArray.size(); ++i) {
      batch.append(kDecisionsList, SettingsStore::Value(indexDecisionArray[i]));
    }
    syncKeys(batch, kEndsOpenedList, endsOpened, stored_.endsOpened);
    syncKeys(batch, kBadEndsOpenedList, badEndsOpened, stored_.badEndsOpened);
    syncKeys(batch, kAllPointsList, allPoints, stored_.allPoints);
  }
  if (store_.apply(batch)) {
    stored_ = {indexDecisionArray, endsOpened, badEndsOpened, allPoints};
    storedListsUnknown_ = false;
  } else {
    storedListsUnknown_ = true;
  }
}

void Progress::rewind(std::int64_t block, std::int64_t point, std::int64_t phrase, bool pressed) {
  indexLastBlock = block;
  indexLastPoint = point;
  indexLastPhrase = phrase;
  buttonPressed = pressed;
  save();
  loadedIndexDecision = 0;
  loadedIndexLastBlock = 0;
  loadedIndexLastPoint = 0;
  loadedIndexLastPhrase = 0;
  checkLoading();
}

void Progress::savePosition(std::int64_t block, std::int64_t point, std::int64_t phrase) {
  if (isLoadingFlag) {
    loadedIndexLastBlock = block;
    loadedIndexLastPoint = point;
    loadedIndexLastPhrase = phrase;
    checkLoading();
    return;
  }
  if (Transcript* transcript = story_.transcript()) {
    if (const auto* button = dynamic_cast<const Button*>(transcript->lastPhrase().get())) {
      if (button->buttonPosition == Button::Position::up ||
          button->buttonPosition == Button::Position::center) {
        return;
      }
    }
  }
  indexLastBlock = block;
  indexLastPoint = point;
  indexLastPhrase = phrase;
  buttonPressed = false;
  if (storedListsUnknown_) return save();
  SettingsStore::Batch batch;
  batch.setValue(kStoreKey, SettingsStore::Value(encodeValues()));
  write(batch);
}

void Progress::addDecision(std::int64_t value, bool pressed) {
  if (isLoadingFlag) {
    ++loadedIndexDecision;
    checkLoading();
    return;
  }
  indexDecisionArray.push_back(value);
  buttonPressed = pressed;
  if (storedListsUnknown_ || stored_.decisions.size() + 1 != indexDecisionArray.size())
    return save();
  SettingsStore::Batch batch;
  batch.append(kDecisionsList, SettingsStore::Value(value));
  batch.setValue(kStoreKey, SettingsStore::Value(encodeValues()));
  if (write(batch)) stored_.decisions.push_back(value);
}

// A new key of one of the record's sets, with the single values when they
// changed too.
void Progress::addKey(std::string_view list, std::set<std::string>& stored, const std::string& key,
                      bool valuesChanged) {
  if (storedListsUnknown_ || stored.count(key)) return save();
  SettingsStore::Batch batch;
  batch.append(list, SettingsStore::Value(key));
  if (valuesChanged) batch.setValue(kStoreKey, SettingsStore::Value(encodeValues()));
  if (write(batch)) stored.insert(key);
}

void Progress::openEnd(std::int64_t block, std::int64_t point) {
  if (isLoadingFlag) return;
  const std::string key = pointKey(block, point);
  if (!endsOpened.insert(key).second) return;
  addKey(kEndsOpenedList, stored_.endsOpened, key, false);
  onHappyEndOpened(block, point);
}

void Progress::openBadEnd(std::int64_t block, std::int64_t point) {
  if (isLoadingFlag) return;
  // A count read from the store may stand at the limit already.
  badEndsCount = saturatingAdd(badEndsCount, 1);
  const std::string key = pointKey(block, point);
  if (badEndsOpened.insert(key).second) {
    addKey(kBadEndsOpenedList, stored_.badEndsOpened, key, true);
    onBadEndOpened(block, point);
    return;
  }
  if (storedListsUnknown_) return save();
  SettingsStore::Batch batch;
  batch.setValue(kStoreKey, SettingsStore::Value(encodeValues()));
  write(batch);
}

void Progress::addPoint(std::int64_t block, std::int64_t point) {
  if (isLoadingFlag) return;
  const std::string key = pointKey(block, point);
  // A point entered before changes nothing that is stored.
  if (!allPoints.insert(key).second && !storedListsUnknown_) return;
  addKey(kAllPointsList, stored_.allPoints, key, false);
}

void Progress::dropUnusedDecisions() {
  const auto used = static_cast<std::size_t>(std::max<std::int64_t>(loadedIndexDecision, 0));
  if (indexDecisionArray.size() <= used) return;
  indexDecisionArray.resize(used);
  if (storedListsUnknown_ || stored_.decisions.size() < used) return save();
  // Every dropped decision goes in one transaction.
  SettingsStore::Batch batch;
  batch.truncate(kDecisionsList, used);
  if (write(batch)) stored_.decisions.resize(used);
}

std::int64_t Progress::replayedDecision() const {
  if (loadedIndexDecision >= 0 &&
      static_cast<std::size_t>(loadedIndexDecision) < indexDecisionArray.size()) {
    return indexDecisionArray[static_cast<std::size_t>(loadedIndexDecision)];
  }
  return -1;
}

void Progress::postReloadAll() {
  std::weak_ptr<Progress*> self = self_;
  story_.loop.post([self] {
    const auto progress = self.lock();
    if (!progress) return;
    if (Transcript* transcript = (*progress)->story_.transcript()) transcript->reloadAll();
  });
}

void Progress::checkLoading() {
  isLoadingFlag = true;
  const bool exact = loadedIndexLastBlock == indexLastBlock &&
                     loadedIndexLastPoint == indexLastPoint &&
                     loadedIndexLastPhrase == indexLastPhrase;
  bool reached = exact;
  if (indexLastPoint == 0 && indexLastPhrase == 0 && loadedIndexLastBlock == indexLastBlock) {
    reached = loadedIndexLastPhrase > 0 || loadedIndexLastPoint > 0 || exact;
  }
  if (!reached) return;

  Transcript* transcript = story_.transcript();
  const auto last = transcript ? transcript->lastPhrase() : nullptr;
  if (const auto* button = dynamic_cast<const Button*>(last.get())) {
    if (!buttonPressed) dropUnusedDecisions();
    if (button->buttonPosition == Button::Position::normal ||
        button->buttonPosition == Button::Position::down) {
      isLoadingFlag = loadedIndexDecision != static_cast<std::int64_t>(indexDecisionArray.size());
    }
    if (isLoadingFlag) return;
  } else {
    dropUnusedDecisions();
    isLoadingFlag = false;
  }
  if (story_.script) postReloadAll();
}

void Progress::watchReplay() {
  if (!isLoadingFlag || replayWatched_) return;
  replayWatched_ = true;
  std::weak_ptr<Progress*> weak = self_;
  story_.loop.post([weak] {
    const auto alive = weak.lock();
    if (!alive) return;
    Progress& self = **alive;
    self.replayWatched_ = false;
    if (!self.isLoadingFlag) return;
    switch (self.story_.state()) {
      case Story::State::stopped:
        return;
      case Story::State::playing:
      case Story::State::pausing:
        self.watchReplay();
        return;  // look again once it has run
      case Story::State::choosing:
        self.finishStalledReplay();
        return;
    }
  });
}

void Progress::finishStalledReplay() {
  dropUnusedDecisions();
  indexLastBlock = loadedIndexLastBlock;
  indexLastPoint = loadedIndexLastPoint;
  indexLastPhrase = loadedIndexLastPhrase;
  buttonPressed = false;
  isLoadingFlag = false;
  save();
  diagnostics_.report("The saved game could not be replayed to its end; play goes on from block " +
                      std::to_string(indexLastBlock) + ", point " + std::to_string(indexLastPoint));
  if (story_.script) postReloadAll();
}

}  // namespace korvale
