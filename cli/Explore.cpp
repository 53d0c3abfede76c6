#include <algorithm>
#include <iostream>
#include <thread>

#include "cli/Commands.h"
#include "cli/Explorer.h"
#include "cli/Options.h"
#include "cli/SourceMap.h"
#include "engine/Resources.h"
#include "engine/Script.h"
#include "progress/Json.h"

namespace korvale::cli {
namespace {

constexpr const char* kUsage =
    "usage: chatfic explore FILE [--max-paths N] [--jobs N] [--json] [--exact-items]\n"
    "  --jobs N   threads that explore at once (default: the number of cores); the report\n"
    "             is the same for any number\n";

struct Diagnostic {
  std::size_t line;
  bool error;
  std::string message;
};

class Describer {
 public:
  Describer(const ExploreReport& report, const SourceMap& lines) : report_(report), lines_(lines) {}

  std::string block(std::int64_t b) const {
    std::string out = "block " + std::to_string(b);
    if (b >= 0 && static_cast<std::size_t>(b) < report_.blockNames.size()) {
      out += " '" + report_.blockNames[static_cast<std::size_t>(b)] + "'";
    }
    return out;
  }
  std::string point(Place place) const {
    return "point " + std::to_string(place.point) + " of " + block(place.block);
  }
  std::size_t lineOf(Place place, std::optional<std::size_t> entry) const {
    return entry ? lines_.entryLine(place.block, place.point, *entry)
                 : lines_.pointLine(place.block, place.point);
  }

  std::string finding(const Finding& f) const {
    std::string out;
    const std::string button = f.button ? "button " + std::to_string(*f.button) + " of " : "";
    const std::int64_t blocks = static_cast<std::int64_t>(report_.pointCounts.size());
    switch (f.kind) {
      case Finding::Kind::noStart:
        out = blocks == 0 ? "the story is empty: no block header" : block(0) + " has no points";
        return out;
      case Finding::Kind::pointRunsOut:
        out = "the story stops here with nothing offered: " + point(f.place) +
              " runs out without buttons, an ending or a jump";
        break;
      case Finding::Kind::allButtonsHidden:
        out = "the story stops here with nothing offered: every button of " + point(f.place) +
              " is hidden by its condition";
        break;
      case Finding::Kind::buttonWithoutCommand:
        out = button + point(f.place) + " has no command: choosing it leads nowhere";
        break;
      case Finding::Kind::buttonLeadsNowhere:
        out = button + point(f.place) + " runs '" + f.command +
              "', which does not jump: choosing it leads nowhere";
        break;
      case Finding::Kind::endlessLoop: {
        out = "the story goes round for ever without offering anything:";
        for (std::size_t i = 0; i < f.loop.size(); ++i) {
          out += (i ? " -> " : " ") + std::to_string(f.loop[i].block) + ":" +
                 std::to_string(f.loop[i].point);
        }
        break;
      }
      case Finding::Kind::jumpToMissingBlock:
        out = "'" + f.command + "' in " + button + point(f.place) + " jumps to block " +
              std::to_string(f.target.block) + ", but the script has " + std::to_string(blocks) +
              " blocks";
        break;
      case Finding::Kind::jumpToMissingPoint: {
        const auto count = f.target.block < blocks
                               ? report_.pointCounts[static_cast<std::size_t>(f.target.block)]
                               : 0;
        out = "'" + f.command + "' in " + button + point(f.place) + " jumps to " + point(f.target) +
              ", which has " + std::to_string(count) + " points";
        break;
      }
    }
    if (!f.reached) return out + " (on no explored path)";
    out += " (" + items(f.items) + "; path:" + path(f.path);
    if (f.states > 1) out += "; seen from " + std::to_string(f.states) + " states";
    return out + ")";
  }

  static std::string items(const Items& values) {
    if (values.empty()) return "no items";
    std::string out = "items";
    bool first = true;
    for (const auto& [name, value] : values) {
      out += (first ? " " : ", ") + name + "=" + std::to_string(value);
      first = false;
    }
    return out;
  }
  static std::string path(const std::vector<Decision>& decisions) {
    if (decisions.empty()) return " the start";
    std::string out;
    for (std::size_t i = 0; i < decisions.size(); ++i) {
      out += (i ? ", " : " ") + std::string(decisions[i].button ? "button " : "roll ") +
             std::to_string(decisions[i].value);
    }
    return out;
  }

 private:
  const ExploreReport& report_;
  const SourceMap& lines_;
};

std::vector<Diagnostic> diagnostics(const ExploreReport& report, const Describer& describe,
                                    const SourceMap& lines) {
  std::vector<Diagnostic> out;
  for (const auto& f : report.findings) {
    const std::size_t line =
        f.kind == Finding::Kind::noStart ? 1 : describe.lineOf(f.place, f.entry);
    out.push_back({line, true, describe.finding(f)});
  }
  for (const auto& place : report.unreached) {
    out.push_back({lines.pointLine(place.block, place.point), false,
                   describe.point(place) + " is never reached"});
  }
  for (const auto& ending : report.endings) {
    if (ending.reached || !report.reached.count(ending.place)) continue;
    out.push_back({describe.lineOf(ending.place, ending.entry), false,
                   std::string("the ") + (ending.happy ? "happy" : "bad") + " ending of " +
                       describe.point(ending.place) + " is never reached"});
  }
  for (const auto& hidden : report.neverOffered) {
    out.push_back({describe.lineOf(hidden.place, hidden.entry), false,
                   "button " + std::to_string(hidden.button) + " of " +
                       describe.point(hidden.place) + " is never offered" +
                       (hidden.condition.empty() ? std::string{}
                                                 : " (its condition '" + hidden.condition +
                                                       "' is false on every explored path)")});
  }
  for (const auto& unset : report.unsetItems) {
    out.push_back({describe.lineOf(unset.place, unset.entry), false,
                   "the item '" + unset.item + "' is read here but no command sets it"});
  }
  std::stable_sort(out.begin(), out.end(), [](const Diagnostic& a, const Diagnostic& b) {
    return a.error != b.error ? a.error : a.line < b.line;
  });
  return out;
}

std::size_t count(const ExploreReport& report, bool happy, bool reachedOnly) {
  return static_cast<std::size_t>(std::count_if(
      report.endings.begin(), report.endings.end(), [&](const ExploreReport::Ending& e) {
        return e.happy == happy && (!reachedOnly || e.reached);
      }));
}

bool isDeadEnd(const Finding& f) {
  return f.kind != Finding::Kind::jumpToMissingBlock && f.kind != Finding::Kind::jumpToMissingPoint;
}

void printSummary(std::ostream& out, const std::string& file, const ExploreReport& report,
                  const Describer& describe, std::size_t bound) {
  const auto deadEnds = std::count_if(report.findings.begin(), report.findings.end(), isDeadEnd);
  out << file << ": " << report.pointCounts.size() << " blocks, " << report.points << " points ("
      << report.reached.size() << " reached, " << report.unreached.size() << " never reached)\n";
  if (!report.unreached.empty()) {
    out << "never reached:";
    for (const auto& place : report.unreached) out << " " << place.block << ":" << place.point;
    out << "\n";
  }
  out << "endings: " << count(report, true, false) << " happy (" << count(report, true, true)
      << " reached), " << count(report, false, false) << " bad (" << count(report, false, true)
      << " reached)\n";
  for (const auto& ending : report.endings) {
    out << "  " << (ending.happy ? "happy " : "bad   ") << ending.place.block << ":"
        << ending.place.point << " " << describe.block(ending.place.block)
        << (ending.reached ? "" : " (never reached)") << "\n";
  }
  out << "dead ends: " << deadEnds << "\n";
  out << "jumps out of range: " << report.findings.size() - static_cast<std::size_t>(deadEnds)
      << "\n";
  out << "explored: " << report.states << " states in " << report.runs << " runs ("
      << (report.boundHit ? "stopped at the bound of " : "within the bound of ") << bound
      << " states)\n";
}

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

std::string pathJson(const std::vector<Decision>& path) {
  std::string out = "[";
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i) out += ',';
    out += std::string(path[i].button ? "{\"button\":" : "{\"roll\":") +
           json::number(path[i].value) + "}";
  }
  return out + "]";
}

std::string placeJson(Place place, std::size_t line) {
  return "{\"block\":" + json::number(place.block) + ",\"point\":" + json::number(place.point) +
         ",\"line\":" + json::number(static_cast<std::int64_t>(line));
}

void printJson(std::ostream& out, const std::string& file, const ExploreReport& report,
               const Describer& describe, const SourceMap& lines, std::size_t bound) {
  std::string s =
      "{\"file\":" + json::quote(file) +
      ",\"blocks\":" + json::number(static_cast<std::int64_t>(report.pointCounts.size())) +
      ",\"points\":" + json::number(static_cast<std::int64_t>(report.points)) +
      ",\"reachedPoints\":" + json::number(static_cast<std::int64_t>(report.reached.size())) +
      ",\"unreachedPoints\":[";
  for (std::size_t i = 0; i < report.unreached.size(); ++i) {
    const Place p = report.unreached[i];
    if (i) s += ',';
    s += placeJson(p, lines.pointLine(p.block, p.point)) + "}";
  }
  s += "],\"endings\":[";
  for (std::size_t i = 0; i < report.endings.size(); ++i) {
    const auto& e = report.endings[i];
    if (i) s += ',';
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
  if (source.error) {
    err << file << ": error: " << *source.error << "\n";
    return 1;
  }
  ExploreOptions settings;
  settings.maxStates = static_cast<std::size_t>(*bound);
  settings.exactItems = options.flag("--exact-items");
  settings.jobs = static_cast<std::size_t>(*jobs);
  const auto report = exploreStory(source.text, settings);

  const auto script = Script::create(source.text, nullptr);
  const SourceMap lines(source.text, *script);
  const Describer describe(report, lines);
  for (const auto& d : diagnostics(report, describe, lines)) {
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
  if (report.boundHit) {
    err << file << ": warning: exploration stopped at " << settings.maxStates
        << " states (--max-paths): what is reported is incomplete\n";
  }
  if (options.flag("--json")) {
    printJson(out, file, report, describe, lines, settings.maxStates);
  } else {
    printSummary(out, file, report, describe, settings.maxStates);
  }
  return report.hasErrors() ? 1 : 0;
}

int explore(const std::vector<std::string>& args) {
  return exploreCommand(args, std::cout, std::cerr);
}

}  // namespace korvale::cli
