/*
 * Tests the `po` command, which exports a story script or a string table to PO and imports a
 * translated PO back into a script or table, along with the PO reader and writer and the
 * placeholder check. The Po fixture gives each test an empty temporary folder named by process id
 * and test name, and translatedPo builds a PO by exporting a source and filling chosen entries by
 * msgctxt. Round trips are judged by compareStructure, by substrings of treeJson and by the keyed
 * texts of storyStrings. Refusals are judged by exit status 1, an absent output file and the PO
 * line of the first diagnostic. The last tests run gettext's msgfmt, msgunfmt and msgmerge and
 * translate-toolkit's podebug through the shell.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/Localization.h"
#include "cli/CliTestSupport.h"
#include "cli/Parallel.h"
#include "cli/PoCommand.h"
#include "cli/PoFile.h"
#include "cli/StoryStrings.h"
#include "cli/TreeJson.h"
#include "engine/Resources.h"
#include "engine/Script.h"

namespace korvale::cli {
namespace {

namespace fs = std::filesystem;
using testing::bundledScriptPath;
using testing::diagnostics;
using testing::fixturePath;
using testing::lineContaining;
using testing::readText;
using testing::runCommand;

// This story holds 11 texts, the total that the import counts below add up to.
const std::string kStory = "po_every_kind_of_text.txt";

class Po : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name keeps the tests of one process apart, and the process id keeps processes
    // running at the same time apart; remove_all first clears anything an earlier run with the
    // same id left behind.
    folder_ = fs::temp_directory_path() /
              ("korvale-po-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  // Binary mode writes the bytes exactly as given, with no line-ending translation, so the file's
  // lines are exactly those of text.
  static void write(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  static std::string read(const std::string& file) {
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The PO of `source` with the given translations (by msgctxt) and flags.
  std::string translatedPo(const std::string& source,
                           const std::map<std::string, std::string>& translations,
                           const std::set<std::string>& fuzzy = {}) {
    // Export without -o writes the PO to standard output. Each entry is looked up by its msgctxt,
    // which is dereferenced, so every exported entry is taken to have one; entries not named in
    // translations are left as exported.
    const auto exported = runCommand(poCommand, {"export", source});
    EXPECT_EQ(exported.status, 0) << exported.err;
    auto po = readPo(exported.out);
    EXPECT_FALSE(po.error) << po.error->line << ": " << po.error->message;
    std::vector<PoEntry> entries = po.document->entries;
    std::set<std::string> used;
    for (auto& entry : entries) {
      const auto it = translations.find(*entry.context);
      if (it == translations.end()) continue;
      entry.translations = {it->second};
      if (fuzzy.count(*entry.context)) entry.flags.push_back("fuzzy");
      used.insert(it->first);
    }
    // Every key of translations must have matched an entry, so a misspelled key fails the test
    // instead of quietly translating nothing.
    EXPECT_EQ(used.size(), translations.size()) << "a key of the test names no entry";
    return writePo({"Content-Type: text/plain; charset=UTF-8"}, entries);
  }

  static std::string treeOf(const std::string& text) {
    // The script is parsed with a null second argument and rendered as tree JSON, which the tests
    // search with substrings such as "title":"...".
    const auto script = Script::create(text, nullptr);
    return treeJson(*script);
  }

  fs::path folder_;
};

bool haveTool(const std::string& name) {
  // The shell builtin `command -v` exits with 0 only when the tool is found; its output is
  // discarded.
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

int shell(const std::string& command) {
  // Returns the raw status of system, so the tests only compare it with 0.
  return std::system(command.c_str());
}

// Each kind of text translated alone: the script that comes back shows the
// translation in that place and nowhere else, and does everything the
// source does (the commands, conditions and items are the source's own).
TEST_F(Po, EachKindOfTextRoundTrips) {
  const std::string source = fixturePath(kStory);
  const std::string sourceText = readText(source);
  struct Case {
    std::string key;
    std::string translation;
    std::vector<std::string> shown;  // texts the translated tree must hold
  };
  // A button's translation keeps the source's command and condition: for button0 the bracketed
  // part becomes the title, the reply is built from the title and the rest, and '&& ++patience 1
  // && >> 1 &&' remains. Quotes and backslashes in a message appear escaped in the JSON tree.
  const std::vector<Case> cases = {
      {"b0.name", "Der Fährmann", {"\"name\":\"Der Fährmann\""}},
      {"b0.p0.writer0", "Morgengrauen, am Steg.", {"\"text\":\"Morgengrauen, am Steg.\""}},
      {"b0.p0.message1", "Die Fähre ist wieder spät.", {"\"text\":\"Die Fähre ist wieder spät.\""}},
      {"b0.p0.command2.then", "Noch keine Spur.", {"??late?? Noch keine Spur. :: There it is"}},
      {"b0.p0.command2.else",
       "Da ist sie, pünktlich.",
       {"Still no sign of it. :: Da ist sie, pünktlich."}},
      {"b0.p0.command3.chance2", "Das Horn ertönt.", {"|| 50% >> 1 || 50% Das Horn ertönt. ||"}},
      {"b0.p0.button0",
       "[Warten.] Ich bleibe am Steg.",
       {"\"title\":\"Warten.\"", "\"reply\":\"Warten. Ich bleibe am Steg. \"",
        "&& ++patience 1 && >> 1 &&"}},
      {"b0.p0.button1", "[Am Ufer entlang.]", {"\"title\":\"Am Ufer entlang.\""}},
      {"b0.p0.button2",
       "Lieber den Bus",
       {"\"title\":\"Lieber den Bus \"", "\"condition\":\"patience > 0\""}},
      {"b0.p1.message0",
       "„Einsteigen!“ ruft ein \"Matrose\" mit \\ auf der Mütze.",
       {"ruft ein \\\"Matrose\\\" mit \\\\ auf der Mütze."}},
      {"b0.p1.ending1", "Endlich über das Wasser.", {"\"text\":\"Endlich über das Wasser.\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string po = path("one.po");
    const std::string target = path("target.txt");
    // Removing the previous case's output means an import that writes nothing cannot pass by
    // leaving an old file behind.
    fs::remove(target);
    write(po, translatedPo(source, {{c.key, c.translation}}));
    const auto imported = runCommand(poCommand, {"import", source, po, "-o", target});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // One of the story's 11 texts is translated, none is fuzzy, and the other 10 keep the source's
    // text.
    EXPECT_NE(imported.err.find("1 translated, 0 fuzzy, 10 untranslated"), std::string::npos)
        << imported.err;
    const std::string result = read(target);
    EXPECT_FALSE(compareStructure(sourceText, result).difference);
    const std::string tree = treeOf(result);
    for (const auto& shown : c.shown) EXPECT_NE(tree.find(shown), std::string::npos) << shown;
    // Every other text is the source's.
    std::map<std::string, std::string> before;
    for (const auto& s : storyStrings(sourceText)) before[s.key] = s.text;
    for (const auto& s : storyStrings(result)) {
      // Through operator[], a key absent from the source maps to an empty string, so it fails too
      // unless it is the translated one.
      EXPECT_EQ(s.text, s.key == c.key ? c.translation : before[s.key]) << s.key;
    }
  }
}

// A translation that would make the script do something else is refused at
// its line of the PO, and no script is written.
TEST_F(Po, RefusesTranslationsThatWouldChangeWhatTheScriptDoes) {
  const std::string source = fixturePath(kStory);
  struct Case {
    std::string key;
    std::string translation;
    std::string why;
  };
  // Each translation, put in its place, would be read as something other than a text of that kind;
  // why is a substring of the expected error message.
  const std::vector<Case> cases = {
      {"b0.p0.message1", "Die Fähre\nist spät.", "line break"},
      {"b0.p0.message1", "Siehe http://faehre.example", "'//' starts a comment"},
      {"b0.p0.message1", ">> 1", "read as a command"},
      {"b0.p0.message1", "::buttons", "read as a tag"},
      {"b0.p0.message1", "Um 7::30 Uhr", "start a new point"},
      {"b0.p0.writer0", "::writer rechts", "close the narration"},
      {"b0.p0.command2.then", "Nein :: doch", "'::' marks the parts"},
      {"b0.p0.command3.chance2", "100% sicher", "'%' marks the parts"},
      {"b0.p0.button0", "[Warten.] >> 2", "reads as a command"},
      {"b0.p0.button0", "Warten, ich bleibe.", "no text in square brackets"},
      {"b0.p0.button0", "[Warten. Ich bleibe.", "a '[' that no ']' closes"},
      {"b0.p0.button0", "[Warten] && los", "'&&' belongs to the button's command"},
      {"b0.p1.ending1", "Ende ::block 2 Mehr", "new block"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.translation);
    const std::string po = path("bad.po");
    const std::string target = path("target.txt");
    const std::string text = translatedPo(source, {{c.key, c.translation}});
    write(po, text);
    const auto imported = runCommand(poCommand, {"import", source, po, "-o", target});
    EXPECT_EQ(imported.status, 1);
    EXPECT_FALSE(fs::exists(target));
    const auto found = diagnostics(imported.err);
    ASSERT_FALSE(found.empty()) << imported.err;
    EXPECT_EQ(found[0].file, po);
    // The error points at the entry's msgctxt line in the PO, not at a line of the script.
    EXPECT_EQ(found[0].line, lineContaining(text, "msgctxt \"" + c.key + "\""));
    EXPECT_EQ(found[0].severity, "error");
    EXPECT_NE(found[0].message.find(c.why), std::string::npos) << found[0].message;
  }
}

// The bundled Russian story, exported against the English and imported
// back, is the Russian story; so is its string table.
TEST_F(Po, BundledRussianRoundTrips) {
  for (const std::string file : {"Script.txt", "Localizable.strings"}) {
    SCOPED_TRACE(file);
    // Each file is taken from the bundled folder of its language, the folder that holds that
    // language's script.
    const std::string en = fs::path(bundledScriptPath("en")).parent_path() / file;
    const std::string ru = fs::path(bundledScriptPath("ru")).parent_path() / file;
    const std::string po = path("ru.po");
    const std::string target = path("ru-" + file);
    // With --translation, the Russian file fills the msgstr of each entry, and the header gets a
    // Language field.
    const auto exported = runCommand(poCommand, {"export", en, "--translation", ru, "-o", po});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_NE(read(po).find("\"Language: ru\\n\""), std::string::npos);
    const auto imported = runCommand(poCommand, {"import", en, po, "-o", target});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // Every entry must come back translated and none fuzzy.
    EXPECT_NE(imported.err.find(" 0 fuzzy, 0 untranslated\n"), std::string::npos) << imported.err;
    if (file == "Script.txt") {
      // Scripts are compared as parsed trees, so only what the parser keeps must match; string
      // tables are compared as parsed key-value maps.
      EXPECT_EQ(treeOf(read(target)), treeOf(readText(ru)));
    } else {
      const auto mine = parseStringTable(read(target));
      const auto theirs = parseStringTable(read(ru));
      ASSERT_TRUE(mine && theirs);
      EXPECT_EQ(*mine, *theirs);
    }
  }
}

// A translation into a script that is not parallel to the source cannot be
// exported: the texts would go to the wrong places.
TEST_F(Po, ExportRefusesATranslationOfAnotherStructure) {
  // The Russian script is edited at a button's jump so that it no longer has the English script's
  // structure.
  const std::string source = fixturePath("parallel_en.txt");
  std::string other = readText(fixturePath("parallel_ru.txt"));
  other.replace(other.find("[Нет.] >> 3"), 11, "[Нет.] >> 2");
  const std::string target = path("ru.txt");
  write(target, other);
  const auto exported =
      runCommand(poCommand, {"export", source, "--translation", target, "-o", path("x.po")});
  EXPECT_EQ(exported.status, 1);
  EXPECT_FALSE(fs::exists(path("x.po")));
  const auto found = diagnostics(exported.err);
  // The first diagnostic is an error at the source's button line, and its message gives the
  // translation's differing line as 'path:line'.
  ASSERT_EQ(found.size(), 2u) << exported.err;
  EXPECT_EQ(found[0].file, source);
  EXPECT_EQ(found[0].line, lineContaining(readText(source), "[No.] >> 3"));
  EXPECT_NE(
      found[0].message.find(target + ":" + std::to_string(lineContaining(other, "[Нет.] >> 2"))),
      std::string::npos)
      << found[0].message;
}

// A PO made from another version of the source: a text that changed, one
// that is gone and one that is new are each reported, and the source's text
// stays in each of their places.
TEST_F(Po, StalePoIsReportedNotMisplaced) {
  const std::string old = fixturePath(kStory);
  const std::string oldText = readText(old);
  const std::string po = path("old.po");
  write(po, translatedPo(old, {{"b0.p0.message1", "Die Fähre ist wieder spät."},
                               {"b0.p1.message0", "„Einsteigen!“"},
                               {"b0.p1.ending1", "Endlich drüben."}}));
  // The source changes in two ways: the first message is reworded, and a new line goes in before
  // the '"Boarding!"' message, which shifts point 1's keys by one, so its old message0 is now
  // message1 and its ending1 is now ending2.
  std::string newer = oldText;
  newer.replace(newer.find("The ferry is late again."), 24, "The ferry is very late.");
  // A count of 0 makes replace insert at that position.
  newer.replace(newer.find("\"Boarding!\""), 0, "A new line.\n");
  const std::string source = path("new.txt");
  write(source, newer);
  const std::string target = path("target.txt");
  const auto imported = runCommand(poCommand, {"import", source, po, "-o", target});
  ASSERT_EQ(imported.status, 0) << imported.err;
  std::map<std::string, std::string> texts;
  for (const auto& s : storyStrings(read(target))) texts[s.key] = s.text;
  EXPECT_EQ(texts["b0.p0.message1"], "The ferry is very late.");  // changed: not the old one's
  EXPECT_EQ(texts["b0.p1.message0"], "A new line.");              // its key was the old first line
  EXPECT_EQ(texts["b0.p1.message1"],
            "\"Boarding!\" shouts a sailor, with a \\ backslash on his cap.");
  EXPECT_EQ(texts["b0.p1.ending2"], "You cross the water at last.");
  const auto found = diagnostics(imported.err);
  // Counts the warnings whose message quotes the key, so each key must be reported exactly once.
  auto reported = [&](const std::string& key) {
    return std::count_if(found.begin(), found.end(), [&](const testing::Diagnostic& d) {
      return d.severity == "warning" && d.message.find("'" + key + "'") != std::string::npos;
    });
  };
  EXPECT_EQ(reported("b0.p0.message1"), 1) << imported.err;  // another text
  EXPECT_EQ(reported("b0.p1.message0"), 1) << imported.err;  // another text
  EXPECT_EQ(reported("b0.p1.message1"), 1) << imported.err;  // not in the PO
  EXPECT_EQ(reported("b0.p1.ending2"), 1) << imported.err;   // not in the PO
  EXPECT_EQ(reported("b0.p1.ending1"), 1) << imported.err;   // no such place now
  // Worked out: message1 of point 0 and the new message0 of point 1 hold texts other than their PO
  // msgids (2 changed), message1 and ending2 of point 1 have no entry (2 missing), and the PO's
  // ending1 of point 1 has no place (1 unknown).
  EXPECT_NE(imported.err.find("2 changed, 2 missing, 1 unknown"), std::string::npos)
      << imported.err;
}

// Untranslated and fuzzy entries are counted and listed at their PO lines.
TEST_F(Po, ListsUntranslatedAndFuzzyEntries) {
  // b0.p1.ending1 is translated but flagged fuzzy, so of the 11 texts 1 counts as translated, 1 as
  // fuzzy and 9 as untranslated; even so, the fuzzy translation is written to the script.
  const std::string source = fixturePath(kStory);
  const std::string po = path("part.po");
  const std::string text = translatedPo(
      source, {{"b0.p0.message1", "Die Fähre ist spät."}, {"b0.p1.ending1", "Endlich drüben."}},
      {"b0.p1.ending1"});
  write(po, text);
  const auto imported = runCommand(poCommand, {"import", source, po, "-o", path("t.txt")});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.err.find("11 texts: 1 translated, 1 fuzzy, 9 untranslated"), std::string::npos)
      << imported.err;
  // lineContaining returns the first PO line holding the key, and the listing must give exactly
  // that 'path:line'.
  const std::string fuzzyAt = po + ":" + std::to_string(lineContaining(text, "b0.p1.ending1"));
  EXPECT_NE(imported.err.find(fuzzyAt + ": fuzzy: 'b0.p1.ending1'"), std::string::npos);
  const std::string untranslatedAt = po + ":" + std::to_string(lineContaining(text, "b0.name"));
  EXPECT_NE(imported.err.find(untranslatedAt + ": untranslated: 'b0.name'"), std::string::npos);
  EXPECT_NE(read(path("t.txt")).find("Endlich drüben."), std::string::npos);
}

// A translation must fill the same placeholders in the same order, or name them by position with
// 'n$'. '%%' is a literal percent and no placeholder, and '%ld' against '%d' counts as a different
// placeholder.
TEST(PoPlaceholders, TranslationKeepsEveryPlaceholder) {
  struct Case {
    std::string source;
    std::string translation;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"Found %d of %d.", "Найдено %d из %d.", true},
      {"Found %d of %d.", "Найдено %d.", false},
      {"Go back to “%@”?", "Вернуться к «%@»?", true},
      {"Go back to “%@”?", "Вернуться к «%d»?", false},
      {"%@ took %d steps", "%d шагов: %@", false},  // filled in order: they cannot swap
      {"%1$@ took %2$d steps", "%2$d шагов: %1$@", true},
      {"%1$@ took %2$d steps", "%2$d шагов", false},
      {"100%% sure, %@", "Наверняка, %@", true},
      {"No numbers here", "Без чисел: 100%%", true},
      {"Battery at %ld%%", "Заряд %d%%", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " -> " + c.translation);
    // The result tests false exactly when the translation is accepted.
    EXPECT_EQ(!placeholderRefusal(c.source, c.translation), c.accepted);
  }
}

TEST_F(Po, StringTablePlaceholdersAreCheckedOnImport) {
  const std::string source = path("Localizable.strings");
  write(source,
        "/* Chat, happy-ending panel. */\n"
        "\"end_count_message\" = \"A happy ending!\\nYou've found %d of %d.\";\n"
        "\"menu\" = \"Menu\";\n");
  const auto exported = runCommand(poCommand, {"export", source});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(exported.out.find("#. Chat, happy-ending panel.\n#: " + source +
                              ":2\n#, c-format\nmsgctxt \"end_count_message\"\nmsgid \"\"\n"
                              "\"A happy ending!\\n\"\n\"You've found %d of %d.\"\n"),
            std::string::npos)
      << exported.out;
  const std::string po = path("ru.po");
  const std::string target = path("ru.strings");
  auto po1 = readPo(exported.out);
  ASSERT_TRUE(po1.document);
  auto entries = po1.document->entries;
  // Entries are in table order, so index 0 is end_count_message and 1 is menu; dropping one %d is
  // refused, while the quotes in menu's translation are accepted.
  entries[0].translations = {"Счастливый конец!\nНайдено: %d."};
  entries[1].translations = {"Меню \"главное\""};
  const std::string broken = writePo({"Content-Type: text/plain; charset=UTF-8"}, entries);
  write(po, broken);
  const auto refused = runCommand(poCommand, {"import", source, po, "-o", target});
  EXPECT_EQ(refused.status, 1);
  EXPECT_FALSE(fs::exists(target));
  const auto found = diagnostics(refused.err);
  ASSERT_FALSE(found.empty()) << refused.err;
  EXPECT_EQ(found[0].line, lineContaining(broken, "msgctxt \"end_count_message\""));
  EXPECT_NE(found[0].message.find("placeholders are %d, but the game fills in %d, %d"),
            std::string::npos)
      << found[0].message;

  entries[0].translations = {"Счастливый конец!\nНайдено: %d из %d."};
  write(po, writePo({"Content-Type: text/plain; charset=UTF-8"}, entries));
  const auto imported = runCommand(poCommand, {"import", source, po, "-o", target});
  ASSERT_EQ(imported.status, 0) << imported.err;
  const auto table = parseStringTable(read(target));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->at("end_count_message"), "Счастливый конец!\nНайдено: %d из %d.");
  EXPECT_EQ(table->at("menu"), "Меню \"главное\"");
}

// A file that is not valid PO: an error at its line, and nothing written.
TEST_F(Po, InvalidPoIsAnErrorAtItsLineAndWritesNothing) {
  const std::string source = fixturePath(kStory);
  const std::string good =
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
      "msgctxt \"b0.name\"\nmsgid \"The Ferry\"\nmsgstr \"Die Fähre\"\n";
  struct Case {
    std::string text;
    std::size_t line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {good + "\nmsgctxt \"b0.p0.writer0\"\nmsgid \"Dawn, at the pier.\nmsgstr \"x\"\n", 9,
       "without its closing quote"},
      {good + "\nmsgctxt \"b0.p0.writer0\"\nmsgid \"Dawn, at the pier.\"\n", 8,
       "without its msgstr"},
      {good + "\nmsgstr \"x\"\n", 8, "a second msgstr"},
      {"msgstr \"x\"\n" + good, 1, "msgstr without a msgid"},
      {good + "\nmsgctxt \"b0.name\"\nmsgid \"The Ferry\"\nmsgstr \"y\"\n", 8,
       "same msgctxt and msgid"},
      {good + "\nmsgtxt \"b0.name\"\n", 8, "unknown keyword 'msgtxt'"},
      {good + "\nmsgid \"a\\qb\"\nmsgstr \"\"\n", 8, "unknown escape '\\q'"},
      {good + "\nmsgid \"a\" b\nmsgstr \"\"\n", 8, "text after the closing quote"},
      {good + "\"stray\"\n\nmsgid \"\xC3\x28\"\nmsgstr \"\"\n", 9, "not valid UTF-8"},
      {"msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n", 1,
       "charset is ISO-8859-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string po = path("broken.po");
    const std::string target = path("target.txt");
    write(po, c.text);
    const auto imported = runCommand(poCommand, {"import", source, po, "-o", target});
    EXPECT_EQ(imported.status, 1);
    EXPECT_FALSE(fs::exists(target));
    const auto found = diagnostics(imported.err);
    ASSERT_EQ(found.size(), 1u) << imported.err;
    EXPECT_EQ(found[0].file, po);
    EXPECT_EQ(found[0].line, c.line);
    EXPECT_NE(found[0].message.find(c.message), std::string::npos) << found[0].message;
  }
}

// PO strings with every character that needs escaping, and long ones, read
// back the same by our reader and by gettext's own tools.
TEST_F(Po, StringsSurviveEscapingAndWrapping) {
  // Without gettext's tools the test fails rather than being skipped.
  ASSERT_TRUE(haveTool("msgfmt") && haveTool("msgunfmt"))
      << "gettext is missing: scripts/install-deps.sh test";
  const std::vector<std::string> texts = {
      "Quotes \"inside\" and a backslash \\ and \\n written out",
      "Two lines\nand a\ttab",
      "Ends with a line feed\n",
      std::string(50, 'a') + " " + std::string(50, 'b') + " " + std::string(200, 'c') +
          " and a long tail of words that goes on for a while, long past the edge of the page",
      "Кириллица, длинная строка, которая переносится на несколько строк файла, потому что она "
      "длиннее семидесяти девяти колонок",
      "\\",
  };
  std::vector<PoEntry> entries;
  // Each text is both the msgid and the msgstr of its own entry, keyed k0, k1 and so on.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    PoEntry entry;
    entry.context = "k" + std::to_string(i);
    entry.id = texts[i];
    entry.translations = {texts[i]};
    entries.push_back(entry);
  }
  const std::string text = writePo({"Content-Type: text/plain; charset=UTF-8"}, entries);
  // Lines break after spaces within 79 columns; a word longer than that stays whole.
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    // Counts code points, not bytes: UTF-8 continuation bytes (10xxxxxx) are left out, so a
    // Cyrillic line is measured in characters.
    const auto columns = std::count_if(line.begin(), line.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    // Only the line that holds the 200-character word may be longer than 79 columns.
    if (line.find(std::string(200, 'c')) == std::string::npos) {
      EXPECT_LE(columns, 79) << line;
    }
    start = end + 1;
  }
  const auto back = readPo(text);
  ASSERT_TRUE(back.document) << back.error->message;
  ASSERT_EQ(back.document->entries.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(back.document->entries[i].id, texts[i]);
    EXPECT_EQ(back.document->entries[i].translation(), texts[i]);
  }
  const std::string po = path("escapes.po");
  write(po, text);
  // msgfmt compiles the PO and checks its format strings; msgunfmt turns the .mo back into PO, so
  // gettext's own reading of each string is compared with the text that was written.
  ASSERT_EQ(shell("msgfmt --check-format -o " + path("escapes.mo") + " " + po), 0);
  ASSERT_EQ(shell("msgunfmt -o " + path("back.po") + " " + path("escapes.mo")), 0);
  const auto gettext = readPo(read(path("back.po")));
  ASSERT_TRUE(gettext.document) << gettext.error->message;
  std::map<std::string, std::string> byContext;
  // Entries are matched by msgctxt rather than by position.
  for (const auto& entry : gettext.document->entries) byContext[*entry.context] = entry.id;
  for (std::size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(byContext["k" + std::to_string(i)], texts[i]);
}

// What export writes passes msgfmt's checks, header, format strings and all.
TEST_F(Po, MsgfmtAcceptsWhatExportWrites) {
  // The template is checked with its stderr thrown away; only the translated PO must produce no
  // warnings.
  ASSERT_TRUE(haveTool("msgfmt")) << "gettext is missing: scripts/install-deps.sh test";
  for (const std::string file : {"Script.txt", "Localizable.strings"}) {
    SCOPED_TRACE(file);
    const std::string en = fs::path(bundledScriptPath("en")).parent_path() / file;
    const std::string ru = fs::path(bundledScriptPath("ru")).parent_path() / file;
    const std::string pot = path("template.pot");
    const std::string po = path("ru.po");
    ASSERT_EQ(runCommand(poCommand, {"export", en, "-o", pot}).status, 0);
    ASSERT_EQ(runCommand(poCommand, {"export", en, "--translation", ru, "-o", po}).status, 0);
    EXPECT_EQ(shell("msgfmt --check -o /dev/null " + pot + " 2>/dev/null"), 0);
    // A translation has a header of its own: no warning at all.
    EXPECT_EQ(shell("msgfmt --check -o /dev/null " + po + " 2>" + path("warnings")), 0);
    EXPECT_EQ(read(path("warnings")), "");
  }
}

// The translator's loop: the English changes, msgmerge brings the
// translation up to the new template, the changed text comes back fuzzy,
// and import says so and uses the old translation there.
TEST_F(Po, MsgmergeMarksChangedTextsFuzzyAndImportSaysSo) {
  ASSERT_TRUE(haveTool("msgmerge")) << "gettext is missing: scripts/install-deps.sh test";
  const std::string old = fixturePath(kStory);
  const std::string po = path("de.po");
  // The old PO translates two texts; the source then gets a longer first message, and a fresh
  // template is exported from it.
  write(po, translatedPo(old, {{"b0.p0.message1", "Die Fähre ist wieder spät."},
                               {"b0.p1.ending1", "Endlich über das Wasser."}}));
  std::string newer = readText(old);
  newer.replace(newer.find("The ferry is late again."), 24, "The ferry is late again today.");
  const std::string source = path("Script.txt");
  write(source, newer);
  const std::string pot = path("new.pot");
  ASSERT_EQ(runCommand(poCommand, {"export", source, "-o", pot}).status, 0);
  const std::string merged = path("merged.po");
  // With --previous, msgmerge keeps the old msgctxt and msgid of an entry it matched only
  // approximately, and such an entry comes back marked fuzzy with its old translation.
  ASSERT_EQ(shell("msgmerge --quiet --previous -o " + merged + " " + po + " " + pot), 0);
  const std::string mergedText = read(merged);
  const auto imported = runCommand(poCommand, {"import", source, merged, "-o", path("t.txt")});
  ASSERT_EQ(imported.status, 0) << imported.err;
  // msgmerge keeps the previous msgctxt and msgid in "#|" comments just above.
  const auto entryLine = lineContaining(mergedText, "#| msgid \"The ferry is late again.\"") + 1;
  // The entry's own lines follow the '#|' comments, and import reports the fuzzy entry at the
  // first of them.
  EXPECT_NE(
      imported.err.find(merged + ":" + std::to_string(entryLine) + ": fuzzy: 'b0.p0.message1'"),
      std::string::npos)
      << imported.err;
  // ending1 is still translated, the changed message is fuzzy, and the other 9 of the 11 texts are
  // untranslated.
  EXPECT_NE(imported.err.find("1 translated, 1 fuzzy, 9 untranslated"), std::string::npos)
      << imported.err;
  EXPECT_NE(read(path("t.txt")).find("Die Fähre ist wieder spät."), std::string::npos);
}

// Whether a text holds a plain letter of the Latin alphabet, placeholders
// aside: podebug's accents leave none but "z".
bool hasPlainLetter(std::string text) {
  // Placeholders such as '%d' hold Latin letters themselves, so each is cut out, one occurrence
  // for each returned mark, before letters are looked for.
  for (const auto& mark : placeholders(text)) text.replace(text.find(mark), mark.size(), "");
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'a' && c < 'z') || (c >= 'A' && c <= 'Z'); });
}

// The JSON string value of `field` in one line of `chatfic run`, escapes kept.
std::string jsonField(const std::string& line, const std::string& field) {
  const std::string key = "\"" + field + "\":\"";
  const auto at = line.find(key);
  if (at == std::string::npos) return {};
  std::string value;
  // The value ends at the first unescaped quote: a backslash is dropped and the character after it
  // is taken as is, so an escaped quote does not end the value. An absent field gives an empty
  // string.
  for (std::size_t i = at + key.size(); i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\') ++i;
    value += line[i];
  }
  return value;
}

// A third language made without a programmer: the English story and string
// table exported, pseudo-translated by translate-toolkit's podebug (every
// letter accented), imported into a language folder of its own. The game
// offers it, by its own name, and plays it: a plain Latin letter on screen
// would be a text the pipeline misses.
TEST_F(Po, PseudoTranslationMadeByPodebugIsALanguageOfTheGame) {
  ASSERT_TRUE(haveTool("podebug")) << "translate-toolkit is missing: scripts/install-deps.sh test";
  // This is the folder that holds the .lproj folders; en and ru are copied into a temporary
  // resources folder so that the pseudo language can be added beside them.
  const fs::path bundled = fs::path(bundledScriptPath("en")).parent_path().parent_path();
  const fs::path resources = folder_ / "resources";
  for (const char* lang : {"en.lproj", "ru.lproj"}) {
    fs::create_directories(resources / lang);
    for (const char* file : {"Script.txt", "Localizable.strings"})
      fs::copy_file(bundled / lang / file, resources / lang / file);
  }
  const fs::path pseudo = resources / "en-XA.lproj";
  fs::create_directories(pseudo);
  for (const std::string file : {"Script.txt", "Localizable.strings"}) {
    SCOPED_TRACE(file);
    const std::string en = (bundled / "en.lproj" / file).string();
    const std::string pot = path(file + ".pot");
    const std::string po = path(file + ".po");
    ASSERT_EQ(runCommand(poCommand, {"export", en, "-o", pot}).status, 0);
    // podebug rewrites every msgstr from its msgid with accented letters, so import must find
    // every entry translated.
    ASSERT_EQ(shell("podebug --rewrite=unicode --progress=none " + pot + " " + po), 0);
    const auto imported = runCommand(poCommand, {"import", en, po, "-o", (pseudo / file).string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.err.find(" 0 fuzzy, 0 untranslated\n"), std::string::npos) << imported.err;
  }
  // Every value of the string table and every story text must be free of plain Latin letters.
  const auto table = parseStringTable(read((pseudo / "Localizable.strings").string()));
  ASSERT_TRUE(table);
  for (const auto& [key, value] : *table)
    EXPECT_FALSE(hasPlainLetter(value)) << key << ": " << value;
  const std::string script = read((pseudo / "Script.txt").string());
  for (const auto& s : storyStrings(script)) EXPECT_FALSE(hasPlainLetter(s.text)) << s.key;

  ::setenv("KORVALE_RESOURCES", resources.c_str(), 1);
  // The language lookups see the temporary resources only while KORVALE_RESOURCES is set, so the
  // three calls are made before unsetenv and their results are checked afterwards.
  const auto languages = supportedLanguages();
  const auto names = languageNames();
  const bool offered = isSupportedLanguage("en-XA");
  ::unsetenv("KORVALE_RESOURCES");
  EXPECT_EQ(languages, (std::vector<std::string>{"en", "ru", "en-XA"}));
  EXPECT_TRUE(offered);
  EXPECT_EQ(names.at("en-XA"), "English (Pseudo-Accents)");

  // Played in that language along the first replies, every text is accented.
  const std::string transcript = path("transcript.jsonl");
  // The same variable is set inside the shell command for the chatfic process. --choose takes
  // reply 0 at five choices, --max-steps bounds the run, and each line of output is one JSON
  // object.
  ASSERT_EQ(shell("KORVALE_RESOURCES=" + resources.string() + " " + KORVALE_CHATFIC + " run " +
                  (pseudo / "Script.txt").string() +
                  " --lang en-XA --choose 0,0,0,0,0 --max-steps 400 > " + transcript),
            0);
  std::istringstream lines(read(transcript));
  std::size_t entries = 0;
  for (std::string line; std::getline(lines, line);) {
    // Status lines are skipped; for a button its title and reply are checked, and for any other
    // entry its text.
    if (line.rfind("{\"status\"", 0) == 0) continue;
    ++entries;
    const bool button = jsonField(line, "type") == "button";
    for (const char* field :
         button ? std::vector<const char*>{"title", "reply"} : std::vector<const char*>{"text"}) {
      EXPECT_FALSE(hasPlainLetter(jsonField(line, field))) << line;
    }
  }
  // More than 20 entries shows that the run went past the opening of the story.
  EXPECT_GT(entries, 20u);
}

}  // namespace
}  // namespace korvale::cli
