#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvale::cli {

// A place in a file: line and column from 1; columns count code points.
struct SourcePosition {
  std::size_t line = 1;
  std::size_t column = 1;
  auto operator<=>(const SourcePosition&) const = default;
};

// Lines and columns of the byte offsets of a text. Lines end at line feeds
// only, as editors count them.
class TextPositions {
 public:
  explicit TextPositions(std::string_view text);

  SourcePosition at(std::size_t offset) const;
  // The column of the first character of `line` that is not a space or tab.
  SourcePosition lineStart(std::size_t line) const;
  std::string_view lineText(std::size_t line) const;

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

// One line of a point as the parser cuts it, with where it stands in the file.
struct PointLine {
  enum class Role {
    line,  // a message or a command line
    buttonsTag,
    endTag,
    happyEndTag,
    writerTag,  // opening or closing a writer section
    writer,     // narration
    ending,     // a line of an ending
    button,
  };
  Role role = Role::line;
  std::string text;                  // as cut, before any trimming
  std::size_t offset = 0;            // in the file, of its first character
  std::optional<std::size_t> entry;  // its node among the point's children
  // A line break other than a line feed that ends it (the parser cuts at
  // every line-break character): its offset in the file and the character.
  std::optional<std::size_t> breakOffset;
  char32_t breakCharacter = 0;
};

struct PointLines {
  std::size_t headerOffset = 0;  // in the file, of the header's two colons
  std::vector<PointLine> lines;
  std::size_t children = 0;  // how many nodes the parser makes of the lines
  // A writer tag (its index in `lines`) whose section no closing tag ends.
  std::optional<std::size_t> openWriter;
};

struct BlockLines {
  std::size_t headerOffset = 0;  // in the file, of the header's two colons
  std::size_t nameOffset = 0;    // in the file, of the first character of its name
  // Text of the block that no point holds, dropped by the parser: what stands
  // before its first point header (all of its text when it has none).
  std::optional<std::size_t> droppedOffset;
  std::vector<PointLines> points;
};

// The blocks, points and point lines of a script file, cut the way the
// parser cuts them (block headers, comments, blank lines and indentation,
// point headers, every line-break character) and classified the way a point
// reads its lines, each with its offset in the file.
std::vector<BlockLines> readScriptLines(std::string_view fileText);

}  // namespace korvale::cli
