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

}  // namespace korvale::cli
