#include "app/Localization.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "app/Hooks.h"
#include "engine/Resources.h"
#include "progress/Progress.h"

namespace korvale {
namespace {

class TableReader {
 public:
  explicit TableReader(std::string_view text) : text_(text) {}

  std::optional<std::map<std::string, std::string>> read(std::string* error) {
    std::map<std::string, std::string> table;
    while (true) {
      if (!skip()) return fail(error, "unclosed comment");
      if (pos_ >= text_.size()) return table;
      auto key = quoted();
      if (!key) return fail(error, "expected a quoted key");
      if (!skip() || !consume('=')) return fail(error, "expected '='");
      if (!skip()) return fail(error, "unclosed comment");
      auto value = quoted();
      if (!value) return fail(error, "expected a quoted value");
      if (!skip() || !consume(';')) return fail(error, "expected ';'");
      table[*key] = *value;
    }
  }

 private:
  std::nullopt_t fail(std::string* error, const char* what) const {
    if (error) {
      const auto line = 1 + std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(
                                                                           std::min(pos_, text_.size())),
                                       '\n');
      *error = "line " + std::to_string(line) + ": " + what;
    }
    return std::nullopt;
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
        pos_ = end == std::string_view::npos ? text_.size() : end;
      } else if (text_.substr(pos_, 2) == "/*") {
        const auto end = text_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) return false;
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
      if (pos_ >= text_.size()) return std::nullopt;
      const char e = text_[pos_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        default: out += e;
      }
    }
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

std::map<std::string, std::map<std::string, std::string>>& tables() {
  static std::map<std::string, std::map<std::string, std::string>> loaded;
  return loaded;
}

std::string currentLanguage() {
  return Progress::shared ? Progress::shared->lang : defaultLanguage();
}

const std::map<std::string, std::string>& tableFor(const std::string& lang) {
  auto& all = tables();
  if (const auto it = all.find(lang); it != all.end()) return it->second;
  std::map<std::string, std::string> table;
  if (const auto path = resourcePath("Localizable", "strings", lang)) {
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (auto parsed = parseStringTable(text.str(), &error)) {
      table = std::move(*parsed);
    } else {
      std::fprintf(stderr, "%s: %s\n", path->string().c_str(), error.c_str());
    }
  }
  return all.emplace(lang, std::move(table)).first->second;
}

}  // namespace

std::optional<std::map<std::string, std::string>> parseStringTable(std::string_view text,
                                                                   std::string* error) {
  return TableReader(text).read(error);
}

std::string localizedString(std::string_view key) {
  const auto& table = tableFor(currentLanguage());
  const auto it = table.find(std::string(key));
  return it == table.end() ? std::string(key) : it->second;
}

std::string upperCased(std::string_view text, std::string_view lang) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  s.toUpper(icu::Locale(std::string(lang).c_str()));
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string localizedUpper(std::string_view key) {
  return upperCased(localizedString(key), currentLanguage());
}

void resetLocalization() { tables().clear(); }

const std::map<std::string, std::string>& languageNames() {
  static const std::map<std::string, std::string> names = {{"en", "English"},
                                                           {"ru", "Русский"}};
  return names;
}

std::string notificationText(int n) {
  if (n < 0) {
    static std::mt19937 random{std::random_device{}()};
    n = std::uniform_int_distribution<int>(0, 9)(random);
  }
  return localizedString("notification_" + std::to_string(n));
}

void setLanguage(std::string_view code) {
  if (!Progress::shared || !isSupportedLanguage(code) || Progress::shared->lang == code) return;
  Progress::shared->lang = std::string(code);
  Progress::shared->save();
  AppHooks::onLanguageChanged();
}

}  // namespace korvale
