#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvale {

// The languages the game ships, in order of preference (the first is the default).
const std::vector<std::string>& supportedLanguages();
bool isSupportedLanguage(std::string_view code);
// The device's language when it is supported, else the first supported one.
std::string defaultLanguage();

// The folder that holds en.lproj/, ru.lproj/, images/ and sounds/.
// KORVALE_RESOURCES overrides the folder the build was made with.
std::filesystem::path resourceRoot();

// The file of a named resource in a language folder (the default language
// when `lang` is empty or not supported), if it exists.
std::optional<std::filesystem::path> resourcePath(std::string_view name, std::string_view type,
                                                  std::string_view lang);

struct ScriptText {
  std::string text;            // empty when the script could not be read
  std::optional<std::string> error;  // why, naming the language and the path
};

// The story script of a language: resource "Script" of type "txt".
ScriptText loadScriptText(std::string_view lang);
// Reads a script file; a file that is not valid UTF-8 reads as empty text.
ScriptText readScriptFile(const std::filesystem::path& path);

}  // namespace korvale
