/*
 * Maps the script text, cut the way the parser cuts it, back to offsets in the file. Each block
 * body is copied together with an origin table that holds one file offset per byte. Comments are
 * then removed and empty-string matches become line feeds, with every byte keeping its origin. The
 * points are then cut, and their lines are given roles and the child index each line becomes.
 * TextPositions turns any of these offsets into a line and a column counted in code points.
 */
#include "cli/ScriptLines.h"

#include <unicode/utf8.h>

#include <algorithm>

#include "engine/Patterns.h"
#include "engine/Text.h"

namespace korvale::cli {
namespace {

// A text cut out of the file, each byte knowing where in the file it came from.
struct MappedText {
  std::string text;
  // origin.size() is text.size() + 1, so the end position also has a file offset.
  std::vector<std::size_t> origin;  // one per byte, and one past the end

  // Positions past the end are clamped to the past-end entry.
  std::size_t originOf(std::size_t at) const { return origin[std::min(at, text.size())]; }
};

// The origins run from begin to end inclusive. For example, begin 10 and end 13 give three bytes
// with origins {10,11,12,13}.
MappedText slice(std::string_view file, std::size_t begin, std::size_t end) {
  MappedText out;
  out.text = std::string(file.substr(begin, end - begin));
  for (std::size_t i = begin; i <= end; ++i) out.origin.push_back(i);
  return out;
}

// Every match of the pattern replaced by `with`, whose bytes come from the
// start of the match.
MappedText replaceMatches(const MappedText& in, const Pattern& pattern, std::string_view with) {
  // The bytes between matches keep their own origins. All inserted bytes take the origin of the
  // match's first byte, and an empty `with` simply drops the match. For example, a match at bytes
  // 2..5 replaced by "\n" leaves one byte with the origin of byte 2.
  MappedText out;
  std::size_t from = 0;
  auto keep = [&](std::size_t begin, std::size_t end) {
    out.text.append(in.text, begin, end - begin);
    out.origin.insert(out.origin.end(), in.origin.begin() + static_cast<std::ptrdiff_t>(begin),
                      in.origin.begin() + static_cast<std::ptrdiff_t>(end));
  };
  for (const auto& m : pattern.findAll(in.text)) {
    keep(from, m.begin);
    out.text.append(with);
    out.origin.insert(out.origin.end(), with.size(), in.origin[m.begin]);
    from = m.end;
  }
  keep(from, in.text.size());
  out.origin.push_back(in.origin.back());
  return out;
}

// Decodes the code point that starts at `at` with ICU's U8_NEXT, which advances only its local
// copy of the index.
char32_t characterAt(std::string_view text, std::size_t at) {
  UChar32 c = 0;
  U8_NEXT(text.data(), at, text.size(), c);
  return static_cast<char32_t>(c);
}

// `headerAt`, `begin` and `end` are positions in the block text and are turned into file offsets
// through its origins. The body is trimmed, so offsets are taken relative to the whole block text.
PointLines readPoint(const MappedText& block, std::size_t headerAt, std::size_t begin,
                     std::size_t end) {
  PointLines point;
  point.headerOffset = block.originOf(headerAt);
  const std::string_view all = block.text;
  const std::string_view body = trimSpacesAndLineBreaks(all.substr(begin, end - begin));
  const std::size_t bodyBegin = static_cast<std::size_t>(body.data() - all.data());
  for (const auto line : cutLines(body)) {
    PointLine out;
    out.text = std::string(line);
    const std::size_t at = static_cast<std::size_t>(line.data() - all.data());
    out.offset = block.originOf(at);
    const std::size_t after = at + line.size();
    // A line that ends before the body end on a byte other than a line feed was cut at some other
    // line-break character, and that character is recorded.
    if (after < bodyBegin + body.size() && all[after] != '\n') {
      out.breakOffset = block.originOf(after);
      out.breakCharacter = characterAt(all, after);
    }
    point.lines.push_back(std::move(out));
  }

  // The roles, as a point reads its lines.
  using Role = PointLine::Role;
  auto& lines = point.lines;
  // Counts the child nodes. Tag lines get no entry, and every other line takes the next index.
  std::size_t children = 0;
  auto takeRest = [&](std::size_t from, Role role) {
    for (std::size_t i = from; i < lines.size(); ++i) {
      lines[i].role = role;
      lines[i].entry = children++;
    }
  };
  // For example, a plain line followed by a buttons tag and two buttons gives entries 0, none, 1
  // and 2, and 3 children.
  for (std::size_t e = 0; e < lines.size();) {
    const std::string& line = lines[e].text;
    if (isExactMatch(Patterns::buttonsRegex(), line)) {
      lines[e].role = Role::buttonsTag;
      takeRest(e + 1, Role::button);
      break;
    }
    const bool bad = isExactMatch(Patterns::endRegex(), line);
    if (bad || isExactMatch(Patterns::happyEndRegex(), line)) {
      lines[e].role = bad ? Role::endTag : Role::happyEndTag;
      takeRest(e + 1, Role::ending);
      ++children;  // the new-game entry that closes the ending
      break;
    }
    if (isExactMatch(Patterns::writerRegex(), line)) {
      lines[e].role = Role::writerTag;
      std::size_t next = e + 1;
      for (; next < lines.size() && !isExactMatch(Patterns::writerRegex(), lines[next].text);
           ++next) {
        lines[next].role = Role::writer;
        lines[next].entry = children++;
      }
      // An unclosed writer tag turns all following lines into narration and ends the reading of
      // the point.
      if (next >= lines.size()) {
        point.openWriter = e;
        break;
      }
      lines[next].role = Role::writerTag;
      e = next + 1;
      continue;
    }
    lines[e].entry = children++;
    ++e;
  }
  point.children = children;
  return point;
}

}  // namespace

// starts_ holds the offset where each line begins, so the number of lines is the number of line
// feeds plus one.
TextPositions::TextPositions(std::string_view text) : text_(text) {
  starts_.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts_.push_back(i + 1);
  }
}

SourcePosition TextPositions::at(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  const auto line = static_cast<std::size_t>(
      std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
  std::size_t column = 1;
  for (std::size_t i = starts_[line - 1]; i < offset; ++i) {
    // Every byte but a UTF-8 continuation byte begins a code point.
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
  }
  return {line, column};
}

// The line is returned without its line feed, and a line number out of range gives an empty view.
std::string_view TextPositions::lineText(std::size_t line) const {
  if (line == 0 || line > starts_.size()) return {};
  const std::size_t begin = starts_[line - 1];
  const std::size_t end = line < starts_.size() ? starts_[line] - 1 : text_.size();
  return text_.substr(begin, end - begin);
}

SourcePosition TextPositions::lineStart(std::size_t line) const {
  const std::string_view text = lineText(line);
  // A line out of range gives the line clamped to at least 1 and column 1. A blank or all-space
  // line gives column 1.
  if (line == 0 || line > starts_.size()) return {std::max<std::size_t>(line, 1), 1};
  const std::string_view rest = trimSpaces(text);
  const std::size_t skipped =
      rest.empty() ? 0 : static_cast<std::size_t>(rest.data() - text.data());
  return at(starts_[line - 1] + skipped);
}

// The regexes run on the trimmed text, and `lead` shifts their positions back to offsets in the
// file.
std::vector<BlockLines> readScriptLines(std::string_view fileText) {
  // The script is read with spaces and tabs trimmed from both ends of the text.
  const std::string_view script = trimSpaces(fileText);
  const std::size_t lead = static_cast<std::size_t>(script.data() - fileText.data());
  const auto headers = Patterns::blockRegex().findAll(script);
  std::vector<BlockLines> blocks;
  for (std::size_t b = 0; b < headers.size(); ++b) {
    BlockLines block;
    block.headerOffset = lead + script.find("::", headers[b].begin);
    const std::string_view header =
        script.substr(headers[b].begin, headers[b].end - headers[b].begin);
    const auto prefix = Patterns::blockNameRegex().findFirst(header);
    // The name starts after the block-name prefix match within the header, or at the header start
    // when that pattern finds nothing.
    block.nameOffset = lead + headers[b].begin + (prefix ? prefix->end : 0);
    const std::size_t end = b + 1 < headers.size() ? headers[b + 1].begin : script.size();
    const std::string_view body =
        trimSpacesAndLineBreaks(script.substr(headers[b].end, end - headers[b].end));
    const std::size_t bodyBegin = lead + static_cast<std::size_t>(body.data() - script.data());
    MappedText text = slice(fileText, bodyBegin, bodyBegin + body.size());
    // Comments are removed before empty-string matches become line feeds, and the origins still
    // point into the file.
    text = replaceMatches(text, Patterns::commentRegex(), "");
    text = replaceMatches(text, Patterns::emptyStringRegex(), "\n");
    const auto points = Patterns::pointRegex().findAll(text.text);
    const std::string_view before =
        std::string_view(text.text).substr(0, points.empty() ? text.text.size() : points[0].begin);
    // Only text that is left after trimming counts as dropped, and its first byte is what gets
    // reported.
    if (const auto kept = trimSpacesAndLineBreaks(before); !kept.empty()) {
      block.droppedOffset = text.originOf(static_cast<std::size_t>(kept.data() - before.data()));
    }
    for (std::size_t p = 0; p < points.size(); ++p) {
      // Each point runs from its header to the next point header or to the end of the block text.
      const std::size_t pointEnd = p + 1 < points.size() ? points[p + 1].begin : text.text.size();
      const std::size_t colons = text.text.find("::", points[p].begin);
      block.points.push_back(readPoint(text, colons, points[p].end, pointEnd));
    }
    blocks.push_back(std::move(block));
  }
  return blocks;
}

}  // namespace korvale::cli
