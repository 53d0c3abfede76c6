#include "progress/Progress.h"

#include <chrono>

#include "engine/Phrase.h"
#include "engine/Resources.h"
#include "engine/Script.h"
#include "engine/Story.h"
#include "platform/Diagnostics.h"
#include "platform/SettingsStore.h"
#include "progress/Json.h"

namespace korvale {

ProgressRecord::ProgressRecord(std::vector<std::int64_t> indexDecisionArray, std::int64_t indexLastBlock,
                   std::int64_t indexLastPoint, std::int64_t indexLastPhrase, bool buttonPressed,
                   bool musicOn, bool soundOn, std::string lang, std::set<std::string> endsOpened,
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

std::string stringArray(const std::set<std::string>& values) {
  std::string out = "[";
  for (const auto& v : values) {
    if (out.size() > 1) out += ',';
    out += json::quote(v);
  }
  return out + "]";
}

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

std::string ProgressRecord::encode() const {
  std::string out = "{\"indexDecisionArray\":[";
  for (std::size_t i = 0; i < indexDecisionArray.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(indexDecisionArray[i]);
  }
  out += "],\"indexLastBlock\":" + std::to_string(indexLastBlock);
  out += ",\"indexLastPoint\":" + std::to_string(indexLastPoint);
  out += ",\"indexLastPhrase\":" + std::to_string(indexLastPhrase);
  out += ",\"buttonPressed\":" + json::boolean(buttonPressed);
  out += ",\"musicOn\":" + json::boolean(musicOn);
  out += ",\"soundOn\":" + json::boolean(soundOn);
  out += ",\"lang\":" + json::quote(lang);
  out += ",\"endsOpened\":" + stringArray(endsOpened);
  out += ",\"lives\":" + std::to_string(lives);
  out += ",\"badEndsOpened\":" + stringArray(badEndsOpened);
  out += ",\"badEndsCount\":" + std::to_string(badEndsCount);
  out += ",\"allPoints\":" + stringArray(allPoints);
  out += ",\"version\":" + std::to_string(kSaveVersion);
  return out + "}";
}

std::optional<ProgressRecord> ProgressRecord::decode(std::string_view bytes, std::string* error) {
  auto fail = [error](std::string why) -> std::optional<ProgressRecord> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  const auto document = json::parse(bytes);
  if (!document || !document->object()) return fail("it is not a record of a game");
  const auto& o = *document->object();

  // A record of another version is refused before any field is read: its
  // fields may mean something else.
  const auto version = readInteger(o, "version");
  if (!version) return fail("its version is not a number");
  if (*version > kSaveVersion || *version < kOldestReadableSaveVersion) {
    return fail("it was saved in version " + std::to_string(*version) +
                " of the record; this game reads versions " +
                std::to_string(kOldestReadableSaveVersion) + " to " + std::to_string(kSaveVersion));
  }

  const auto decisionsIt = o.find("indexDecisionArray");
  if (decisionsIt == o.end() || !decisionsIt->second.array()) return fail("it has no decisions");
  std::vector<std::int64_t> decisions;
  for (const auto& item : *decisionsIt->second.array()) {
    if (!item.integer()) return fail("a decision is not a number");
    decisions.push_back(*item.integer());
  }
  const auto langIt = o.find("lang");
  if (langIt == o.end() || !langIt->second.string()) return fail("it has no language");

  const auto block = readInteger(o, "indexLastBlock");
  const auto point = readInteger(o, "indexLastPoint");
  const auto phrase = readInteger(o, "indexLastPhrase");
  const auto pressed = readBoolean(o, "buttonPressed");
  const auto music = readBoolean(o, "musicOn");
  const auto sound = readBoolean(o, "soundOn");
  const auto ends = readStringSet(o, "endsOpened");
  const auto lives = readInteger(o, "lives");
  const auto badEnds = readStringSet(o, "badEndsOpened");
  const auto badEndsCount = readInteger(o, "badEndsCount");
  const auto points = readStringSet(o, "allPoints");
  if (!block || !point || !phrase || !pressed || !music || !sound || !ends || !lives || !badEnds ||
      !badEndsCount || !points) {
    return fail("a field has a value of the wrong type");
  }
  return ProgressRecord(std::move(decisions), *block, *point, *phrase, *pressed, *music, *sound,
                  *langIt->second.string(), std::move(*ends), *lives, std::move(*badEnds),
                  *badEndsCount, std::move(*points));
}

void Progress::load() {
  std::optional<ProgressRecord> loaded;
  if (const auto bytes = store_.data(kStoreKey)) {
    std::string why;
    loaded = decode(*bytes, &why);
    if (!loaded) {
      // Keep what cannot be read, so that a fix can still bring it back.
      const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
      const std::string key = std::string(kStoreKey) + ".unreadable." + std::to_string(stamp);
      store_.setData(key, *bytes);
      diagnostics_.report("The saved game could not be read (" + why + "); it was kept under \"" +
                          key + "\"");
    }
  }
  static_cast<ProgressRecord&>(*this) = loaded ? std::move(*loaded) : fresh();
  isLoadingFlag = false;
  loadedIndexDecision = loadedIndexLastBlock = loadedIndexLastPoint = loadedIndexLastPhrase = 0;
  replayWatched_ = false;
  checkLoading();
}

void Progress::save() const { store_.setData(kStoreKey, encode()); }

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
  save();
}

void Progress::addDecision(std::int64_t value, bool pressed) {
  if (isLoadingFlag) {
    ++loadedIndexDecision;
    checkLoading();
    return;
  }
  indexDecisionArray.push_back(value);
  buttonPressed = pressed;
  save();
}

void Progress::openEnd(std::int64_t block, std::int64_t point) {
  if (isLoadingFlag) return;
  if (!endsOpened.insert(pointKey(block, point)).second) return;
  save();
  onHappyEndOpened(block, point);
}

void Progress::openBadEnd(std::int64_t block, std::int64_t point) {
  if (isLoadingFlag) return;
  ++badEndsCount;
  if (badEndsOpened.insert(pointKey(block, point)).second) onBadEndOpened(block, point);
  save();
}

void Progress::addPoint(std::int64_t block, std::int64_t point) {
  if (isLoadingFlag) return;
  allPoints.insert(pointKey(block, point));
  save();
}

void Progress::dropUnusedDecisions() {
  const auto used = static_cast<std::size_t>(std::max<std::int64_t>(loadedIndexDecision, 0));
  if (indexDecisionArray.size() <= used) return;
  indexDecisionArray.resize(used);
  save();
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
      isLoadingFlag =
          loadedIndexDecision != static_cast<std::int64_t>(indexDecisionArray.size());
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
      case Story::State::stopped: return;
      case Story::State::playing:
      case Story::State::pausing: self.watchReplay(); return;  // look again once it has run
      case Story::State::choosing: self.finishStalledReplay(); return;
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
