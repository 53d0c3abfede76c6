/*
 * Implements `chatfic po`. Export reads a story script or a string table and writes a PO file with
 * one entry per text a player sees; with a parallel translated file, that file's texts become the
 * translations. Import reads such a PO back and writes the source with the translations in place.
 * Both verbs turn their source into Units through readSource, and each unit's key becomes the
 * entry's msgctxt, so export and import match texts by key rather than by text. Import writes
 * nothing if any translation is refused or if the rewritten script would read back differently.
 */
#include "cli/PoCommand.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <system_error>

#include "app/Localization.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/Parallel.h"
#include "cli/PoFile.h"
#include "cli/StoryStrings.h"
#include "engine/Resources.h"
#include "engine/Text.h"

namespace korvale::cli {
namespace {

constexpr const char* kUsage =
    "usage: chatfic po export SOURCE [--translation TARGET] [--lang CODE] [-o FILE.po]\n"
    "       chatfic po import SOURCE FILE.po -o TARGET\n"
    "  SOURCE is a story script (Script.txt) or a string table (Localizable.strings).\n"
    "  export: every text a player sees, one PO entry each; with --translation, TARGET's\n"
    "          texts fill the translations (TARGET must have SOURCE's structure)\n"
    "  import: SOURCE with the PO's translations in place of its texts\n";

// One translatable text of a source file, whatever its format.
struct Unit {
  // The place of the text in its file; exported as msgctxt and used by import to find the entry
  // again.
  std::string key;
  std::string text;
  // First line of the text in the source, used in `#:` references and in warnings.
  std::size_t line = 1;
  std::vector<std::string> notes;
  std::vector<std::string> flags;
  // Set only for script units; import relies on this to choose the script check or the placeholder
  // check, and dereferences it on the script path.
  std::optional<StoryString> story;  // a script's string: where it stands and what it may hold
};

// The kind of file is decided by its extension alone; every other path is read as a script.
bool isStringTable(const std::string& path) {
  return std::filesystem::path(path).extension() == ".strings";
}

std::string quotedForNote(std::string_view text) {
  return "\xC2\xAB" + std::string(text) + "\xC2\xBB";
}

std::vector<Unit> scriptUnits(std::string_view text) {
  std::vector<Unit> units;
  const auto strings = storyStrings(text);
  // The message before each text in its point, so that the translator has the
  // scene; the replies on offer all come after the same one.
  const StoryString* scene = nullptr;
  for (const auto& s : strings) {
    Unit unit{s.key, s.text, s.line, {s.note}, {}, s};
    // The key's prefix up to and including its second dot, e.g. "a.b.c" gives "a.b."; with fewer
    // than two dots both finds return npos, npos + 1 wraps to 0, and the prefix is empty.
    const auto point = s.key.substr(0, s.key.find('.', s.key.find('.') + 1) + 1);
    // The scene note is added only when the last scene text shares this unit's point prefix, and
    // never to a block name.
    if (scene && s.kind != StoryString::Kind::blockName && scene->key.rfind(point, 0) == 0) {
      unit.notes.push_back("After: " + quotedForNote(scene->text));
    }
    // Buttons are recognised by kind or by ".button" in the key; neither kind moves the scene, so
    // every reply of a point gets the same "After:" note.
    if (s.kind != StoryString::Kind::button && s.key.find(".button") == std::string::npos) {
      // Points into `strings`, which lives until the function returns; the unit already holds its
      // own copy of the text.
      scene = &s;
    }
    units.push_back(std::move(unit));
  }
  return units;
}

// Returns nothing and fills `*error` when the text cannot be read as a table.
std::optional<std::vector<Unit>> tableUnits(std::string_view text, std::string* error) {
  auto entries = readStringTableEntries(text, error);
  if (!entries) return std::nullopt;
  std::vector<Unit> units;
  for (auto& entry : *entries) {
    Unit unit{entry.key, entry.value, entry.line, {}, {}, std::nullopt};
    // The comment of a group of keys, on one line.
    std::string note;
    // Blank comment lines are dropped and the rest are trimmed and joined with single spaces, e.g.
    // "Title\n   of the menu" becomes "Title of the menu".
    for (const auto line : cutLines(entry.comment)) {
      const auto words = trimSpaces(line);
      if (!words.empty()) note += (note.empty() ? "" : " ") + std::string(words);
    }
    if (!note.empty()) unit.notes.push_back(note);
    const auto marks = placeholders(entry.value);
    if (!marks.empty()) {
      // A single "%@"-style mark makes the whole entry objc-format: "%d of %@" is flagged
      // objc-format, "%d of %s" c-format.
      const bool text = std::any_of(marks.begin(), marks.end(),
                                    [](const std::string& m) { return m.back() == '@'; });
      // "%@" is Objective-C's; msgfmt checks both kinds with these flags.
      unit.flags.push_back(text ? "objc-format" : "c-format");
    }
    units.push_back(std::move(unit));
  }
  return units;
}

struct Source {
  std::string path;
  std::string text;
  std::vector<Unit> units;
};

// Prints any read or parse error prefixed with the path and returns nothing, so callers only need
// to return 1.
std::optional<Source> readSource(const std::string& path, std::ostream& err) {
  const auto file = readScriptFile(path);
  if (file.error) {
    err << path << ": error: " << *file.error << "\n";
    return std::nullopt;
  }
  Source source{path, file.text, {}};
  if (isStringTable(path)) {
    std::string error;
    auto units = tableUnits(file.text, &error);
    if (!units) {
      err << path << ": error: not a string table: " << error << "\n";
      return std::nullopt;
    }
    source.units = std::move(*units);
  } else {
    source.units = scriptUnits(file.text);
  }
  return source;
}

// "ru" from ".../ru.lproj/Script.txt".
std::string languageOf(const std::string& path) {
  // Empty when the parent folder has no ".lproj" extension, which leaves the Language header empty
  // unless --lang is given.
  const auto folder = std::filesystem::path(path).parent_path().filename();
  return folder.extension() == ".lproj" ? folder.stem().string() : std::string{};
}

// Writes to a sibling file named with ".chatfic-tmp" added and renames it over the target, so a
// failed write does not touch the target; on any failure the temporary file is removed and false
// is returned.
bool writeAtomically(const std::string& path, const std::string& text, std::ostream& err) {
  const std::filesystem::path target(path);
  std::filesystem::path temporary = target;
  temporary += ".chatfic-tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the check makes the stream's state include errors from flushing the buffer.
    out.close();
    if (!out) {
      err << path << ": error: cannot write the file\n";
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    err << path << ": error: cannot write the file: " << error.message() << "\n";
    // Reuses `error` for the removal; the rename's message has already been printed.
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

// The time in the form of PO headers.
std::string timestamp() {
  // Always in UTC, so "+0000" is written as a fixed offset rather than computed.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M+0000", &utc);
  return text;
}

int exportCommand(const Options& options, std::ostream& out, std::ostream& err) {
  const std::string now = timestamp();
  // poCommand has already checked that export has exactly two positionals, so index 1 is SOURCE.
  const std::string& sourcePath = options.positional[1];
  const auto source = readSource(sourcePath, err);
  if (!source) return 1;
  std::map<std::string, std::string> translations;
  // An explicit --lang wins; otherwise the language is taken from the translation's ".lproj"
  // folder below.
  std::string lang = options.value("--lang");
  if (options.has("--translation")) {
    const std::string targetPath = options.value("--translation");
    // Tables and scripts produce keys in different ways, so a translation of the other kind could
    // never match.
    if (isStringTable(targetPath) != isStringTable(sourcePath)) {
      err << targetPath << ": error: not the same kind of file as " << sourcePath << "\n";
      return 1;
    }
    const auto target = readSource(targetPath, err);
    if (!target) return 1;
    // String tables are matched by key alone; only scripts need the structural check.
    if (!isStringTable(sourcePath)) {
      // The texts are matched by their places, so the places must be the same.
      const auto comparison = compareStructure(source->text, target->text);
      if (const auto& d = comparison.difference) {
        err << sourcePath << ":" << d->a.line << ": error: not parallel to " << targetPath << ":"
            << d->b.line << ": " << d->where << ": " << d->a.detail << " here, but " << d->b.detail
            << " there\n";
        err << targetPath << ":" << d->b.line << ": note: " << d->where << ": " << d->b.detail
            << "\n";
        return 1;
      }
    }
    // Target keys that are not in the source are warned about and dropped; source keys missing
    // from the target simply get an empty msgstr.
    std::set<std::string> known;
    for (const auto& unit : source->units) known.insert(unit.key);
    for (const auto& unit : target->units) {
      if (known.count(unit.key)) {
        translations[unit.key] = unit.text;
      } else {
        err << targetPath << ":" << unit.line << ": warning: '" << unit.key
            << "' is not in the source; left out\n";
      }
    }
    if (lang.empty()) lang = languageOf(targetPath);
  }

  std::vector<PoEntry> entries;
  for (const auto& unit : source->units) {
    PoEntry entry;
    entry.extractedComments = unit.notes;
    entry.references.push_back(sourcePath + ":" + std::to_string(unit.line));
    entry.flags = unit.flags;
    // The key as msgctxt keeps entries apart even when two places share the same text.
    entry.context = unit.key;
    entry.id = unit.text;
    if (const auto it = translations.find(unit.key); it != translations.end()) {
      entry.translations.push_back(it->second);
    }
    entries.push_back(std::move(entry));
  }
  // Without --translation the header is a template with msginit's placeholders; with it, the dates
  // are filled and the team is the language.
  const bool translation = options.has("--translation");
  // A template carries the placeholders that msginit fills in for a new language.
  std::vector<std::string> header = {
      "Project-Id-Version: " + std::filesystem::path(sourcePath).filename().string(),
      "POT-Creation-Date: " + now,
      "PO-Revision-Date: " + (translation ? now : std::string("YEAR-MO-DA HO:MI+ZONE")),
      std::string("Last-Translator: ") + (translation ? "" : "FULL NAME <EMAIL@ADDRESS>"),
      "Language-Team: " + (translation ? lang : std::string("LANGUAGE <LL@li.org>")),
      "Language: " + lang,
      "MIME-Version: 1.0",
      "Content-Type: text/plain; charset=UTF-8",
      "Content-Transfer-Encoding: 8bit",
      "X-Generator: chatfic po",
  };
  const std::string text = writePo(header, entries);
  const std::string outputPath = options.value("--output");
  // With no -o, or "-o -", the PO goes to the output stream.
  if (outputPath.empty() || outputPath == "-") {
    out << text;
    return 0;
  }
  return writeAtomically(outputPath, text, err) ? 0 : 1;
}

int importCommand(const Options& options, std::ostream& err) {
  const std::string& sourcePath = options.positional[1];
  const std::string& poPath = options.positional[2];
  const std::string targetPath = options.value("--output");
  // Missing -o is a usage error (status 2), unlike file errors (status 1).
  if (targetPath.empty()) {
    err << "chatfic po import: -o TARGET is required\n" << kUsage;
    return 2;
  }
  std::error_code same;
  // With the error_code overload, a target that does not exist yet gives false here, so only an
  // existing path that is the same file as the source is refused.
  if (std::filesystem::equivalent(sourcePath, targetPath, same)) {
    err << targetPath << ": error: the target would overwrite the source\n";
    return 1;
  }
  const auto source = readSource(sourcePath, err);
  if (!source) return 1;
  std::string poText;
  {
    std::ifstream in(poPath, std::ios::binary);
    if (!in) {
      err << poPath << ": error: cannot read the file\n";
      return 1;
    }
    poText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const auto po = readPo(poText);
  if (po.error) {
    err << poPath << ":" << po.error->line << ": error: " << po.error->message
        << "; nothing written\n";
    return 1;
  }

  // Entries without msgctxt cannot match any key; if two entries share a context, emplace keeps
  // the first.
  std::map<std::string, const PoEntry*> byKey;
  for (const auto& entry : po.document->entries) {
    if (entry.context) byKey.emplace(*entry.context, &entry);
  }
  std::set<std::string> sourceKeys;
  for (const auto& unit : source->units) sourceKeys.insert(unit.key);

  auto at = [&](const PoEntry& entry) { return poPath + ":" + std::to_string(entry.line); };
  std::map<std::string, std::string> translations;
  std::size_t translated = 0, fuzzy = 0, untranslated = 0, stale = 0, missing = 0, unknown = 0;
  std::size_t refused = 0;
  std::vector<std::string> listing;
  // Each unit ends up in exactly one count: missing, stale, untranslated, refused, fuzzy or
  // translated; only the last two receive a translation.
  for (const auto& unit : source->units) {
    const auto it = byKey.find(unit.key);
    if (it == byKey.end()) {
      ++missing;
      err << sourcePath << ":" << unit.line << ": warning: '" << unit.key << "' has no entry in "
          << poPath << " (a PO of another version of the source?); the source text stays\n";
      continue;
    }
    const PoEntry& entry = *it->second;
    // The msgid must equal the source text exactly; otherwise the translation belongs to an older
    // text and is skipped.
    if (entry.id != unit.text) {
      ++stale;
      err << at(entry) << ": warning: '" << unit.key
          << "' was made for another text of the source (its msgid is not the source's text "
             "now); the source text stays: update the PO with msgmerge\n";
      continue;
    }
    const std::string translation = entry.translation();
    // A msgstr of only spaces counts as untranslated, and the source text is kept.
    if (trimSpaces(translation).empty()) {
      ++untranslated;
      listing.push_back(at(entry) + ": untranslated: '" + unit.key + "' keeps the source text");
      continue;
    }
    // Script texts go through translationRefusal with their StoryString; table texts must keep
    // their printf placeholders.
    std::optional<std::string> why = unit.story ? translationRefusal(*unit.story, translation)
                                                : placeholderRefusal(unit.text, translation);
    if (why) {
      ++refused;
      err << at(entry) << ": error: the translation of '" << unit.key
          << "' cannot go into the script: " << *why << "\n";
      continue;
    }
    if (entry.fuzzy()) {
      ++fuzzy;
      listing.push_back(at(entry) + ": fuzzy: '" + unit.key +
                        "' takes its translation, which needs checking");
    } else {
      ++translated;
    }
    translations[unit.key] = translation;
  }
  // The header is kept apart from the entries by readPo, so only real messages are reported as
  // unknown here.
  for (const auto& entry : po.document->entries) {
    if (entry.context && sourceKeys.count(*entry.context)) continue;
    ++unknown;
    err << at(entry) << ": warning: "
        << (entry.context
                ? "'" + *entry.context + "' is no place in " + sourcePath
                : std::string("an entry without msgctxt, which no text of the source has"))
        << " (a PO of another version of the source?); left out\n";
  }
  // Refusals are counted across all units before any write, so every refused key is reported and
  // the target is left untouched.
  if (refused) {
    err << poPath << ": error: " << refused << " translation" << (refused == 1 ? "" : "s")
        << " refused; nothing written\n";
    return 1;
  }

  std::string result;
  if (isStringTable(sourcePath)) {
    std::string error;
    // The same text was read as a table in readSource, so this second read is not checked for
    // failure.
    const auto entries = readStringTableEntries(source->text, &error);
    std::size_t from = 0;
    for (const auto& entry : *entries) {
      const auto it = translations.find(entry.key);
      if (it == translations.end()) continue;
      // Copies everything since the previous replaced value unchanged, so comments, order and
      // layout of the table stay as they are.
      result += source->text.substr(from, entry.valueBegin - from);
      std::string quoted = "\"";
      // Only quote, backslash, line feed and tab are escaped; every other byte is written as it
      // is.
      for (const char c : it->second) {
        switch (c) {
          case '"':
            quoted += "\\\"";
            break;
          case '\\':
            quoted += "\\\\";
            break;
          case '\n':
            quoted += "\\n";
            break;
          case '\t':
            quoted += "\\t";
            break;
          default:
            quoted += c;
        }
      }
      result += quoted + "\"";
      from = entry.valueEnd;
    }
    // The rest of the source after the last replaced value.
    result += source->text.substr(from);
  } else {
    std::vector<StoryString> strings;
    // Only script units reach this branch, so each unit's story is set.
    for (const auto& unit : source->units) strings.push_back(*unit.story);
    auto applied = applyTranslations(source->text, strings, translations);
    for (const auto& key : applied.unplaced) {
      err << sourcePath << ": error: the text of '" << key
          << "' is not written in the source as the game reads it; its translation has no "
             "place\n";
    }
    if (!applied.unplaced.empty()) {
      err << poPath << ": error: nothing written\n";
      return 1;
    }
    // What was written must read back as the same story with the new texts.
    const auto check = compareStructure(source->text, applied.text);
    std::map<std::string, std::string> readBack;
    // Reads the written script back; each key must now hold its translation, trimmed of spaces, or
    // its unchanged source text.
    for (const auto& s : storyStrings(applied.text)) readBack[s.key] = s.text;
    std::vector<std::string> wrong;
    for (const auto& unit : source->units) {
      const auto want = translations.count(unit.key)
                            ? std::string(trimSpaces(translations[unit.key]))
                            : unit.text;
      if (readBack[unit.key] != want) wrong.push_back(unit.key);
    }
    if (check.difference || !wrong.empty()) {
      err << poPath << ": error: the translations would change the story's structure ("
          << (wrong.empty() ? check.difference->where : "'" + wrong.front() + "'")
          << "); nothing written\n";
      return 1;
    }
    result = std::move(applied.text);
  }
  if (!writeAtomically(targetPath, result, err)) return 1;
  // The untranslated and fuzzy listing and the counts are printed only after a successful write.
  for (const auto& line : listing) err << line << "\n";
  err << targetPath << ": " << source->units.size() << " texts: " << translated << " translated, "
      << fuzzy << " fuzzy, " << untranslated << " untranslated";
  if (stale || missing || unknown) {
    err << "; from another version of the source: " << stale << " changed, " << missing
        << " missing, " << unknown << " unknown";
  }
  err << "\n";
  return 0;
}

}  // namespace

// Matches an optional position ("2$"), flags, width, precision, a length modifier and a
// conversion; "%%" is matched so that its second "%" cannot start another mark, then dropped.
// Example: "%1$@ has %d%%" gives "%1$@", "%d".
std::vector<std::string> placeholders(std::string_view text) {
  static const Pattern pattern(
      R"(%(?:\d+\$)?[-+ #0']*(?:\d+|\*)?(?:\.(?:\d+|\*))?(?:hh|h|ll|l|q|L|z|t|j)?[@dDiuUxXoOeEfFgGaAcCsSp%])");
  std::vector<std::string> out;
  for (auto& mark : regexMatches(pattern, text)) {
    if (mark != "%%") out.push_back(std::move(mark));
  }
  return out;
}

std::optional<std::string> placeholderRefusal(std::string_view source,
                                              std::string_view translation) {
  const auto want = placeholders(source);
  const auto have = placeholders(translation);
  auto list = [](const std::vector<std::string>& marks) {
    if (marks.empty()) return std::string("none");
    std::string out;
    for (const auto& m : marks) out += (out.empty() ? "" : ", ") + m;
    return out;
  };
  // Whether order matters is decided by the source's marks only.
  const bool numbered = std::any_of(want.begin(), want.end(), [](const std::string& m) {
    return m.find('$') != std::string::npos;
  });
  // Numbered placeholders may change places; the others are filled in order.
  if (numbered) {
    // Numbered marks are compared as multisets: "%1$@ %2$d" against "%2$d %1$@" passes, while a
    // mark repeated a different number of times fails; unnumbered marks must match in sequence, so
    // "%@ %d" against "%d %@" fails.
    if (std::multiset<std::string>(want.begin(), want.end()) ==
        std::multiset<std::string>(have.begin(), have.end()))
      return std::nullopt;
  } else if (want == have) {
    return std::nullopt;
  }
  return "its placeholders are " + list(have) + ", but the game fills in " + list(want) +
         (numbered ? "" : ", in that order");
}

int poCommand(const std::vector<std::string>& rawArgs, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args;
  // "-o" is rewritten to "--output" before parsing, so both spellings reach the same option.
  for (const auto& arg : rawArgs) args.push_back(arg == "-o" ? "--output" : arg);
  const Options options(args, {"--output", "--translation", "--lang"}, {});
  const std::string verb = options.positional.empty() ? "" : options.positional[0];
  // Any parse error, an unknown verb or a wrong number of positionals prints the usage and returns
  // 2.
  if (!options.error.empty() || (verb == "export" && options.positional.size() != 2) ||
      (verb == "import" && options.positional.size() != 3) ||
      (verb != "export" && verb != "import")) {
    err << (options.error.empty() ? "" : "chatfic po: " + options.error + "\n") << kUsage;
    return 2;
  }
  return verb == "export" ? exportCommand(options, out, err) : importCommand(options, err);
}

int po(const std::vector<std::string>& args) {
  return poCommand(args, std::cout, std::cerr);
}

}  // namespace korvale::cli
