/*
 * Finds the 1-based file line of every block, point and entry of a parsed script. It cuts the text
 * again with the parser's patterns and matches each entry's text against the remaining content
 * lines in order. The map is built once in the constructor, which deserializes each block and
 * point on the way. Queries fall back to the point header, then the block header, then the last
 * line with text when an index is out of range.
 */
#include "cli/SourceMap.h"

#include <algorithm>
#include <optional>

#include "engine/Block.h"
#include "engine/Patterns.h"
#include "engine/Phrase.h"
#include "engine/Point.h"
#include "engine/Script.h"
#include "engine/Text.h"

namespace korvale::cli {
namespace {

struct ContentLine {
  std::size_t line;
  std::string text;
};

struct RawPoint {
  std::size_t header;
  std::vector<ContentLine> content;
};

class LineIndex {
 public:
  explicit LineIndex(std::string_view text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') starts_.push_back(i + 1);
    }
  }
  std::size_t lineOf(std::size_t offset) const {
    return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                                    starts_.begin());
  }

 private:
  std::vector<std::size_t> starts_;
};

// The points of one block body, with the lines that are left after comments
// and blank lines go, as the parser leaves them.
std::vector<RawPoint> rawPoints(std::string_view text, std::size_t begin, std::size_t end,
                                const LineIndex& lines) {
  std::vector<RawPoint> points;
  auto addContent = [&](std::string_view piece, std::size_t line) {
    const auto trimmed = trimSpacesAndLineBreaks(piece);
    if (!trimmed.empty() && !points.empty())
      points.back().content.push_back({line, std::string(trimmed)});
  };
  // The line number is counted by hand as the walk passes each line feed. A missing final line
  // feed is handled by clamping npos to `end`.
  std::size_t line = lines.lineOf(begin);
  for (std::size_t pos = begin; pos < end; ++line) {
    const std::size_t lineEnd = std::min(text.find('\n', pos), end);
    std::string_view piece = text.substr(pos, lineEnd - pos);
    if (const auto comment = Patterns::commentRegex().findFirst(piece))
      piece = piece.substr(0, comment->begin);
    std::size_t from = 0;
    // A line may hold more than one point header. Content before the first header of the block has
    // no point and is dropped.
    for (const auto& header : Patterns::pointRegex().findAll(piece)) {
      addContent(piece.substr(from, header.begin - from), line);
      points.push_back({line, {}});
      from = header.end;
    }
    addContent(piece.substr(from), line);
    pos = lineEnd + 1;
  }
  return points;
}

// The text of an entry as it stands in its line.
std::string_view entryKey(const Action& entry) {
  if (const auto* button = dynamic_cast<const Button*>(&entry)) return button->text;
  return entry.text;
}

// Returns one line per child of the point, in order. The cursor only moves forward, so repeated
// texts match successive lines.
std::vector<std::size_t> entryLines(Point& point, const RawPoint& raw) {
  std::vector<std::size_t> out;
  const auto& content = raw.content;
  // The index is clamped to the last content line, and a point with no content maps everything to
  // its header.
  auto lineAt = [&](std::size_t k) {
    return content.empty() ? raw.header : content[std::min(k, content.size() - 1)].line;
  };
  std::size_t cursor = 0;
  std::optional<std::size_t> firstEndingLine;
  for (const auto& child : point.actions) {
    const auto* phrase = dynamic_cast<const Phrase*>(child.get());
    if (phrase && phrase->phraseType == Phrase::Type::newGameButtons) {
      // The ending's tag line: just before its first line, or its last line when it has none.
      out.push_back(firstEndingLine && *firstEndingLine > 0 ? lineAt(*firstEndingLine - 1)
                                                            : lineAt(cursor));
      continue;
    }
    const std::string_view key = entryKey(*child);
    std::size_t k = cursor;
    while (k < content.size() && !key.empty() && content[k].text.find(key) == std::string::npos)
      ++k;
    if (k >= content.size()) k = cursor;  // text rewritten by the parser: take the next line
    if (phrase && phrase->phraseType == Phrase::Type::end && !firstEndingLine) firstEndingLine = k;
    out.push_back(lineAt(k));
    cursor = k + 1;
  }
  return out;
}

}  // namespace

SourceMap::SourceMap(std::string_view text, Script& script) {
  const LineIndex lines(text);
  // The last line that holds anything other than spaces, tabs or line breaks, or 1 when there is
  // none.
  const auto lastText = text.find_last_not_of(" \t\r\n");
  lastLine_ = lastText == std::string_view::npos ? 1 : lines.lineOf(lastText);
  const auto headers = Patterns::blockRegex().findAll(text);
  // Stops at whichever runs out first, the headers found in the text or the script's blocks.
  for (std::size_t b = 0; b < headers.size() && b < script.actions.size(); ++b) {
    BlockLines block;
    block.header = lines.lineOf(text.find("::", headers[b].begin));
    const std::size_t end = b + 1 < headers.size() ? headers[b + 1].begin : text.size();
    const auto raw = rawPoints(text, headers[b].end, end, lines);
    auto& node = static_cast<Block&>(*script.actions[b]);
    node.deserializeOnce();
    for (std::size_t p = 0; p < node.actions.size(); ++p) {
      auto& point = static_cast<Point&>(*node.actions[p]);
      point.deserializeOnce();
      PointLines mapped;
      // A point that the text cut yields no entry for is mapped, with all its entries, to the
      // block header.
      if (p < raw.size()) {
        mapped.header = raw[p].header;
        mapped.entries = entryLines(point, raw[p]);
      } else {
        mapped.header = block.header;
        mapped.entries.assign(point.actions.size(), block.header);
      }
      block.points.push_back(std::move(mapped));
    }
    blocks_.push_back(std::move(block));
  }
}

const SourceMap::PointLines* SourceMap::pointLines(std::int64_t block, std::int64_t point) const {
  if (block < 0 || static_cast<std::size_t>(block) >= blocks_.size()) return nullptr;
  const auto& points = blocks_[static_cast<std::size_t>(block)].points;
  if (point < 0 || static_cast<std::size_t>(point) >= points.size()) return nullptr;
  return &points[static_cast<std::size_t>(point)];
}

std::size_t SourceMap::blockLine(std::int64_t block) const {
  if (block < 0 || static_cast<std::size_t>(block) >= blocks_.size()) return lastLine_;
  return blocks_[static_cast<std::size_t>(block)].header;
}

std::size_t SourceMap::pointLine(std::int64_t block, std::int64_t point) const {
  const auto* lines = pointLines(block, point);
  return lines ? lines->header : blockLine(block);
}

std::size_t SourceMap::entryLine(std::int64_t block, std::int64_t point, std::size_t entry) const {
  const auto* lines = pointLines(block, point);
  if (!lines) return blockLine(block);
  // An entry index past the mapped entries falls back to the point header.
  return entry < lines->entries.size() ? lines->entries[entry] : lines->header;
}

}  // namespace korvale::cli
