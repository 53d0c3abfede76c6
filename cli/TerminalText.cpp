/*
 * Measures and wraps UTF-8 text for a terminal with ICU. displayWidth sums the columns of each
 * code point and skips CSI escape sequences. visibleControls rewrites control characters before
 * text is printed. wrapText splits the text at line feeds, then each paragraph at ICU line-break
 * opportunities, falling back to grapheme-cluster cuts for a word wider than the line. The fit of
 * each line is checked by measuring the whole line built so far with displayWidth. counted picks a
 * singular or plural noun for a number.
 */
#include "cli/TerminalText.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace korvale::cli {
namespace {

// Ambiguous-width characters count as 1; only East Asian Wide and Fullwidth take 2.
std::size_t codePointWidth(UChar32 c) {
  if (c == 0x200B || c == 0x200D) return 0;  // zero-width space and joiner
  const auto category = U_GET_GC_MASK(c);
  if (category & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_CF_MASK | U_GC_CC_MASK)) return 0;
  const auto eastAsian = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  return eastAsian == U_EA_WIDE || eastAsian == U_EA_FULLWIDTH ? 2 : 1;
}

}  // namespace

std::size_t displayWidth(std::string_view text) {
  std::size_t width = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    // ESC '[' opens a control sequence, and the bytes up to a final byte in 0x40–0x7E are skipped,
    // so "\033[2m" adds no columns. An unterminated sequence runs to the end of the text.
    if (bytes[i] == 0x1B && i + 1 < length && bytes[i + 1] == '[') {
      // A control sequence: parameters, then one final letter.
      i += 2;
      while (i < length && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
      ++i;
      continue;
    }
    UChar32 c;
    // U8_NEXT gives a negative code point for ill-formed bytes, and those count no columns.
    U8_NEXT(bytes, i, length, c);
    if (c >= 0) width += codePointWidth(c);
  }
  return width;
}

std::string visibleControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    char32_t shown = 0;
    if (c == '\t') {
      shown = U' ';
    } else if (c < 0) {
      shown = 0xFFFD;  // not UTF-8 at all
    } else if (c < 0x20 && c != '\n') {
      // Each C0 control moves into the Control Pictures block at the same offset: 0x07 becomes
      // U+2407.
      shown = 0x2400 + static_cast<char32_t>(c);
    } else if (c == 0x7F) {
      shown = 0x2421;
    } else if (c >= 0x80 && c < 0xA0) {
      shown = 0xFFFD;
    }
    if (!shown) {
      // Characters that need no change are copied as their original bytes.
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
      continue;
    }
    char encoded[4];
    std::int32_t n = 0;
    UBool error = false;
    U8_APPEND(encoded, n, 4, static_cast<UChar32>(shown), error);
    (void)error;  // every symbol above fits in four bytes
    out.append(encoded, static_cast<std::size_t>(n));
  }
  return out;
}

namespace {

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string trimEnd(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

// Cuts a word wider than a line between its characters (grapheme clusters).
void cutWord(const icu::UnicodeString& word, std::size_t width, std::vector<std::string>& lines,
             std::string& line) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) {
    line += toUtf8(word);
    return;
  }
  characters->setText(word);
  std::int32_t start = characters->first();
  for (std::int32_t end = characters->next(); end != icu::BreakIterator::DONE;
       start = end, end = characters->next()) {
    const std::string piece = toUtf8(icu::UnicodeString(word, start, end - start));
    if (!line.empty() && displayWidth(line) + displayWidth(piece) > width) {
      lines.push_back(trimEnd(std::move(line)));
      line.clear();
    }
    line += piece;
  }
}

void wrapParagraph(std::string_view paragraph, std::size_t width, std::vector<std::string>& lines) {
  const auto text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(paragraph.data(), static_cast<std::int32_t>(paragraph.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
  // If ICU cannot make the iterator, the paragraph becomes one unwrapped line.
  if (U_FAILURE(status)) {
    lines.emplace_back(paragraph);
    return;
  }
  breaks->setText(text);
  std::string line;
  std::int32_t start = breaks->first();
  // Each piece runs from one break opportunity to the next: a word with the
  // spaces after it.
  for (std::int32_t end = breaks->next(); end != icu::BreakIterator::DONE;
       start = end, end = breaks->next()) {
    const icu::UnicodeString piece(text, start, end - start);
    const std::string utf8 = toUtf8(piece);
    // The piece's trailing spaces are not measured, so a word fits when only its spaces would
    // overflow: at width 5, "hello " fits an empty line.
    const std::size_t wordWidth = displayWidth(trimEnd(utf8));
    // The spaces already at the end of `line` are measured: "ab " (3) plus "cd" (2) makes 5.
    if (displayWidth(line) + wordWidth <= width) {
      line += utf8;
      continue;
    }
    if (!line.empty()) {
      lines.push_back(trimEnd(std::move(line)));
      line.clear();
    }
    if (wordWidth <= width) {
      line = utf8;
    } else {
      // The cut may leave a partial last line that the following pieces continue.
      cutWord(piece, width, lines, line);
    }
  }
  // The last line is always pushed, so an empty paragraph still yields one empty line.
  lines.push_back(trimEnd(std::move(line)));
}

}  // namespace

std::vector<std::string> wrapText(std::string_view text, std::size_t width) {
  // A width of 0 is treated as 1. An empty text gives one empty line, and a trailing line feed
  // gives a final empty line.
  width = std::max<std::size_t>(width, 1);
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    wrapParagraph(text.substr(start, end == std::string_view::npos ? text.npos : end - start),
                  width, lines);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Only exactly 1 takes the singular: 0 gives "0 blocks".
std::string counted(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace korvale::cli
