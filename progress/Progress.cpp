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
#include "platform/Json.h"
#include "platform/SettingsStore.h"

namespace korvale {

namespace {

// FNV-1a over a type mark and the item's bytes: a number and a text of the
// same bytes hash apart.
std::uint64_t itemHash(const SettingsStore::Value& item) {
  std::uint64_t h = 14695981039346656037ull;
  const auto mix = [&h](unsigned char byte) {
    h ^= byte;
    h *= 1099511628211ull;
  };
  if (const auto* number = std::get_if<std::int64_t>(&item)) {
    mix('i');
    auto bits = static_cast<std::uint64_t>(*number);
    for (int i = 0; i < 8; ++i, bits >>= 8) mix(static_cast<unsigned char>(bits & 0xff));
  } else if (const auto* text = std::get_if<SettingsStore::Data>(&item)) {
    mix('d');
    for (const char c : *text) mix(static_cast<unsigned char>(c));
  } else {
    mix('?');
  }
  return h;
}

}  // namespace

void ListCheck::add(const SettingsStore::Value& item) {
  ++count;
  sum += itemHash(item);
}

void ListCheck::remove(const SettingsStore::Value& item) {
  --count;
  sum -= itemHash(item);
}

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
  ProgressRecord record({}, 0, 0, 0, false, true, true, "", {}, 3, {}, 0, {});
  record.decisionsAtPlace = 0;
  return record;
}

Progress::Progress(SettingsStore& store, Story& story, Diagnostics& diagnostics)
    : ProgressRecord(fresh()),
      store_(store),
      story_(story),
      diagnostics_(diagnostics),
      self_(std::make_shared<Progress*>(this)) {}

Progress::~Progress() {
  // The game closes: what its last step changed is kept.
  writeStep();
}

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

namespace {

// The keys the replay cannot do without: a record without them would replay
// to another place and cut the decisions there.
constexpr std::array<std::string_view, 4> kReplayKeys = {"indexLastBlock", "indexLastPoint",
                                                         "indexLastPhrase", "buttonPressed"};

constexpr std::array<std::string_view, 4> kLists = {
    ProgressRecord::kDecisionsList, ProgressRecord::kEndsOpenedList,
    ProgressRecord::kBadEndsOpenedList, ProgressRecord::kAllPointsList};
constexpr std::size_t kDecisions = 0, kEnds = 1, kBadEnds = 2, kPoints = 3;

std::string hex16(std::uint64_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = kDigits[v & 0xf];
  return out;
}

std::optional<std::uint64_t> fromHex16(const std::string& text) {
  if (text.size() != 16) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : text) {
    v <<= 4;
    if (c >= '0' && c <= '9') {
      v |= static_cast<std::uint64_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      v |= static_cast<std::uint64_t>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
  }
  return v;
}

ListCheck checkOf(const std::set<std::string>& keys) {
  ListCheck check;
  for (const auto& key : keys) check.add(SettingsStore::Value(key));
  return check;
}

}  // namespace

ProgressRecord::ListChecks ProgressRecord::listChecks() const {
  ListChecks checks;
  for (const auto decision : indexDecisionArray)
    checks[kDecisions].add(SettingsStore::Value(decision));
  checks[kEnds] = checkOf(endsOpened);
  checks[kBadEnds] = checkOf(badEndsOpened);
  checks[kPoints] = checkOf(allPoints);
  return checks;
}

std::string ProgressRecord::encodeValues(const ListChecks& checks) const {
  std::string out = "{\"indexLastBlock\":" + std::to_string(indexLastBlock);
  out += ",\"indexLastPoint\":" + std::to_string(indexLastPoint);
  out += ",\"indexLastPhrase\":" + std::to_string(indexLastPhrase);
  out += ",\"buttonPressed\":" + json::boolean(buttonPressed);
  out += ",\"musicOn\":" + json::boolean(musicOn);
  out += ",\"soundOn\":" + json::boolean(soundOn);
  out += ",\"lang\":" + json::quote(lang);
  out += ",\"lives\":" + std::to_string(lives);
  out += ",\"badEndsCount\":" + std::to_string(badEndsCount);
  if (decisionsAtPlace) out += ",\"decisionsAtPlace\":" + std::to_string(*decisionsAtPlace);
  if (phrasesAtPlace) out += ",\"phrasesAtPlace\":" + std::to_string(*phrasesAtPlace);
  // Fixed-width sums: the document of an event keeps its size as the game
  // grows.
  out += ",\"lists\":[";
  for (std::size_t i = 0; i < checks.size(); ++i) {
    if (i > 0) out += ",";
    out += "[" + std::to_string(checks[i].count) + ",\"" + hex16(checks[i].sum) + "\"]";
  }
  out += "],\"version\":" + std::to_string(kSaveVersion);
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
  for (const auto key : kReplayKeys) {
    if (!o.count(key)) {
      error = "it has no \"" + std::string(key) + "\"";
      return std::nullopt;
    }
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
  ProgressRecord record(std::move(decisions), *block, *point, *phrase, *pressed, *music, *sound,
                        *langIt->second.string(), std::move(*ends), *lives, std::move(*badEnds),
                        *badEndsCount, std::move(*points));
  for (const auto& [key, field] : {std::pair{"decisionsAtPlace", &ProgressRecord::decisionsAtPlace},
                                   std::pair{"phrasesAtPlace", &ProgressRecord::phrasesAtPlace}}) {
    const auto it = o.find(key);
    if (it == o.end()) continue;
    const auto* count = it->second.integer();
    if (!count || *count < 0) {
      error = "a field has a value of the wrong type";
      return std::nullopt;
    }
    record.*field = *count;
  }
  return record;
}

// The checks a document carries for its lists; nothing when it carries none
// (a record of an earlier build), an error when they cannot be read.
std::optional<ProgressRecord::ListChecks> documentChecks(const json::Value::Object& o,
                                                         std::string& error) {
  const auto it = o.find("lists");
  if (it == o.end()) return std::nullopt;
  const auto* entries = it->second.array();
  ProgressRecord::ListChecks checks;
  if (!entries || entries->size() != checks.size()) {
    error = "its checks of the lists cannot be read";
    return std::nullopt;
  }
  for (std::size_t i = 0; i < checks.size(); ++i) {
    const auto* pair = (*entries)[i].array();
    const std::int64_t* count = pair && pair->size() == 2 ? (*pair)[0].integer() : nullptr;
    const std::string* sum = pair && pair->size() == 2 ? (*pair)[1].string() : nullptr;
    const auto sumValue = sum ? fromHex16(*sum) : std::nullopt;
    if (!count || *count < 0 || !sumValue) {
      error = "its checks of the lists cannot be read";
      return std::nullopt;
    }
    checks[i] = {static_cast<std::uint64_t>(*count), *sumValue};
  }
  return checks;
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

std::optional<std::set<std::string>> readKeyList(const std::vector<SettingsStore::Value>& items,
                                                 ListCheck& check) {
  std::set<std::string> out;
  for (const auto& item : items) {
    const auto* key = std::get_if<SettingsStore::Data>(&item);
    if (!key) return std::nullopt;
    check.add(item);
    out.insert(*key);
  }
  return out;
}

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
  const auto expected = documentChecks(*document->object(), out.error);
  if (!out.error.empty()) return out;
  ListChecks found;
  for (const auto& item : store.list(kDecisionsList)) {
    const auto* decision = std::get_if<std::int64_t>(&item);
    if (!decision) {
      out.error = "a decision is not a number";
      return out;
    }
    found[kDecisions].add(item);
    record->indexDecisionArray.push_back(*decision);
  }
  auto ends = readKeyList(store.list(kEndsOpenedList), found[kEnds]);
  auto badEnds = readKeyList(store.list(kBadEndsOpenedList), found[kBadEnds]);
  auto points = readKeyList(store.list(kAllPointsList), found[kPoints]);
  if (!ends || !badEnds || !points) {
    out.error = "a point key is not text";
    return out;
  }
  if (expected && *expected != found) {
    out.error = "its lists are not what was saved with it (" +
                std::to_string(found[kDecisions].count) + " decisions found, " +
                std::to_string((*expected)[kDecisions].count) + " saved)";
    return out;
  }
  record->endsOpened = std::move(*ends);
  record->badEndsOpened = std::move(*badEnds);
  record->allPoints = std::move(*points);
  out.record = std::move(record);
  return out;
}

void ProgressRecord::writeWhole(SettingsStore::Batch& batch) const {
  batch.setValue(kStoreKey, SettingsStore::Value(encodeValues(listChecks())));
  for (const auto list : kLists) batch.truncate(list, 0);
  for (const auto decision : indexDecisionArray)
    batch.append(kDecisionsList, SettingsStore::Value(decision));
  appendKeys(batch, kEndsOpenedList, endsOpened);
  appendKeys(batch, kBadEndsOpenedList, badEndsOpened);
  appendKeys(batch, kAllPointsList, allPoints);
}

std::optional<std::string> Progress::keepAside(const std::optional<std::string>& bytes,
                                               const std::optional<std::string>& under) {
  const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  const std::string key =
      under ? *under : std::string(kStoreKey) + ".unreadable." + std::to_string(stamp);
  SettingsStore::Batch batch;
  if (under) {
    batch.remove(key);
    for (const auto list : kLists)
      batch.truncate(key + std::string(list.substr(kStoreKey.size())), 0);
  }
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
  if (!store_.apply(batch)) {
    // Nothing moved: the record is still where it was, unreplaced.
    storedListsUnknown_ = true;
    return std::nullopt;
  }
  stored_ = {};
  storedChecks_ = {};
  storedListsUnknown_ = false;
  storedDocument_.reset();
  storeGeneration_ = store_.generation();
  return key;
}

void Progress::setAsideUnreadable(const StoredProgress& stored, const std::string& why) {
  if (const auto key = keepAside(stored.bytes)) {
    diagnostics_.tellPlayer(
        "notice_saved_game_set_aside",
        "The saved game could not be read (" + why + "); it was kept under \"" + *key + "\"");
    return;
  }
  // Writing anything now could replace the only copy: play this run from
  // memory.
  hold_ = Hold::memoryOnly;
  diagnostics_.tellPlayer("notice_saved_game_untouched",
                          "The saved game could not be read (" + why +
                              ") and could not be set aside either (" + store_.lastError() +
                              "); it is left as it is and this game is not saved");
}

void Progress::load() {
  if (hold_ != Hold::none) {
    // The store does not hold this game: it replays from memory.
    replayAgain();
    return;
  }
  // What the last step changed is kept before the record is read again.
  writeStep();
  storedDocument_.reset();
  const std::uint64_t generation = store_.generation();
  StoredProgress stored = read(store_);
  // The store found its file damaged while reading and started afresh: what
  // was read is not the record, and the fresh file holds none.
  if (store_.generation() != generation) stored = read(store_);
  storeGeneration_ = store_.generation();
  if (stored.record) {
    static_cast<ProgressRecord&>(*this) = std::move(*stored.record);
    if (stored.singleDocument) {
      // Rows that no record of this form can own were left by a newer
      // build's record that an older build set aside: keep them too.
      bool leftRows = false;
      for (const auto list : kLists) leftRows = leftRows || !store_.list(list).empty();
      if (leftRows) {
        if (const auto key = keepAside(std::nullopt)) {
          diagnostics_.report(
              "Lists of an earlier saved game were found beside it; they were kept under \"" +
              *key + "\"");
        } else {
          hold_ = Hold::memoryOnly;
          diagnostics_.tellPlayer("notice_saved_game_untouched",
                                  "Lists of an earlier saved game were found beside it and could "
                                  "not be set aside (" +
                                      store_.lastError() + "); this game is not saved");
        }
      }
      // Rewritten in the current form, in one go: the old document stays
      // until the new form is complete.
      storedListsUnknown_ = true;
      save();
    } else {
      stored_ = {indexDecisionArray, endsOpened, badEndsOpened, allPoints};
      storedChecks_ = listChecks();
      storedListsUnknown_ = false;
    }
  } else {
    static_cast<ProgressRecord&>(*this) = fresh();
    if (!stored.error.empty()) {
      // Keep what cannot be read, so that a fix can still bring it back.
      setAsideUnreadable(stored, stored.error);
    } else {
      bool leftRows = false;
      for (const auto list : kLists) leftRows = leftRows || !store_.list(list).empty();
      if (leftRows) {
        setAsideUnreadable(stored, "lists of a saved game were found without it");
      } else {
        stored_ = {};
        storedChecks_ = {};
        storedListsUnknown_ = false;
      }
    }
  }
  isLoadingFlag = false;
  resetReplay();
  replayWatched_ = false;
  episodeRewind_ = false;
  previewReplay_ = false;
  checkLoading();
}

bool Progress::storedStateKnown() {
  if (store_.generation() != storeGeneration_) {
    storeGeneration_ = store_.generation();
    storedListsUnknown_ = true;
  }
  return !storedListsUnknown_;
}

void Progress::noteWrite(bool written) {
  if (written == !saveFailing_) return;
  saveFailing_ = !written;
  if (saveFailing_) {
    diagnostics_.tellPlayer("notice_saving_failed",
                            "The game could not be saved (" + store_.lastError() +
                                "); it keeps trying, and keeps the game in memory meanwhile");
    retriesLeft_ = kSaveRetries;
    scheduleRetry();
  } else {
    diagnostics_.tellPlayer("notice_saving_works_again",
                            "The game is saved again, with every move made meanwhile");
  }
}

void Progress::scheduleRetry() {
  if (retryScheduled_ || retriesLeft_ <= 0) return;
  retryScheduled_ = true;
  const double wait = kSaveRetrySeconds * (1 << (kSaveRetries - retriesLeft_));
  --retriesLeft_;
  std::weak_ptr<Progress*> weak = self_;
  story_.loop.postAfter(wait, [weak] {
    const auto alive = weak.lock();
    if (!alive) return;
    Progress& self = **alive;
    self.retryScheduled_ = false;
    if (!self.saveFailing_) return;
    self.save();
    if (self.saveFailing_) self.scheduleRetry();
  });
}

bool Progress::write(const SettingsStore::Batch& batch) {
  if (hold_ != Hold::none) return false;
  const bool written = store_.apply(batch);
  if (!written) {
    storedListsUnknown_ = true;
    storedDocument_.reset();
  }
  noteWrite(written);
  return written;
}

void Progress::save() {
  // Whatever a step left to write is in this save, or held back with it.
  clearStep();
  if (hold_ != Hold::none) return;
  SettingsStore::Batch batch;
  ListChecks checks = storedChecks_;
  if (!storedStateKnown()) {
    checks = listChecks();
    writeWhole(batch);
  } else {
    const auto& before = stored_.decisions;
    const auto common =
        static_cast<std::size_t>(std::mismatch(before.begin(), before.end(),
                                               indexDecisionArray.begin(), indexDecisionArray.end())
                                     .first -
                                 before.begin());
    if (common < before.size()) batch.truncate(kDecisionsList, common);
    for (std::size_t i = common; i < before.size(); ++i)
      checks[kDecisions].remove(SettingsStore::Value(before[i]));
    for (std::size_t i = common; i < indexDecisionArray.size(); ++i) {
      batch.append(kDecisionsList, SettingsStore::Value(indexDecisionArray[i]));
      checks[kDecisions].add(SettingsStore::Value(indexDecisionArray[i]));
    }
    syncKeys(batch, kEndsOpenedList, endsOpened, stored_.endsOpened);
    syncKeys(batch, kBadEndsOpenedList, badEndsOpened, stored_.badEndsOpened);
    syncKeys(batch, kAllPointsList, allPoints, stored_.allPoints);
    checks[kEnds] = checkOf(endsOpened);
    checks[kBadEnds] = checkOf(badEndsOpened);
    checks[kPoints] = checkOf(allPoints);
    batch.setValue(kStoreKey, SettingsStore::Value(encodeValues(checks)));
  }
  const bool written = store_.apply(batch);
  if (written) {
    stored_ = {indexDecisionArray, endsOpened, badEndsOpened, allPoints};
    storedChecks_ = checks;
    storedListsUnknown_ = false;
    storedDocument_ = encodeValues(checks);
  } else {
    storedListsUnknown_ = true;
    storedDocument_.reset();
  }
  noteWrite(written);
}

void Progress::clearStep() {
  stepChanged_ = false;
  stepNeedsSave_ = false;
  stepDecisions_.clear();
  for (auto& keys : stepKeys_) keys.clear();
}

void Progress::writeStep() {
  if (!stepChanged_) return;
  if (hold_ != Hold::none) return clearStep();
  // The decisions stored and those of the step make the record's, or the
  // record changed in another way meanwhile: the whole difference is saved.
  if (stepNeedsSave_ || !storedStateKnown() ||
      stored_.decisions.size() + stepDecisions_.size() != indexDecisionArray.size()) {
    return save();
  }
  SettingsStore::Batch batch;
  ListChecks checks = storedChecks_;
  for (const auto decision : stepDecisions_) {
    batch.append(kDecisionsList, SettingsStore::Value(decision));
    checks[kDecisions].add(SettingsStore::Value(decision));
  }
  for (std::size_t list = 0; list < kLists.size(); ++list) {
    for (const auto& key : stepKeys_[list]) {
      batch.append(kLists[list], SettingsStore::Value(key));
      checks[list].add(SettingsStore::Value(key));
    }
  }
  std::string values = encodeValues(checks);
  if (values != storedDocument_) batch.setValue(kStoreKey, SettingsStore::Value(values));
  const auto decisions = std::move(stepDecisions_);
  const auto keys = std::move(stepKeys_);
  clearStep();
  if (batch.empty() || !write(batch)) return;
  stored_.decisions.insert(stored_.decisions.end(), decisions.begin(), decisions.end());
  stored_.endsOpened.insert(keys[kEnds].begin(), keys[kEnds].end());
  stored_.badEndsOpened.insert(keys[kBadEnds].begin(), keys[kBadEnds].end());
  stored_.allPoints.insert(keys[kPoints].begin(), keys[kPoints].end());
  storedChecks_ = checks;
  storedDocument_ = std::move(values);
}

void Progress::rewind(std::int64_t block, std::int64_t point, std::int64_t phrase, bool pressed) {
  // The place is reached with the decisions kept (all but the press at an
  // answered choice).
  rewindTo(block, point, phrase, pressed,
           std::max<std::int64_t>(
               0, static_cast<std::int64_t>(indexDecisionArray.size()) - (pressed ? 1 : 0)),
           std::nullopt);
}

void Progress::rewindToChoice(std::int64_t block, std::int64_t point, std::int64_t phrase,
                              std::int64_t decisions, std::int64_t phrases) {
  const auto kept = static_cast<std::size_t>(std::max<std::int64_t>(decisions, 0));
  if (kept < indexDecisionArray.size()) indexDecisionArray.resize(kept);
  rewindTo(block, point, phrase, false, static_cast<std::int64_t>(indexDecisionArray.size()),
           phrases);
}

void Progress::rewindTo(std::int64_t block, std::int64_t point, std::int64_t phrase, bool pressed,
                        std::int64_t decisions, std::optional<std::int64_t> phrases) {
  // A rewind the player asks for ends what a preview held back.
  if (hold_ == Hold::preview && !previewReplay_) {
    hold_ = Hold::none;
    heldRecord_.reset();
  }
  indexLastBlock = block;
  indexLastPoint = point;
  indexLastPhrase = phrase;
  buttonPressed = pressed;
  decisionsAtPlace = decisions;
  phrasesAtPlace = phrases;
  replayAgain();
}

void Progress::replayAgain() {
  episodeRewind_ = false;
  save();
  resetReplay();
  checkLoading();
}

void Progress::resetReplay() {
  loadedIndexDecision = 0;
  loadedIndexLastBlock = 0;
  loadedIndexLastPoint = 0;
  loadedIndexLastPhrase = 0;
  loadedDecisionsAtLastPhrase_ = 0;
  loadedPhrasesAtLastPhrase_ = 0;
  loadedPhrasesSinceDecision_ = 0;
  // A replay that ends where it starts has shown nothing since a decision.
  phrasesSinceDecision_ = 0;
  placeFound_ = false;
  buttonShownLast_ = false;
}

void Progress::rewindToEpisode(std::int64_t block) {
  if (hold_ == Hold::preview) {
    hold_ = Hold::none;
    heldRecord_.reset();
  }
  previewReplay_ = false;
  indexLastBlock = block;
  indexLastPoint = 0;
  indexLastPhrase = 0;
  buttonPressed = false;
  // Saved once the replay has found the episode: until then the stored game
  // is the one before the rewind, whole.
  episodeRewind_ = true;
  resetReplay();
  checkLoading();
}

void Progress::keepPreviewPlay() {
  // In a preview the author is the player: a reply where the edited script
  // came to rest says this is the game to go on with. The one it replaces
  // is kept aside, so that nothing saved is lost.
  const auto key = keepAside(read(store_).bytes, std::string(kBeforePreviewKey));
  if (!key) return;  // nothing moved: still held, and the store untouched
  hold_ = Hold::none;
  heldRecord_.reset();
  diagnostics_.report(
      "You played on in the edited script: this is the saved game now, and edits replay it; "
      "the game saved before is kept under \"" +
      *key + "\"");
}

void Progress::replayIntoEditedScript() {
  // Each version is replayed from the record last kept, not from where an
  // earlier version that could not replay it left play.
  if (hold_ == Hold::preview && heldRecord_) static_cast<ProgressRecord&>(*this) = *heldRecord_;
  previewReplay_ = true;
  replayAgain();
}

bool Progress::countShownPhrase() {
  Transcript* transcript = story_.transcript();
  const auto last = transcript ? transcript->lastPhrase() : nullptr;
  const bool button = dynamic_cast<const Button*>(last.get()) != nullptr;
  // A choice's buttons count as one phrase: a replay takes the saved
  // decision at its button and shows none of the buttons after it.
  const bool counts = !(button && buttonShownLast_);
  buttonShownLast_ = button;
  return counts;
}

void Progress::savePosition(std::int64_t block, std::int64_t point, std::int64_t phrase) {
  const bool counts = countShownPhrase();
  if (isLoadingFlag) {
    loadedIndexLastBlock = block;
    loadedIndexLastPoint = point;
    loadedIndexLastPhrase = phrase;
    loadedDecisionsAtLastPhrase_ = loadedIndexDecision;
    if (counts) ++loadedPhrasesSinceDecision_;
    loadedPhrasesAtLastPhrase_ = loadedPhrasesSinceDecision_;
    checkLoading(ReplayStep::phraseShown);
    if (!isLoadingFlag) phrasesSinceDecision_ = loadedPhrasesSinceDecision_;
    return;
  }
  if (counts) ++phrasesSinceDecision_;
  bool waitsForPlayer = false;
  if (Transcript* transcript = story_.transcript()) {
    const auto last = transcript->lastPhrase();
    if (const auto* button = dynamic_cast<const Button*>(last.get())) {
      if (button->buttonPosition == Button::Position::up ||
          button->buttonPosition == Button::Position::center) {
        return;
      }
      waitsForPlayer = true;
    } else if (last && last->phraseType == Phrase::Type::newGameButtons) {
      waitsForPlayer = true;
    }
  }
  indexLastBlock = block;
  indexLastPoint = point;
  indexLastPhrase = phrase;
  buttonPressed = false;
  decisionsAtPlace = static_cast<std::int64_t>(indexDecisionArray.size());
  phrasesAtPlace = phrasesSinceDecision_;
  // The player sees the phrase now: the step is kept before the story
  // comes to rest after it.
  stepChanged_ = true;
  writeStep();
  if (waitsForPlayer) postMaintenance();
}

void Progress::addDecision(std::int64_t value, bool pressed) {
  buttonShownLast_ = false;
  if (isLoadingFlag) {
    ++loadedIndexDecision;
    loadedPhrasesSinceDecision_ = 0;
    checkLoading(pressed ? ReplayStep::buttonPressed : ReplayStep::drawn);
    if (!isLoadingFlag) phrasesSinceDecision_ = 0;
    return;
  }
  if (pressed && hold_ == Hold::preview) keepPreviewPlay();
  phrasesSinceDecision_ = 0;
  indexDecisionArray.push_back(value);
  buttonPressed = pressed;
  if (storedStateKnown() &&
      stored_.decisions.size() + stepDecisions_.size() + 1 == indexDecisionArray.size()) {
    stepDecisions_.push_back(value);
  } else {
    stepNeedsSave_ = true;
  }
  stepChanged_ = true;
  // The player's reply shows at once; a draw shows only in what follows it,
  // and is kept with that.
  if (pressed) writeStep();
}

// A new key of one of the record's sets, with the single values (and the
// checks of the lists, which change with it).
void Progress::addKey(std::size_t list, std::set<std::string>& stored, const std::string& key) {
  if (!storedStateKnown() || stored.count(key)) {
    stepNeedsSave_ = true;
  } else {
    stepKeys_[list].push_back(key);
  }
  stepChanged_ = true;
}

void Progress::openEnd(std::int64_t block, std::int64_t point) {
  if (isLoadingFlag) return;
  const std::string key = pointKey(block, point);
  if (!endsOpened.insert(key).second) return;
  addKey(kEnds, stored_.endsOpened, key);
  onHappyEndOpened(block, point);
}

void Progress::openBadEnd(std::int64_t block, std::int64_t point) {
  if (isLoadingFlag) return;
  // A count read from the store may stand at the limit already.
  badEndsCount = saturatingAdd(badEndsCount, 1);
  const std::string key = pointKey(block, point);
  if (badEndsOpened.insert(key).second) {
    addKey(kBadEnds, stored_.badEndsOpened, key);
    onBadEndOpened(block, point);
    return;
  }
  stepChanged_ = true;
}

void Progress::addPoint(std::int64_t block, std::int64_t point) {
  if (isLoadingFlag) return;
  const std::string key = pointKey(block, point);
  // A point entered before changes nothing that is stored.
  if (!allPoints.insert(key).second && storedStateKnown()) return;
  addKey(kPoints, stored_.allPoints, key);
}

bool Progress::dropUnusedInMemory() {
  const auto used = static_cast<std::size_t>(std::max<std::int64_t>(loadedIndexDecision, 0));
  if (indexDecisionArray.size() <= used) return false;
  indexDecisionArray.resize(used);
  return true;
}

void Progress::dropUnusedDecisions() {
  if (!dropUnusedInMemory()) return;
  const std::size_t used = indexDecisionArray.size();
  if (stepChanged_ || !storedStateKnown() || stored_.decisions.size() < used) return save();
  // Every dropped decision goes in one transaction.
  SettingsStore::Batch batch;
  batch.truncate(kDecisionsList, used);
  ListChecks checks = storedChecks_;
  for (std::size_t i = used; i < stored_.decisions.size(); ++i)
    checks[kDecisions].remove(SettingsStore::Value(stored_.decisions[i]));
  batch.setValue(kStoreKey, SettingsStore::Value(encodeValues(checks)));
  if (write(batch)) {
    stored_.decisions.resize(used);
    storedChecks_ = checks;
    storedDocument_ = encodeValues(checks);
  }
}

std::optional<std::int64_t> Progress::replayedDecision() const {
  if (loadedIndexDecision >= 0 &&
      static_cast<std::size_t>(loadedIndexDecision) < indexDecisionArray.size()) {
    return indexDecisionArray[static_cast<std::size_t>(loadedIndexDecision)];
  }
  return std::nullopt;
}

std::int64_t Progress::phrasesSinceDecision() const {
  return isLoadingFlag ? loadedPhrasesSinceDecision_ : phrasesSinceDecision_;
}

std::int64_t Progress::decisionsTaken() const {
  return isLoadingFlag ? loadedIndexDecision : static_cast<std::int64_t>(indexDecisionArray.size());
}

void Progress::postReloadAll() {
  std::weak_ptr<Progress*> self = self_;
  story_.loop.post([self] {
    const auto progress = self.lock();
    if (!progress) return;
    if (Transcript* transcript = (*progress)->story_.transcript()) transcript->reloadAll();
  });
}

void Progress::postMaintenance() {
  if (maintenancePosted_) return;
  maintenancePosted_ = true;
  std::weak_ptr<Progress*> weak = self_;
  story_.loop.post([weak] {
    const auto alive = weak.lock();
    if (!alive) return;
    (**alive).maintenancePosted_ = false;
    (**alive).store_.maintain();
  });
}

void Progress::checkLoading() {
  checkLoading(ReplayStep::started);
}

void Progress::checkLoading(ReplayStep step) {
  isLoadingFlag = true;
  const bool exact = loadedIndexLastBlock == indexLastBlock &&
                     loadedIndexLastPoint == indexLastPoint &&
                     loadedIndexLastPhrase == indexLastPhrase;
  bool reached = false;
  if (episodeRewind_) {
    // Any phrase of the episode's block: the first one there ends the replay.
    reached = loadedIndexLastBlock == indexLastBlock &&
              (loadedIndexLastPhrase > 0 || loadedIndexLastPoint > 0 || exact);
  } else if (decisionsAtPlace) {
    // The place's phrase shown with as many decisions taken as when it was
    // saved, then every decision after it (draws that followed it, or the
    // press at an answered choice): a game that passed the same place
    // before is not cut at that earlier pass.
    if (step == ReplayStep::started || step == ReplayStep::phraseShown) {
      placeFound_ = exact && loadedIndexDecision == *decisionsAtPlace &&
                    (!phrasesAtPlace || loadedPhrasesSinceDecision_ == *phrasesAtPlace);
    }
    reached =
        placeFound_ && loadedIndexDecision >= static_cast<std::int64_t>(indexDecisionArray.size());
  } else {
    // A record of an earlier build does not say how many decisions came
    // before its place: the place once every decision is taken, by the step
    // saved last (the press at an answered choice, else the phrase or a
    // draw after it).
    const bool lastStep =
        buttonPressed ? step == ReplayStep::buttonPressed : step != ReplayStep::buttonPressed;
    reached = exact && lastStep &&
              loadedIndexDecision >= static_cast<std::int64_t>(indexDecisionArray.size());
  }
  if (!reached) return;

  // An episode's rewind keeps its decisions and its place in one save, when
  // the replay ends.
  const auto drop = [this] {
    if (episodeRewind_) {
      dropUnusedInMemory();
    } else {
      dropUnusedDecisions();
    }
  };
  Transcript* transcript = story_.transcript();
  const auto last = transcript ? transcript->lastPhrase() : nullptr;
  if (const auto* button = dynamic_cast<const Button*>(last.get())) {
    if (!buttonPressed) drop();
    if (button->buttonPosition == Button::Position::normal ||
        button->buttonPosition == Button::Position::down) {
      isLoadingFlag = loadedIndexDecision != static_cast<std::int64_t>(indexDecisionArray.size());
    }
    if (isLoadingFlag) return;
  } else {
    drop();
    isLoadingFlag = false;
  }
  finishReplay();
}

void Progress::finishReplay() {
  if (previewReplay_ && previewReproduced && !previewReproduced()) {
    // The saved place, but through another story: not the game that was saved.
    finishStalledReplay(false);
    return;
  }
  if (episodeRewind_) {
    // The episode's first phrase is the place kept, with the decisions that
    // led to it, in one save.
    episodeRewind_ = false;
    if (story_.script) {
      indexLastBlock = loadedIndexLastBlock;
      indexLastPoint = loadedIndexLastPoint;
      indexLastPhrase = loadedIndexLastPhrase;
      decisionsAtPlace = loadedDecisionsAtLastPhrase_;
      phrasesAtPlace = loadedPhrasesAtLastPhrase_;
    }
    save();
  }
  if (previewReplay_) {
    previewReplay_ = false;
    if (hold_ == Hold::preview) {
      hold_ = Hold::none;
      heldRecord_.reset();
      save();
      diagnostics_.report("The edited script replays the saved game again; it is saved again");
    }
  }
  if (story_.script) postReloadAll();
}

void Progress::replayRanOut() {
  if (!isLoadingFlag) return;
  finishStalledReplay(true);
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
        self.finishStalledReplay(false);
        return;
    }
  });
}

void Progress::finishStalledReplay(bool ranOut) {
  const bool preview = previewReplay_;
  previewReplay_ = false;
  if (preview && hold_ == Hold::none) {
    // What is stored is the record this version did not reproduce: it stays
    // as it is until a version replays it, or the author replies here.
    heldRecord_ = static_cast<const ProgressRecord&>(*this);
    hold_ = Hold::preview;
  }
  const bool episode = episodeRewind_;
  episodeRewind_ = false;
  const std::int64_t savedBlock = indexLastBlock, savedPoint = indexLastPoint;
  // The decisions not taken go with the new place, in one save.
  dropUnusedInMemory();
  indexLastBlock = loadedIndexLastBlock;
  indexLastPoint = loadedIndexLastPoint;
  indexLastPhrase = loadedIndexLastPhrase;
  decisionsAtPlace = loadedDecisionsAtLastPhrase_;
  phrasesAtPlace = loadedPhrasesAtLastPhrase_;
  phrasesSinceDecision_ = loadedPhrasesSinceDecision_;
  buttonPressed = false;
  isLoadingFlag = false;
  save();
  const std::string where =
      "block " + std::to_string(indexLastBlock) + ", point " + std::to_string(indexLastPoint);
  if (hold_ == Hold::preview) {
    diagnostics_.report("The edited script does not replay the saved game to where it was (block " +
                        std::to_string(savedBlock) + ", point " + std::to_string(savedPoint) +
                        "); play goes on from " + where +
                        ". The saved game is kept as it was until a version of the script replays "
                        "it, or until you reply here: then this game is the one saved");
  } else if (ranOut && !episode) {
    diagnostics_.report(
        "The saved game ends before its place in this version of the story "
        "(block " +
        std::to_string(savedBlock) + ", point " + std::to_string(savedPoint) +
        "); play goes on from " + where);
  } else {
    diagnostics_.report("The saved game could not be replayed to its end; play goes on from " +
                        where);
  }
  if (story_.script) postReloadAll();
}

}  // namespace korvale
