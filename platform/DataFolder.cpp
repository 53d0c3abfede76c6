/*
 * Finds the folder for the game's data from the environment and creates it with owner-only
 * permissions, reporting through an optional string why either step failed.
 */
#include "platform/DataFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace korvale {

std::optional<std::filesystem::path> dataFolder(std::string* why) {
  // An unset, empty or relative variable counts as absent, so the search falls through to the next
  // choice.
  const auto absolute = [](const char* name) -> std::optional<std::filesystem::path> {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
  };
  if (const auto data = absolute("XDG_DATA_HOME")) return *data / "korvale";
  if (const auto home = absolute("HOME")) return *home / ".local" / "share" / "korvale";
  if (why)
    *why = "there is no home folder to keep the game in (neither HOME nor XDG_DATA_HOME names one)";
  return std::nullopt;
}

bool createPrivateFolder(const std::filesystem::path& folder, std::string* why) {
  std::filesystem::path path;
  for (const auto& part : folder) {
    path /= part;
    // The root already exists, so it is skipped rather than made.
    if (path == path.root_path()) continue;
    // 0700 before the umask: the umask can only take bits away.
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) continue;
    if (why) *why = "cannot create " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  std::error_code error;
  // mkdir reports EEXIST for a file of that name as well, so the final path is checked to be a
  // folder; folders that already existed keep their own permissions.
  if (!std::filesystem::is_directory(folder, error)) {
    if (why) *why = folder.string() + " is not a folder";
    return false;
  }
  return true;
}

}  // namespace korvale
