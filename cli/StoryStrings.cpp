/*
 * Pulls every text a player reads out of a script file. Each string gets a key built from its
 * block, point and entry (such as "b0.p1.message2"), its byte offset and line, a note for
 * translators, and the command marks it lies between. Commands are cut, recursively, into the
 * messages they hold, the way the engine cuts them. translationRefusal checks a translation
 * against the string it replaces for anything that would change how the script reads.
 * applyTranslations writes translations back at the recorded offsets, so it needs the same file
 * text that storyStrings was given.
 */
#include "cli/StoryStrings.h"

#include <algorithm>

#include "cli/ScriptLines.h"
#include "engine/Command.h"
#include "engine/Patterns.h"
#include "engine/Phrase.h"
#include "engine/Text.h"

namespace korvale::cli {
namespace {

using Kind = StoryString::Kind;

constexpr const char* kButtonNote =
    "A reply button. The text in [square brackets] is shown on the button; the whole text "
    "without the brackets is then the player's message.";
constexpr const char* kPlainButtonNote =
    "A reply button: this text is shown on the button and is then the player's message. Square "
    "brackets around a part of it would make that part alone the button's title.";

// The distance between the two data pointers, meaningful only when part is a view inside whole's
// buffer.
std::size_t offsetIn(std::string_view whole, std::string_view part) {
  return static_cast<std::size_t>(part.data() - whole.data());
}

// A line is a command when the engine gives it any type other than plain command.
bool isCommandForm(std::string_view text) {
  const auto command = Command::create(text, {}, {}, 0);
  return command->type.value_or(Action::Type::command) != Action::Type::command;
}

class Collector {
 public:
  explicit Collector(std::string_view file) : file_(file), positions_(file) {}

  std::vector<StoryString> run() {
    const auto blocks = readScriptLines(file_);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const auto& block = blocks[b];
      addBlockName(b, block.nameOffset);
      for (std::size_t p = 0; p < block.points.size(); ++p) {
        // The key prefix, such as "b2.p0." for the first point of the third block. Messages,
        // narration and endings use the line's entry number; buttons use their own count within
        // the point, from 0.
        const std::string point = "b" + std::to_string(b) + ".p" + std::to_string(p) + ".";
        std::size_t buttons = 0;
        for (const auto& line : block.points[p].lines) {
          // Lines without an entry number give no string.
          if (!line.entry) continue;
          const std::string entry = std::to_string(*line.entry);
          switch (line.role) {
            case PointLine::Role::line: {
              const std::string_view text = trimSpaces(line.text);
              const std::size_t at = line.offset + offsetIn(line.text, text);
              // A command line offers only the messages inside it, never its own text.
              if (isCommandForm(text)) {
                addCommandParts(text, at, point + "command" + entry, {}, {});
              } else {
                add(Kind::message, point + "message" + entry, text, at,
                    "The other character's message.");
              }
              break;
            }
            case PointLine::Role::writer:
              add(Kind::writer, point + "writer" + entry, trimSpaces(line.text),
                  line.offset + offsetIn(line.text, trimSpaces(line.text)), "Narration.");
              break;
            case PointLine::Role::ending:
              add(Kind::ending, point + "ending" + entry, trimSpaces(line.text),
                  line.offset + offsetIn(line.text, trimSpaces(line.text)), "A line of an ending.");
              break;
            case PointLine::Role::button:
              addButton(line, point + "button" + std::to_string(buttons++));
              break;
            default:
              break;
          }
        }
      }
    }
    return std::move(strings_);
  }

 private:
  void add(Kind kind, std::string key, std::string_view text, std::optional<std::size_t> at,
           std::string note, std::vector<std::string> marks = {}) {
    if (text.empty()) return;  // nothing a player reads
    StoryString s;
    s.kind = kind;
    s.key = std::move(key);
    s.text = std::string(text);
    // The offset is kept only when the file holds exactly this text there; otherwise
    // applyTranslations reports the key as unplaced. The line still comes from at, or from the
    // file's start.
    if (at && file_.substr(*at, text.size()) == text) s.offset = at;
    s.line = positions_.at(at.value_or(0)).line;
    s.note = std::move(note);
    s.marks = std::move(marks);
    strings_.push_back(std::move(s));
  }

  void addBlockName(std::size_t b, std::size_t nameOffset) {
    // The name runs to the end of its line; a header without one takes the next line.
    const std::string_view rest = file_.substr(std::min(nameOffset, file_.size()));
    const std::string_view name = trimSpacesAndLineBreaks(cutLines(rest).front());
    // Keys run "b0.name", "b1.name" and so on, while the note numbers episodes from 1.
    add(Kind::blockName, "b" + std::to_string(b) + ".name", name, nameOffset + offsetIn(rest, name),
        "The title of episode " + std::to_string(b + 1) + ", shown in the list of episodes.");
  }

  // The messages inside a command, found the way the engine cuts it when it runs.
  void addCommandParts(std::string_view text, std::size_t at, const std::string& key,
                       std::vector<std::string> marks, const std::string& when) {
    // Each nested part recurses with the marks of every level above it added, so its translation
    // may contain none of them. It also carries the innermost non-empty 'when' phrase. Keys grow
    // by one step per level, as in "b0.p1.command3.part1.then".
    const auto command = Command::create(text, {}, {}, 0);
    auto part = [&](std::size_t begin, std::size_t end, const std::string& step,
                    std::vector<std::string> partMarks, const std::string& partWhen) {
      const std::string_view piece = trimSpaces(text.substr(begin, end - begin));
      for (auto& mark : marks) partMarks.push_back(mark);
      addCommandParts(piece, at + offsetIn(text, piece), key + "." + step, std::move(partMarks),
                      partWhen.empty() ? when : partWhen);
    };
    switch (command->type.value_or(Action::Type::command)) {
      case Action::Type::sequence: {
        // Parts are the texts between consecutive and-marks; text before the first match or after
        // the last gives none.
        const auto m = Patterns::andMark().findAll(text);
        for (std::size_t i = 1; i < m.size(); ++i)
          part(m[i - 1].end, m[i].begin, "part" + std::to_string(i), {"&&"}, {});
        break;
      }
      case Action::Type::random: {
        const auto m = Patterns::orMark().findAll(text);
        for (std::size_t i = 1; i < m.size(); ++i) {
          const std::string_view piece = text.substr(m[i - 1].end, m[i].begin - m[i - 1].end);
          // Each piece's part runs from its first '%' to the next one, or to the piece's end: for
          // "a%hi%b" it is "hi". A piece without '%' gives nothing.
          const auto first = piece.find('%');
          if (first == std::string_view::npos) continue;
          const auto second = std::min(piece.find('%', first + 1), piece.size());
          const std::size_t begin = m[i - 1].end + first + 1;
          part(begin, m[i - 1].end + second, "chance" + std::to_string(i), {"||", "%"},
               "shown by chance (one part of a random command)");
        }
        break;
      }
      case Action::Type::conditionIfElse: {
        const auto m = Patterns::questionMarks().findAll(text);
        if (m.size() < 2) break;
        // The then and else text follows the second question-mark match and runs to a third one,
        // if there is one, or to the end.
        const std::size_t restEnd = m.size() > 2 ? m[2].begin : text.size();
        const std::string_view rest = trimSpaces(text.substr(m[1].end, restEnd - m[1].end));
        const std::size_t restAt = offsetIn(text, rest);
        const auto elses = Patterns::elseMark().findAll(rest);
        const std::size_t thenEnd = elses.empty() ? rest.size() : elses[0].begin;
        part(restAt, restAt + thenEnd, "then", {"??", "::"}, "shown only when a condition holds");
        // The engine reads an else-part only when there is exactly one.
        if (elses.size() == 1) {
          part(restAt + elses[0].end, restAt + rest.size(), "else", {"??", "::"},
               "shown only when a condition does not hold");
        }
        break;
      }
      case Action::Type::command:
        // A plain command counts only when reached through a compound one, since every such step
        // passes marks. A top-level command line gives no part.
        if (!marks.empty()) {
          add(Kind::part, key, text, at,
              "The other character's message" + (when.empty() ? "" : ", " + when) + ".",
              std::move(marks));
        }
        break;
      default:
        break;
    }
  }

  // The button is parsed the engine's way. Its command text is cut out, and what remains, trimmed,
  // is the text on display.
  void addButton(const PointLine& line, const std::string& key) {
    const auto button = Button::create(line.text, {}, {}, 0);
    std::string commandText;
    if (const auto m = Patterns::commandPattern().findFirst(button->text)) {
      commandText = button->text.substr(m->begin, m->end - m->begin);
    }
    const std::string rest =
        commandText.empty() ? button->text : replaceAll(button->text, commandText, "");
    const std::string_view display = trimSpaces(rest);
    // The condition part comes first when there is one; the display text after it.
    std::size_t from = 0;
    if (!button->conditionText.empty()) {
      const auto end = line.text.find("??", line.text.find("??") + 2);
      from = end == std::string::npos ? 0 : end + 2;
    }
    const auto found = line.text.find(display, from);
    std::optional<std::size_t> at;
    if (found != std::string::npos) at = line.offset + found;
    // Whether the source used brackets is kept, so that bracketRefusal requires some in the
    // translation too.
    const bool labels = !regexMatches(Patterns::buttonRegex(), rest).empty();
    add(Kind::button, key, display, at, labels ? kButtonNote : kPlainButtonNote);
    // add skips an empty display, so the flag is set only if this button's string was just added.
    if (!strings_.empty() && strings_.back().key == key) strings_.back().hadLabels = labels;
    if (const auto c = line.text.find(commandText, from);
        !commandText.empty() && c != std::string::npos) {
      // Messages in the button's command are noted as shown after the reply.
      addCommandParts(commandText, line.offset + c, key, {}, "after this reply");
    }
  }

  std::string_view file_;
  TextPositions positions_;
  std::vector<StoryString> strings_;
};

bool hasLineBreak(std::string_view text) {
  return cutLines(text).size() > 1;
}

// Works in one pass: brackets may not nest, each must close, and none may be empty. "[Yes] go"
// passes; "[]" and "[a[b]]" are refused.
std::optional<std::string> bracketRefusal(std::string_view text, bool hadLabels) {
  bool open = false;
  std::size_t labelLength = 0;
  bool anyLabel = false;
  for (const char c : text) {
    if (c == '[') {
      if (open) return "a '[' inside square brackets: a title cannot hold brackets";
      open = true;
      labelLength = 0;
    } else if (c == ']') {
      if (!open) return "a ']' that closes no '['";
      if (labelLength == 0) return "empty square brackets: a title needs some text";
      open = false;
      anyLabel = true;
    } else if (open) {
      ++labelLength;
    }
  }
  if (open) return "a '[' that no ']' closes";
  if (hadLabels && !anyLabel) {
    return "no text in square brackets: the source shows a part of the reply on its button; "
           "keep that part in [square brackets]";
  }
  return std::nullopt;
}

}  // namespace

std::vector<StoryString> storyStrings(std::string_view fileText) {
  return Collector(fileText).run();
}

// Checks run on the trimmed text, and the first check that fails gives the reason. A block name is
// checked only for line breaks.
std::optional<std::string> translationRefusal(const StoryString& source,
                                              std::string_view translation) {
  const std::string_view text = trimSpaces(translation);
  if (hasLineBreak(text)) {
    return "it holds a line break, and a script line cannot: each line of the script is one "
           "message";
  }
  if (source.kind == Kind::blockName) return std::nullopt;
  if (text.find("//") != std::string_view::npos) {
    return "'//' starts a comment in a script, and the rest of the line would be lost";
  }
  if (Patterns::blockRegex().findFirst(text)) {
    return "'::block' and a number would start a new block there";
  }
  if (Patterns::pointRegex().findFirst(text)) {
    return "'::' and a number would start a new point there";
  }
  // The marks of the command around this message, recorded by addCommandParts, may not appear in
  // its translation.
  for (const auto& mark : source.marks) {
    if (text.find(mark) != std::string_view::npos) {
      return "'" + mark + "' marks the parts of the command this message stands in";
    }
  }
  switch (source.kind) {
    case Kind::message:
    case Kind::part:
      for (const Pattern* tag : {&Patterns::buttonsRegex(), &Patterns::endRegex(),
                                 &Patterns::happyEndRegex(), &Patterns::writerRegex()}) {
        // Only a whole line equal to a tag is refused; a tag inside longer text passes this check.
        if (isExactMatch(*tag, text)) return "the line would read as a tag ('::...')";
      }
      if (isCommandForm(text)) return "the line would read as a command, not a message";
      break;
    case Kind::writer:
      if (isExactMatch(Patterns::writerRegex(), text)) {
        return "'::writer' would close the narration";
      }
      break;
    case Kind::button:
      if (text.find("??") != std::string_view::npos) {
        // The literal is split so that the characters ?, ? and ' never stand together, which
        // trigraph translation before C++17 would turn into '^'.
        return "'?"
               "?' marks a button's condition";
      }
      for (const std::string_view mark : {"&&", "||"}) {
        if (text.find(mark) != std::string_view::npos) {
          return "'" + std::string(mark) + "' belongs to the button's command";
        }
      }
      if (const auto m = Patterns::commandPattern().findFirst(text)) {
        return "'" + std::string(text.substr(m->begin, m->end - m->begin)) +
               "' reads as a command, and would take the place of the button's own";
      }
      if (auto why = bracketRefusal(text, source.hadLabels)) return why;
      break;
    default:
      break;
  }
  return std::nullopt;
}

// Replacements are made only for strings that have both a translation and an offset. A translated
// string without an offset is listed as unplaced, and keys that match no string are ignored.
// Example: in "ab XY cd", a string "XY" at offset 3 with translation "Z" gives "ab Z cd".
AppliedTranslations applyTranslations(std::string_view fileText,
                                      const std::vector<StoryString>& strings,
                                      const std::map<std::string, std::string>& translations) {
  struct Replacement {
    std::size_t begin;
    std::size_t end;
    std::string_view with;
  };
  std::vector<Replacement> replacements;
  AppliedTranslations out;
  for (const auto& s : strings) {
    const auto it = translations.find(s.key);
    if (it == translations.end()) continue;
    if (!s.offset) {
      out.unplaced.push_back(s.key);
      continue;
    }
    replacements.push_back({*s.offset, *s.offset + s.text.size(), trimSpaces(it->second)});
  }
  // Sorting by start lets one pass copy the file through piece by piece.
  std::sort(replacements.begin(), replacements.end(),
            [](const Replacement& a, const Replacement& b) { return a.begin < b.begin; });
  std::size_t from = 0;
  for (const auto& r : replacements) {
    if (r.begin < from) continue;  // overlapping places cannot happen; keep the first
    out.text.append(fileText.substr(from, r.begin - from));
    out.text.append(r.with);
    from = r.end;
  }
  // The rest of the file after the last replacement; min keeps the start position within the text.
  out.text.append(fileText.substr(std::min(from, fileText.size())));
  return out;
}

}  // namespace korvale::cli
