/*
 * Implements `chatfic compat`: it checks the arguments, reads both script files, runs
 * compatibility() and turns the report into compiler-style diagnostics on `err` and a summary on
 * `out`. Breaks are grouped by line and kind, so one diagnostic speaks for every save that parts
 * from the old script at the same line in the same way. Each diagnostic shown is followed by notes
 * on the changed lines, any renumbering, what stands on the line and the saved path. The helpers
 * in the anonymous namespace only build text and keep no state. The exit status is 2 for bad
 * arguments or an unreadable file, 1 when any save breaks, and 0 otherwise.
 */
#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include "cli/Commands.h"
#include "cli/Compat.h"
#include "cli/Options.h"
#include "engine/Resources.h"

namespace korvale::cli {
namespace {

// Shown on request with status 0, and after any argument error on `err` with status 2.
constexpr const char* kUsage =
    "usage: chatfic compat OLD NEW [--max-saves N] [--max-paths N] [--jobs N]\n"
    "  what shipping NEW does to games saved under OLD: games saved along the paths\n"
    "  explore finds in OLD (at most --max-saves; explore stops at --max-paths states)\n"
    "  are restored under NEW; exit 1 when any would break\n";

// Writes a place as "block:point"; for example, block 2 point 5 becomes "2:5".
std::string placeText(Place place) {
  return std::to_string(place.block) + ":" + std::to_string(place.point);
}

// The replies on offer, numbered from 1 as play numbers them.
std::string replies(const std::vector<std::string>& titles) {
  if (titles.empty()) return "no reply";
  std::string out;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    // Each title gets its number from 1 and is quoted; for example, titles {"Yes","No"} give `1
    // "Yes", 2 "No"`.
    out += (i ? ", " : "") + std::to_string(i + 1) + " \"" + titles[i] + "\"";
  }
  return out;
}

// Where a game rests; `script` says whose numbering its point is in.
std::string restText(const Rest& rest, const std::string& script) {
  // `script` is "OLD" or "NEW", so the text says whose numbering the point is in.
  const std::string place = script + "'s point " + placeText(rest.place);
  switch (rest.kind) {
    case Rest::Kind::choice:
      return "the choice of " + place + " (" + replies(rest.titles) + ")";
    case Rest::Kind::happyEnding:
      return "the happy ending of " + place;
    case Rest::Kind::badEnding:
      return "the bad ending of " + place;
    case Rest::Kind::deadEnd:
      return "a dead end in " + place;
    case Rest::Kind::never:
      return "no rest at all: play goes round for ever from " + place;
  }
  // Reached only if `kind` holds a value outside the enum; every named kind returns from the
  // switch.
  return place;
}

// "nerve 1 instead of 2": the items that NEW restores to other values.
std::string itemChanges(const Items& before, const Items& after) {
  // Takes the union of both sets of names, so an item held on one side only is still compared, and
  // a missing item counts as 0. For example, before {nerve:2} and after {nerve:1, luck:0} give
  // "nerve 1 instead of 2", because luck is 0 on both sides.
  std::set<std::string> names;
  for (const auto& [name, value] : before) names.insert(name);
  for (const auto& [name, value] : after) names.insert(name);
  std::string out;
  for (const auto& name : names) {
    const auto was = before.count(name) ? before.at(name) : 0;
    const auto is = after.count(name) ? after.at(name) : 0;
    if (was == is) continue;
    out += (out.empty() ? "" : ", ") + name + " " + std::to_string(is) + " instead of " +
           std::to_string(was);
  }
  return out;
}

// What a player who saved this game meets after NEW is shipped.
std::string message(const CompatBreak& broken) {
  const SavedGame& saved = broken.saved;
  const std::string savedAt = restText(saved.at, "OLD");
  const std::string restored = restText(broken.restored, "NEW");
  // The two kinds that need no reply comparison return early, without the item changes.
  if (broken.kind == CompatBreak::Kind::moreButtons) {
    return "players who saved at " + savedAt + " are offered " + replies(broken.restored.titles) +
           " there; no reply of theirs changes, so their game goes on as it was";
  }
  if (broken.kind == CompatBreak::Kind::recovers) {
    return "players who saved at " + savedAt +
           " are told that their game could not be replayed to its end, though it comes back to "
           "the same place with the same replies";
  }
  // The first reply of theirs that NEW replays otherwise.
  const auto& had = saved.replies;
  // `k` becomes the length of the common prefix of the old and new replies; for example, had
  // {a,b,c} and has {a,x} give k = 1.
  const auto& has = broken.restoredReplies;
  std::size_t k = 0;
  while (k < had.size() && k < has.size() && had[k] == has[k]) ++k;
  std::string out;
  if (k < had.size()) {
    // `chosen` may hold fewer entries than `replies`; the reply text itself stands in for a
    // missing button title.
    const std::string chose = k < saved.chosen.size() ? saved.chosen[k] : had[k];
    out = "players who chose \"" + chose + "\" under OLD ";
    // k reaching has.size() means the new replay ended before it came to that reply.
    out += k < has.size() ? "will see \"" + has[k] + "\" as their reply"
                          : "will not see that reply: their game stops before it";
    switch (broken.kind) {
      case CompatBreak::Kind::stalls:
        out += "; they are told their game could not be replayed to its end and are left at " +
               restored + " (they saved at " + savedAt + ")";
        break;
      case CompatBreak::Kind::differentPlace:
        out += "; they come back to " + restored + " (they saved at " + savedAt + ")";
        break;
      // Here `default` covers differentButtons, because moreButtons and recovers have already
      // returned.
      default:
        out += "; at " + savedAt + " they are offered " + replies(broken.restored.titles);
        break;
    }
  } else {
    // Every old reply replays unchanged, so the message names only where the game rests or what it
    // offers.
    out = "players who saved at " + savedAt;
    switch (broken.kind) {
      case CompatBreak::Kind::stalls:
        out += " are told their game could not be replayed to its end and are left at " + restored;
        break;
      case CompatBreak::Kind::differentPlace:
        out += " come back to " + restored;
        break;
      default:
        out += " are offered " + replies(broken.restored.titles);
        break;
    }
  }
  // Item differences are added for every kind that reaches this point, whichever branch built the
  // text.
  if (const auto items = itemChanges(saved.items, broken.restoredItems); !items.empty()) {
    out += ", with " + items;
  }
  return out;
}

std::string pathText(const SavedGame& saved) {
  // An empty `steps` means the path holds no reply and no roll to show.
  if (saved.steps.empty()) return "one was saved before any reply";
  std::string out = "one was saved along (points in OLD's numbering)";
  for (std::size_t i = 0; i < saved.steps.size(); ++i) out += (i ? " -> " : ": ") + saved.steps[i];
  return out;
}

// The renumbering a saved game passes through, if any.
const Renumbering* renumberingOf(const CompatReport& report, const SavedGame& saved) {
  // Returns the first renumbering, in the report's order, whose moved points include the save's
  // resting place or any point it entered. When several match, that order decides which one is
  // returned.
  for (const auto& renumbering : report.renumberings) {
    if (renumbering.moved.count(saved.at.place)) return &renumbering;
    for (const auto& place : saved.points) {
      if (renumbering.moved.count(place)) return &renumbering;
    }
  }
  return nullptr;
}

std::string renumberingText(const CompatReport& report, const Renumbering& r) {
  const auto& names = report.explored.blockNames;
  // A block number outside the range of names is shown as a bare number.
  const std::string block = r.block >= 0 && static_cast<std::size_t>(r.block) < names.size()
                                ? "block '" + names[static_cast<std::size_t>(r.block)] + "'"
                                : "block " + std::to_string(r.block);
  // The last point of the block moves by as many as were inserted or removed.
  const Place moved = *r.moved.rbegin();
  const std::string example = "OLD's point " + placeText(moved) + " is NEW's " +
                              placeText({moved.block, moved.point + r.inserted});
  // Block renumbering takes precedence over point renumbering. The line belongs to NEW for an
  // insertion and to OLD for a removal, matching the Renumbering field.
  if (r.blocks) {
    return std::string(r.inserted >= 0 ? "NEW inserts" : "NEW removes") +
           " a block before the end of the story (at " + (r.inserted >= 0 ? "NEW's" : "OLD's") +
           " line " + std::to_string(r.line) +
           "), which renumbers the blocks after it; saved games name blocks and points by their "
           "number, so they come back elsewhere. Add new blocks at the end of the story instead, "
           "and keep the blocks players have where they are";
  }
  // A positive count is an insertion; any other count gets the removal text.
  if (r.inserted > 0) {
    return "NEW inserts a point in the middle of " + block + " (at line " + std::to_string(r.line) +
           "), which renumbers the points after it (" + example +
           "); saved games name points by their number, so they come back elsewhere. Add new "
           "points at the end of the block instead (a jump leads there from anywhere), and keep "
           "the numbers of the points players have";
  }
  return "NEW removes a point from the middle of " + block + " (OLD's line " +
         std::to_string(r.line) + "), which renumbers the points after it (" + example +
         "); saved games name points by their number, so they come back elsewhere. Keep the "
         "point where it is instead (no jump needs to lead to it), so that the points after it "
         "keep their numbers";
}

// Empty when the saves checked cover every saved place and every way to
// one through a change; else what makes them a sample, and how much.
std::string sampleText(const CompatReport& report, std::size_t maxPaths) {
  std::vector<std::string> why;
  if (report.savesBoundHit) {
    // The share uses integer division, and max(…,1) prevents division by zero. For example, 2000
    // checked of 5300 found gives 37%.
    const std::size_t percent = report.saves * 100 / std::max<std::size_t>(report.savesFound, 1);
    // When the ways through changes were cut, `savesFound` is only a lower bound, so the
    // percentage is an upper bound and is read "at most".
    const std::string share =
        percent == 0 ? std::string("under 1%")
                     : (report.throughCut ? "at most " : "") + std::to_string(percent) + "%";
    why.push_back(std::to_string(report.saves) + " of the " +
                  (report.throughCut ? "more than " : "") + std::to_string(report.savesFound) +
                  " saved games found were checked (" + share + "; --max-saves)");
  }
  if (report.explored.boundHit) {
    why.push_back("explore stopped at " + std::to_string(maxPaths) +
                  " states (--max-paths), so saves further on were not found");
  }
  if (!report.linesKnown) {
    why.push_back(
        "the files differ in too many places to tell which lines changed, so the histories "
        "through changed lines were not looked for beyond the first way to each place");
  }
  // When savesBoundHit is set, the "more than" wording above already shows the cut, so it is not
  // repeated here.
  if (report.throughCut && !report.savesBoundHit) {
    why.push_back("the histories through changed lines were too many to follow to the end");
  }
  std::string out;
  for (std::size_t i = 0; i < why.size(); ++i) out += (i ? "; " : "") + why[i];
  return out;
}

}  // namespace

// Diagnostics go to `err` and the summary goes to `out`, which lets callers pass their own
// streams.
int compatCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (asksForHelp(args)) {
    out << kUsage;
    return 0;
  }
  // Takes three options with values and no flags.
  Options options(args, {"--max-saves", "--max-paths", "--jobs"}, {});
  const auto maxSaves = options.integer("--max-saves", CompatOptions{}.maxSaves);
  const auto maxPaths = options.integer("--max-paths", ExploreOptions{}.maxStates);
  // hardware_concurrency() may return 0, so max(1u, …) keeps the default at one job or more.
  const auto jobs = options.integer("--jobs", std::max(1u, std::thread::hardware_concurrency()));
  // Rejects a parse error, anything other than exactly two files, or an option that is missing,
  // below 1, or (for --jobs) above 256.
  if (!options.error.empty() || options.positional.size() != 2 || !maxSaves || *maxSaves < 1 ||
      !maxPaths || *maxPaths < 1 || !jobs || *jobs < 1 || *jobs > 256) {
    err << (options.error.empty() ? "" : "chatfic compat: " + options.error + "\n") << kUsage;
    return 2;
  }
  const std::string oldFile = options.positional[0];
  const std::string newFile = options.positional[1];
  const auto oldSource = readScriptFile(oldFile);
  const auto newSource = readScriptFile(newFile);
  // The old file is checked first, and the first file that failed to read ends the command with
  // status 2.
  for (const auto& [file, source] :
       {std::pair{oldFile, &oldSource}, std::pair{newFile, &newSource}}) {
    if (source->error) {
      err << file << ": error: " << *source->error << "\n";
      return 2;
    }
  }

  CompatOptions settings;
  settings.maxSaves = static_cast<std::size_t>(*maxSaves);
  settings.explore.maxStates = static_cast<std::size_t>(*maxPaths);
  settings.explore.jobs = static_cast<std::size_t>(*jobs);
  const CompatReport report = compatibility(oldSource.text, newSource.text, settings);

  // Saves that break at one line in one way are one fault: the first (on
  // the shortest path) speaks for them.
  std::map<std::pair<std::size_t, CompatBreak::Kind>, std::size_t> sameWay;
  std::vector<const CompatBreak*> shown;
  for (const auto* list : {&report.breaks, &report.recovered, &report.notes}) {
    for (const auto& broken : *list) {
      if (sameWay[{broken.line, broken.kind}]++ == 0) shown.push_back(&broken);
    }
  }
  // Errors first, then warnings, then notes; each by line.
  auto rank = [](const CompatBreak* broken) {
    return broken->kind == CompatBreak::Kind::moreButtons ? 2
           : broken->kind == CompatBreak::Kind::recovers  ? 1
                                                          : 0;
  };
  // A stable sort keeps the list order among entries with the same rank and line.
  std::stable_sort(shown.begin(), shown.end(), [&](const CompatBreak* a, const CompatBreak* b) {
    return rank(a) != rank(b) ? rank(a) < rank(b) : a->line < b->line;
  });
  for (const CompatBreak* broken : shown) {
    const std::string at = newFile + ":" + std::to_string(broken->line) + ": ";
    const char* severity[] = {"error: ", "warning: ", "note: "};
    err << at << severity[rank(broken)] << message(*broken) << "\n";
    if (!broken->change.empty()) err << at << "note: " << broken->change << "\n";
    if (const auto* renumbering = renumberingOf(report, broken->saved))
      err << at << "note: " << renumberingText(report, *renumbering) << "\n";
    // Each count is final at this point, because the whole grouping loop above has already
    // finished.
    const auto count = sameWay[{broken->line, broken->kind}];
    err << at << "note: " << broken->lineWhat << " is on this line; "
        << (count == 1 ? std::string("the saved game checked here: ")
                       : std::to_string(count) + " saved games checked go this way; ")
        << pathText(broken->saved) << "\n";
  }
  for (const auto& saved : report.unplayable) {
    err << oldFile << ": warning: a path explore found could not be played in the game, so it "
        << "was not checked (" << pathText(saved) << ")\n";
  }
  if (report.explored.boundHit) {
    err << oldFile << ": warning: explore stopped at " << settings.explore.maxStates
        << " states (--max-paths): saves further on were not found, so not checked\n";
  }
  if (report.savesBoundHit) {
    err << oldFile << ": warning: " << (report.throughCut ? "more than " : "") << report.savesFound
        << " saved games found, " << report.saves
        << " checked (--max-saves): what is reported is incomplete\n";
  }
  const auto& endings = report.explored.endings;
  const auto reachedEndings = std::count_if(endings.begin(), endings.end(),
                                            [](const auto& ending) { return ending.reached; });
  // Saves that were in none of the three counted groups. For example, 120 saves minus 80 at choice
  // points, 10 at endings and 12 through changes leaves 18.
  const std::size_t others =
      report.saves - report.choicePointsSaved - report.endingsSaved - report.throughChecked;
  out << oldFile << " -> " << newFile << ": " << report.saves << " saved games checked (at "
      << report.choicePointsSaved << " of " << report.choicePoints << " choice points, "
      << report.endingsSaved << " of " << reachedEndings << " endings reached, ";
  if (report.throughChecked > 0) {
    out << report.throughChecked << " along other histories through changed lines, ";
  }
  out << "and " << others << " more at choices reached another way)\n";
  // Indexed by the kind's enum value: stalls 0, differentPlace 1, differentButtons 2, the order in
  // which the summary line prints them.
  std::size_t counts[3] = {0, 0, 0};
  for (const auto& broken : report.breaks) ++counts[static_cast<int>(broken.kind)];
  const std::string sample = sampleText(report, settings.explore.maxStates);
  // The summary speaks of full coverage only when nothing broke and sampleText found no reason to
  // call the checked saves a sample.
  if (report.breaks.empty() && sample.empty()) {
    out << "every saved game checked is restored in the same place with the same buttons; they "
           "cover every saved place explore found, and every one a history through a changed "
           "line reaches, along such a history\n";
  } else if (report.breaks.empty()) {
    out << "no saved game checked breaks, but they are a sample, not every saved game: " << sample
        << "\n";
  } else {
    out << report.breaks.size() << " would break: " << counts[0] << " no longer replay, "
        << counts[1] << " are restored elsewhere, " << counts[2] << " are offered other buttons";
    out << (sample.empty() ? "" : " (of a sample: " + sample + ")") << "\n";
    // Counts the breaks whose save passes through a point NEW numbers otherwise, using the same
    // test as the per-diagnostic note.
    std::size_t renumbered = 0;
    for (const auto& broken : report.breaks)
      renumbered += renumberingOf(report, broken.saved) ? 1 : 0;
    if (renumbered > 0) {
      out << renumbered << " of them pass through points NEW renumbers (see the notes): keep the "
          << "numbers of the points players have, and add new points at the end of their block\n";
    }
  }
  if (!report.recovered.empty()) {
    out << report.recovered.size()
        << " no longer replay to their saved position but come to rest there all the same\n";
  }
  if (!report.notes.empty()) {
    out << report.notes.size()
        << " saved at a choice that now offers more replies: none of their replies changes\n";
  }
  // Only breaks fail the command; recovered saves and notes leave the status at 0.
  return report.breaks.empty() ? 0 : 1;
}

// Binds the command to the process's standard streams.
int compat(const std::vector<std::string>& args) {
  return compatCommand(args, std::cout, std::cerr);
}

}  // namespace korvale::cli
