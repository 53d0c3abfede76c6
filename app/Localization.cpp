/*
 * Reads string tables in the "key" = "value"; form and serves the game's texts from them.
 * TableReader scans the text once, recording each entry's line, value offsets and latest comment,
 * and parseStringTable folds the entries into a map. Localization loads one table per language on
 * first request, caches it even when loading failed, and falls back to the key for missing texts,
 * reporting each gap once. The free helpers upper-case text by ICU's locale rules, substitute a %@
 * argument and name each supported language in itself.
 */
#include "app/Localization.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/Resources.h"
#include "engine/Text.h"
#include "platform/Diagnostics.h"
#include "progress/Progress.h"

namespace korvale {
namespace {

// A single-pass cursor over the text. pos_ only moves forward, and comment_ holds the most recent
// comment seen, even one that stood before an earlier entry.
class TableReader {
 public:
  explicit TableReader(std::string_view text) : text_(text) {}

  std::optional<std::vector<StringTableEntry>> read(std::string* error) {
    std::vector<StringTableEntry> entries;
    while (true) {
      if (!skip()) return fail(error, "unclosed comment");
      // Reaching the end of the text after white space and comments is a well-formed end, so an
      // empty or comment-only table yields no entries.
      if (pos_ >= text_.size()) return entries;
      StringTableEntry entry;
      // Taken at the opening quote of the key, after the skip, so leading comments do not shift
      // it.
      entry.line = lineAt(pos_);
      entry.comment = comment_;
      auto key = quoted();
      if (!key) return fail(error, "expected a quoted key");
      if (!skip() || !consume('=')) return fail(error, "expected '='");
      if (!skip()) return fail(error, "unclosed comment");
      // valueBegin is at the opening quote and valueEnd just past the closing one, so the quotes
      // fall inside the range.
      entry.valueBegin = pos_;
      auto value = quoted();
      if (!value) return fail(error, "expected a quoted value");
      entry.valueEnd = pos_;
      if (!skip() || !consume(';')) return fail(error, "expected ';'");
      entry.key = std::move(*key);
      entry.value = std::move(*value);
      entries.push_back(std::move(entry));
    }
  }

 private:
  // Reports the line where reading stopped, and returns nullopt so callers can pass it on as the
  // empty optional.
  std::nullopt_t fail(std::string* error, const char* what) const {
    if (error) {
      *error = "line " + std::to_string(lineAt(pos_)) + ": " + what;
    }
    return std::nullopt;
  }
  std::size_t lineAt(std::size_t pos) const {
    // Counts the newlines before pos, with pos clamped to the text's length: with two newlines
    // before it, the line is 3.
    return 1 + static_cast<std::size_t>(std::count(
                   text_.begin(),
                   text_.begin() + static_cast<std::ptrdiff_t>(std::min(pos, text_.size())), '\n'));
  }
  bool consume(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Skips white space and comments; false on an unclosed block comment.
  bool skip() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++pos_;
      } else if (text_.substr(pos_, 2) == "//") {
        const auto end = text_.find('\n', pos_);
        // The comment runs from after the two slashes to the end of the line or text. pos_ is left
        // on the newline, which the next loop turn skips as white space.
        comment_ = std::string(text_.substr(pos_ + 2, end == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : end - pos_ - 2));
        pos_ = end == std::string_view::npos ? text_.size() : end;
      } else if (text_.substr(pos_, 2) == "/*") {
        const auto end = text_.find("*/", pos_ + 2);
        // An unclosed block comment fails the whole read rather than swallowing the rest.
        if (end == std::string_view::npos) return false;
        comment_ = std::string(text_.substr(pos_ + 2, end - pos_ - 2));
        pos_ = end + 2;
      } else if (text_.substr(pos_, 3) == "\xEF\xBB\xBF") {
        pos_ += 3;  // a byte-order mark
      } else {
        break;
      }
    }
    return true;
  }
  std::optional<std::string> quoted() {
    if (!consume('"')) return std::nullopt;
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash as the last byte leaves the string unclosed.
      if (pos_ >= text_.size()) return std::nullopt;
      const char e = text_[pos_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        // Any other escaped character stands for itself, so \x becomes x.
        default: out += e;
      }
    }
    // The text ended before the closing quote.
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string comment_;
};

}  // namespace

std::optional<std::vector<StringTableEntry>> readStringTableEntries(std::string_view text,
                                                                    std::string* error) {
  return TableReader(text).read(error);
}

std::optional<std::map<std::string, std::string>> parseStringTable(std::string_view text,
                                                                   std::string* error) {
  auto entries = readStringTableEntries(text, error);
  if (!entries) return std::nullopt;
  std::map<std::string, std::string> table;
  // A key that occurs twice keeps the value of its last entry.
  for (auto& entry : *entries) table[std::move(entry.key)] = std::move(entry.value);
  return table;
}

Localization::Localization(const ProgressRecord& progress, Diagnostics& diagnostics)
    : progress_(progress), diagnostics_(diagnostics) {}

const std::string& Localization::currentLanguage() const { return progress_.lang; }

const std::map<std::string, std::string>& Localization::tableFor(const std::string& lang) {
  // Each language's table is loaded once and kept until reset.
  if (const auto it = tables_.find(lang); it != tables_.end()) return it->second;
  std::map<std::string, std::string> table;
  if (const auto path = resourcePath("Localizable", "strings", lang)) {
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (auto parsed = parseStringTable(text.str(), &error)) {
      table = std::move(*parsed);
    } else {
      diagnostics_.report(path->string() + ": " + error);
    }
  } else {
    diagnostics_.report("no string table for the language \"" + lang + "\"");
  }
  // An absent, unreadable or malformed file still stores an empty table, so its report is made
  // once per language. std::map keeps the returned reference valid as other languages are added.
  return tables_.emplace(lang, std::move(table)).first->second;
}

std::string Localization::localizedString(std::string_view key) {
  const std::string& lang = currentLanguage();
  const auto& table = tableFor(lang);
  const auto it = table.find(std::string(key));
  if (it != table.end()) return it->second;
  // Reported only the first time this language and key are asked for; the key itself is returned
  // either way.
  if (reportedMissing_.emplace(lang, std::string(key)).second) {
    diagnostics_.report("no text for \"" + std::string(key) + "\" in the language \"" + lang + "\"");
  }
  return std::string(key);
}

std::string upperCased(std::string_view text, std::string_view lang) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // Upper-casing depends on the locale, so the language is passed to ICU.
  s.toUpper(icu::Locale(std::string(lang).c_str()));
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string formattedText(std::string_view format, std::string_view argument) {
  // Every %@ in the format takes the argument.
  return replaceAll(format, "%@", argument);
}

std::string Localization::localizedUpper(std::string_view key) {
  return upperCased(localizedString(key), currentLanguage());
}

void Localization::reset() {
  tables_.clear();
  reportedMissing_.clear();
}

std::map<std::string, std::string> languageNames() {
  // English and Russian have fixed names; every other supported code is named by ICU.
  std::map<std::string, std::string> names = {{"en", "English"}, {"ru", "Русский"}};
  for (const auto& code : supportedLanguages()) {
    if (names.count(code)) continue;
    // A language added as a folder is named by ICU in its own words, capitalised
    // as a menu entry: "Deutsch", "Français", "English (Pseudo-Accents)".
    const icu::Locale locale(code.c_str());
    icu::UnicodeString name;
    locale.getDisplayName(locale, name);
    if (!name.isEmpty()) {
      const UChar32 first = name.char32At(0);
      // Only the first code point is title-cased; U16_LENGTH covers one that takes a surrogate
      // pair.
      name.replace(0, U16_LENGTH(first), icu::UnicodeString(u_totitle(first)));
    }
    std::string text;
    name.toUTF8String(text);
    // A code ICU cannot name keeps the code itself.
    names[code] = text.empty() ? code : text;
  }
  return names;
}

std::string Localization::notificationText(int n, std::mt19937_64& random) {
  // A negative n draws from 0 to 9 inclusive; n = 3 reads the key notification_3.
  if (n < 0) n = std::uniform_int_distribution<int>(0, 9)(random);
  return localizedString("notification_" + std::to_string(n));
}

}  // namespace korvale
