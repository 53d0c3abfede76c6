#pragma once

#include <filesystem>
#include <string>

namespace korvale {

// The name of the store file for a story played from a script file of its
// own (an author's): the player's progress in the bundled story lives in
// "settings.sqlite", and a replay of it into another script would stall and
// cut it short, so each such script keeps its progress in a file named after
// its absolute path, next to the player's.
std::string storeFileNameForScript(const std::filesystem::path& script);

}  // namespace korvale
