#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvale {

class Script;

namespace cli {

// Line numbers (from 1) of the blocks, points and entries of a parsed script
// in the file it was read from, for `file:line:` diagnostics. Lines are found
// by reading the file the way the parser cuts it: block headers, comments,
// point headers, then each entry's text searched in the point's lines in order.
class SourceMap {
 public:
  // Parses every block and point of the script made from `text`.
  SourceMap(std::string_view text, Script& script);

  std::size_t blockLine(std::int64_t block) const;
  std::size_t pointLine(std::int64_t block, std::int64_t point) const;
  // The line of the point's child `entry` (a button's own line; the tag line
  // for the new-game entry of an ending).
  std::size_t entryLine(std::int64_t block, std::int64_t point, std::size_t entry) const;
  std::size_t lastLine() const { return lastLine_; }

 private:
  struct PointLines {
    std::size_t header = 1;
    std::vector<std::size_t> entries;
  };
  struct BlockLines {
    std::size_t header = 1;
    std::vector<PointLines> points;
  };
  const PointLines* pointLines(std::int64_t block, std::int64_t point) const;

  std::vector<BlockLines> blocks_;
  std::size_t lastLine_ = 1;
};

}  // namespace cli
}  // namespace korvale
