/*
 * Compares words by Unicode code points rather than bytes. UTF-8 text is decoded once, and an edit
 * table that also counts neighbour swaps gives the distance. The nearest candidate within a
 * length-based limit is suggested only when it alone is nearest. A word is also checked for one
 * letter whose ICU script differs from that of all its other letters.
 */
#include "cli/Spelling.h"

#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace korvale::cli {
namespace {

// Each malformed UTF-8 sequence becomes one U+FFFD, so broken bytes count as a single character
// and compare equal to each other.
std::u32string codePoints(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, text.size(), c);
    out.push_back(static_cast<char32_t>(c < 0 ? 0xFFFD : c));
  }
  return out;
}

}  // namespace

std::size_t editDistance(std::string_view first, std::string_view second) {
  const std::u32string a = codePoints(first);
  const std::u32string b = codePoints(second);
  // Three rows of the table are enough: a swap looks two rows back.
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
  // The row for an empty prefix of the first word: j edits turn it into j characters.
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + change});
      // Two neighbours swapped cost one edit. "ab" against "ba" gives 2 by changes alone, but
      // before[0] + 1 = 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    // Rotate the rows: the old before row is reused as the next row, and every cell of it is
    // written again.
    before.swap(previous);
    previous.swap(row);
  }
  return previous[b.size()];
}

std::optional<std::string> closestWord(std::string_view word,
                                       const std::vector<std::string>& candidates) {
  const std::size_t length = codePoints(word).size();
  // Example: "cat" (3 code points) allows one edit, "buttons" (7) two. bestDistance starts one
  // past the limit, so farther candidates are never taken.
  const std::size_t allowed = length <= 4 ? 1 : 2;
  std::optional<std::string> best;
  std::size_t bestDistance = allowed + 1;
  bool tie = false;
  for (const auto& candidate : candidates) {
    if (candidate == word) continue;
    const std::size_t d = editDistance(word, candidate);
    if (d < bestDistance) {
      best = candidate;
      bestDistance = d;
      tie = false;
    } else if (d == bestDistance && best != candidate) {
      tie = true;
    }
  }
  if (!best || tie) return std::nullopt;
  return best;
}

std::optional<OddLetter> oddLetter(std::string_view word) {
  struct Letter {
    std::size_t offset;
    std::size_t size;
    UChar32 c;
    UScriptCode script;
  };
  std::vector<Letter> letters;
  std::map<UScriptCode, std::size_t> counts;
  for (std::size_t i = 0; i < word.size();) {
    const std::size_t at = i;
    UChar32 c = 0;
    U8_NEXT(word.data(), i, word.size(), c);
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = c < 0 ? USCRIPT_INVALID_CODE : uscript_getScript(c, &status);
    // Digits, marks and signs belong to every script.
    if (U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED ||
        script == USCRIPT_INVALID_CODE)
      continue;
    letters.push_back({at, i - at, c, script});
    ++counts[script];
  }
  // Exactly two scripts are needed, so a word of one script or a mix of three reports nothing.
  if (counts.size() != 2) return std::nullopt;
  // The letter of the script that has one letter only, among more of the other.
  for (const auto& letter : letters) {
    // At least three letters are needed, so in a two-letter word of two scripts neither letter is
    // the odd one.
    if (counts[letter.script] != 1 || letters.size() < 3) continue;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(letter.c));
    return OddLetter{letter.offset, std::string(word.substr(letter.offset, letter.size)),
                     std::string(uscript_getName(letter.script)) + " " + code};
  }
  return std::nullopt;
}

}  // namespace korvale::cli
