#include "engine/Resources.h"

#include <unicode/locid.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/Text.h"

#ifndef KORVALE_RESOURCE_DIR
#define KORVALE_RESOURCE_DIR "resources"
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

std::filesystem::path resourceRoot() {
  if (const char* overridden = std::getenv("KORVALE_RESOURCES"); overridden && *overridden) {
    return overridden;
  }
  return KORVALE_RESOURCE_DIR;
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

ScriptText readScriptFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {"", "cannot read the script " + path.string()};
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::string text = std::move(buffer).str();
  if (!isValidUtf8(text)) return {"", "the script " + path.string() + " is not valid UTF-8"};
  return {std::move(text), std::nullopt};
}

ScriptText loadScriptText(std::string_view lang) {
  const auto path = resourcePath("Script", "txt", lang);
  if (!path) {
    const std::string code(isSupportedLanguage(lang) ? lang : supportedLanguages().front());
    return {"", "no story script for the language \"" + code + "\": " +
                    (languageFolder(lang) / "Script.txt").string() + " is missing"};
  }
  return readScriptFile(*path);
}

}  // namespace korvale
