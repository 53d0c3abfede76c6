#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvale::cli {

// One message of a gettext PO file.
struct PoEntry {
  std::vector<std::string> translatorComments;  // "# "
  std::vector<std::string> extractedComments;   // "#."
  std::vector<std::string> references;          // "#:"
  std::vector<std::string> flags;               // "#,", one flag each
  std::optional<std::string> context;           // msgctxt
  std::string id;
  std::optional<std::string> idPlural;
  std::vector<std::string> translations;  // msgstr, or msgstr[0], msgstr[1]...
  std::size_t line = 0;                   // of its first keyword, from 1

  bool hasFlag(std::string_view flag) const;
  bool fuzzy() const { return hasFlag("fuzzy"); }
  // The translation, when there is one (the first plural form for a plural).
  std::string translation() const { return translations.empty() ? std::string{} : translations[0]; }
};

struct PoDocument {
  std::optional<PoEntry> header;  // the entry with the empty msgid and no context
  std::vector<PoEntry> entries;
};

struct PoError {
  std::size_t line;
  std::string message;
};

// Reads a PO file: entries, comments, flags, continuation lines and C
// escapes; obsolete entries ("#~") are left out. A file that is not valid
// PO, not UTF-8, or declares another charset gives the first error.
struct PoReadResult {
  std::optional<PoDocument> document;
  std::optional<PoError> error;
};
PoReadResult readPo(std::string_view text);

// The text of a PO file: the header (its fields, each "Name: value") and the
// entries, strings escaped and long ones wrapped as gettext's tools do.
std::string writePo(const std::vector<std::string>& headerFields,
                    const std::vector<PoEntry>& entries);

// A PO string literal of `text` after `keyword`: one line when it fits,
// otherwise an empty first line and pieces that break after spaces and
// after each line feed.
std::string poString(std::string_view keyword, std::string_view text);

}  // namespace korvale::cli
