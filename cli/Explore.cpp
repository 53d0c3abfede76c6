/*
 * Implements `chatfic explore`: it checks the arguments, reads one script, runs exploreStory() and
 * prints diagnostics on `err` and either a text summary or a single JSON document on `out`. A
 * Script is created from the same text to build a SourceMap, so that places and entries in the
 * report resolve to file lines for the diagnostics and the JSON. The summary and the JSON count
 * the same things, and both split findings into dead ends and jumps out of range with isDeadEnd.
 * The exit status is 2 for bad arguments, 1 for an unreadable file or a report with errors, and 0
 * otherwise.
 */
#include <algorithm>
#include <iostream>
#include <thread>

#include "cli/Commands.h"
#include "cli/ExploreDiagnostics.h"
#include "cli/Explorer.h"
#include "cli/Options.h"
#include "cli/SourceMap.h"
#include "cli/TerminalText.h"
#include "engine/Resources.h"
#include "engine/Script.h"
#include "platform/Json.h"

namespace korvale::cli {
namespace {

constexpr const char* kUsage =
    "usage: chatfic explore FILE [--max-paths N] [--jobs N] [--json] [--exact-items]\n"
    "Plays every choice and every branch of every random command from the start, and\n"
    "reports endings (each with the chatfic run arguments that play a path to it),\n"
    "points never reached, dead ends and jumps out of range; exit 1 on a dead end or\n"
    "a bad jump. A path is printed as run's arguments: --choose lists the buttons\n"
    "chosen (each button's number in its section, from 0) and --rolls the random\n"
    "draws (1 to 100), each in the order play meets them.\n"
    "  --max-paths N  stop after N states (a point reached, or a choice offered, with\n"
    "                 its items); default 500000\n"
    "  --jobs N       threads that explore at once (default: the number of cores); the\n"
    "                 report is the same for any number\n"
    "  --json         the report as one JSON document\n"
    "  --exact-items  tell states apart by the exact value of every item a condition\n"
    "                 reads; without it two states whose items differ only where no\n"
    "                 later condition can tell them apart count as one. Slower and\n"
    "                 finds the same; use it to check the faster way\n";

// Counts endings of one sort (happy or bad), and only the reached ones when `reachedOnly` is set.
std::size_t count(const ExploreReport& report, bool happy, bool reachedOnly) {
  return static_cast<std::size_t>(std::count_if(
      report.endings.begin(), report.endings.end(), [&](const ExploreReport::Ending& e) {
        return e.happy == happy && (!reachedOnly || e.reached);
      }));
}

// Every kind except the two missing-jump kinds counts as a dead end, so dead ends plus bad jumps
// always equal findings.size().
bool isDeadEnd(const Finding& f) {
  return f.kind != Finding::Kind::jumpToMissingBlock && f.kind != Finding::Kind::jumpToMissingPoint;
}

// A word the shell reads back as it is.
std::string shellWord(const std::string& word) {
  // A word made only of these characters passes through unquoted; an empty word is always quoted.
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_-./+,:@%") == std::string::npos;
  if (plain) return word;
  std::string out = "'";
  // Wraps the word in single quotes and turns each quote inside it into '\'' (close, escaped
  // quote, reopen); for example, it's becomes 'it'\''s'.
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void printSummary(std::ostream& out, const std::string& file, const ExploreReport& report,
                  const ExploreDescriber& describe, std::size_t bound) {
  const auto deadEnds = std::count_if(report.findings.begin(), report.findings.end(), isDeadEnd);
  out << file << ": " << counted(report.pointCounts.size(), "block", "blocks") << ", "
      << counted(report.points, "point", "points") << " (" << report.reached.size() << " reached, "
      << report.unreached.size() << " never reached)\n";
  if (!report.unreached.empty()) {
    out << "never reached:";
    for (const auto& place : report.unreached) out << " " << place.block << ":" << place.point;
    out << "\n";
  }
  out << "endings: " << count(report, true, false) << " happy (" << count(report, true, true)
      << " reached), " << count(report, false, false) << " bad (" << count(report, false, true)
      << " reached)\n";
  for (const auto& ending : report.endings) {
    // "happy " and "bad   " have the same width, so the places line up.
    out << "  " << (ending.happy ? "happy " : "bad   ") << ending.place.block << ":"
        << ending.place.point << " " << describe.block(ending.place.block);
    if (ending.reached) {
      // The run arguments come from the ending's path, so the printed command replays the way
      // explore found to that ending.
      out << ": chatfic run " << shellWord(file) << ExploreDescriber::runArguments(ending.path)
          << "\n";
    } else {
      out << " (never reached)\n";
    }
  }
  out << "dead ends: " << deadEnds << "\n";
  // Jumps out of range are the findings left after the dead ends are taken away.
  out << "jumps out of range: " << report.findings.size() - static_cast<std::size_t>(deadEnds)
      << "\n";
  out << "explored: " << report.states << " states in " << report.runs << " runs ("
      << (report.boundHit ? "stopped at the bound of " : "within the bound of ") << bound
      << " states)\n";
}

// Gives the stable names used in the JSON; "unknown" only for a value outside the enum.
std::string kindName(Finding::Kind kind) {
  switch (kind) {
    case Finding::Kind::noStart:
      return "noStart";
    case Finding::Kind::pointRunsOut:
      return "pointRunsOut";
    case Finding::Kind::allButtonsHidden:
      return "allButtonsHidden";
    case Finding::Kind::buttonWithoutCommand:
      return "buttonWithoutCommand";
    case Finding::Kind::buttonLeadsNowhere:
      return "buttonLeadsNowhere";
    case Finding::Kind::endlessLoop:
      return "endlessLoop";
    case Finding::Kind::jumpToMissingPoint:
      return "jumpToMissingPoint";
    case Finding::Kind::jumpToMissingBlock:
      return "jumpToMissingBlock";
  }
  return "unknown";
}

// Each decision is a button or a roll according to its `button` field; for example,
// [{"button":1},{"roll":42}].
std::string pathJson(const std::vector<Decision>& path) {
  std::string out = "[";
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i) out += ',';
    out += std::string(path[i].button ? "{\"button\":" : "{\"roll\":") +
           json::number(path[i].value) + "}";
  }
  return out + "]";
}

// Leaves the object open so that callers can append fields; every caller must close it with "}".
std::string placeJson(Place place, std::size_t line) {
  return "{\"block\":" + json::number(place.block) + ",\"point\":" + json::number(place.point) +
         ",\"line\":" + json::number(static_cast<std::int64_t>(line));
}

void printJson(std::ostream& out, const std::string& file, const ExploreReport& report,
               const ExploreDescriber& describe, const SourceMap& lines, std::size_t bound) {
  std::string s =
      "{\"file\":" + json::quote(file) +
      ",\"blocks\":" + json::number(static_cast<std::int64_t>(report.pointCounts.size())) +
      ",\"points\":" + json::number(static_cast<std::int64_t>(report.points)) +
      ",\"reachedPoints\":" + json::number(static_cast<std::int64_t>(report.reached.size())) +
      ",\"unreachedPoints\":[";
  for (std::size_t i = 0; i < report.unreached.size(); ++i) {
    const Place p = report.unreached[i];
    if (i) s += ',';
    // Unreached points carry no more fields, so the object is closed at once.
    s += placeJson(p, lines.pointLine(p.block, p.point)) + "}";
  }
  s += "],\"endings\":[";
  for (std::size_t i = 0; i < report.endings.size(); ++i) {
    const auto& e = report.endings[i];
    if (i) s += ',';
    // The ending's line comes from its place and entry, and its name comes from blockNames indexed
    // by the ending's block.
    s += placeJson(e.place, describe.lineOf(e.place, e.entry)) +
         ",\"name\":" + json::quote(report.blockNames[static_cast<std::size_t>(e.place.block)]) +
         ",\"happy\":" + json::boolean(e.happy) + ",\"reached\":" + json::boolean(e.reached) +
         ",\"path\":" + pathJson(e.path) + "}";
  }
  s += "],\"errors\":[";
  for (std::size_t i = 0; i < report.findings.size(); ++i) {
    const auto& f = report.findings[i];
    if (i) s += ',';
    s += placeJson(f.place, describe.lineOf(f.place, f.entry)) +
         ",\"kind\":" + json::quote(kindName(f.kind)) + ",\"reached\":" + json::boolean(f.reached) +
         ",\"message\":" + json::quote(describe.finding(f)) + "}";
  }
  const auto deadEnds = std::count_if(report.findings.begin(), report.findings.end(), isDeadEnd);
  // badJumps is worked out as in the summary: all findings minus dead ends.
  s += "],\"deadEnds\":" + json::number(static_cast<std::int64_t>(deadEnds)) + ",\"badJumps\":" +
       json::number(static_cast<std::int64_t>(report.findings.size()) - deadEnds) +
       ",\"states\":" + json::number(static_cast<std::int64_t>(report.states)) +
       ",\"runs\":" + json::number(static_cast<std::int64_t>(report.runs)) +
       ",\"bound\":" + json::number(static_cast<std::int64_t>(bound)) +
       ",\"boundHit\":" + json::boolean(report.boundHit) + "}";
  out << s << "\n";
}

}  // namespace

int exploreCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (asksForHelp(args)) {
    out << kUsage;
    return 0;
  }
  // Takes two options with values and two flags.
  Options options(args, {"--max-paths", "--jobs"}, {"--json", "--exact-items"});
  const auto bound = options.integer("--max-paths", ExploreOptions{}.maxStates);
  const auto jobs = options.integer("--jobs", std::max(1u, std::thread::hardware_concurrency()));
  if (!options.error.empty() || options.positional.size() != 1 || !bound || *bound < 1 || !jobs ||
      *jobs < 1 || *jobs > 256) {
    err << (options.error.empty() ? "" : "chatfic explore: " + options.error + "\n") << kUsage;
    return 2;
  }
  const std::string file = options.positional[0];
  const auto source = readScriptFile(file);
  // An unreadable file exits with 1 here, whereas `compat` exits with 2 in that case.
  if (source.error) {
    err << file << ": error: " << *source.error << "\n";
    return 1;
  }
  ExploreOptions settings;
  settings.maxStates = static_cast<std::size_t>(*bound);
  settings.exactItems = options.flag("--exact-items");
  settings.jobs = static_cast<std::size_t>(*jobs);
  const auto report = exploreStory(source.text, settings);

  // Built from the same text that was explored, so the SourceMap's lines match the report's
  // places.
  const auto script = Script::create(source.text, nullptr);
  const SourceMap lines(source.text, *script);
  const ExploreDescriber describe(report, lines);
  for (const auto& d : exploreDiagnostics(report, lines)) {
    err << file << ":" << d.line << ": " << (d.error ? "error: " : "warning: ") << d.message
        << "\n";
  }
  if (const auto cr = source.text.find('\r'); cr != std::string::npos) {
    // The parser cuts lines at a carriage return too, so CR LF leaves an empty line behind.
    err << file << ":"
        << std::count(source.text.begin(), source.text.begin() + static_cast<std::ptrdiff_t>(cr),
                      '\n') +
               1
        << ": warning: carriage returns in the file: each one leaves an empty line (an empty "
           "message, or a button without a command)\n";
  }
  // A search cut short is only a warning and does not change the exit status.
  if (report.boundHit) {
    err << file << ": warning: exploration stopped at " << settings.maxStates
        << " states (--max-paths): what is reported is incomplete\n";
  }
  if (options.flag("--json")) {
    printJson(out, file, report, describe, lines, settings.maxStates);
  } else {
    printSummary(out, file, report, describe, settings.maxStates);
  }
  // The exit status follows the report's own error test and does not depend on the output format.
  return report.hasErrors() ? 1 : 0;
}

// Binds the command to the process's standard streams.
int explore(const std::vector<std::string>& args) {
  return exploreCommand(args, std::cout, std::cerr);
}

}  // namespace korvale::cli
