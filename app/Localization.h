#pragma once

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvale {

class Diagnostics;
struct ProgressRecord;

// One entry of a string table as it stands in its file.
struct StringTableEntry {
  std::string key;
  std::string value;
  std::size_t line = 1;       // of the key, from 1
  std::size_t valueBegin = 0;  // byte offsets of the value's quoted text, quotes included
  std::size_t valueEnd = 0;
  std::string comment;  // the last comment before it, without its marks
};

// The entries of a string table in the order of the file; nothing when the
// text is malformed (`error` then says where).
std::optional<std::vector<StringTableEntry>> readStringTableEntries(std::string_view text,
                                                                    std::string* error = nullptr);

// A string table in the `"key" = "value";` form that translation tools read
// (C-style comments allowed). Nothing when the text is malformed; `error`
// then says where.
std::optional<std::map<std::string, std::string>> parseStringTable(std::string_view text,
                                                                   std::string* error = nullptr);

std::string upperCased(std::string_view text, std::string_view lang);

// A string table's text used as a format with one text argument ("%@").
std::string formattedText(std::string_view format, std::string_view argument);

// The names of the supported languages, each in itself ("English", "Русский",
// "Deutsch").
std::map<std::string, std::string> languageNames();

// Every text of the game outside the story, in the language of the player's
// progress record: resources/<lang>.lproj/Localizable.strings, read on first
// use. A missing key shows the key itself (and is reported once).
class Localization {
 public:
  Localization(const ProgressRecord& progress, Diagnostics& diagnostics);

  std::string localizedString(std::string_view key);
  // The same text in upper case, by the rules of the current language.
  std::string localizedUpper(std::string_view key);
  // The text of reminder n; for n below 0, one of the first ten drawn by `random`.
  std::string notificationText(int n, std::mt19937_64& random);
  // The language the texts are in now.
  const std::string& currentLanguage() const;

  // Forgets the loaded tables (after the resources change).
  void reset();

 private:
  const std::map<std::string, std::string>& tableFor(const std::string& lang);

  const ProgressRecord& progress_;
  Diagnostics& diagnostics_;
  std::map<std::string, std::map<std::string, std::string>> tables_;
  std::set<std::pair<std::string, std::string>> reportedMissing_;
};

}  // namespace korvale
