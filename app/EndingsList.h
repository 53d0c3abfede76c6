#pragma once

#include <set>
#include <string>
#include <vector>

namespace korvale {

class Script;

// One happy ending found: the name of its block and the text that closed it.
struct EndingFound {
  std::string blockName;
  std::string text;
};

// The happy endings found, one per key of `endsOpened` in the set's own
// order. Each ending is read from a separate copy of its block, parsed
// afresh, so the story in play is not touched. A key that names no block and
// point of this script (one saved by another version of the story) is
// skipped.
std::vector<EndingFound> endingsFound(const Script& script,
                                      const std::set<std::string>& endsOpened);

// The endings list's section header: "1. Name".
std::string endingHeader(std::size_t section, const std::string& blockName);

}  // namespace korvale
