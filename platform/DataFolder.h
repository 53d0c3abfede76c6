#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace korvale {

// Where the game keeps what it remembers (settings, saved games, analytics,
// crash reports, reminders), for the window and the terminal alike:
// $XDG_DATA_HOME/korvale, else $HOME/.local/share/korvale. Relative values
// are not used (a game must not keep its saves in whatever folder it was
// started from). Nothing when neither names a folder; `why` then says so.
std::optional<std::filesystem::path> dataFolder(std::string* why = nullptr);

// Creates the folder and any missing parents, readable by the user alone,
// whatever the umask. False, with the reason, when it cannot.
bool createPrivateFolder(const std::filesystem::path& folder, std::string* why = nullptr);

}  // namespace korvale
