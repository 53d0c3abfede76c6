#include "engine/Resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/Text.h"

#ifndef KORVALE_RESOURCE_DIR
#define KORVALE_RESOURCE_DIR "resources"
#endif
#ifndef KORVALE_BUILD_DIR
#define KORVALE_BUILD_DIR "."
#endif
#ifndef KORVALE_RESOURCES_FROM_BIN
#define KORVALE_RESOURCES_FROM_BIN "../share/korvale"
#endif

namespace korvale {

const std::vector<std::string>& supportedLanguages() {
  static const std::vector<std::string> languages = {"en", "ru"};
  return languages;
}

bool isSupportedLanguage(std::string_view code) {
  for (const auto& language : supportedLanguages()) {
    if (language == code) return true;
  }
  return false;
}

std::string defaultLanguage() {
  const std::string device = icu::Locale::getDefault().getLanguage();
  return isSupportedLanguage(device) ? device : supportedLanguages().front();
}

namespace {
// Where the resources are for this program: a program of the build tree
// plays the source's, an installed one those of its own prefix (so a prefix
// can be anywhere, and the source and build folders can be gone).
std::filesystem::path ownResources() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return KORVALE_RESOURCE_DIR;
  const auto build = std::filesystem::weakly_canonical(KORVALE_BUILD_DIR, error);
  if (!error) {
    const auto inside = self.lexically_relative(build);
    if (!inside.empty() && *inside.begin() != "..") return KORVALE_RESOURCE_DIR;
  }
  return (self.parent_path() / KORVALE_RESOURCES_FROM_BIN).lexically_normal();
}
}  // namespace

std::filesystem::path resourceRoot() {
  if (const char* overridden = std::getenv("KORVALE_RESOURCES"); overridden && *overridden) {
    return overridden;
  }
  static const std::filesystem::path own = ownResources();
  return own;
}

namespace {
std::filesystem::path languageFolder(std::string_view lang) {
  const std::string code(isSupportedLanguage(lang) ? lang : supportedLanguages().front());
  return resourceRoot() / (code + ".lproj");
}
}  // namespace

std::optional<std::filesystem::path> resourcePath(std::string_view name, std::string_view type,
                                                  std::string_view lang) {
  auto path = languageFolder(lang) / (std::string(name) + "." + std::string(type));
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path;
}

ScriptText readScriptFile(const std::filesystem::path& path, std::string* notUtf8) {
  // Opened without waiting (a pipe would block until a writer came) and
  // checked on the open file itself, so that what is checked is what is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {"", "cannot read the script " + path.string() + ": " + std::strerror(errno)};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return {"", "the script " + path.string() + " is not a regular file"};
  }
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxScriptBytes) {
    ::close(fd);
    return {"", "the script " + path.string() + " is too large (" +
                    std::to_string(info.st_size / (1 << 20)) + " MB; at most " +
                    std::to_string(kMaxScriptBytes >> 20) + " MB)"};
  }
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // A file that grows while it is read stops at the cap all the same.
    if (text.size() > kMaxScriptBytes) {
      ::close(fd);
      return {"", "the script " + path.string() + " is too large (at most " +
                      std::to_string(kMaxScriptBytes >> 20) + " MB)"};
    }
  }
  ::close(fd);
  if (!isValidUtf8(text)) {
    if (notUtf8) *notUtf8 = std::move(text);
    return {"", "the script " + path.string() + " is not valid UTF-8"};
  }
  return {std::move(text), std::nullopt};
}

ScriptText loadScriptText(std::string_view lang) {
  const auto path = resourcePath("Script", "txt", lang);
  if (!path) {
    const std::string code(isSupportedLanguage(lang) ? lang : supportedLanguages().front());
    return {"", "no story script for the language \"" + code +
                    "\": " + (languageFolder(lang) / "Script.txt").string() + " is missing"};
  }
  return readScriptFile(*path);
}

}  // namespace korvale
