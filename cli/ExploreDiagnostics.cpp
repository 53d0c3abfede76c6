/*
 * Turns an exploration report into diagnostics, each with a source line, an error flag and a
 * message. ExploreDescriber puts blocks, points, findings and replay paths into words.
 * exploreDiagnostics walks the report's findings, unreached points, unreached endings,
 * never-offered buttons and unset items in that order, then sorts the result. The describer keeps
 * references to the report and the source map, so both must outlive it.
 */
#include "cli/ExploreDiagnostics.h"

#include <algorithm>

#include "cli/SourceMap.h"
#include "cli/TerminalText.h"

namespace korvale::cli {

std::string ExploreDescriber::block(std::int64_t b) const {
  std::string out = "block " + std::to_string(b);
  // A negative index, or one past the named blocks, gives the number alone: block(7) with three
  // names yields "block 7".
  if (b >= 0 && static_cast<std::size_t>(b) < report_.blockNames.size()) {
    out += " '" + report_.blockNames[static_cast<std::size_t>(b)] + "'";
  }
  return out;
}

std::string ExploreDescriber::point(Place place) const {
  return "point " + std::to_string(place.point) + " of " + block(place.block);
}

// With an entry (a child's index inside the point), the line is that child's; without one, it is
// the point's own line.
std::size_t ExploreDescriber::lineOf(Place place, std::optional<std::size_t> entry) const {
  return entry ? lines_.entryLine(place.block, place.point, *entry)
               : lines_.pointLine(place.block, place.point);
}

std::string ExploreDescriber::finding(const Finding& f) const {
  std::string out;
  // Buttons are numbered from 1, as players see them.
  const std::string button = f.button ? "button " + std::to_string(*f.button + 1) + " of " : "";
  // Blocks are counted from pointCounts, not blockNames.
  const std::int64_t blocks = static_cast<std::int64_t>(report_.pointCounts.size());
  switch (f.kind) {
    case Finding::Kind::noStart:
      // Zero blocks means no header was read; otherwise block 0 exists but is empty. The early
      // return skips the items and path suffix, since no play was possible.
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
      // Places are joined as block:point, for example " 0:2 -> 0:3".
      for (std::size_t i = 0; i < f.loop.size(); ++i) {
        out += (i ? " -> " : " ") + std::to_string(f.loop[i].block) + ":" +
               std::to_string(f.loop[i].point);
      }
      break;
    }
    case Finding::Kind::jumpToMissingBlock:
      out = "'" + f.command + "' in " + button + point(f.place) + " jumps to block " +
            std::to_string(f.target.block) + ", but the script has " +
            counted(blocks, "block", "blocks");
      break;
    case Finding::Kind::jumpToMissingPoint: {
      // A target block past the script's last block counts as having 0 points.
      const auto count = f.target.block < blocks
                             ? report_.pointCounts[static_cast<std::size_t>(f.target.block)]
                             : 0;
      out = "'" + f.command + "' in " + button + point(f.place) + " jumps to " + point(f.target) +
            ", which has " + std::to_string(count) + " points";
      break;
    }
  }
  // Findings taken from reading the script rather than from play have no items or path to show.
  if (!f.reached) return out + " (on no explored path)";
  out += " (" + items(f.items) + "; path:" + path(f.path);
  // states counts how many explored states hit this same finding; a single one is not mentioned.
  if (f.states > 1) out += "; seen from " + std::to_string(f.states) + " states";
  return out + ")";
}

std::string ExploreDescriber::items(const Items& values) {
  if (values.empty()) return "no items";
  std::string out = "items";
  bool first = true;
  for (const auto& [name, value] : values) {
    out += (first ? " " : ", ") + name + "=" + std::to_string(value);
    first = false;
  }
  return out;
}

std::string ExploreDescriber::path(const std::vector<Decision>& decisions) {
  // The leading space lets this follow "path:" directly.
  if (decisions.empty()) return " the start";
  return runArguments(decisions);
}

std::string ExploreDescriber::runArguments(const std::vector<Decision>& path) {
  std::string buttons;
  std::string rolls;
  for (const auto& decision : path) {
    // Decisions are split by kind, each list keeping its order: {button 0, roll 61, button 1}
    // gives " --choose 0,1 --rolls 61".
    std::string& list = decision.button ? buttons : rolls;
    list += (list.empty() ? "" : ",") + std::to_string(decision.value);
  }
  std::string out;
  if (!buttons.empty()) out += " --choose " + buttons;
  if (!rolls.empty()) out += " --rolls " + rolls;
  return out;
}

namespace {

// Running out, hidden buttons, buttons without a command or a jump, and endless loops all fall to
// deadEnd.
ExploreDiagnostic::Kind kindOf(Finding::Kind kind) {
  switch (kind) {
    case Finding::Kind::noStart:
      return ExploreDiagnostic::Kind::noStart;
    case Finding::Kind::jumpToMissingBlock:
    case Finding::Kind::jumpToMissingPoint:
      return ExploreDiagnostic::Kind::jumpOutOfRange;
    default:
      return ExploreDiagnostic::Kind::deadEnd;
  }
}

}  // namespace

std::vector<ExploreDiagnostic> exploreDiagnostics(const ExploreReport& report,
                                                  const SourceMap& lines) {
  using Kind = ExploreDiagnostic::Kind;
  const ExploreDescriber describe(report, lines);
  std::vector<ExploreDiagnostic> out;
  for (const auto& f : report.findings) {
    const std::size_t line =
        f.kind == Finding::Kind::noStart ? 1 : describe.lineOf(f.place, f.entry);
    // Every finding is an error; everything added below is a warning.
    out.push_back({kindOf(f.kind), line, true, describe.finding(f)});
  }
  for (const auto& place : report.unreached) {
    out.push_back({Kind::unreachedPoint, lines.pointLine(place.block, place.point), false,
                   describe.point(place) + " is never reached"});
  }
  for (const auto& ending : report.endings) {
    // An ending is reported only when its point was reached but the ending itself was not; an
    // unreached point is already reported above.
    if (ending.reached || !report.reached.count(ending.place)) continue;
    out.push_back({Kind::unreachedEnding, describe.lineOf(ending.place, ending.entry), false,
                   std::string("the ") + (ending.happy ? "happy" : "bad") + " ending of " +
                       describe.point(ending.place) + " is never reached"});
  }
  for (const auto& hidden : report.neverOffered) {
    out.push_back({Kind::neverOffered, describe.lineOf(hidden.place, hidden.entry), false,
                   "button " + std::to_string(hidden.button + 1) + " of " +
                       describe.point(hidden.place) + " is never offered" +
                       (hidden.condition.empty() ? std::string{}
                                                 : " (its condition '" + hidden.condition +
                                                       "' is false on every explored path)")});
  }
  for (const auto& unset : report.unsetItems) {
    out.push_back({Kind::unsetItem, describe.lineOf(unset.place, unset.entry), false,
                   "the item '" + unset.item + "' is read here but no command sets it"});
  }
  // Errors come first, then lines ascending. Being stable, it keeps the order of the loops above
  // among diagnostics on the same line.
  std::stable_sort(out.begin(), out.end(),
                   [](const ExploreDiagnostic& a, const ExploreDiagnostic& b) {
                     return a.error != b.error ? a.error : a.line < b.line;
                   });
  return out;
}

}  // namespace korvale::cli
