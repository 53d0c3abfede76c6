#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvale::cli {

// The first place where two scripts differ in structure, seen from each side.
struct StructureDifference {
  struct Side {
    std::size_t line;
    std::string detail;
  };
  std::string where;  // "block 1, point 3, entry 2" and the like
  Side a;
  Side b;
};

struct StructureCounts {
  std::size_t blocks = 0;
  std::size_t points = 0;
  std::size_t entries = 0;
  std::size_t buttons = 0;
};

struct StructureComparison {
  std::optional<StructureDifference> difference;
  StructureCounts counts;  // of the first script
};

// Compares the parsed trees of two scripts with every text left out: blocks,
// points, the kind, type and ordinal of every entry, writer alignment, ending
// kind, and each button's index, condition and command; commands by what they
// do (targets, item names, numbers, conditions), messages inside them unread.
StructureComparison compareStructure(std::string_view textA, std::string_view textB);

// `chatfic parallel` writing to the given streams; returns the exit status.
int parallelCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace korvale::cli
