// What both fuzz targets check of a game that stops and starts again: the
// store holds the record in play, and a restart restores the game that
// stopped (the same items, decisions, place, endings and chat).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/HeadlessGame.h"
#include "platform/SettingsStore.h"
#include "progress/Progress.h"

namespace korvale::fuzzing {

// True when what the store read holds is the record in play, lists included.
inline bool storeHolds(const StoredProgress& stored, const Progress& progress) {
  return stored.record && stored.record->encodeValues() == progress.encodeValues() &&
         stored.record->indexDecisionArray == progress.indexDecisionArray &&
         stored.record->endsOpened == progress.endsOpened &&
         stored.record->badEndsOpened == progress.badEndsOpened &&
         stored.record->allPoints == progress.allPoints;
}

// The game as it stopped, once what was due at once had run, and whether it
// was waiting on a pause then: what a restart must bring back. Nothing when
// it had not come to rest (a replay still running, or a story that jumps on
// for ever without a message).
struct Stopped {
  std::string state;
  bool pausing = false;
};

inline std::optional<Stopped> stoppedState(HeadlessGame& game, std::size_t tasksPerTurn) {
  if (!game.runDueTasks(tasksPerTurn) || game.game.progress.isLoading() ||
      !game.game.story.script) {
    return std::nullopt;
  }
  return Stopped{game.restoredState(false), game.loop.hasPending()};
}

// The restarted game, once its replay is over, is the game that stopped. A
// game that had run on past its last save (the commands after a message's
// pause, at the end of a point) is compared once the restored one has run on
// as far.
inline void checkRestored(HeadlessGame& restored, const std::optional<Stopped>& stopped,
                          std::size_t tasksPerTurn) {
  bool rested = restored.finishReplay(100000);
  if (!stopped) return;
  if (rested && !stopped->pausing) rested = restored.settle(restored.tasksRun + tasksPerTurn);
  if (!rested || restored.restoredState(false) != stopped->state) {
    std::fprintf(stderr, "stopped:\n%s\nrestored:\n%s\n", stopped->state.c_str(),
                 restored.restoredState(false).c_str());
    std::abort();
  }
}

}  // namespace korvale::fuzzing
