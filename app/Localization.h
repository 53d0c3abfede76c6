#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvale {

// A string table in the `"key" = "value";` form that translation tools read
// (C-style comments allowed). Nothing when the text is malformed; `error`
// then says where.
std::optional<std::map<std::string, std::string>> parseStringTable(std::string_view text,
                                                                   std::string* error = nullptr);

// The text of a key in the table of the current language
// (resources/<lang>.lproj/Localizable.strings); a missing key shows the key.
std::string localizedString(std::string_view key);
// The same text in upper case, by the rules of the current language.
std::string localizedUpper(std::string_view key);
std::string upperCased(std::string_view text, std::string_view lang);

// The display names of the supported languages ("English", "Русский").
const std::map<std::string, std::string>& languageNames();
// The text of reminder n; for n below 0, one of the first ten at random.
std::string notificationText(int n);
// Switches the game's language: saves it and tells onLanguageChanged.
// Choosing the current language changes nothing.
void setLanguage(std::string_view code);

// Forgets the loaded tables (after the language or the resources change).
void resetLocalization();

}  // namespace korvale
