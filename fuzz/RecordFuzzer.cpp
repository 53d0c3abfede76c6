// A stored game -> load -> replay -> play on -> restart.
//
// The first byte of the input picks the script and the path: either the rest
// is the raw stored document of the record, or it is read field by field to
// build a well-formed record (in the one-document form of earlier builds or
// in the current form, now and then with one field spoiled), so that most
// inputs reach the replay. After every run the store must hold exactly the
// record in play.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "chat/TableViewPhrases.h"
#include "engine/Phrase.h"
#include "engine/Story.h"
#include "fuzz/RestoreOracle.h"
#include "platform/Json.h"
#include "platform/SettingsStore.h"
#include "progress/Progress.h"

namespace {

using korvale::ProgressRecord;
using korvale::SettingsStore;

std::vector<std::string>& scripts() {
  static std::vector<std::string> all;
  return all;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::int64_t anyNumber(FuzzedDataProvider& in, std::int64_t smallFrom, std::int64_t smallTo) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return std::numeric_limits<std::int64_t>::max();
    case 1:
      return std::numeric_limits<std::int64_t>::min();
    case 2:
      return in.ConsumeIntegral<std::int64_t>();
    default:
      return in.ConsumeIntegralInRange<std::int64_t>(smallFrom, smallTo);
  }
}

std::string pointKey(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange<int>(0, 7) == 0) return in.ConsumeRandomLengthString(12);
  return std::to_string(in.ConsumeIntegralInRange<int>(0, 3)) + ":" +
         std::to_string(in.ConsumeIntegralInRange<int>(0, 12));
}

std::set<std::string> keys(FuzzedDataProvider& in) {
  std::set<std::string> out;
  for (int n = in.ConsumeIntegralInRange<int>(0, 6); n > 0; --n) out.insert(pointKey(in));
  return out;
}

std::string quotedKeys(const std::set<std::string>& keys) {
  std::string out = "[";
  for (const auto& key : keys) out += (out.size() > 1 ? "," : "") + korvale::json::quote(key);
  return out + "]";
}

// The one-document form of earlier builds.
std::string singleDocument(const ProgressRecord& r, std::int64_t version) {
  std::string decisions;
  for (const auto d : r.indexDecisionArray)
    decisions += (decisions.empty() ? "" : ",") + std::to_string(d);
  using korvale::json::boolean;
  return "{\"indexDecisionArray\":[" + decisions +
         "],\"indexLastBlock\":" + std::to_string(r.indexLastBlock) +
         ",\"indexLastPoint\":" + std::to_string(r.indexLastPoint) +
         ",\"indexLastPhrase\":" + std::to_string(r.indexLastPhrase) +
         ",\"buttonPressed\":" + boolean(r.buttonPressed) + ",\"musicOn\":" + boolean(r.musicOn) +
         ",\"soundOn\":" + boolean(r.soundOn) + ",\"lang\":" + korvale::json::quote(r.lang) +
         ",\"endsOpened\":" + quotedKeys(r.endsOpened) + ",\"lives\":" + std::to_string(r.lives) +
         ",\"badEndsOpened\":" + quotedKeys(r.badEndsOpened) +
         ",\"badEndsCount\":" + std::to_string(r.badEndsCount) +
         ",\"allPoints\":" + quotedKeys(r.allPoints) + ",\"version\":" + std::to_string(version) +
         "}";
}

void buildRecord(FuzzedDataProvider& in, korvale::MemorySettingsStore& store) {
  std::vector<std::int64_t> decisions;
  for (int n = in.ConsumeIntegralInRange<int>(0, 48); n > 0; --n) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
        decisions.push_back(in.ConsumeIntegralInRange<std::int64_t>(1, 100));
        break;
      case 1:
        decisions.push_back(anyNumber(in, -2, 101));
        break;
      default:
        decisions.push_back(in.ConsumeIntegralInRange<std::int64_t>(0, 3));
    }
  }
  const std::int64_t block = anyNumber(in, 0, 3);
  const std::int64_t point = anyNumber(in, 0, 12);
  const std::int64_t phrase = anyNumber(in, 0, 6);
  const bool pressed = in.ConsumeBool();
  const bool music = in.ConsumeBool();
  const bool sound = in.ConsumeBool();
  static const std::array<const char*, 4> langs = {"en", "ru", "", "de"};
  std::string lang = langs[in.ConsumeIntegralInRange<std::size_t>(0, langs.size() - 1)];
  const auto ends = keys(in);
  const std::int64_t lives = anyNumber(in, 0, 5);
  const auto badEnds = keys(in);
  const std::int64_t badEndsCount = anyNumber(in, 0, 5);
  const auto points = keys(in);
  ProgressRecord record(std::move(decisions), block, point, phrase, pressed, music, sound, lang,
                        ends, lives, badEnds, badEndsCount, points);
  // The language is read as stored, even one the game does not ship.
  record.lang = lang;

  if (in.ConsumeBool()) {
    const std::int64_t version = in.ConsumeIntegralInRange<std::int64_t>(-1, 3);
    store.setData("progress", singleDocument(record, version));
  } else {
    SettingsStore::Batch batch;
    record.writeWhole(batch);
    store.apply(batch);
  }
  // Now and then one thing of the wrong kind.
  switch (in.ConsumeIntegralInRange<int>(0, 11)) {
    case 0: {
      SettingsStore::Batch spoil;
      spoil.append(ProgressRecord::kDecisionsList,
                   SettingsStore::Value(in.ConsumeRandomLengthString(4)));
      store.apply(spoil);
      break;
    }
    case 1: {
      SettingsStore::Batch spoil;
      spoil.append(ProgressRecord::kAllPointsList,
                   SettingsStore::Value(in.ConsumeIntegral<std::int64_t>()));
      store.apply(spoil);
      break;
    }
    case 2:
      store.setInt("progress", in.ConsumeIntegral<std::int64_t>());
      break;
    default:
      break;
  }
  for (const char* counter : {"newGameReturnsCount", "episodeReturnsCount", "replyReturnsCount"}) {
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0) store.setInt(counter, anyNumber(in, 0, 3));
  }
}

// The store holds the record in play: its document and every list.
void checkStored(const korvale::MemorySettingsStore& store, korvale::Progress& progress) {
  // A draw or a point entered waits for the step the player sees next; a
  // game that stops keeps it.
  progress.writeStep();
  const auto stored = ProgressRecord::read(store);
  if (!stored.bytes) return;  // nothing was written yet
  if (stored.singleDocument || !korvale::fuzzing::storeHolds(stored, progress)) std::abort();
}

constexpr std::size_t kTasksPerTurn = 120;
// A loop of jumps without a message stops after this many (see ScriptFuzzer).
constexpr std::int64_t kJumpsUnseen = 256;

void playOn(korvale::HeadlessGame& game, FuzzedDataProvider& in) {
  game.settle(game.tasksRun + kTasksPerTurn);
  for (int turn = 0; turn < 4 && game.game.story.script; ++turn) {
    const auto offered = game.game.story.offeredButtons();
    const int move = in.remaining_bytes() ? in.ConsumeIntegralInRange<int>(0, 5) : 0;
    if (move <= 2 && !offered.empty()) {
      game.game.story.choose(offered[static_cast<std::size_t>(move) % offered.size()]);
    } else if (move == 3) {
      const auto& phrases = game.transcript().phrases;
      for (std::size_t i = phrases.size(); i-- > 0;) {
        if (phrases[i]->phraseType == korvale::Phrase::Type::player) {
          game.screen.changeReply(phrases[i]);
          break;
        }
      }
    } else if (move == 4) {
      game.screen.startNewGame(false);
    } else {
      game.screen.goToEpisode(1, false);
    }
    game.settle(game.tasksRun + kTasksPerTurn);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* name : {"/saved_game_story.txt", "/worked_example.txt", "/endless_loop.txt",
                           "/explore_random_endings.txt", "/explore_items_matter.txt"}) {
    scripts().push_back(readFile(std::string(KORVALE_FIXTURES) + name));
  }
  scripts().push_back(readFile(std::string(KORVALE_RESOURCES) + "/en.lproj/Script.txt"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t head = data[0];
  const std::string& text = scripts()[(head >> 1) % scripts().size()];
  korvale::MemorySettingsStore store;
  FuzzedDataProvider in(data + 1, size - 1);
  if (head & 1) {
    buildRecord(in, store);
  } else {
    const std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
    ProgressRecord::decode(raw);
    store.setData("progress", raw);
  }
  // The stored game is played on, and the game restored after it must be
  // the game as it stopped.
  std::optional<korvale::fuzzing::Stopped> stopped;
  for (int run = 0; run < 3; ++run) {
    korvale::HeadlessGame game(store, [&text](const std::string&) { return text; });
    game.game.story.maxJumpsUnseen = kJumpsUnseen;
    game.launch();
    if (run > 0) korvale::fuzzing::checkRestored(game, stopped, kTasksPerTurn);
    playOn(game, in);
    stopped = korvale::fuzzing::stoppedState(game, kTasksPerTurn);
    checkStored(store, game.game.progress);
  }
  return 0;
}
