#include "cli/Check.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <set>

#include "cli/CommandParts.h"
#include "cli/Commands.h"
#include "cli/ExploreDiagnostics.h"
#include "cli/Options.h"
#include "cli/SourceMap.h"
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

constexpr const char* kUsage =
    "usage: chatfic check FILE... [--werror] [--max-paths N]\n"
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
    "Errors: the story is broken where it is played.\n"
    "  line-ending             a carriage return (or a line break other than a line\n"
    "                          feed) inside a point: it leaves an empty line, an empty\n"
    "                          message or a blank button\n"
    "  button-without-command  a button line with no command: choosing it leads nowhere\n"
    "  non-ascii-digit         a digit other than 0-9 in a command or condition: its\n"
    "                          number cannot be read\n"
    "  condition-marks         a button's condition part that is not read (a single '?'\n"
    "                          inside, or no closing '?\?'), or an if-else condition\n"
    "                          with a single '?'\n"
    "  random-percent          a part of a random command without '%' or with a\n"
    "                          percentage that is not a whole number\n"
    "  no-story                no block header, or no point in block 0\n"
    "  dead-end                play stops with nothing offered, or goes round for ever\n"
    "  jump-out-of-range       a jump to a point or block that does not exist\n"
    "Warnings: accepted by the engine, but rarely what the author meant.\n"
    "  item-command-line       a line starting with '--', '++' or '==' that reads as an\n"
    "                          item command (of an item no condition reads) where a\n"
    "                          dialogue dash or a list was probably meant\n"
    "  block-header            a block header inside a '//' comment or in the middle of\n"
    "                          a line: it still starts a block\n"
    "  point-header            '::' and a number in the middle of a line, such as the\n"
    "                          clock time 10::30: it starts a new point there\n"
    "  unclosed-writer         a '::writer' section never closed: it takes the rest of\n"
    "                          the point as narration, tags and commands included\n"
    "  random-sum              a random command whose percentages do not add up to 100\n"
    "  unreached-point         a point no path reaches\n"
    "  unreached-ending        an ending of a reached point that no path reaches\n"
    "  never-offered           a button of a reached point that no path offers\n"
    "  unset-item              an item a condition reads that no command sets\n"
    "  exploration-bound       exploring stopped at --max-paths states: incomplete\n"
    "Endings are counted in the summary; they are not findings.\n";

using Severity = CheckDiagnostic::Severity;
using Role = PointLine::Role;

std::string codePointName(char32_t c) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
  char name[128] = {};
  UErrorCode status = U_ZERO_ERROR;
  u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
  return U_SUCCESS(status) && name[0] ? std::string(hex) + " " + name : std::string(hex);
}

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

bool startsLine(std::string_view file, std::size_t offset) {
  const std::size_t lineBegin = file.rfind('\n', offset == 0 ? 0 : offset - 1);
  const std::size_t from = lineBegin == std::string_view::npos || offset == 0 ? 0 : lineBegin + 1;
  return trimSpaces(file.substr(from, offset - from)).empty();
}

class Checker {
 public:
  Checker(std::string_view text, const CheckOptions& options)
      : text_(text), options_(options), positions_(text), layout_(readScriptLines(text)) {}

  CheckReport run() {
    script_ = Script::create(text_, nullptr);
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
    for (const auto& read : itemUse(*script_).reads) itemsRead_.insert(read.item);

    checkBlockHeaders();
    for (std::size_t b = 0; b < layout_.size(); ++b) {
      for (std::size_t p = 0; p < layout_[b].points.size(); ++p) checkPoint(b, p);
    }
    reportLineEndings();
    if (options_.explore) explore();

    auto& all = report_.diagnostics;
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
      if (a.at != b.at) return !a.at || (b.at && *a.at < *b.at);
      return a.severity != b.severity && a.severity == Severity::error;
    });
    all.erase(std::unique(all.begin(), all.end(),
                          [](const auto& a, const auto& b) {
                            return a.at == b.at && a.check == b.check && a.message == b.message;
                          }),
              all.end());
    return std::move(report_);
  }

 private:
  void add(std::size_t offset, Severity severity, std::string message, std::string check) {
    report_.diagnostics.push_back(
        {positions_.at(offset), severity, std::move(message), std::move(check)});
  }

  std::string blockName(std::size_t b) const {
    std::string out = "block " + std::to_string(b);
    if (b < script_->actions.size()) {
      out += " '" + static_cast<const Block&>(*script_->actions[b]).name + "'";
    }
    return out;
  }

  // Block headers are found before comments are removed, anywhere in a line.
  void checkBlockHeaders() {
    for (std::size_t b = 0; b < layout_.size(); ++b) {
      const std::size_t at = layout_[b].headerOffset;
      if (startsLine(text_, at)) continue;
      const std::size_t lineBegin = text_.rfind('\n', at - 1);
      const std::size_t from = lineBegin == std::string_view::npos ? 0 : lineBegin + 1;
      const bool commented = text_.substr(from, at - from).find("//") != std::string_view::npos;
      add(at, Severity::warning,
          commented ? "this block header is inside a '//' comment, but comments are removed "
                      "only inside blocks: it still starts " +
                          blockName(b)
                    : "a block header in the middle of a line still starts " + blockName(b),
          "block-header");
    }
  }

  void checkPoint(std::size_t b, std::size_t p) {
    const PointLines& lines = layout_[b].points[p];
    const std::string where = "point " + std::to_string(p) + " of " + blockName(b);
    if (!startsLine(text_, lines.headerOffset)) {
      const std::size_t at = lines.headerOffset;
      const bool clock = at > 0 && text_[at - 1] >= '0' && text_[at - 1] <= '9';
      const std::string what = clock ? "a clock time written with two colons"
                                     : "'::' and a number in the middle of a line";
      const std::string before = p == 0 ? "the text before it is dropped"
                                        : "the text before it ends point " + std::to_string(p - 1);
      add(at, Severity::warning,
          what + " is a point header: " + before + " and " + where +
              " starts here, so every later point of the block moves up one index" +
              (clock ? "; write the time with one colon" : ""),
          "point-header");
    }
    for (const auto& line : lines.lines) {
      if (line.breakOffset) breaks_.push_back({*line.breakOffset, line.breakCharacter});
    }
    if (lines.openWriter) checkOpenWriter(lines, *lines.openWriter, where);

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
      }
    }
  }

  void checkOpenWriter(const PointLines& lines, std::size_t tag, const std::string& where) {
    std::string swallowed;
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
    const auto at = part.empty() ? std::string::npos : line.text.find(part);
    const std::string_view trimmed = trimSpaces(line.text);
    const std::size_t first =
        trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() - line.text.data());
    return line.offset + (at == std::string::npos ? first : at);
  }

  void checkButton(const PointLine& line, const Button& button, const std::string& where) {
    const std::string name = "button " + std::to_string(button.buttonIndex.value_or(0));
    const std::string_view trimmed = trimSpaces(line.text);
    const std::string command = button.actions.empty() ? "" : button.actions[0]->text;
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
    if (!command.empty() && !lineIsIfElse) checkCommandText(line, command);
  }

  void checkCommandLine(const PointLine& line, const Command& command) {
    const auto type = command.type.value_or(Action::Type::command);
    if (type == Action::Type::command) return;  // shows as a message
    if (type == Action::Type::plusItem || type == Action::Type::minusItem ||
        type == Action::Type::equalItem) {
      const std::string item = itemName(command);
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
    const std::size_t base = offsetIn(line, part);
    for (std::size_t i = 0; i < part.size();) {
      const std::size_t at = i;
      UChar32 c = 0;
      U8_NEXT(part.data(), i, part.size(), c);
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
      sum = saturatingAdd(sum, *n);
    }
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
    breaks_.erase(std::unique(breaks_.begin(), breaks_.end()), breaks_.end());
    const auto returns = static_cast<std::size_t>(std::count_if(
        breaks_.begin(), breaks_.end(), [](const auto& b) { return b.second == U'\r'; }));
    bool reported = false;
    for (const auto& [offset, c] : breaks_) {
      if (c == U'\r') {
        if (reported) continue;
        reported = true;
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
            "line-ending");
      } else {
        add(offset, Severity::error,
            lineBreakName(c) + " inside the line: the story cuts the line here", "line-ending");
      }
    }
  }

  void explore() {
    ExploreOptions settings;
    settings.maxStates = options_.maxStates;
    auto report = exploreStory(text_, settings);
    // Buttons without a command are found above, on every point.
    std::erase_if(report.findings,
                  [](const Finding& f) { return f.kind == Finding::Kind::buttonWithoutCommand; });
    const SourceMap lines(text_, *script_);
    for (const auto& d : exploreDiagnostics(report, lines)) {
      report_.diagnostics.push_back({positions_.lineStart(d.line),
                                     d.error ? Severity::error : Severity::warning, d.message,
                                     checkName(d.kind)});
    }
    if (report.boundHit) {
      report_.diagnostics.push_back({std::nullopt, Severity::warning,
                                     "exploring stopped at " + std::to_string(settings.maxStates) +
                                         " states (--max-paths): what it found is incomplete",
                                     "exploration-bound"});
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
    return "explore";
  }

  std::string_view text_;
  CheckOptions options_;
  TextPositions positions_;
  std::vector<BlockLines> layout_;
  std::shared_ptr<Script> script_;
  std::set<std::string> itemsRead_;
  std::vector<std::pair<std::size_t, char32_t>> breaks_;
  CheckReport report_;
};

std::string plural(std::size_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

std::size_t CheckReport::count(Severity severity) const {
  return static_cast<std::size_t>(
      std::count_if(diagnostics.begin(), diagnostics.end(),
                    [&](const CheckDiagnostic& d) { return d.severity == severity; }));
}

CheckReport checkScript(std::string_view text, const CheckOptions& options) {
  return Checker(text, options).run();
}

int checkCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options(args, {"--max-paths"}, {"--werror"});
  const auto bound = options.integer("--max-paths", ExploreOptions{}.maxStates);
  if (!options.error.empty() || options.positional.empty() || !bound || *bound < 1) {
    err << (options.error.empty() ? "" : "chatfic check: " + options.error + "\n") << kUsage;
    return 2;
  }
  CheckOptions settings;
  settings.maxStates = static_cast<std::size_t>(*bound);
  const bool werror = options.flag("--werror");
  std::size_t errors = 0;
  std::size_t warnings = 0;
  for (const auto& file : options.positional) {
    const auto source = readScriptFile(file);
    if (source.error) {
      err << file << ": error: " << *source.error << "\n";
      out << file << ": not checked: 1 error\n";
      ++errors;
      continue;
    }
    const auto report = checkScript(source.text, settings);
    for (const auto& d : report.diagnostics) {
      err << file << ":";
      if (d.at) err << d.at->line << ":" << d.at->column << ":";
      err << " " << (d.severity == Severity::error ? "error" : "warning") << ": " << d.message
          << " [" << d.check << "]\n";
    }
    const auto fileErrors = report.count(Severity::error);
    const auto fileWarnings = report.count(Severity::warning);
    out << file << ": " << plural(report.blocks, "block") << ", " << plural(report.points, "point")
        << ", " << plural(report.happyEndings + report.badEndings, "ending") << " ("
        << report.happyEndings << " happy, " << report.badEndings
        << " bad): " << plural(fileErrors, "error") << ", " << plural(fileWarnings, "warning")
        << "\n";
    errors += fileErrors;
    warnings += fileWarnings;
  }
  if (options.positional.size() > 1) {
    out << "total: " << plural(options.positional.size(), "file") << ", " << plural(errors, "error")
        << ", " << plural(warnings, "warning") << "\n";
  }
  return errors > 0 || (werror && warnings > 0) ? 1 : 0;
}

int check(const std::vector<std::string>& args) {
  return checkCommand(args, std::cout, std::cerr);
}

}  // namespace korvale::cli
