#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvale {

// The languages the game offers, in order of preference (the first is the
// default): English and Russian, which it ships, then every other language
// folder of the resources (CODE.lproj) that holds a story script and a string
// table, so that a translation is added without a programmer.
std::vector<std::string> supportedLanguages();
bool isSupportedLanguage(std::string_view code);
// The device's language when it is supported, else the first supported one.
std::string defaultLanguage();

// The folder that holds en.lproj/, ru.lproj/, images/ and sounds/.
// KORVALE_RESOURCES overrides it; otherwise a program of the build tree uses
// the source's folder, and an installed program share/korvale of its prefix.
std::filesystem::path resourceRoot();

// The file of a named resource in a language folder (the default language
// when `lang` is empty or not supported), if it exists.
std::optional<std::filesystem::path> resourcePath(std::string_view name, std::string_view type,
                                                  std::string_view lang);

struct ScriptText {
  std::string text;                  // empty when the script could not be read
  std::optional<std::string> error;  // why, naming the language and the path
};

// The story script of a language: resource "Script" of type "txt".
ScriptText loadScriptText(std::string_view lang);
// The largest script file read. The bundled stories are 69 KB (English)
// and 110 KB (Russian); a generated stress story of 33,000 points is 17 MB
// and still plays. Past that a file is not a story someone wrote: refused at
// once, instead of minutes of parsing and gigabytes of nodes.
inline constexpr std::uintmax_t kMaxScriptBytes = 24u << 20;

// Reads a script file: only a regular file (not a pipe, a device or a
// folder), of at most kMaxScriptBytes, in valid UTF-8; anything else reads
// as empty text with the reason.
// `notUtf8`, if given, receives the bytes read when they were refused for
// not being UTF-8, so that the authors' tool can point at the first bad one
// without reading the file again.
ScriptText readScriptFile(const std::filesystem::path& path, std::string* notUtf8 = nullptr);

}  // namespace korvale
