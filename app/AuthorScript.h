#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvale {

// The name of the store file for a story played from a script file of its
// own (an author's): the player's progress in the bundled story lives in
// "settings.sqlite", and a replay of it into another script would stall and
// cut it short, so each such script keeps its progress in a file named after
// its absolute path, next to the player's.
std::string storeFileNameForScript(const std::filesystem::path& script);

class Script;

// Why a script cannot be played at all (no block, or a first block with no
// point); nothing when play can start.
std::optional<std::string> whyNotPlayable(Script& script);
// The line (from 1) of a script text where point `point` of block `block`
// jumps to block `target` (`toBlock`) or to point `target` of its block:
// the first line of that point with such a jump; none when there is none.
std::optional<std::size_t> jumpLine(std::string_view text, std::int64_t block, std::int64_t point,
                                    bool toBlock, std::int64_t target);

}  // namespace korvale
