// Script text -> every block and point parsed -> play, with the taps and
// choices drawn from the input.
//
// The input is the script text up to the first NUL byte; the bytes after it
// drive play (a seed without them, such as a plain script, plays with the
// first offered button each time).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/HeadlessGame.h"
#include "chat/TableViewPhrases.h"
#include "cli/TreeJson.h"
#include "engine/Phrase.h"
#include "engine/Script.h"
#include "engine/Story.h"
#include "fuzz/RestoreOracle.h"
#include "platform/SettingsStore.h"
#include "progress/Progress.h"

namespace {

// Bounds on one input, so that a story that loops without end stays quick.
constexpr std::size_t kTasksPerTurn = 64;
constexpr int kTurns = 12;
// A loop of jumps without a message stops after this many, as the game's
// far larger bound stops it: the same play, reached in a fraction of the
// time, and the restart must stop at the same place.
constexpr std::int64_t kJumpsUnseen = 256;

void play(korvale::HeadlessGame& game, FuzzedDataProvider& moves) {
  using korvale::Phrase;
  for (int turn = 0; turn < kTurns; ++turn) {
    game.settle(game.tasksRun + kTasksPerTurn);
    if (!game.game.story.script) return;
    const auto offered = game.choiceOffered() ? game.game.story.offeredButtons().size() : 0;
    const std::uint8_t move = moves.remaining_bytes() ? moves.ConsumeIntegral<std::uint8_t>() : 0;
    switch (move % 8) {
      case 0:
      case 1:
      case 2:
        if (offered == 0) return;
        game.game.story.choose(game.game.story.offeredButtons()[move / 8 % offered]);
        break;
      case 3:  // a number that may name no offered button
        game.choose(static_cast<std::int64_t>(move / 8) - 2);
        break;
      case 4:
        game.game.story.skipPause();
        break;
      case 5:
        game.screen.didDisappear();
        game.screen.willAppear();
        game.screen.didAppear();
        break;
      case 6: {
        const auto& phrases = game.transcript().phrases;
        for (std::size_t i = phrases.size(); i-- > 0;) {
          if (phrases[i]->phraseType == Phrase::Type::player && i % 4 == move / 8 % 4) {
            game.screen.changeReply(phrases[i]);
            break;
          }
        }
        break;
      }
      case 7:
        if (move / 8 % 2) {
          game.screen.startNewGame(false);
        } else {
          game.screen.goToEpisode(static_cast<std::int64_t>(move / 16) - 1, false);
        }
        break;
    }
  }
  game.settle(game.tasksRun + kTasksPerTurn);
}

// A store that never refuses a write holds exactly the record in play, once
// no replay runs: a rewind to an episode keeps the game before it stored
// until its replay finds the episode (here, perhaps never: a story may jump
// on for ever).
void checkStored(const korvale::MemorySettingsStore& store, korvale::Progress& progress) {
  // A draw or a point entered waits for the step the player sees next; a
  // game that stops keeps it.
  progress.writeStep();
  const auto stored = korvale::ProgressRecord::read(store);
  if (!stored.bytes || progress.isLoading()) return;  // nothing written yet, or a replay runs
  if (!korvale::fuzzing::storeHolds(stored, progress)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto end = input.find('\0');
  const std::string text = input.substr(0, end);
  const std::string rest = end == std::string::npos ? std::string() : input.substr(end + 1);

  // Every block and point, parsed eagerly as the authors' tool does.
  auto parsed = korvale::Script::create(text, nullptr);
  korvale::treeJson(*parsed);

  // Live play, then a restart that restores the game by replay.
  korvale::MemorySettingsStore store;
  FuzzedDataProvider moves(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
  korvale::HeadlessGame::Options options;
  options.seed = moves.remaining_bytes() ? moves.ConsumeIntegral<std::uint8_t>() : 1;
  std::optional<korvale::fuzzing::Stopped> stopped;
  {
    korvale::HeadlessGame game(
        store, [&text](const std::string&) { return text; }, options);
    game.game.story.maxJumpsUnseen = kJumpsUnseen;
    game.launch();
    play(game, moves);
    stopped = korvale::fuzzing::stoppedState(game, kTasksPerTurn);
    checkStored(store, game.game.progress);
  }
  korvale::HeadlessGame restored(
      store, [&text](const std::string&) { return text; }, options);
  restored.game.story.maxJumpsUnseen = kJumpsUnseen;
  restored.launch();
  korvale::fuzzing::checkRestored(restored, stopped, kTasksPerTurn);
  play(restored, moves);
  checkStored(store, restored.game.progress);
  return 0;
}
