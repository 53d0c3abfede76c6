/*
 * Implements the check command. A Checker inspects a script through two readings of the same text:
 * the point layout cut by readScriptLines and the parsed Script from readForExploring. It then
 * explores every path through the story. run calls the checks in a fixed order, because later
 * checks read what earlier ones record. It sorts the findings into file order, drops exact
 * repeats, and checks the fixed text again for the first few findings that carry a fix.
 * checkCommand prints the findings in compiler style on the error stream and a summary per file on
 * the output stream.
 */
#include "cli/Check.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "cli/CommandParts.h"
#include "cli/Commands.h"
#include "cli/ExploreDiagnostics.h"
#include "cli/Options.h"
#include "cli/SourceMap.h"
#include "cli/Spelling.h"
#include "cli/TerminalText.h"
#include "engine/Block.h"
#include "engine/Command.h"
#include "engine/Patterns.h"
#include "engine/Phrase.h"
#include "engine/Point.h"
#include "engine/Resources.h"
#include "engine/Script.h"
#include "engine/Text.h"

namespace korvale::cli {
namespace {

// Printed on the output stream when help is asked for, and on the error stream after a usage
// error; the check names it lists are the strings the findings carry in brackets.
constexpr const char* kUsage =
    "usage: chatfic check FILE... [--werror] [--verbose] [--max-paths N]\n"
    "\n"
    "Reads each story script the way the game does, plays every path through it\n"
    "(as explore does, within --max-paths states), and prints on stderr one line\n"
    "per finding, in file order, the way compilers do:\n"
    "  FILE:LINE:COLUMN: error: MESSAGE [CHECK]\n"
    "  FILE:LINE:COLUMN: warning: MESSAGE [CHECK]\n"
    "  FILE: error: MESSAGE            (about the whole file)\n"
    "Lines and columns count from 1; a column counts characters (Unicode code\n"
    "points), not bytes. Then stdout gets one summary line per file, and a total\n"
    "when there are several:\n"
    "  FILE: B blocks, P points, E endings (H happy, D bad): N errors, M warnings\n"
    "Exit status: 1 when there is an error (with --werror, a warning too; a file\n"
    "that cannot be read is an error), 2 on bad usage, else 0.\n"
    "\n"
    "Each finding says what the story does with the line as written, and how to\n"
    "write what was meant. Buttons are numbered from 1, as players see them; a path\n"
    "is written as the arguments of chatfic run that play it (--choose counts each\n"
    "button's number in its section from 0, --rolls the random draws, 1 to 100).\n"
    "The first three mistakes whose fix is known come with what follows from them,\n"
    "as a count (\"because of this: 1 dead end, 39 unreachable points\"): the findings\n"
    "that go away with the fix. --verbose lists each of them as well.\n"
    "\n"
    "Errors: the story is broken where it is played.\n"
    "  encoding                the file is not UTF-8: the game reads it as empty (the\n"
    "                          first byte that is not, by line and column)\n"
    "  unknown-keyword         '::' and a word that is no keyword ('::buton',\n"
    "                          '::Block 1'): the line is a message, or is not part of\n"
    "                          the story at all; with the keyword it most likely meant\n"
    "  line-ending             a carriage return (or a line break other than a line\n"
    "                          feed) inside a point: it leaves an empty line, an empty\n"
    "                          message or a blank button\n"
    "  button-without-command  a button line with no command: choosing it leads nowhere\n"
    "  non-ascii-digit         a digit other than 0-9 in a command or condition: its\n"
    "                          number cannot be read\n"
    "  condition-marks         a button's condition part that is not read (a single '?'\n"
    "                          inside, no closing '?\?', or single '?' around it), or an\n"
    "                          if-else condition with a single '?'\n"
    "  button-title            a button without a title (a blank button), with '[]' or\n"
    "                          with a tab in its title\n"
    "  button-label            a '[' in a button line that no ']' closes, or the other\n"
    "                          way round: the title is not read from it\n"
    "  button-commands         a button line with a second command: only the first runs\n"
    "                          (two commands are joined with '&&')\n"
    "  unclosed-command        a random command or a sequence without its closing '||'\n"
    "                          or '&&': shown as a message, or cut short\n"
    "  random-percent          a part of a random command without '%' or with a\n"
    "                          percentage that is not a whole number\n"
    "  item-value              '==item' without a number written with 0-9: the line is\n"
    "                          shown as a message\n"
    "  web-address             'https://' in a line: its '//' begins a comment, and the\n"
    "                          rest of the line is dropped\n"
    "  ending-text             '::buttons', a button or a command after an ending's tag:\n"
    "                          shown to players as a line of the ending\n"
    "  no-story                no block header, or no point in block 0\n"
    "  dead-end                play stops with nothing offered, or goes round for ever\n"
    "  jump-out-of-range       a jump to a point or block that does not exist\n"
    "Warnings: accepted by the engine, but rarely what the author meant.\n"
    "  item-command-line       a line starting with '--', '++' or '==' that reads as an\n"
    "                          item command (of an item no condition reads) where a\n"
    "                          dialogue dash or a list was probably meant\n"
    "  block-header            a block header inside a '//' comment or in the middle of\n"
    "                          a line (it still starts a block), or without a name (the\n"
    "                          next line becomes its name)\n"
    "  header-number           a block or point header whose number is not its position,\n"
    "                          or repeats another: blocks and points are numbered by\n"
    "                          their position, so a jump with that number goes elsewhere\n"
    "  ignored-text            text before the first block header, or between a block\n"
    "                          header and its first point: it is not part of the story\n"
    "  item-name               an item named only once, and nearly as another one: a\n"
    "                          different item\n"
    "  point-header            '::' and a number in the middle of a line, such as the\n"
    "                          clock time 10::30: it starts a new point there\n"
    "  unclosed-writer         a '::writer' section never closed: it takes the rest of\n"
    "                          the point as narration, tags and commands included\n"
    "  random-sum              a random command whose percentages do not add up to 100\n"
    "  long-message            a message whose reading pause is over a minute\n"
    "  byte-order-mark         the file begins with a byte-order mark\n"
    "  unreached-point         a point no path reaches\n"
    "  unreached-ending        an ending of a reached point that no path reaches\n"
    "  never-offered           a button of a reached point that no path offers\n"
    "  unset-item              an item a condition reads that no command sets\n"
    "  exploration-bound       exploring stopped at --max-paths states: incomplete\n"
    "Endings are counted in the summary; they are not findings.\n";

using Severity = CheckDiagnostic::Severity;
using Role = PointLine::Role;

// Formats the code point as at least four hex digits and adds its Unicode name from ICU: 0x41
// gives "U+0041 LATIN CAPITAL LETTER A". The name is left off when ICU fails or has no name for
// the code point.
std::string codePointName(char32_t c) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
  char name[128] = {};
  UErrorCode status = U_ZERO_ERROR;
  u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
  return U_SUCCESS(status) && name[0] ? std::string(hex) + " " + name : std::string(hex);
}

// Names the line breaks other than the line feed that the layout can report; any other code point
// falls back to its Unicode name.
std::string lineBreakName(char32_t c) {
  switch (c) {
    case 0x0B:
      return "a vertical tab";
    case 0x0C:
      return "a form feed";
    case 0x0D:
      return "a carriage return";
    case 0x85:
      return "a next-line character (U+0085)";
    case 0x2028:
      return "a line separator (U+2028)";
    case 0x2029:
      return "a paragraph separator (U+2029)";
    default:
      return codePointName(c);
  }
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The bytes of a byte-order mark the file begins with: reported once, and
// otherwise read as nothing.
std::size_t markSize(std::string_view file) {
  // Returns 3 when the file begins with the mark, else 0; offsets after the mark are still counted
  // from the file's first byte.
  return file.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
}

bool startsLine(std::string_view file, std::size_t offset) {
  // The search starts one byte before the offset, so a line feed at the offset itself does not
  // count as the start of its line.
  const std::size_t lineBegin = file.rfind('\n', offset == 0 ? 0 : offset - 1);
  std::size_t from = lineBegin == std::string_view::npos || offset == 0 ? 0 : lineBegin + 1;
  // On the first line the byte-order mark is skipped, so a header right after the mark still
  // starts its line.
  if (from == 0) from = std::min(offset, markSize(file));
  // True when only spaces stand between the line start and the offset: in "ab\n  ::0", offset 5
  // finds the line feed at 2, and the two spaces trim to nothing.
  return trimSpaces(file.substr(from, offset - from)).empty();
}

std::string plural(std::size_t n, const std::string& word) {
  // plural(1, "error") gives "1 error" and plural(0, "error") gives "0 errors".
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Holds a view of the text, which must outlive the Checker, together with the state run builds for
// its checks; each Checker checks one text once.
class Checker {
 public:
  Checker(std::string_view text, const CheckOptions& options)
      : text_(text), options_(options), positions_(text), layout_(readScriptLines(text)) {}

  CheckReport run() {
    // Read once, for the checks and for exploring.
    script_ = readForExploring(text_);
    // Counts points, and endings by kind, from the parsed script; each block and point is
    // deserialized before its actions are read.
    for (const auto& block : script_->actions) {
      block->deserializeOnce();
      report_.points += block->actions.size();
      for (const auto& point : block->actions) {
        point->deserializeOnce();
        for (const auto& child : point->actions) {
          const auto* phrase = dynamic_cast<const Phrase*>(child.get());
          if (phrase && phrase->phraseType == Phrase::Type::newGameButtons)
            ++(phrase->isHappyEnd ? report_.happyEndings : report_.badEndings);
        }
      }
    }
    report_.blocks = script_->actions.size();
    // The items some condition reads; checkCommandLine warns about item commands on any other
    // item.
    for (const auto& read : itemUse(*script_).reads) itemsRead_.insert(read.item);

    for (std::size_t b = 0; b < layout_.size(); ++b) {
      for (const auto& point : layout_[b].points) {
        // roles_ holds pointers into layout_, so layout_ must not change once this index is built;
        // checkKeywords looks lines up in it and must come after.
        for (const auto& line : point.lines) roles_.emplace(line.offset, Where{b, &line});
      }
    }
    checkByteOrderMark();
    // checkKeywords must come before checkIgnoredText, which skips the text before the story when
    // a misspelt keyword stands there.
    checkKeywords();
    checkBlockHeaders();
    checkHeaderNumbers();
    checkIgnoredText();
    for (std::size_t b = 0; b < layout_.size(); ++b) {
      for (std::size_t p = 0; p < layout_[b].points.size(); ++p) checkPoint(b, p);
    }
    checkItemNames();
    // reportLineEndings comes after the point checks, which collect the stray line breaks into
    // breaks_.
    reportLineEndings();
    if (options_.explore) explore();

    auto& all = report_.diagnostics;
    // Findings without a position come first, then positions in order; at the same position,
    // errors come before warnings, and the stable sort keeps the order of the checks otherwise.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
      if (a.at != b.at) return !a.at || (b.at && *a.at < *b.at);
      return a.severity != b.severity && a.severity == Severity::error;
    });
    // unique removes only neighbours, so the sort must come first; two checks reaching the same
    // line with the same check name and message are left as one finding.
    all.erase(std::unique(all.begin(), all.end(),
                          [](const auto& a, const auto& b) {
                            return a.at == b.at && a.check == b.check && a.message == b.message;
                          }),
              all.end());
    // Counting consequences works on the sorted, deduplicated list, since it takes the first
    // findings with a fix in file order.
    if (options_.countConsequences) countConsequences();
    // report_ is moved out, so run can be called once per Checker.
    return std::move(report_);
  }

 private:
  CheckDiagnostic& add(std::size_t offset, Severity severity, std::string message,
                       std::string check) {
    // The reference lets a caller attach a fix; it stays valid only until the next add, as the
    // vector may reallocate.
    return report_.diagnostics.emplace_back(
        CheckDiagnostic{positions_.at(offset), severity, std::move(message), std::move(check), {}});
  }

  // What follows from a mistake whose fix is known: the findings that the
  // script with that fix made no longer has (compared by check and line, as
  // a fix keeps every line where it is). They are counted in the mistake's
  // message, and listed only when asked. Each of the first few mistakes is
  // fixed on its own, so that what follows is put down to the right one; as
  // each fix is checked (and explored) again, the mistakes after those are
  // reported with their consequences listed.
  void countConsequences() {
    constexpr std::size_t kMostCauses = 3;
    auto& all = report_.diagnostics;
    // consequence[i] marks a finding already claimed by an earlier cause, so no finding is counted
    // under two causes.
    std::vector<bool> consequence(all.size(), false);
    std::size_t causes = 0;
    for (std::size_t c = 0; c < all.size() && causes < kMostCauses; ++c) {
      if (all[c].fix.empty()) continue;
      ++causes;
      // The recheck runs with consequence counting off, so it goes one level deep only; it reads
      // and explores the whole fixed script again.
      CheckOptions settings = options_;
      settings.countConsequences = false;
      std::set<std::pair<std::string, std::size_t>> remaining;
      // Findings of the fixed script are kept as check name and line pairs; a fix leaves every
      // line in place, so a line number still names the same line.
      for (const auto& d : checkScript(applied(all[c].fix), settings).diagnostics) {
        if (d.at) remaining.insert({d.check, d.at->line});
      }
      std::map<std::string, std::size_t> counts;
      for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& d = all[i];
        // A finding counts as a consequence when it has a position, no fix of its own, is not yet
        // claimed, and its check and line are gone from the fixed script.
        if (consequence[i] || !d.fix.empty() || !d.at || remaining.count({d.check, d.at->line}))
          continue;
        consequence[i] = true;
        ++counts[d.check];
      }
      if (counts.empty()) continue;
      std::string summary;
      for (const auto& [check, n] : counts) {
        // The map orders the counts by check name: dead-end before unreached-point gives "1 dead
        // end, 39 unreachable points".
        summary += (summary.empty() ? "" : ", ") + consequenceText(check, n);
      }
      auto& message = all[c].message;
      // A message ending in a question ("did you mean ...?") gets a new sentence; any other gets a
      // clause after a semicolon.
      message += (message.back() == '?' ? " Because" : "; because") + std::string(" of this: ") +
                 summary +
                 (options_.verbose ? std::string{} : " (chatfic check --verbose lists them)");
    }
    // With --verbose the consequences stay listed as findings of their own; without it they are
    // dropped here and only counted in their cause's message.
    if (options_.verbose) return;
    std::vector<CheckDiagnostic> kept;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (!consequence[i]) kept.push_back(std::move(all[i]));
    }
    all = std::move(kept);
  }

  // The text with the edits of one fix made.
  std::string applied(std::vector<CheckDiagnostic::Edit> edits) const {
    // The edits arrive by value, so sorting them leaves the finding's own fix untouched.
    std::sort(edits.begin(), edits.end(),
              [](const auto& a, const auto& b) { return a.offset < b.offset; });
    std::string out;
    std::size_t from = 0;
    for (const auto& edit : edits) {
      // An edit that starts inside the previous one's range or past the end of the text is
      // skipped.
      if (edit.offset < from || edit.offset > text_.size()) continue;
      out.append(text_.substr(from, edit.offset - from));
      out += edit.text;
      from = std::min(edit.offset + edit.length, text_.size());
    }
    // With the text "abc" and one edit {1, 1, "X"}, this gives "aXc".
    out.append(text_.substr(from));
    return out;
  }

  static std::string consequenceText(const std::string& check, std::size_t n) {
    static const std::map<std::string, std::pair<std::string, std::string>> kWords = {
        {"dead-end", {"dead end", "dead ends"}},
        {"unreached-point", {"unreachable point", "unreachable points"}},
        {"unreached-ending", {"ending never reached", "endings never reached"}},
        {"jump-out-of-range", {"jump out of range", "jumps out of range"}},
        {"never-offered", {"button never offered", "buttons never offered"}},
        {"unset-item", {"item read but never set", "items read but never set"}},
        {"button-without-command", {"blank button", "blank buttons"}},
        {"header-number",
         {"header numbered unlike its place", "headers numbered unlike their place"}},
    };
    const auto found = kWords.find(check);
    // Checks without their own words fall back to the check name: 2 for ignored-text gives "2
    // ignored-text findings".
    if (found == kWords.end()) return plural(n, check + " finding");
    return std::to_string(n) + " " + (n == 1 ? found->second.first : found->second.second);
  }

  void checkByteOrderMark() {
    if (!markSize(text_)) return;
    // The fix deletes the mark's bytes at offset 0.
    add(0, Severity::warning,
        "the file begins with a byte-order mark (U+FEFF, an invisible character some editors "
        "write at the start of a UTF-8 file): the game skips it, as it stands before the first "
        "block header, but it is no part of the story; save the file as 'UTF-8', not 'UTF-8 "
        "with BOM'",
        "byte-order-mark")
        .fix = {{0, markSize(text_), ""}};
  }

  std::string blockName(std::size_t b) const {
    std::string out = "block " + std::to_string(b);
    // The name comes from the parsed script, and is left out for an index past its blocks.
    if (b < script_->actions.size()) {
      out += " '" + static_cast<const Block&>(*script_->actions[b]).name + "'";
    }
    return out;
  }

  // Block headers are found before comments are removed, anywhere in a line.
  void checkBlockHeaders() {
    for (std::size_t b = 0; b < layout_.size(); ++b) {
      const std::size_t at = layout_[b].headerOffset;
      // startsLine holds at offset 0, so a header that gets past this check has at > 0 and at - 1
      // below is in range.
      if (startsLine(text_, at)) continue;
      const std::size_t lineBegin = text_.rfind('\n', at - 1);
      const std::size_t from = lineBegin == std::string_view::npos ? 0 : lineBegin + 1;
      // Any '//' earlier on the header's line counts as a comment, as comments are stripped only
      // inside blocks.
      const bool commented = text_.substr(from, at - from).find("//") != std::string_view::npos;
      add(at, Severity::warning,
          commented ? "this block header is inside a '//' comment, but comments are removed "
                      "only inside blocks: it still starts " +
                          blockName(b)
                    : "a block header in the middle of a line still starts " + blockName(b),
          "block-header");
    }
  }

  // Where a line of a point stands: its block and how the point reads it.
  struct Where {
    // The block index of the line, as laid out.
    std::size_t block;
    // Points into layout_, which outlives the Checker's checks.
    const PointLine* line;
  };

  std::size_t lineOf(std::size_t offset) const { return positions_.at(offset).line; }

  // The first line of the story: that of the first block header.
  std::string storyStart() const {
    // Used in messages about text before the first block header.
    return layout_.empty() ? std::string("the script has no block header")
                           : "the story begins at the block header on line " +
                                 std::to_string(lineOf(layout_[0].headerOffset));
  }

  // Lines that begin with "::" and a word that is none of the keywords. They
  // are read as text: a message, or nothing at all before the first block.
  void checkKeywords() {
    // The bound includes the text's size, so a last line without a line feed, or an empty last
    // line, is still checked; at the end, find gives npos, the min turns it into the size, and
    // begin passes the end.
    for (std::size_t begin = markSize(text_); begin <= text_.size();) {
      const std::size_t end = std::min(text_.find('\n', begin), text_.size());
      checkKeyword(begin, text_.substr(begin, end - begin));
      begin = end + 1;
    }
  }

  static bool isWordByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Every byte from 0x80 up counts as part of a word, so UTF-8 letters, look-alikes from other
    // alphabets included, stay inside the word; digits do not, so "::12" gives an empty word.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || byte >= 0x80;
  }

  void checkKeyword(std::size_t lineBegin, std::string_view line) {
    static const std::vector<std::string> kTags = {"buttons", "end", "happy_end", "writer"};
    const std::string_view trimmed = trimSpaces(line);
    if (trimmed.substr(0, 2) != "::") return;
    std::size_t from = 2;
    while (from < trimmed.size() && (trimmed[from] == ' ' || trimmed[from] == '\t')) ++from;
    std::size_t to = from;
    while (to < trimmed.size() && isWordByte(trimmed[to])) ++to;
    const std::string word(trimmed.substr(from, to - from));
    if (word.empty()) return;  // a point header, or not a keyword at all
    // A tag is read from its beginning: "::ending" is an end tag.
    for (const auto& tag : kTags) {
      // Only the start of the word is compared, as a tag is read from its beginning: "::ending"
      // returns here as an end tag.
      if (word.rfind(tag, 0) == 0) return;
    }
    std::string_view after = trimSpaces(trimmed.substr(to));
    const bool numbered = !after.empty() && after[0] >= '0' && after[0] <= '9';
    // A well-formed block header is no finding; "::block" without a number is.
    if (word == "block" && numbered) return;

    // The keyword meant is found in order of priority: two words written apart, a wrong letter
    // case, "block" in another case, the closest keyword in spelling, then a keyword cut short.
    std::string meant;
    const std::string lower = lowerCased(word);
    // A keyword of two words written apart: "::happy end".
    std::size_t next = 0;
    while (next < after.size() && isWordByte(after[next])) ++next;
    if (next > 0) {
      const std::string second = lowerCased(after.substr(0, next));
      for (const auto& tag : kTags) {
        // Both joins are tried, so "::Happy End" and "::happyend" both give happy_end.
        if (lower + "_" + second == tag || lower + second == tag) meant = tag;
      }
      if (!meant.empty()) {
        // `to` moves past the second word, so the message quotes both words and the suggestion
        // keeps only what follows them.
        to = static_cast<std::size_t>(after.data() - trimmed.data()) + next;
        after = trimSpaces(after.substr(next));
      }
    }
    for (const auto& tag : kTags) {
      // The lowered word starting with a tag means only the case is wrong: "::Buttons" gives
      // buttons.
      if (meant.empty() && lower.rfind(tag, 0) == 0) meant = tag;  // only the letter case is wrong
    }
    if (meant.empty() && lower == "block") meant = "block";
    if (meant.empty()) {
      std::vector<std::string> keywords = kTags;
      keywords.push_back("block");
      meant = closestWord(lower, keywords).value_or("");
    }
    // The prefix rule needs three letters or more: "::hap" gives happy_end, "::wri" gives writer.
    if (meant.empty() && lower.size() >= 3) {
      for (const auto& tag : kTags) {
        if (tag.rfind(lower, 0) == 0) meant = tag;  // cut short: "::happy"
      }
    }
    // The offset of the trimmed text in the file: the line's start plus its leading spaces.
    const std::size_t at = lineBegin + static_cast<std::size_t>(trimmed.data() - line.data());
    // checkIgnoredText reads these line starts.
    keywordLines_.insert(lineBegin);
    std::string suggestion;
    if (meant == "block") {
      // Without a number the suggestion keeps the placeholder "N Name", which gets no fix below.
      suggestion = numbered ? "'::block " + std::string(after) + "'" : "'::block N Name'";
    } else if (!meant.empty()) {
      // Text after the word is kept: "::Writer right" gives '::writer right'.
      suggestion = "'::" + meant + (after.empty() ? "" : " " + std::string(after)) + "'";
    }
    std::string message = "'" + std::string(trimmed.substr(0, to)) +
                          "' is not a keyword: " + keywordConsequence(at, meant);
    const auto odd = oddLetter(word);
    if (odd) message += "; " + oddLetterText(*odd, at + from);
    if (!suggestion.empty()) {
      message += "; did you mean " + suggestion + "?";
    } else {
      message +=
          "; the keywords are '::block N Name', '::N', '::buttons', '::end', '::happy_end' and "
          "'::writer', in lower case";
    }
    auto& found = add(at, Severity::error, message, "unknown-keyword");
    // A suggestion with a name to fill in is no fix.
    if (!suggestion.empty() && (meant != "block" || numbered)) {
      // The fix replaces the trimmed line with the suggestion, without its quotes.
      found.fix = {{at, trimmed.size(), suggestion.substr(1, suggestion.size() - 2)}};
    }
  }

  // "the 'о' at column 6 is Cyrillic U+043E": `wordAt` is the word's offset in the file.
  std::string oddLetterText(const OddLetter& odd, std::size_t wordAt) const {
    // The column is the letter's own, found from the word's file offset plus the letter's offset
    // in the word.
    return "the '" + odd.letter + "' at column " +
           std::to_string(positions_.at(wordAt + odd.offset).column) + " is " + odd.what +
           ", a letter of another alphabet that looks the same";
  }

  // What the story does with a line that is not the keyword it looks like.
  std::string keywordConsequence(std::size_t at, const std::string& meant) const {
    // Text before the first block header, or any text when there is none, is outside the story
    // whatever it spells.
    if (layout_.empty() || at < layout_[0].headerOffset) {
      return "it stands before the first block header, so it is not part of the story, nor is "
             "anything up to line " +
             (layout_.empty() ? std::string("the end (the script has no block header)")
                              : std::to_string(lineOf(layout_[0].headerOffset)));
    }
    const auto found = roles_.find(at);
    // Lines the point layout does not hold have no role here.
    if (found == roles_.end()) {
      return "the line is not shown, and no part of the story starts here";
    }
    const PointLine& line = *found->second.line;
    switch (line.role) {
      case Role::writer:
        return "the line is shown as narration";
      case Role::button:
        return "the line is read as a button";
      case Role::ending:
        return "the line is shown as a line of the ending";
      default:
        break;
    }
    // For a plain message, the consequence depends on the keyword meant: what the line fails to
    // start.
    std::string out = "the line is shown to the player as a message";
    if (meant == "buttons") out += ", and the lines after it are not buttons";
    if (meant == "end" || meant == "happy_end") out += ", and this point does not end the story";
    if (meant == "writer") out += ", and no narration starts or ends here";
    if (meant == "block") {
      out += ", and no block starts here: the points after it are points of " +
             blockName(found->second.block);
    }
    return out;
  }

  // The number written in the header whose two colons stand at `offset`,
  // with the offset of its first digit.
  std::optional<std::pair<std::size_t, std::int64_t>> writtenNumber(std::size_t offset,
                                                                    bool block) const {
    // The two colons stand at `offset`; for a block header, the word "block" must follow.
    std::size_t i = offset + 2;
    auto skipSpace = [&] {
      while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t')) ++i;
    };
    skipSpace();
    if (block) {
      if (text_.substr(i, 5) != "block") return std::nullopt;
      i += 5;
      skipSpace();
    }
    std::size_t end = i;
    while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
    if (end == i) return std::nullopt;
    // Only ASCII digits are read: "::block 12 Rain" at offset 0 gives (8, 12), and "::  7" gives
    // (4, 7).
    const auto n = readClampedInteger(text_.substr(i, end - i));
    if (!n) return std::nullopt;
    return std::pair{i, *n};
  }

  // Blocks and points are numbered by their position; the numbers written in
  // their headers are not read, so a jump written with one goes elsewhere.
  void checkHeaderNumbers() {
    std::vector<std::size_t> blocks;
    for (const auto& block : layout_) blocks.push_back(block.headerOffset);
    // std::nullopt marks the block headers; point headers pass their block's index.
    checkNumbering(blocks, std::nullopt);
    for (std::size_t b = 0; b < layout_.size(); ++b) {
      std::vector<std::size_t> points;
      for (const auto& point : layout_[b].points) points.push_back(point.headerOffset);
      checkNumbering(points, b);
    }
  }

  void checkNumbering(const std::vector<std::size_t>& headers, std::optional<std::size_t> block) {
    const std::string kind = block ? "point" : "block";
    // The jump a reader would write for a number, as quoted in the messages.
    const std::string jump = block ? "'>> " : "'>> block ";
    const std::string in = block ? " of " + blockName(*block) : "";
    auto lineOfNumber = [&](std::int64_t n) -> std::string {
      if (n >= 0 && static_cast<std::size_t>(n) < headers.size()) {
        return kind + " " + std::to_string(n) + ", on line " +
               std::to_string(lineOf(headers[static_cast<std::size_t>(n)]));
      }
      return "no " + kind + " at all (there " + (headers.size() == 1 ? "is " : "are ") +
             plural(headers.size(), kind) + ")";
    };
    // The first index at which each written number appeared.
    std::map<std::int64_t, std::size_t> firstWith;
    // The shift of the run of headers reported last (written number less
    // position), while the run goes on; kept in two variables, as GCC 12
    // takes an optional compared here for one that may be uninitialized.
    bool inRun = false;
    std::int64_t reportedShift = 0;
    for (std::size_t i = 0; i < headers.size(); ++i) {
      // One in the middle of a line is reported as such (a clock time, mostly).
      const auto written =
          startsLine(text_, headers[i]) ? writtenNumber(headers[i], !block) : std::nullopt;
      if (!written) {
        inRun = false;
        continue;
      }
      const auto [at, n] = *written;
      const auto index = static_cast<std::int64_t>(i);
      const std::string here = "this is " + kind + " " + std::to_string(i) + in;
      const std::string fix = "; number the headers 0, 1, 2 … in the order they stand";
      // A repeated number is reported as a repeat and starts a run with its shift: headers written
      // 0, 1, 1, 2 report the second 1, and 2 at index 3 has the same shift, -1, so it stays
      // silent.
      if (const auto [first, fresh] = firstWith.emplace(n, i); !fresh) {
        add(at, Severity::warning,
            "the number " + std::to_string(n) + " is written again here (first on line " +
                std::to_string(lineOf(headers[first->second])) + "), but " + kind +
                "s are numbered by their position: " + here + ", and " + jump + std::to_string(n) +
                "' goes to " + lineOfNumber(n) + fix,
            "header-number");
        inRun = true;
        reportedShift = n - index;
        continue;
      }
      const std::int64_t shift = n - index;
      // A correctly numbered header, or one that goes on the last reported shift, is not reported;
      // a header with shift 0 also sets the shift, so a later misnumbered header starts a new
      // report.
      if (shift == 0 || (inRun && reportedShift == shift)) {
        inRun = true;
        reportedShift = shift;
        continue;
      }
      inRun = true;
      reportedShift = shift;
      std::size_t alike = 0;
      // Counts the following headers with the same shift, stopping at the first that differs or
      // has no readable number: headers written 0, 1, 3, 4, 5 report index 2 alone and add that
      // the 2 points after it are likewise numbered 1 above.
      for (std::size_t j = i + 1; j < headers.size(); ++j) {
        const auto next =
            startsLine(text_, headers[j]) ? writtenNumber(headers[j], !block) : std::nullopt;
        if (!next || next->second - static_cast<std::int64_t>(j) != shift) break;
        ++alike;
      }
      std::string message = "this header is written with " + std::to_string(n) + ", but " + kind +
                            "s are numbered by their position, not by that number: " + here +
                            ", and " + jump + std::to_string(n) + "' goes to " + lineOfNumber(n);
      if (alike > 0) {
        // The shift is written as a distance, with "above" or "below" for its sign.
        message += " (the " + plural(alike, kind) + " after it are likewise numbered " +
                   std::to_string(shift > 0 ? shift : -shift) + (shift > 0 ? " above" : " below") +
                   " their position)";
      }
      add(at, Severity::warning, message + fix, "header-number");
    }
  }

  // Text the parser leaves out: before the first block header, and between a
  // block header and the block's first point.
  void checkIgnoredText() {
    // The story starts at the first block header, or nowhere when there is none.
    const std::size_t story = layout_.empty() ? text_.size() : layout_[0].headerOffset;
    // A misspelt keyword there is reported with all it leaves out.
    const bool misspelt = !keywordLines_.empty() && *keywordLines_.begin() < story;
    for (std::size_t begin = markSize(text_); begin < story && !misspelt;) {
      const std::size_t end = std::min(text_.find('\n', begin), text_.size());
      // The header's own line, when the header stands mid-line, is left to checkBlockHeaders.
      if (end > story) break;  // the header's own line: see checkBlockHeaders
      const std::string_view line = trimSpaces(text_.substr(begin, end - begin));
      const bool comment = line.substr(0, 2) == "//";
      // Blank lines and comments are skipped; only the first line of other text is reported (the
      // break below).
      if (!line.empty() && !comment && !keywordLines_.count(begin)) {
        const std::size_t at =
            begin + static_cast<std::size_t>(line.data() - text_.substr(begin).data());
        // A point header before any block gets the advice to add a block header above it.
        const bool point = isExactMatch(Patterns::pointRegex(), line);
        add(at, Severity::warning,
            "text before the first block header is not part of the story (" + storyStart() + ")" +
                (point ? "; this point needs a block: put '::block 0 Name' above it"
                       : "; make it a comment with '//', or move it into a point"),
            "ignored-text");
        break;
      }
      begin = end + 1;
    }
    for (std::size_t b = 0; b < layout_.size(); ++b) {
      const auto& block = layout_[b];
      // The name begins on a later line than the header: the header had no name, and the next line
      // was taken as one.
      if (block.nameOffset > 0 && lineOf(block.nameOffset) > lineOf(block.headerOffset)) {
        const std::size_t nameEnd = std::min(text_.find('\n', block.nameOffset), text_.size());
        add(block.headerOffset, Severity::warning,
            "this block header has no name, so the next line, '" +
                std::string(
                    trimSpaces(text_.substr(block.nameOffset, nameEnd - block.nameOffset))) +
                "', is taken as its name and is not part of the block; write the name after the "
                "number, as in '::block " +
                std::to_string(b) + " Name'",
            "block-header");
      }
      // droppedOffset marks text that is not played; a block without points has all of its text
      // dropped.
      if (block.droppedOffset) {
        add(*block.droppedOffset, Severity::warning,
            block.points.empty()
                ? blockName(b) +
                      " has no point header, so none of its text is played; start it "
                      "with '::0'"
                : "text between the header of " + blockName(b) +
                      " and its first point header is not shown; move it after '::0', or make "
                      "it a comment with '//'",
            "ignored-text");
      }
    }
  }

  // An item named once only, and nearly as another one that is named
  // several times: most likely a slip of the keyboard.
  void checkItemNames() {
    struct Use {
      std::size_t count = 0;
      const PointLine* line = nullptr;
    };
    std::map<std::string, Use> uses;
    auto note = [&](const std::string& item, const PointLine& line) {
      if (item.empty()) return;
      auto& use = uses[item];
      // Counts every use, but keeps the line of the first.
      if (use.count++ == 0) use.line = &line;
    };
    auto noteCommand = [&](std::string_view text, const PointLine& line) {
      visitCommands(text, [&](const Command& c) {
        // itemName gives an empty name for commands without an item, which note ignores; if-else
        // conditions add the items of their middle part.
        note(itemName(c), line);
        if (c.type == Action::Type::conditionIfElse) {
          const auto parts = regexSplit(c.text, Patterns::questionMarks());
          if (parts.size() >= 3) {
            for (const auto& item : conditionItems(parts[1])) note(item, line);
          }
        }
      });
    };
    // Both the layout and the parsed script bound the loops.
    for (std::size_t b = 0; b < layout_.size() && b < script_->actions.size(); ++b) {
      const auto& block = *script_->actions[b];
      for (std::size_t p = 0; p < layout_[b].points.size() && p < block.actions.size(); ++p) {
        const auto& lines = layout_[b].points[p];
        const auto& point = *block.actions[p];
        // line.entry indexes the point's parsed actions, which is valid only when the parser made
        // exactly as many as the layout counts.
        if (point.actions.size() != lines.children) continue;
        for (const auto& line : lines.lines) {
          if (!line.entry) continue;
          const Action& node = *point.actions[*line.entry];
          if (const auto* button = dynamic_cast<const Button*>(&node)) {
            // A button names items in its condition and in its first command.
            for (const auto& item : conditionItems(button->conditionText)) note(item, line);
            if (!button->actions.empty()) noteCommand(button->actions[0]->text, line);
          } else if (dynamic_cast<const Command*>(&node)) {
            noteCommand(node.text, line);
          }
        }
      }
    }
    std::vector<std::string> common;
    for (const auto& [item, use] : uses) {
      // Only items named more than once serve as spellings that may have been meant.
      if (use.count > 1) common.push_back(item);
    }
    for (const auto& [item, use] : uses) {
      // Names shorter than three characters are skipped.
      if (use.count != 1 || graphemeCount(item) < 3) continue;
      const auto meant = closestWord(item, common);
      if (!meant) continue;
      const std::string lower = lowerCased(use.line->text);
      // The name is searched in the lowered line only when lowering kept its byte length, so an
      // offset found there is also an offset in the line; otherwise the finding points at the
      // line's start and gets no fix.
      const auto found = lower.size() == use.line->text.size() ? lower.find(item) : lower.npos;
      const std::size_t at = use.line->offset + (found == lower.npos ? 0 : found);
      const auto odd = found == lower.npos ? std::nullopt : oddLetter(item);
      auto& finding =
          add(at, Severity::warning,
              "the item '" + item + "' is named only here; " +
                  (odd ? oddLetterText(*odd, at) + "; " : std::string{}) + "did you mean '" +
                  *meant + "' (named " + std::to_string(uses.at(*meant).count) +
                  " times)? Items are told apart by their whole name, so as written this is an "
                  "item of its own, 0 until something sets it",
              "item-name");
      // The fix replaces the single use with the more common name.
      if (found != lower.npos) finding.fix = {{at, item.size(), *meant}};
    }
  }

  void checkPoint(std::size_t b, std::size_t p) {
    const PointLines& lines = layout_[b].points[p];
    const std::string where = "point " + std::to_string(p) + " of " + blockName(b);
    if (!startsLine(text_, lines.headerOffset)) {
      const std::size_t at = lines.headerOffset;
      // A digit just before the colons marks a clock time, as in 10::30.
      const bool clock = at > 0 && text_[at - 1] >= '0' && text_[at - 1] <= '9';
      const std::string what = clock ? "a clock time written with two colons"
                                     : "'::' and a number in the middle of a line";
      // In the first point the text before the header is dropped; in a later one it ends the
      // previous point.
      const std::string before = p == 0 ? "the text before it is dropped"
                                        : "the text before it ends point " + std::to_string(p - 1);
      add(at, Severity::warning,
          what + " is a point header: " + before + " and " + where +
              " starts here, so every later point of the block moves up one index" +
              (clock ? "; write the time with one colon" : ""),
          "point-header");
    }
    for (const auto& line : lines.lines) {
      // Stray line breaks are only collected here; reportLineEndings reports them for the whole
      // file at once.
      if (line.breakOffset) breaks_.push_back({*line.breakOffset, line.breakCharacter});
    }
    if (lines.openWriter) checkOpenWriter(lines, *lines.openWriter, where);
    for (const auto& line : lines.lines) checkWebAddress(line);
    checkEndingLines(lines);

    if (b >= script_->actions.size()) return;
    const auto& block = *script_->actions[b];
    if (p >= block.actions.size()) return;
    const auto& point = *block.actions[p];
    // Nodes are read only where the lines were cut exactly as the parser cut them.
    if (point.actions.size() != lines.children) return;
    for (const auto& line : lines.lines) {
      if (!line.entry) continue;
      const Action& node = *point.actions[*line.entry];
      if (const auto* button = dynamic_cast<const Button*>(&node)) {
        checkButton(line, *button, where);
      } else if (const auto* command = dynamic_cast<const Command*>(&node)) {
        checkCommandLine(line, *command);
      } else if (const auto* phrase = dynamic_cast<const Phrase*>(&node)) {
        // A '==' line that did not parse as a command is a character message, so only those are
        // checked for an item value.
        if (phrase->phraseType == Phrase::Type::character) checkItemValue(line);
        checkLength(line, *phrase);
      }
    }
  }

  // A message whose reading pause players wait out with nothing new on
  // screen for longer than this seems to have stopped the game.
  static constexpr double kLongestPause = 60;

  // "==battery forty": an item is set to a number, so the line is a message.
  void checkItemValue(const PointLine& line) {
    const std::string_view trimmed = trimSpaces(line.text);
    if (trimmed.substr(0, 2) != "==") return;
    const std::string_view rest = trimSpaces(trimmed.substr(2));
    // The item is the first word after '=='.
    const std::string item(rest.substr(0, rest.find_first_of(" \t")));
    // "== 5" is no item: a heading or a sum, most likely.
    if (std::none_of(item.begin(), item.end(), [](char c) {
          return std::isalpha(static_cast<unsigned char>(c)) ||
                 static_cast<unsigned char>(c) >= 0x80;
        }))
      return;
    // offsetIn with an empty part points at the line's first non-space character.
    add(offsetIn(line, ""), Severity::error,
        "'" + std::string(trimmed) +
            "' is shown to the player as a message: '==' sets an item only to a whole number "
            "written with 0-9, as in '==" +
            item + " 40'",
        "item-value");
  }

  void checkLength(const PointLine& line, const Phrase& phrase) {
    // delay() is the reading pause of the message in seconds; the message rounds it to a whole
    // number.
    const double pause = phrase.delay();
    if (pause <= kLongestPause) return;
    add(offsetIn(line, ""), Severity::warning,
        "this message is " + std::to_string(graphemeCount(phrase.text)) +
            " characters long: players wait " + std::to_string(std::lround(pause)) +
            " s for it to be read, with nothing new on screen; a reading pause over " +
            std::to_string(static_cast<int>(kLongestPause)) +
            " s looks like the game has stopped: split it into several messages",
        "long-message");
  }

  // "https://" in a line: its '//' begins a comment, so the line is cut there.
  void checkWebAddress(const PointLine& line) {
    const std::size_t end = std::min(text_.find('\n', line.offset), text_.size());
    // The line is read from the file, from its offset to the next line feed.
    const std::string_view raw = text_.substr(line.offset, end - line.offset);
    const std::size_t slashes = raw.find("//");
    // Only the first '//' of the line is looked at, and it must follow a ':'.
    if (slashes == std::string_view::npos || slashes == 0 || raw[slashes - 1] != ':') return;
    std::size_t scheme = slashes - 1;
    while (scheme > 0 && std::isalpha(static_cast<unsigned char>(raw[scheme - 1]))) --scheme;
    // At least one letter must stand before the colon, or this is no address.
    if (scheme + 1 >= slashes) return;  // no letters before the colon
    const std::string_view kept = trimSpaces(raw.substr(0, slashes));
    const std::size_t rest = raw.find_first_of(" \t", slashes);
    std::string_view address =
        raw.substr(slashes + 2, (rest == std::string_view::npos ? raw.size() : rest) - slashes - 2);
    while (!address.empty() &&
           std::string_view(".,;:!?)'\"").find(address.back()) != std::string_view::npos)
      address.remove_suffix(1);
    add(line.offset + scheme, Severity::error,
        "the '//' of '" + std::string(raw.substr(scheme, slashes + 2 - scheme)) +
            "' begins a comment, so the rest of the line is dropped and players see '" +
            std::string(kept) + "'; write the address without '" +
            std::string(raw.substr(scheme, slashes + 2 - scheme)) + "', as '" +
            std::string(address) + "'",
        "web-address")
        .fix = {{line.offset + scheme, slashes + 2 - scheme, ""}};
  }

  // An ending takes every line after its tag as its text: a tag, a button or
  // a command there is shown to players, not read.
  void checkEndingLines(const PointLines& lines) {
    std::optional<std::size_t> tag;
    for (std::size_t i = 0; i < lines.lines.size(); ++i) {
      const auto& line = lines.lines[i];
      // The last end tag seen decides which ending the later lines belong to.
      if (line.role == Role::endTag || line.role == Role::happyEndTag) tag = i;
      if (!tag || line.role != Role::ending) continue;
      const std::string_view text = trimSpaces(line.text);
      const bool isTag = isExactMatch(Patterns::buttonsRegex(), text) ||
                         isExactMatch(Patterns::writerRegex(), text) ||
                         isExactMatch(Patterns::endRegex(), text) ||
                         isExactMatch(Patterns::happyEndRegex(), text);
      // A button, or a line that starts with a jump or a command of several
      // parts; a dash or a plus in the ending's prose is no command.
      const auto command = Patterns::commandPattern().findFirst(text);
      const std::string_view start = text.substr(0, 2);
      const bool commandLine = command && (text[0] == '[' || start == ">>" || start == "&&" ||
                                           start == "||" || start == "??");
      if (!isTag && !commandLine) continue;
      const auto& ending = lines.lines[*tag];
      add(offsetIn(line, ""), Severity::error,
          "'" + std::string(text) + "' stands after '" + std::string(trimSpaces(ending.text)) +
              "' on line " + std::to_string(lineOf(ending.offset)) +
              ", and an ending takes every line after its tag as its text: players read it as "
              "a line of the ending" +
              (isTag ? std::string(", and it starts nothing")
                     : ", and '" +
                           std::string(text.substr(command->begin, command->end - command->begin)) +
                           "' is not run") +
              "; a point ends either with buttons or with an ending: to offer buttons, give "
              "the ending a point of its own and lead to it from a button",
          "ending-text");
      // Only the first such line is reported.
      return;  // the lines after it are so for the same reason
    }
  }

  void checkOpenWriter(const PointLines& lines, std::size_t tag, const std::string& where) {
    std::string swallowed;
    // Looks for the first tag or command line after the opening tag, to name it in the message;
    // the loop stops once one is found.
    for (std::size_t i = tag + 1; i < lines.lines.size() && swallowed.empty(); ++i) {
      const std::string_view text = lines.lines[i].text;
      const bool isTag = isExactMatch(Patterns::buttonsRegex(), text) ||
                         isExactMatch(Patterns::endRegex(), text) ||
                         isExactMatch(Patterns::happyEndRegex(), text);
      if (isTag || Patterns::commandPattern().findFirst(text)) {
        swallowed = ", '" + std::string(trimSpaces(text)) + "' on line " +
                    std::to_string(positions_.at(lines.lines[i].offset).line) + " included";
      }
    }
    add(lines.lines[tag].offset, Severity::warning,
        "this writer section is never closed: every line after it to the end of " + where +
            " is narration" + swallowed,
        "unclosed-writer");
  }

  // Where `part` stands in the line: its offset in the file.
  static std::size_t offsetIn(const PointLine& line, std::string_view part) {
    // With an empty part, or one not found in the line, the offset is that of the first non-space
    // character: "  >> 3" at offset 100 gives 102.
    const auto at = part.empty() ? std::string::npos : line.text.find(part);
    const std::string_view trimmed = trimSpaces(line.text);
    const std::size_t first =
        trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() - line.text.data());
    return line.offset + (at == std::string::npos ? first : at);
  }

  void checkButton(const PointLine& line, const Button& button, const std::string& where) {
    // Numbered from 1, as players see them.
    const std::string name = "button " + std::to_string(button.buttonIndex.value_or(0) + 1);
    const std::string_view trimmed = trimSpaces(line.text);
    const std::string command = button.actions.empty() ? "" : button.actions[0]->text;
    // An empty button line, left by a stray line break, gets its own message.
    if (trimmed.empty()) {
      add(offsetIn(line, ""), Severity::error,
          name + " of " + where +
              " is an empty line (a line break before it left it there): it shows as a blank "
              "button that leads nowhere",
          "button-without-command");
    } else if (command.empty()) {
      add(offsetIn(line, ""), Severity::error,
          name + " of " + where + " has no command: choosing it leads nowhere",
          "button-without-command");
    }
    // With a second pair of question marks the whole line reads as an if-else command.
    bool lineIsIfElse = false;
    if (trimmed.substr(0, 2) == "?\?" && button.conditionText.empty()) {
      // When the whole line matches an if-else line, the checks below that read the line as a
      // button are skipped.
      const bool ifElse = isExactMatch(Patterns::conditionLine(), trimmed);
      lineIsIfElse = ifElse;
      add(offsetIn(line, ""), Severity::error,
          ifElse ? "a single '?' inside the condition part of this button: the condition is not "
                   "read, the button is always offered, and its whole line reads as an if-else "
                   "command"
                 : "the condition part of this button is not closed with '?\?': the condition "
                   "is not read, so the button is always offered and shows the question marks",
          "condition-marks");
    }
    if (!button.conditionText.empty()) {
      checkDigits(line, button.conditionText, "condition");
    }
    if (!lineIsIfElse)
      checkSingleMarks(line, "the button is always offered, and its reply shows it");
    // The command checks, the label checks and the title check come in that order; the title check
    // also needs a command for its example.
    if (!command.empty() && !lineIsIfElse) checkCommandText(line, command);
    if (!trimmed.empty() && !lineIsIfElse) checkLabels(line, button, command);
    if (!trimmed.empty() && !lineIsIfElse && !command.empty()) checkTitle(line, button, command);
  }

  // What the button shows: a blank, '[]', or a tab.
  void checkTitle(const PointLine& line, const Button& button, const std::string& command) {
    const std::string_view title = trimSpaces(button.title);
    // An empty title and a literal '[]' are reported the same way, and the tab check is skipped
    // then.
    if (title.empty() || title == "[]") {
      add(offsetIn(line, ""), Severity::error,
          std::string(title.empty() ? "this button has no title: it shows as a blank button"
                                    : "the title between the brackets of this button is "
                                      "empty: it shows '[]'") +
              ", and the player's reply is an empty bubble; write the title between square "
              "brackets before the command, as in '[Go on] " +
              command + "'",
          "button-title");
      return;
    }
    // A tab around the title is trimmed away; one inside it is shown.
    if (title.find('\t') == std::string_view::npos) return;
    const std::size_t at = line.text.find(title);
    // The tab is searched from the title's place in the line, so a tab in a condition before it is
    // not taken for one in the title.
    const std::size_t tab = line.text.find('\t', at == std::string::npos ? 0 : at);
    if (tab != std::string::npos) {
      add(line.offset + tab, Severity::error,
          "a tab in this button's title: the button and the player's reply show it as a gap of "
          "uneven width, or as nothing; write a space",
          "button-title")
          .fix = {{line.offset + tab, 1, " "}};
    }
  }

  // "?torch > 0?" before a button or a command: a condition is written
  // between pairs of question marks, so this one is not read.
  void checkSingleMarks(const PointLine& line, const std::string& consequence) {
    const std::string_view trimmed = trimSpaces(line.text);
    // The line must start with a single '?', and have a closing '?' that is not doubled.
    if (trimmed.size() < 3 || trimmed[0] != '?' || trimmed[1] == '?') return;
    const std::size_t close = trimmed.find('?', 1);
    if (close == std::string_view::npos ||
        (close + 1 < trimmed.size() && trimmed[close + 1] == '?'))
      return;
    const std::string condition(trimSpaces(trimmed.substr(1, close - 1)));
    add(offsetIn(line, ""), Severity::error,
        "'" + std::string(trimmed.substr(0, close + 1)) +
            "' is not read as a condition, which is written between two pairs of question "
            "marks: " +
            consequence + "; write '?\?" + condition + "?\?'",
        "condition-marks");
  }

  // The display text of a button line (its condition part and command blanked
  // out): square brackets that make no label, and the parts of a random
  // command left outside it because its closing double bar is missing.
  void checkLabels(const PointLine& line, const Button& button, const std::string& command) {
    // A copy of the line with the condition part and the command blanked to spaces, so brackets
    // and bars inside them are not taken for labels.
    std::string masked = line.text;
    // blank returns the end of the blanked part, or the size of the line when the part is not
    // found.
    auto blank = [&](const std::string& part) -> std::size_t {
      const auto at = part.empty() ? std::string::npos : masked.find(part);
      if (at == std::string::npos) return masked.size();
      std::fill(masked.begin() + static_cast<std::ptrdiff_t>(at),
                masked.begin() + static_cast<std::ptrdiff_t>(at + part.size()), ' ');
      return at + part.size();
    };
    if (!button.conditionText.empty()) blank("?\?" + button.conditionText + "?\?");
    const std::size_t afterCommand = blank(command);
    // A double minus or the like inside a title is taken for the command.
    const auto commandAt = command.empty() ? std::string::npos : line.text.find(command);
    const auto label = commandAt == std::string::npos ? commandAt : line.text.rfind('[', commandAt);
    const auto close = label == std::string::npos ? label : line.text.find(']', label);
    // The command stands inside a label: the nearest '[' before it closes at or after it, so the
    // title's own text was read as the command.
    if (close != std::string::npos && close >= commandAt) {
      const auto other = Patterns::commandPattern().findFirst(masked);
      add(line.offset + commandAt, Severity::error,
          "'" + command +
              "' in this button's title reads as its command (a button runs the first command "
              "in its line), so choosing it runs '" +
              command + "'" +
              (other ? ", not '" + masked.substr(other->begin, other->end - other->begin) + "'"
                     : std::string{}) +
              "; write it another way (a dash as '\xE2\x80\x94', for example)",
          "button-commands");
      return;
    }
    std::optional<std::size_t> open;
    std::string outside;  // the display text outside the labels
    for (std::size_t i = 0; i < masked.size(); ++i) {
      const char c = masked[i];
      // A second '[' while one is open ends the scan without a finding.
      if (c == '[' && open) break;
      if (c == '[') {
        open = i;
      } else if (c == ']' && !open) {
        add(line.offset + i, Severity::error,
            "this ']' closes no '[': the button shows '" + std::string(trimSpaces(button.title)) +
                "'; put '[' where its title begins",
            "button-label");
        return;
      } else if (c == ']') {
        open.reset();
      } else if (!open) {
        // Collects the display text outside the labels, for the bar search below.
        outside += c;
      }
    }
    if (open) {
      add(line.offset + *open, Severity::error,
          "this '[' is not closed with ']', so no title is read from it and the button shows '" +
              std::string(trimSpaces(button.title)) + "'; close it with ']' where the title ends",
          "button-label");
      return;
    }
    const bool randomCommand = button.actions[0]->type == Action::Type::random;
    const bool barsLeft = outside.find("||") != std::string::npos;
    // With a random command, a '%' after the blanked command means parts of it were left outside
    // it.
    const bool partsLeft = randomCommand && masked.find('%', afterCommand) != std::string::npos;
    if (barsLeft || partsLeft) {
      const auto bars = line.text.find("||");
      add(line.offset + (bars == std::string::npos ? 0 : bars), Severity::error,
          "this random command does not end with '||': " +
              std::string(randomCommand
                              ? "its parts after the last '||' are not read"
                              : "it is not read, and the button runs '" + command + "' alone") +
              ", and the player's reply shows them; end the line with '||'",
          "unclosed-command");
      return;
    }
    // With the first command blanked out, any command left in the display text is a second one.
    if (const auto second = Patterns::commandPattern().findFirst(masked)) {
      const std::string other = masked.substr(second->begin, second->end - second->begin);
      // Both are joined as one sequence: for '++torch' and '>> 3' the advice is '&& ++torch && >>
      // 3 &&'.
      const std::string joined =
          "&& " + sequenceParts(command) + " && " + sequenceParts(other) + " &&";
      // sequenceParts changes only a sequence, so a difference here means the first command is a
      // sequence that closed early.
      const bool sequence = sequenceParts(command) != command;
      auto& finding =
          add(line.offset + second->begin, Severity::error,
              sequence ? "this sequence ends at its second '&&', so the button runs '" +
                             sequenceParts(command) + "' alone, and '" + other +
                             "' is shown in the player's reply, not run; end the sequence after "
                             "its last command: '" +
                             joined + "'"
                       : "a button runs one command, the first in its line: this one runs '" +
                             command + "', and '" + other +
                             "' is shown in the player's reply, not run; to run both, write them "
                             "as one sequence: '" +
                             joined + "'",
              "button-commands");
      // Rewritten in place when nothing but spaces stands between the two.
      if (commandAt != std::string::npos && commandAt + command.size() <= second->begin &&
          trimSpaces(std::string_view(line.text).substr(commandAt + command.size(),
                                                        second->begin - commandAt - command.size()))
              .empty()) {
        // The fix replaces everything from the first command's start to the second's end.
        finding.fix = {{line.offset + commandAt, second->end - commandAt, joined}};
      }
    }
  }

  // The commands of a sequence, without its outer '&&': what another
  // command joins; any other command as it is.
  static std::string sequenceParts(const std::string& command) {
    const std::string_view trimmed = trimSpaces(command);
    if (trimmed.size() >= 4 && trimmed.substr(0, 2) == "&&" &&
        trimmed.substr(trimmed.size() - 2) == "&&") {
      // "&& ++a && >> 2 &&" gives "++a && >> 2".
      return std::string(trimSpaces(trimmed.substr(2, trimmed.size() - 4)));
    }
    return command;
  }

  void checkCommandLine(const PointLine& line, const Command& command) {
    // A line that parsed as no particular command has type command and is shown as a message.
    const auto type = command.type.value_or(Action::Type::command);
    if (type == Action::Type::command) {
      // Shown as a message: the mistakes that make a command one.
      checkSingleMarks(line, "the line is shown to the player as a message");
      const std::string_view trimmed = trimSpaces(line.text);
      checkItemValue(line);
      // A line starting with '||' or '&&' that parsed as a plain command is an unclosed random
      // command or sequence.
      for (const auto& [mark, what] : {std::pair{"||", "random command"}, {"&&", "sequence"}}) {
        if (trimmed.substr(0, 2) != mark) continue;
        add(offsetIn(line, ""), Severity::error,
            "this " + std::string(what) + " does not end with '" + mark +
                "': it is shown to the player as a message and none of its parts runs; end "
                "the line with '" +
                mark + "'",
            "unclosed-command");
      }
      return;
    }
    if (type == Action::Type::plusItem || type == Action::Type::minusItem ||
        type == Action::Type::equalItem) {
      const std::string item = itemName(command);
      // An item command is flagged only when no condition reads its item, so a dialogue dash
      // written as '--' is not reported when a condition reads the item.
      if (!itemsRead_.count(item)) {
        add(offsetIn(line, command.text), Severity::warning,
            "'" + command.text + "' reads as an item command that changes '" + item +
                "', which no condition reads; if it is a dialogue dash or a list item, start "
                "the line another way (for example with '\xE2\x80\x94')",
            "item-command-line");
      }
    }
    checkCommandText(line, command.text);
  }

  // A command and every command nested in it.
  void checkCommandText(const PointLine& line, std::string_view text) {
    visitCommands(text, [&](const Command& c) {
      switch (c.type.value_or(Action::Type::command)) {
        // Jumps and item commands carry numbers, so their digits are checked.
        case Action::Type::nextBlock:
        case Action::Type::nextPoint:
        case Action::Type::plusItem:
        case Action::Type::minusItem:
        case Action::Type::equalItem:
          checkDigits(line, c.text, "command");
          break;
        case Action::Type::random:
          checkRandom(line, c);
          break;
        case Action::Type::conditionIfElse: {
          const auto parts = regexSplit(c.text, Patterns::questionMarks());
          // The middle of a split on the question marks is the condition, so fewer than three
          // parts means there is none.
          if (parts.size() < 3) break;
          checkDigits(line, parts[1], "condition");
          if (hasSingleQuestionMark(parts[1])) {
            add(offsetIn(line, c.text), Severity::error,
                "the condition '" + parts[1] +
                    "' of this if-else holds a single '?': it is read as part of an item name",
                "condition-marks");
          }
          break;
        }
        default:
          break;
      }
    });
  }

  static bool hasSingleQuestionMark(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '?') continue;
      const bool before = i > 0 && text[i - 1] == '?';
      const bool after = i + 1 < text.size() && text[i + 1] == '?';
      if (!before && !after) return true;
      if (after) ++i;
    }
    return false;
  }

  void checkDigits(const PointLine& line, std::string_view part, const std::string& what) {
    // The part's offset in the file; each found digit is placed relative to it.
    const std::size_t base = offsetIn(line, part);
    for (std::size_t i = 0; i < part.size();) {
      const std::size_t at = i;
      UChar32 c = 0;
      U8_NEXT(part.data(), i, part.size(), c);
      // Code points are decoded with ICU; any decimal digit outside ASCII is reported, once, at
      // the first one.
      if (c > 0x7F && u_charType(c) == U_DECIMAL_DIGIT_NUMBER) {
        add(base + at, Severity::error,
            "'" + std::string(part.substr(at, i - at)) + "' (" +
                codePointName(static_cast<char32_t>(c)) + ") is a digit of another script: a " +
                what + " reads numbers written with 0-9 only, so this one cannot be read",
            "non-ascii-digit");
        return;
      }
    }
  }

  void checkRandom(const PointLine& line, const Command& random) {
    const std::size_t at = offsetIn(line, random.text);
    const auto parts = regexSplit(random.text, Patterns::orMark());
    std::int64_t sum = 0;
    bool readable = true;
    // The first and last pieces of a split on the bars stand outside them, so only the parts in
    // between are read.
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
      const auto pieces = regexSplit(parts[i], Patterns::percent());
      const std::string part = "part " + std::to_string(i) + " of this random command";
      const std::string_view percentage = trimSpaces(pieces[0]);
      const auto n = pieces.size() > 1 ? readInteger(percentage) : std::nullopt;
      if (pieces.size() < 2) {
        add(at, Severity::error,
            part + " ('" + std::string(trimSpaces(parts[i])) +
                "') has no '%': it weighs 0 and runs nothing",
            "random-percent");
      } else if (!n) {
        add(at, Severity::error,
            part + " has the percentage '" + std::string(percentage) +
                "', which is not a whole number: it weighs 0",
            "random-percent");
      }
      if (!n) {
        readable = false;
        continue;
      }
      // saturatingAdd keeps a huge percentage from overflowing the sum.
      sum = saturatingAdd(sum, *n);
    }
    // Any unreadable part stops the sum warning, which would only repeat it: "|| 40% >> 1 || 50%
    // >> 2 ||" gives 90, and rolls above 90 run no part.
    if (readable && sum != 100) {
      add(at, Severity::warning,
          "the percentages of this random command add up to " + std::to_string(sum) +
              ", not 100: " +
              (sum < 100
                   ? "rolls above " + std::to_string(sum) + " run none of its parts"
                   : std::string("the parts past 100 get fewer rolls than they say, or none")),
          "random-sum");
    }
  }

  // One report for the carriage returns of a file (they come by the thousand
  // in a file saved with CR LF), one for each other stray line break.
  void reportLineEndings() {
    std::sort(breaks_.begin(), breaks_.end());
    // The same break can be collected more than once; sorted and made unique, each offset stays
    // once.
    breaks_.erase(std::unique(breaks_.begin(), breaks_.end()), breaks_.end());
    const auto returns = static_cast<std::size_t>(std::count_if(
        breaks_.begin(), breaks_.end(), [](const auto& b) { return b.second == U'\r'; }));
    // Saving with line feeds only removes them all.
    std::vector<CheckDiagnostic::Edit> removed;
    // The fix removes every carriage return in the file, not only those inside points.
    for (std::size_t i = text_.find('\r'); i != std::string_view::npos; i = text_.find('\r', i + 1))
      removed.push_back({i, 1, ""});
    bool reported = false;
    for (const auto& [offset, c] : breaks_) {
      if (c == U'\r') {
        // Only the first carriage return is reported, with the count of the others.
        if (reported) continue;
        reported = true;
        // Followed by a line feed, the carriage return ends a CR LF line.
        const bool atEnd = offset + 1 < text_.size() && text_[offset + 1] == '\n';
        add(offset, Severity::error,
            std::string(atEnd ? "a carriage return at the end of the line: the story reads it "
                                "as a line break of its own and makes an empty line after it"
                              : "a carriage return inside the line: the story cuts the line "
                                "here") +
                " (an empty message, or a blank button that leads nowhere); save the file "
                "with line feeds only" +
                (returns > 1 ? " (" + std::to_string(returns) + " such carriage returns)"
                             : std::string{}),
            "line-ending")
            .fix = removed;
      } else {
        add(offset, Severity::error,
            lineBreakName(c) + " inside the line: the story cuts the line here", "line-ending");
      }
    }
  }

  void explore() {
    ExploreOptions settings;
    settings.maxStates = options_.maxStates;
    // Exploring reuses the script already read.
    auto report = exploreStory(text_, script_, settings);
    // Buttons without a command are found above, on every point.
    std::erase_if(report.findings,
                  [](const Finding& f) { return f.kind == Finding::Kind::buttonWithoutCommand; });
    const SourceMap lines(text_, *script_);
    for (const auto& d : exploreDiagnostics(report, lines)) {
      // Explorer findings carry a line only, so they point at the start of that line.
      report_.diagnostics.push_back({positions_.lineStart(d.line),
                                     d.error ? Severity::error : Severity::warning,
                                     d.message,
                                     checkName(d.kind),
                                     {}});
    }
    if (report.boundHit) {
      // A finding without a position: it is about the whole file.
      report_.diagnostics.push_back({std::nullopt,
                                     Severity::warning,
                                     "exploring stopped at " + std::to_string(settings.maxStates) +
                                         " states (--max-paths): what it found is incomplete",
                                     "exploration-bound",
                                     {}});
    }
  }

  static std::string checkName(ExploreDiagnostic::Kind kind) {
    using Kind = ExploreDiagnostic::Kind;
    switch (kind) {
      case Kind::noStart:
        return "no-story";
      case Kind::deadEnd:
        return "dead-end";
      case Kind::jumpOutOfRange:
        return "jump-out-of-range";
      case Kind::unreachedPoint:
        return "unreached-point";
      case Kind::unreachedEnding:
        return "unreached-ending";
      case Kind::neverOffered:
        return "never-offered";
      case Kind::unsetItem:
        return "unset-item";
    }
    // A kind outside the switch gets the check name "explore".
    return "explore";
  }

  std::string_view text_;
  CheckOptions options_;
  TextPositions positions_;
  std::vector<BlockLines> layout_;
  std::shared_ptr<Script> script_;
  std::set<std::string> itemsRead_;
  // Stray line breaks collected by checkPoint: offset and character.
  std::vector<std::pair<std::size_t, char32_t>> breaks_;
  std::map<std::size_t, Where> roles_;  // the lines of points, by their offset
  std::set<std::size_t> keywordLines_;  // offsets of lines with an unknown keyword
  // The report being built, moved out at the end of run.
  CheckReport report_;
};

struct BadByte {
  // The line and column of the byte that is not UTF-8.
  SourcePosition at;
  // The finding's message.
  std::string message;
};

// Where the bytes of a file refused for not being UTF-8 stop being UTF-8;
// nothing when it was refused for another reason. The file is never read
// again: what it is now may be a pipe, a device or a file without end.
std::optional<BadByte> invalidByte(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t at = i;
    UChar32 c = 0;
    U8_NEXT(bytes.data(), i, bytes.size(), c);
    // U8_NEXT gives a negative code point at the first ill-formed sequence; the report names that
    // sequence's first byte.
    if (c >= 0) continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X",
                  static_cast<unsigned>(static_cast<unsigned char>(bytes[at])));
    // Only the text up to and including the bad byte is indexed, which is enough for its line and
    // column.
    return BadByte{TextPositions(std::string_view(bytes).substr(0, at + 1)).at(at),
                   std::string("the byte ") + hex +
                       " here is not UTF-8, so the game reads the whole file as empty: there is "
                       "no story to play; save the file as UTF-8 in your editor (it was most "
                       "likely saved in an older encoding, such as Latin-1 or Windows-1251)"};
  }
  return std::nullopt;
}

// A file name as the terminal may show it: every control character visible,
// the line feed too (a name is one line).
std::string shownFileName(const std::string& file) {
  std::string shown = visibleControls(file);
  // visibleControls leaves line feeds, so each is replaced here with one visible character, and a
  // name prints on one line.
  for (std::size_t at; (at = shown.find('\n')) != std::string::npos;)
    shown.replace(at, 1, "\u240A");
  return shown;
}

}  // namespace

std::size_t CheckReport::count(Severity severity) const {
  // Counts the findings of one severity, for the summary and the exit status.
  return static_cast<std::size_t>(
      std::count_if(diagnostics.begin(), diagnostics.end(),
                    [&](const CheckDiagnostic& d) { return d.severity == severity; }));
}

CheckReport checkScript(std::string_view text, const CheckOptions& options) {
  // Each call gets a fresh Checker, which the consequence counting relies on to check each fixed
  // text again.
  return Checker(text, options).run();
}

int checkCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (asksForHelp(args)) {
    out << kUsage;
    return 0;
  }
  Options options(args, {"--max-paths"}, {"--werror", "--verbose"});
  // A value for --max-paths that is missing, unreadable or below 1 is a usage error, with status
  // 2.
  const auto bound = options.integer("--max-paths", ExploreOptions{}.maxStates);
  if (!options.error.empty() || options.positional.empty() || !bound || *bound < 1) {
    err << (options.error.empty() ? "" : "chatfic check: " + options.error + "\n") << kUsage;
    return 2;
  }
  CheckOptions settings;
  settings.maxStates = static_cast<std::size_t>(*bound);
  settings.verbose = options.flag("--verbose");
  const bool werror = options.flag("--werror");
  std::size_t errors = 0;
  std::size_t warnings = 0;
  for (const auto& file : options.positional) {
    std::string notUtf8;
    // When the file is refused for its encoding, notUtf8 gets the bytes invalidByte scans;
    // invalidByte gives nothing when there is no bad byte.
    const auto source = readScriptFile(file, &notUtf8);
    // A file's name may hold anything, escapes that drive the terminal too.
    const std::string name = shownFileName(file);
    if (source.error) {
      const auto badByte = invalidByte(notUtf8);
      if (badByte) {
        err << name << ":" << badByte->at.line << ":" << badByte->at.column
            << ": error: " << badByte->message << " [encoding]\n";
      } else {
        // The error message can quote the file name, so it is made visible the same way.
        err << name << ": error: " << shownFileName(*source.error) << "\n";
      }
      // An unreadable file still gets a summary line and counts as one error.
      out << name << ": not checked: 1 error\n";
      ++errors;
      continue;
    }
    const auto report = checkScript(source.text, settings);
    for (const auto& d : report.diagnostics) {
      err << name << ":";
      // Findings without a position print as "FILE: error: MESSAGE".
      if (d.at) err << d.at->line << ":" << d.at->column << ":";
      err << " " << (d.severity == Severity::error ? "error" : "warning") << ": " << d.message
          << " [" << d.check << "]\n";
    }
    const auto fileErrors = report.count(Severity::error);
    const auto fileWarnings = report.count(Severity::warning);
    out << name << ": " << plural(report.blocks, "block") << ", " << plural(report.points, "point")
        << ", " << plural(report.happyEndings + report.badEndings, "ending") << " ("
        << report.happyEndings << " happy, " << report.badEndings
        << " bad): " << plural(fileErrors, "error") << ", " << plural(fileWarnings, "warning")
        << "\n";
    errors += fileErrors;
    warnings += fileWarnings;
  }
  // A total line is printed only when more than one file is given.
  if (options.positional.size() > 1) {
    out << "total: " << plural(options.positional.size(), "file") << ", " << plural(errors, "error")
        << ", " << plural(warnings, "warning") << "\n";
  }
  // Status 1 on any error, or with --werror on any warning, else 0.
  return errors > 0 || (werror && warnings > 0) ? 1 : 0;
}

int check(const std::vector<std::string>& args) {
  // Runs the command on the process's standard output and error streams.
  return checkCommand(args, std::cout, std::cerr);
}

}  // namespace korvale::cli
