#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Explorer.h"

namespace korvale::cli {

// Where a restored game stops and waits for the player.
struct Rest {
  enum class Kind { choice, happyEnding, badEnding, deadEnd, never };
  Kind kind = Kind::deadEnd;
  Place place;
  std::vector<std::int64_t> buttons;  // the numbers of the buttons offered, at a choice
  std::vector<std::string> titles;    // their titles
  // What the progress record reported when the replay could not reach the
  // saved position; nothing when it did.
  std::optional<std::string> stall;

  bool samePlace(const Rest& other) const { return kind == other.kind && place == other.place; }
};

// A game saved under the old script: played live along a path explore found,
// and stored as the game stores it.
struct SavedGame {
  Rest at;                     // where the old script rests after restoring it
  std::vector<Decision> path;  // the decisions from the start
  // The path for people: each reply with its place and its number among the
  // replies offered (from 1, as play numbers them), each roll.
  std::vector<std::string> steps;
  std::vector<std::string> chosen;   // the title of each button chosen, in order
  std::vector<std::string> replies;  // the player's replies the old script restores
  Items items;                       // and the items it restores
  std::vector<Place> points;         // the points it entered, in the old script
};

// A saved game that the new script would break, or that it restores only
// by the record's recovery from a stalled replay.
struct CompatBreak {
  enum class Kind {
    stalls,            // the replay cannot reach the saved position, and rests elsewhere
    differentPlace,    // restored, it rests somewhere else
    differentButtons,  // restored at the same choice, it is offered other buttons
    recovers,          // the replay stalls, but rests where it was with the same buttons
    moreButtons,       // restored at the same choice, with buttons added after those it had
  };
  Kind kind;
  SavedGame saved;
  Rest restored;  // where it rests under the new script
  std::vector<std::string> restoredReplies;
  Items restoredItems;
  // The first line of the new script where its replay of the save parts
  // from the old script's (see compatibility() for how it is found).
  std::size_t line = 1;
  std::string lineWhat;  // what stands on that line ("button 0 of point 2 of block 0")
  // What the new script changed there, from a comparison of the two files'
  // lines: the line itself, or lines above it in its point; empty when none.
  std::string change;
};

// Points of the old script that the new one numbers otherwise, because it
// inserts or removes points (or blocks) before them.
struct Renumbering {
  std::int64_t block = 0;     // the old script's block where it happens
  std::int64_t inserted = 0;  // points inserted there (negative: removed)
  std::size_t line = 1;       // where: the new script's line, or the old one's for a removal
  std::set<Place> moved;      // the old script's points that NEW numbers otherwise
  bool blocks = false;        // blocks were inserted or removed, not points
};

struct CompatReport {
  ExploreReport explored;             // of the old script
  std::size_t saves = 0;              // saved games checked
  std::size_t choicePointsSaved = 0;  // choice points with at least one save checked
  std::size_t choicePoints = 0;       // choice points explore reached
  std::size_t endingsSaved = 0;
  std::size_t savesFound = 0;  // choice states and endings explore reached
  bool savesBoundHit = false;  // more saves were found than checked
  // Saves along a way through the points of a change that the first way to
  // the same place does not take (see compatibility()).
  std::size_t changes = 0;       // changes found by comparing lines
  std::size_t throughFound = 0;  // ways through a change to a saved place
  std::size_t throughChecked = 0;
  bool linesKnown = true;   // false: which lines changed could not be told
  bool throughCut = false;  // the ways through changes were not all followed
  std::vector<Renumbering> renumberings;
  std::vector<SavedGame> unplayable;  // paths the old script itself could not follow
  std::vector<CompatBreak> breaks;    // in the order of the saves
  // Saves restored in the same place only because the record recovers from
  // a stalled replay (the player is told that it could not be replayed).
  std::vector<CompatBreak> recovered;
  // Saves offered buttons added after the ones they had: nothing breaks.
  std::vector<CompatBreak> notes;

  // Whether every saved place found, and every way to one through a change,
  // was checked.
  bool coversAll() const {
    return !explored.boundHit && !savesBoundHit && linesKnown && !throughCut;
  }
};

// Runs of lines that differ between two texts, 1-based, ends exclusive: old
// lines [oldBegin, oldEnd) became new lines [newBegin, newEnd); either may
// be empty. Nothing when the texts differ in too many places to tell.
struct LineChange {
  std::size_t oldBegin, oldEnd, newBegin, newEnd;
};
std::optional<std::vector<LineChange>> lineChanges(std::string_view oldText,
                                                   std::string_view newText);

struct CompatOptions {
  std::size_t maxSaves = 2000;
  ExploreOptions explore;
};

// What shipping `newText` does to games saved under `oldText`. Saved games
// are taken along the paths explore finds in the old script. Explore tells
// states of play apart by their point and the items that can still change
// what happens there; a saved place is such a state offering a choice, or an
// ending. The saves, up to `maxSaves`, in this order: the first way found to
// each choice point, the first way to each ending; then, for each change
// (a run of lines that differ, with the points its lines stand in, and the
// points it renumbers), a way through one of its points to each saved place
// reachable from there whose first way does not pass through it; then the
// first way to every other choice state. So when nothing is cut short, every
// saved place whose history can pass through a change is replayed along at
// least one such history per change; a history through no change replays the
// same lines under both scripts. Each is played live under the old
// script on a virtual clock, stored as the game stores it, and restored
// through the real game (the progress record's replay) under both scripts.
// It breaks when under the new one the game rests in another place (a
// replay that stalls is left where it comes to rest) or is offered other
// buttons; a replay that stalls but rests where it was, with the same
// buttons, is reported apart: the player is back in the same place, told
// that the game could not be replayed to its end.
//
// The line reported is found by comparing the two replays step by step —
// each message or button shown (its place, kind and, for a button, its
// number, condition and command; wording is not compared), each decision
// taken, each point entered. At the first step where they differ, it is the
// new script's line of that step: the message's or button's own line; for a
// decision or a point entered, the line of what made it (the button chosen,
// or else the first command that can jump or draw after the last entry
// shown in that point). When the new replay stops first, it is the line of
// its last step.
CompatReport compatibility(std::string_view oldText, std::string_view newText,
                           const CompatOptions& options = {});

// `chatfic compat` writing to the given streams; returns the exit status.
int compatCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace korvale::cli
