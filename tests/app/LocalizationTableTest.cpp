/*
 * Checks the game's English and Russian string tables under the resources folder, and the parser
 * that reads them. Each table file is read whole by readFile, parsed by parseStringTable through
 * loadTable, and then checked against lists kept here: kUsedKeys and kUsedKeyFamilies give every
 * key the code looks up, and kFormatArguments gives the placeholders each format must hold.
 * Separate readers here (placeholders, entryKeys, isValidUtf8 and hasCyrillic) look at the raw
 * text, so a table is checked by more than the parser's own view of it. The last tests run the
 * parser on small texts whose results are known.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/Localization.h"
#include "app/TANotification.h"

#ifndef KORVALE_RESOURCE_DIR_FOR_TESTS
#error "KORVALE_RESOURCE_DIR_FOR_TESTS must name the resources/ folder"
#endif

namespace korvale {
namespace {

using Table = std::map<std::string, std::string>;

// Each language has its table at <lang>.lproj/Localizable.strings; the tests that loop over this
// list check both, and SCOPED_TRACE names the language in a failure.
const std::vector<std::string> kLanguages = {"en", "ru"};

// Every key the game looks up. This list is the guard: a key the code asks for that is missing
// from a table shows up on screen as the key itself.
struct UsedKey {
  std::string_view key;
  std::string_view where;
};
constexpr UsedKey kUsedKeys[] = {
    {"change_reply", "chat: swipe button on a reply; change-reply explanation"},
    {"end_count_message", "chat: happy-ending panel, not every happy ending found yet"},
    {"end_count_all_message", "chat: happy-ending panel, every happy ending found"},
    {"end_count_message_script", "chat: happy-ending panel of an author's script"},
    {"end_count_all_message_script", "chat: happy-ending panel of an author's script, all found"},
    {"game_over_script", "chat: bad-ending panel of an author's script"},
    {"start_new_game", "ending panel and rewind menu"},
    {"choose_episode", "ending panel, rewind menu, episode chooser and its confirmation"},
    {"change_reply_title", "ending panel, rewind menu, change-reply explanation"},
    {"rewind_story", "menu row and rewind menu title"},
    {"choose_episode_description", "episode chooser footer"},
    {"cancel", "episode chooser button"},
    {"rewind_story_ask", "episode confirmation message"},
    {"chandeReplyInfo1", "change-reply explanation"},
    {"chandeReplyInfo2", "change-reply explanation"},
    {"chandeReplyDescription", "change-reply explanation"},
    {"new_game", "new-game confirmation title"},
    {"new_game_ask", "new-game confirmation message"},
    {"yes", "confirmation buttons"},
    {"no", "confirmation buttons"},
    {"ok", "information popup button"},
    {"menu", "menu title"},
    {"music", "menu row"},
    {"sound", "menu row"},
    {"language", "menu row and language chooser title"},
    {"open_endings", "menu row and endings list title"},
    {"share", "menu row"},
    {"rate_game", "menu row and rating dialog button"},
    {"download_the_game", "share message"},
    {"not_complete_game_title", "endings row with no ending found"},
    {"not_complete_game_message", "endings row with no ending found"},
    {"like_game_ask", "rating dialog title"},
    {"rate_game_ask1", "rating dialog text"},
    {"rate_game_ask2", "rating dialog text"},
    {"another_time", "rating dialog button"},
    {"never", "rating dialog button"},
    {"copied", "window: after the share text is copied"},
    {"link_not_opened", "window: a page no browser could open"},
    {"reminders_ask", "reminders question title"},
    {"reminders_ask_message", "reminders question message"},
    {"reminders_allow", "reminders question button"},
    {"reminders_not_now", "reminders question button"},
    {"reminders", "menu switch row"},
    {"terminal_greeting", "terminal game: first line"},
    {"terminal_help", "terminal game: h"},
    {"terminal_you", "terminal game: before the player's replies"},
    {"terminal_story_so_far", "terminal game: before a restored chat"},
    {"terminal_episode", "terminal game: play enters an episode"},
    {"terminal_new_game", "terminal game: n"},
    {"terminal_episodes", "terminal game: e"},
    {"terminal_no_episode", "terminal game: e N out of range"},
    {"terminal_replies", "terminal game: r"},
    {"terminal_no_reply_to_change", "terminal game: r K out of range"},
    {"terminal_no_replies_yet", "terminal game: r before any reply"},
    {"terminal_no_reply_to_choose", "terminal game: a reply number out of range"},
    {"terminal_nothing_to_choose", "terminal game: a reply number with nothing offered"},
    {"terminal_reply_kept", "terminal game: a reply number typed while the story pauses"},
    {"terminal_unknown_command", "terminal game: anything else typed"},
    {"terminal_happy_ending", "terminal game: ending panel"},
    {"terminal_bad_ending", "terminal game: ending panel"},
    {"terminal_what_next", "terminal game: ending panel"},
    {"terminal_quit", "terminal game: ending panel"},
    {"terminal_script_reloaded", "terminal game: the watched script was saved"},
    {"terminal_script_unusable", "terminal game: the watched script cannot be played"},
    {"terminal_greeting_unsaved", "terminal game: first line when the store could not be opened"},
    {"notice_saving_failed", "notice: a save failed"},
    {"notice_saving_works_again", "notice: saving works again"},
    {"notice_saved_game_set_aside", "notice: the saved game could not be read, kept aside"},
    {"notice_saved_game_untouched", "notice: the saved game could not be read nor kept aside"},
    {"notice_store_set_aside", "notice: the store's file was damaged, kept aside"},
    {"notice_store_locked", "notice: another game holds the store"},
    {"notice_store_no_access", "notice: the store's folder cannot be written"},
    {"notice_store_not_a_folder", "notice: something else is where the store should be"},
    {"notice_store_unavailable", "notice: the store cannot be opened"},
    {"notice_story_unreadable", "window: the story's script cannot be read"},
    {"notice_story_loops", "notice: the story jumps on for ever without a message"},
    {"message_cut", "chat: the end of a message too long to show whole"},
    {"reading_speed", "menu row"},
    {"reading_speed_slower", "menu row: reading speed"},
    {"reading_speed_normal", "menu row: reading speed"},
    {"reading_speed_faster", "menu row: reading speed"},
    {"reading_speed_per_tap", "menu row: reading speed"},
    {"text_size", "menu row"},
    {"reduce_motion", "menu switch row"},
    {"read_aloud", "menu switch row"},
    {"read_aloud_on", "read aloud: said when the switch is turned on"},
    {"notice_read_aloud_failed", "notice: the voice could not speak"},
    {"a11y_character", "screen reader: the speaker of the other side's messages"},
    {"a11y_player", "screen reader: the speaker of the player's replies"},
    {"a11y_typing", "screen reader: the typing indicator"},
    {"a11y_chat", "screen reader: the chat list"},
    {"a11y_close_menu", "screen reader: the menu's close button"},
    {"a11y_back", "screen reader: the endings list's back button"},
    {"a11y_replies", "screen reader: the group of reply buttons"},
    {"a11y_change_reply", "screen reader: the change-reply action of a reply"},
    {"a11y_more_notices", "screen reader: the count of notices behind the one shown"},
    {"a11y_dismiss_notice", "screen reader: the notice bar's close button"},
};

// Keys the code builds as a prefix followed by a number from 0 to count - 1.
struct UsedKeyFamily {
  std::string_view prefix;
  // How many numbers follow the prefix: a count of 5 gives the suffixes 0 to 4.
  int count;
  std::string_view where;
};
constexpr UsedKeyFamily kUsedKeyFamilies[] = {
    {"game_over_title_", 5, "bad-ending panel, random digit"},
    {"game_over_message_", 5, "bad-ending panel, random digit"},
    {"notification_", 13, "reminders"},
};

// The keys the code uses as formats, with the arguments it passes. Every other key is shown as
// it is or used as a format without arguments, so it must hold no placeholder.
const std::map<std::string, std::vector<std::string>> kFormatArguments = {
    {"end_count_message", {"%d", "%d"}},  // happy endings found, and in the story
    {"end_count_all_message", {"%d"}},    // happy endings in the story
    {"end_count_message_script", {"%d", "%d"}},
    {"end_count_all_message_script", {"%d", "%d"}},
    {"terminal_episode", {"%@", "%@"}},             // the episode's number, its name
    {"terminal_reply_kept", {"%@"}},                // what was typed
    {"rewind_story_ask", {"%@"}},                   // the chosen row's title
    {"terminal_greeting", {"%@"}},                  // the store's path
    {"terminal_no_episode", {"%@", "%@"}},          // what was typed, the episodes reached
    {"terminal_no_reply_to_change", {"%@", "%@"}},  // what was typed, the replies' numbers
    {"terminal_no_reply_to_choose", {"%@", "%@"}},  // what was typed, the offered numbers
    {"terminal_unknown_command", {"%@"}},           // what was typed
    {"terminal_script_reloaded", {"%@"}},           // the script's file
    {"terminal_script_unusable", {"%@", "%@"}},     // the script's file, why
    {"message_cut", {"%@"}},                        // the characters not shown
    {"a11y_more_notices", {"%@"}},                  // notices behind the one shown
};

// Plain keys come first, then each family's prefix with 0 to count - 1, so "notification_" with
// count 13 adds notification_0 through notification_12.
std::vector<std::string> usedKeys() {
  std::vector<std::string> keys;
  for (const auto& used : kUsedKeys) keys.emplace_back(used.key);
  for (const auto& family : kUsedKeyFamilies) {
    for (int n = 0; n < family.count; ++n)
      keys.push_back(std::string(family.prefix) + std::to_string(n));
  }
  return keys;
}

// For "ru" this gives <resources>/ru.lproj/Localizable.strings.
std::filesystem::path tablePath(const std::string& lang) {
  return std::filesystem::path(KORVALE_RESOURCE_DIR_FOR_TESTS) / (lang + ".lproj") /
         "Localizable.strings";
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  // Opened in binary mode so the bytes reach the UTF-8 and parser checks unchanged; nothing is
  // returned when the file cannot be opened.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The table of a language; fails the calling test when the file is absent or malformed.
Table loadTable(const std::string& lang) {
  const auto text = readFile(tablePath(lang));
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and only
  // work in functions returning void; the failure is still recorded, and the caller gets an empty
  // table and goes on with no entries.
  EXPECT_TRUE(text) << "cannot read " << tablePath(lang);
  if (!text) return {};
  std::string error;
  auto table = parseStringTable(*text, &error);
  EXPECT_TRUE(table) << tablePath(lang) << ": " << error;
  return table ? *table : Table{};
}

// The printf-style placeholders of a text, in order ("%d", "%@", "%1$s", ...); "%%" is a literal
// percent sign. Nothing when a '%' starts no placeholder: such a text breaks when formatted.
std::optional<std::vector<std::string>> placeholders(std::string_view text) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    // j walks the conversion specification after the '%': an optional argument number with '$',
    // then flags, width, precision, length modifiers and one conversion character.
    std::size_t j = i + 1;
    const auto digits = [&] {
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    };
    const auto oneOf = [&](std::string_view set) {
      return j < text.size() && set.find(text[j]) != std::string_view::npos;
    };
    // Digits count as an argument number only when a '$' follows them; otherwise j goes back and
    // the same digits are read again below as the width, so "%10d" yields "%10d" and "%2$s" yields
    // "%2$s".
    const std::size_t position = j;
    digits();
    j = oneOf("$") && j > position ? j + 1 : position;  // "%2$s": the argument's number
    while (oneOf("-+ #0'")) ++j;
    digits();
    if (oneOf(".")) {
      ++j;
      digits();
    }
    while (oneOf("hlLqzjt")) ++j;
    // Any other character, or the end of the text, after the '%' is no conversion: "100%!" and a
    // trailing '%' both give nothing.
    if (!oneOf("@dDiuUxXoOfFeEgGaAcCsSp")) return std::nullopt;
    // The placeholder is kept as written, from the '%' through the conversion character, and the
    // scan resumes after it.
    found.emplace_back(text.substr(i, j - i + 1));
    i = j;
  }
  // Numbered placeholders may be reordered by a translation; plain ones may not.
  const bool numbered =
      !found.empty() && std::all_of(found.begin(), found.end(), [](const std::string& p) {
        return p.find('$') != std::string::npos;
      });
  // Sorting as text puts "%1$d" before "%2$s", so a translation that swaps numbered arguments
  // yields the same list; a text that mixes numbered and plain placeholders keeps its written
  // order.
  if (numbered) std::sort(found.begin(), found.end());
  return found;
}

// The keys of every `"key" = "value";` entry, in file order, duplicates included. Read apart from
// the parser (which keeps only the last of equal keys) so that a repeated key is seen.
std::vector<std::string> entryKeys(std::string_view text) {
  // Only quoted texts and the '=' and ';' marks matter for finding keys; every other character
  // outside comments is skipped.
  struct Token {
    bool quoted;
    std::string text;  // a quoted text as written, or one punctuation character
  };
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, 2) == "//") {
      // A line comment runs to the newline, or to the end of the text when the last line has none.
      i = std::min(text.find('\n', i), text.size());
    } else if (text.substr(i, 2) == "/*") {
      // An unclosed block comment ends the scan: the min with size - 2, then + 2, lands exactly on
      // size.
      i = std::min(text.find("*/", i + 2), text.size() - 2) + 2;
    } else if (text[i] == '"') {
      // A backslash skips the character after it, so an escaped quote does not end the text; on a
      // trailing backslash j can pass the end, and the min below keeps the substring inside the
      // text.
      std::size_t j = i + 1;
      while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      tokens.push_back({true, std::string(text.substr(i + 1, std::min(j, text.size()) - i - 1))});
      i = j + 1;
    } else if (text[i] == '=' || text[i] == ';') {
      tokens.push_back({false, std::string(1, text[i])});
      ++i;
    } else {
      ++i;
    }
  }
  std::vector<std::string> keys;
  for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
    // A key is a quoted text directly followed by '='; the value is followed by ';' and so is not
    // counted. For "a"="1";"b"="2"; the tokens are a = 1 ; b = 2 ; and the keys are a and b.
    if (tokens[k].quoted && !tokens[k + 1].quoted && tokens[k + 1].text == "=") {
      keys.push_back(tokens[k].text);
    }
  }
  return keys;
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the number of continuation bytes: none below 0x80, one for 110xxxxx, two
    // for 1110xxxx, three for 11110xxx; any other lead byte, including a stray continuation byte,
    // fails.
    const int extra = c < 0x80           ? 0
                      : (c >> 5) == 0x6  ? 1
                      : (c >> 4) == 0xE  ? 2
                      : (c >> 3) == 0x1E ? 3
                                         : -1;
    // The whole sequence must fit, so a two-byte lead in the last position fails here.
    if (extra < 0 || i + extra >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      // Each continuation byte must have the form 10xxxxxx.
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// A letter of the Russian alphabet in UTF-8 (U+0400..U+04FF).
bool hasCyrillic(std::string_view text) {
  // Lead bytes 0xD0 to 0xD3 start the two-byte sequences for U+0400 to U+04FF; a continuation byte
  // must follow, so a lone lead byte does not count. One such letter anywhere is enough.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if ((c == 0xD0 || c == 0xD1 || c == 0xD2 || c == 0xD3) && (next & 0xC0) == 0x80) return true;
  }
  return false;
}

TEST(LocalizationTableTest, BothTablesAreReadableUtf8AndParse) {
  for (const auto& lang : kLanguages) {
    SCOPED_TRACE(lang);
    const auto text = readFile(tablePath(lang));
    // ASSERT returns from the whole test, so an unreadable table also stops the check of any
    // language after it.
    ASSERT_TRUE(text) << "cannot read " << tablePath(lang);
    EXPECT_TRUE(isValidUtf8(*text));
    std::string error;
    const auto table = parseStringTable(*text, &error);
    ASSERT_TRUE(table) << tablePath(lang) << ": " << error;
    EXPECT_FALSE(table->empty());
  }
}

TEST(LocalizationTableTest, BothLanguagesHaveTheSameKeys) {
  const Table en = loadTable("en");
  const Table ru = loadTable("ru");
  // Checked both ways, so a key added to only one table is reported with the language that has it.
  for (const auto& [key, value] : en) EXPECT_TRUE(ru.count(key)) << "only in en: " << key;
  for (const auto& [key, value] : ru) EXPECT_TRUE(en.count(key)) << "only in ru: " << key;
}

TEST(LocalizationTableTest, EveryKeyTheGameUsesIsPresent) {
  for (const auto& lang : kLanguages) {
    SCOPED_TRACE(lang);
    const Table table = loadTable(lang);
    for (const auto& key : usedKeys()) EXPECT_TRUE(table.count(key)) << "missing: " << key;
  }
}

TEST(LocalizationTableTest, EachKeyIsWrittenOnce) {
  for (const auto& lang : kLanguages) {
    SCOPED_TRACE(lang);
    const auto text = readFile(tablePath(lang));
    ASSERT_TRUE(text);
    std::map<std::string, int> seen;
    for (const auto& key : entryKeys(*text)) ++seen[key];
    for (const auto& [key, count] : seen) EXPECT_EQ(count, 1) << "repeated key: " << key;
    // The independent reading found every entry the parser did.
    EXPECT_EQ(seen.size(), loadTable(lang).size());
  }
}

TEST(LocalizationTableTest, NoValueIsEmptyOrPadded) {
  // Only space, tab and newline count as white space here.
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  for (const auto& lang : kLanguages) {
    SCOPED_TRACE(lang);
    for (const auto& [key, value] : loadTable(lang)) {
      EXPECT_FALSE(value.empty()) << key << " is empty";
      // Skipping keeps front() and back() off an empty string, where calling them is undefined.
      if (value.empty()) continue;
      EXPECT_FALSE(isSpace(value.front())) << key << " starts with white space";
      EXPECT_FALSE(isSpace(value.back())) << key << " ends with white space";
    }
  }
}

TEST(LocalizationTableTest, EachLanguageIsWrittenInItsOwnAlphabet) {
  // English values may hold no Cyrillic letter, and each Russian value must hold at least one, so
  // an English value copied over untranslated fails.
  for (const auto& [key, value] : loadTable("en")) {
    EXPECT_FALSE(hasCyrillic(value)) << "en " << key << " = " << value;
  }
  for (const auto& [key, value] : loadTable("ru")) {
    EXPECT_TRUE(hasCyrillic(value)) << "ru " << key << " is not translated: " << value;
  }
}

// After a bad ending the game sends only the narrator's reminders; the tables
// must give the narrator the numbers the code takes for the narrator's.
TEST(LocalizationTableTest, NikaSpeaksOnlyInHerOwnReminders) {
  const std::map<std::string, std::string> nikaMark = {{"en", "Nika:"}, {"ru", "Ника:"}};
  for (const auto& lang : kLanguages) {
    SCOPED_TRACE(lang);
    const Table table = loadTable(lang);
    // Reminders 0 to 9 are checked here; one missing from the table is skipped and left to the
    // presence test.
    for (int n = 0; n < 10; ++n) {
      const auto it = table.find("notification_" + std::to_string(n));
      if (it == table.end()) continue;  // reported by EveryKeyTheGameUsesIsPresent
      // rfind from position 0 matches only at the start, so this tests whether the text begins
      // with the mark.
      const bool nikas = it->second.rfind(nikaMark.at(lang), 0) == 0;
      // The two must differ: a reminder starts with the mark exactly when isNarratorReminder(n) is
      // false for its number.
      EXPECT_NE(nikas, TANotification::isNarratorReminder(n)) << n << ": " << it->second;
    }
  }
}

TEST(LocalizationTableTest, PlaceholdersMatchBetweenLanguages) {
  const Table en = loadTable("en");
  const Table ru = loadTable("ru");
  for (const auto& [key, english] : en) {
    const auto it = ru.find(key);
    if (it == ru.end()) continue;  // reported by BothLanguagesHaveTheSameKeys
    // A text with a stray '%' gives no list; then only the stray '%' is reported and the lists are
    // not compared.
    const auto inEnglish = placeholders(english);
    const auto inRussian = placeholders(it->second);
    EXPECT_TRUE(inEnglish) << "en " << key << " has a stray '%': " << english;
    EXPECT_TRUE(inRussian) << "ru " << key << " has a stray '%': " << it->second;
    if (inEnglish && inRussian) {
      // Plain placeholders must match in order; numbered ones match in any order, since
      // placeholders sorted them.
      EXPECT_EQ(*inEnglish, *inRussian) << key;
    }
  }
}

TEST(LocalizationTableTest, FormatsTakeExactlyTheArgumentsTheCodePasses) {
  for (const auto& lang : kLanguages) {
    SCOPED_TRACE(lang);
    const Table table = loadTable(lang);
    for (const auto& key : usedKeys()) {
      const auto it = table.find(key);
      if (it == table.end()) continue;  // reported by EveryKeyTheGameUsesIsPresent
      const auto format = kFormatArguments.find(key);
      // A key absent from kFormatArguments must hold no placeholder at all.
      const auto expected =
          format == kFormatArguments.end() ? std::vector<std::string>{} : format->second;
      // Comparing optionals also fails on a stray '%', since an empty optional never equals a
      // list.
      EXPECT_EQ(placeholders(it->second), std::optional(expected)) << key << " = " << it->second;
    }
  }
}

TEST(LocalizationTableTest, PlaceholderReadingSeesWhatPrintfSees) {
  using List = std::vector<std::string>;
  EXPECT_EQ(placeholders("no arguments"), std::optional(List{}));
  EXPECT_EQ(placeholders("100%% sure"), std::optional(List{}));
  EXPECT_EQ(placeholders("%d of 10, %@"), std::optional(List{"%d", "%@"}));
  EXPECT_EQ(placeholders("%ld and %.2f"), std::optional(List{"%ld", "%.2f"}));
  // Reordered numbered placeholders read the same after sorting.
  EXPECT_EQ(placeholders("%2$s, %1$d"), placeholders("%1$d %2$s"));
  // Plain placeholders in another order do not, because printf takes them by position.
  EXPECT_NE(placeholders("%d %@"), placeholders("%@ %d"));
  EXPECT_EQ(placeholders("50% off"), std::optional(List{"% o"}));  // printf reads "% o" too
  // '!' is no conversion character, so the text counts as broken.
  EXPECT_EQ(placeholders("100%!"), std::nullopt);
  EXPECT_EQ(placeholders("ends with %"), std::nullopt);
}

// The parser itself.

struct ParseCase {
  const char* name;
  std::string_view text;
  std::optional<Table> table;  // nothing: the text is malformed
  int errorLine;               // for malformed text: the line the error names
};

const ParseCase kParseCases[] = {
    {"empty text", "", Table{}, 0},
    {"only comments", "/* a */\n// b\n", Table{}, 0},
    {"comments between every token",
     "/* head\n   two lines */\n// line\n\"a\" /* x */ = // y\n \"b\" /* z */ ; // tail",
     Table{{"a", "b"}}, 0},
    {"comment marks inside quotes are text", R"("url" = "https://example.org/*x*/";)",
     Table{{"url", "https://example.org/*x*/"}}, 0},
    {"escapes", R"("say \"hi\"" = "a \"b\" c\\d\ne";)", Table{{"say \"hi\"", "a \"b\" c\\d\ne"}},
     0},
    {"several entries, no white space", R"("a"="1";"b"="2";)", Table{{"a", "1"}, {"b", "2"}}, 0},
    {"byte-order mark", "\xEF\xBB\xBF\"a\" = \"b\";", Table{{"a", "b"}}, 0},
    {"utf-8 and placeholders kept", "\"k\" = \"Корвале «%@» %d\";", Table{{"k", "Корвале «%@» %d"}},
     0},
    {"missing semicolon before another entry", "\"a\" = \"1\";\n\"b\" = \"2\" \"c\" = \"3\";",
     std::nullopt, 2},
    {"missing semicolon at the end, after comments and an escaped line break",
     "/* header\n   two lines */\n\"a\" = \"x\\ny\";  // not a line break\n\"b\" = \"2\"",
     std::nullopt, 4},
    {"unclosed comment", "\"a\" = \"1\";\n/* never closed\n\"b\" = \"2\";", std::nullopt, 2},
    {"unclosed value", "\"a\" = \"1\";\n\"b\" = \"2;", std::nullopt, 2},
    {"missing equals sign", "\"a\" \"b\";", std::nullopt, 1},
    {"unquoted key", "// first\na = \"b\";", std::nullopt, 2},
};

// Takes the number after the first "line " in the error text; -1 when there is none, which no case
// expects, so an error that names no line fails the comparison.
int errorLine(const std::string& error) {
  std::smatch match;
  if (!std::regex_search(error, match, std::regex(R"(line (\d+))"))) return -1;
  return std::stoi(match[1]);
}

TEST(StringTableParserTest, ReadsTheTableOrSaysWhereItIsWrong) {
  for (const auto& c : kParseCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto table = parseStringTable(c.text, &error);
    // For good text the error is printed only to explain a failure; for malformed text only the
    // line it names is checked, not its wording.
    if (c.table) {
      ASSERT_TRUE(table) << error;
      EXPECT_EQ(*table, *c.table);
    } else {
      EXPECT_FALSE(table);
      EXPECT_EQ(errorLine(error), c.errorLine) << error;
    }
  }
}

TEST(StringTableParserTest, MalformedTextWithoutAnErrorSinkIsRejectedQuietly) {
  // With nullptr as the error sink the parser must still return nothing, both for an unfinished
  // entry and for an unclosed comment.
  EXPECT_FALSE(parseStringTable("\"a\" = ", nullptr));
  EXPECT_FALSE(parseStringTable("/* open", nullptr));
}

}  // namespace
}  // namespace korvale
