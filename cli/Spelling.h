#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvale::cli {

// Edits (a character inserted, removed, changed, or two neighbours swapped)
// that turn one text into the other, counting code points.
std::size_t editDistance(std::string_view a, std::string_view b);

// The candidate a mistyped word most likely meant: the nearest one, when it
// is near enough for the word's length (one edit up to four characters, two
// beyond) and no other candidate is as near.
std::optional<std::string> closestWord(std::string_view word,
                                       const std::vector<std::string>& candidates);

// A letter of another script standing among the letters of a word that is
// otherwise of one script, such as the Cyrillic 'о' in "buttоns", which looks
// the same as the Latin one: its byte offset in the word, and what it is
// ("the 'о' ... is Cyrillic U+043E").
struct OddLetter {
  std::size_t offset;
  std::string letter;  // as written
  std::string what;    // "Cyrillic U+043E"
};
std::optional<OddLetter> oddLetter(std::string_view word);

}  // namespace korvale::cli
