#include <algorithm>
#include <iostream>
#include <map>
#include <thread>

#include "cli/Commands.h"
#include "cli/Compat.h"
#include "cli/Options.h"
#include "engine/Resources.h"

namespace korvale::cli {
namespace {

constexpr const char* kUsage =
    "usage: chatfic compat OLD NEW [--max-saves N] [--max-paths N] [--jobs N]\n"
    "  what shipping NEW does to games saved under OLD: games saved along the paths\n"
    "  explore finds in OLD (at most --max-saves; explore stops at --max-paths states)\n"
    "  are restored under NEW; exit 1 when any would break\n";

std::string placeText(Place place) {
  return std::to_string(place.block) + ":" + std::to_string(place.point);
}

std::string numbers(const std::vector<std::int64_t>& values) {
  std::string out;
  for (const auto value : values) out += (out.empty() ? "" : ", ") + std::to_string(value);
  return out.empty() ? "none" : out;
}

std::string restText(const Rest& rest) {
  switch (rest.kind) {
    case Rest::Kind::choice:
      return "the choice of " + placeText(rest.place) + " (buttons " + numbers(rest.buttons) + ")";
    case Rest::Kind::happyEnding:
      return "the happy ending of " + placeText(rest.place);
    case Rest::Kind::badEnding:
      return "the bad ending of " + placeText(rest.place);
    case Rest::Kind::deadEnd:
      return "a dead end in " + placeText(rest.place);
    case Rest::Kind::never:
      return "no rest: play goes round for ever from " + placeText(rest.place);
  }
  return placeText(rest.place);
}

std::string message(const CompatBreak& broken) {
  const std::string saved = "a game saved at " + restText(broken.saved.at);
  const std::string stall =
      broken.restored.stall ? " (" + *broken.restored.stall + ")" : std::string{};
  switch (broken.kind) {
    case CompatBreak::Kind::stalls:
      return saved + " no longer replays" + stall + "; it is left at " + restText(broken.restored);
    case CompatBreak::Kind::differentPlace:
      return saved + " is restored at " + restText(broken.restored) + stall;
    case CompatBreak::Kind::differentButtons:
      return saved + " is offered buttons " + numbers(broken.restored.buttons) + " instead of " +
             numbers(broken.saved.at.buttons) + stall;
    case CompatBreak::Kind::recovers:
      return saved + " no longer replays to its saved position" + stall +
             ", though it comes to rest there with the same buttons";
  }
  return saved;
}

std::string pathText(const SavedGame& saved) {
  if (saved.steps.empty()) return "the game was saved without a decision taken";
  std::string out = "the game was saved along";
  for (std::size_t i = 0; i < saved.steps.size(); ++i) out += (i ? " -> " : ": ") + saved.steps[i];
  return out;
}

}  // namespace

int compatCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options(args, {"--max-saves", "--max-paths", "--jobs"}, {});
  const auto maxSaves = options.integer("--max-saves", CompatOptions{}.maxSaves);
  const auto maxPaths = options.integer("--max-paths", ExploreOptions{}.maxStates);
  const auto jobs = options.integer("--jobs", std::max(1u, std::thread::hardware_concurrency()));
  if (!options.error.empty() || options.positional.size() != 2 || !maxSaves || *maxSaves < 1 ||
      !maxPaths || *maxPaths < 1 || !jobs || *jobs < 1 || *jobs > 256) {
    err << (options.error.empty() ? "" : "chatfic compat: " + options.error + "\n") << kUsage;
    return 2;
  }
  const std::string oldFile = options.positional[0];
  const std::string newFile = options.positional[1];
  const auto oldSource = readScriptFile(oldFile);
  const auto newSource = readScriptFile(newFile);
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
  for (const auto* list : {&report.breaks, &report.recovered}) {
    for (const auto& broken : *list) {
      if (sameWay[{broken.line, broken.kind}]++ == 0) shown.push_back(&broken);
    }
  }
  std::stable_sort(shown.begin(), shown.end(), [](const CompatBreak* a, const CompatBreak* b) {
    const bool aError = a->kind != CompatBreak::Kind::recovers;
    const bool bError = b->kind != CompatBreak::Kind::recovers;
    return aError != bError ? aError : a->line < b->line;
  });
  for (const CompatBreak* broken : shown) {
    const std::string at = newFile + ":" + std::to_string(broken->line) + ": ";
    err << at << (broken->kind == CompatBreak::Kind::recovers ? "warning: " : "error: ")
        << message(*broken) << "\n";
    err << at << "note: " << broken->lineWhat << " is on this line; " << pathText(broken->saved)
        << "\n";
    if (const auto more = sameWay[{broken->line, broken->kind}] - 1) {
      err << at << "note: " << more << " more saved game" << (more == 1 ? " goes" : "s go")
          << " the same way here\n";
    }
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
    err << oldFile << ": warning: " << report.savesFound << " saved games found, " << report.saves
        << " checked (--max-saves): what is reported is incomplete\n";
  }
  const auto& endings = report.explored.endings;
  const auto reachedEndings = std::count_if(endings.begin(), endings.end(),
                                            [](const auto& ending) { return ending.reached; });
  const std::size_t others = report.saves - report.choicePointsSaved - report.endingsSaved;
  out << oldFile << " -> " << newFile << ": " << report.saves << " saved games checked (at "
      << report.choicePointsSaved << " of " << report.choicePoints << " choice points, "
      << report.endingsSaved << " of " << reachedEndings << " endings reached, and " << others
      << " more at choices reached another way)\n";
  std::size_t counts[3] = {0, 0, 0};
  for (const auto& broken : report.breaks) ++counts[static_cast<int>(broken.kind)];
  if (report.breaks.empty()) {
    out << "every saved game checked is restored in the same place with the same buttons\n";
  } else {
    out << report.breaks.size() << " would break: " << counts[0] << " no longer replay, "
        << counts[1] << " are restored elsewhere, " << counts[2] << " are offered other buttons\n";
  }
  if (!report.recovered.empty()) {
    out << report.recovered.size()
        << " no longer replay to their saved position but come to rest there all the same\n";
  }
  return report.breaks.empty() ? 0 : 1;
}

int compat(const std::vector<std::string>& args) {
  return compatCommand(args, std::cout, std::cerr);
}

}  // namespace korvale::cli
