#include "engine/Resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/Text.h"

#ifndef KORVALE_RESOURCES_FROM_BIN
#define KORVALE_RESOURCES_FROM_BIN "../share/korvale"
#endif

namespace korvale {

namespace {
// The languages whose folders the game always has.
constexpr std::string_view kShippedLanguages[] = {"en", "ru"};

bool isShipped(std::string_view code) {
  for (const auto shipped : kShippedLanguages) {
    if (shipped == code) return true;
  }
  return false;
}

// A language tag such as "de", "pt-BR" or "en-XA": letters, then parts of
// letters and digits after hyphens; nothing that could leave the folder.
bool isLanguageTag(std::string_view code) {
  if (code.size() < 2 || code.size() > 35) return false;
  bool partStart = true;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (c == '-' || c == '_') {
      if (partStart) return false;
      partStart = true;
      continue;
    }
    if (!letter && !(digit && i > 1)) return false;
    partStart = false;
  }
  return !partStart;
}

// A folder the game can play in: a story script and a string table.
bool isLanguageFolder(const std::filesystem::path& folder) {
  std::error_code error;
  return std::filesystem::is_regular_file(folder / "Script.txt", error) &&
         std::filesystem::is_regular_file(folder / "Localizable.strings", error);
}
}  // namespace

std::vector<std::string> supportedLanguages() {
  std::vector<std::string> languages(std::begin(kShippedLanguages), std::end(kShippedLanguages));
  std::vector<std::string> added;
  std::error_code error;
  for (std::filesystem::directory_iterator it(resourceRoot(), error), end; !error && it != end;
       it.increment(error)) {
    const auto& path = it->path();
    const std::string code = path.stem().string();
    if (path.extension() != ".lproj" || isShipped(code) || !isLanguageTag(code)) continue;
    if (isLanguageFolder(path)) added.push_back(code);
  }
  std::sort(added.begin(), added.end());
  languages.insert(languages.end(), added.begin(), added.end());
  return languages;
}

bool isSupportedLanguage(std::string_view code) {
  if (isShipped(code)) return true;
  return isLanguageTag(code) && isLanguageFolder(resourceRoot() / (std::string(code) + ".lproj"));
}

std::string defaultLanguage() {
  const std::string device = icu::Locale::getDefault().getLanguage();
  return isSupportedLanguage(device) ? device : supportedLanguages().front();
}

namespace {
// Where the resources are for this program: a program of the build tree
// plays the source's, an installed one those of its own prefix (so a prefix
// can be anywhere, and the source and build folders can be gone).
// A build without the source's folder compiled in (a release or a package)
// looks beside the program only.
std::filesystem::path ownResources() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
#ifdef KORVALE_RESOURCE_DIR
  if (error) return KORVALE_RESOURCE_DIR;
  const auto build = std::filesystem::weakly_canonical(KORVALE_BUILD_DIR, error);
  if (!error) {
    const auto inside = self.lexically_relative(build);
    if (!inside.empty() && *inside.begin() != "..") return KORVALE_RESOURCE_DIR;
  }
#else
  if (error) return KORVALE_RESOURCES_FROM_BIN;
#endif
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
