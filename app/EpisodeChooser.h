#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvale {

class Script;

// One row of the episode chooser: a block the player entered in this
// playthrough.
struct EpisodeRow {
  std::int64_t block;
  std::string name;
};

// The blocks entered in this playthrough, in order of entry; a block entered
// twice is listed twice. Without a script the list is empty.
std::vector<EpisodeRow> episodeRows(const Script* script);

// A row's title: its place in the list counted from 1, a full stop, the
// separator and the block's name ("2.\tStation" in the list, "2. Station" in
// the confirmation).
std::string episodeRowTitle(std::size_t row, std::string_view name, std::string_view separator);

}  // namespace korvale
