#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/Explorer.h"

namespace korvale::cli {

class SourceMap;

// Words for what exploring found: blocks, points, findings and paths.
class ExploreDescriber {
 public:
  ExploreDescriber(const ExploreReport& report, const SourceMap& lines)
      : report_(report), lines_(lines) {}

  std::string block(std::int64_t b) const;
  std::string point(Place place) const;
  std::size_t lineOf(Place place, std::optional<std::size_t> entry) const;
  std::string finding(const Finding& f) const;

  static std::string items(const Items& values);
  // A path as the arguments of `chatfic run` that play it again: " --choose
  // 0,0,1 --rolls 61" (buttons by their number in their section, from 0, and
  // the rolls drawn, each in their order); " the start" for none.
  static std::string path(const std::vector<Decision>& decisions);
  static std::string runArguments(const std::vector<Decision>& path);

 private:
  const ExploreReport& report_;
  const SourceMap& lines_;
};

// One `file:line:` line of what exploring found.
struct ExploreDiagnostic {
  enum class Kind {
    noStart,         // no block header, or no point in block 0
    deadEnd,         // play stops with nothing offered, or goes round for ever
    jumpOutOfRange,  // a jump to a point or block that does not exist
    unreachedPoint,
    unreachedEnding,  // an ending of a reached point that no path reaches
    neverOffered,     // a button of a reached point that no path offers
    unsetItem,        // an item a condition reads that no command sets
  };
  Kind kind;
  std::size_t line;
  bool error;
  std::string message;
};

// Errors first, then warnings, each by line.
std::vector<ExploreDiagnostic> exploreDiagnostics(const ExploreReport& report,
                                                  const SourceMap& lines);

}  // namespace korvale::cli
