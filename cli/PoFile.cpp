/*
 * Reads and writes gettext PO text. readPo runs a Reader that goes line by line: comments and
 * keyword strings build the current PoEntry, which is closed when the next message starts, when a
 * comment follows its msgstr, or at the end of the input. An entry with no context and an empty
 * msgid becomes the document's header and the others become its entries; the first error stops the
 * read and carries its line. writePo writes the header fields and then each entry's comments,
 * flags and strings, and poString escapes and wraps every string at the width gettext's tools use.
 */
#include "cli/PoFile.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <tuple>
#include <utility>

#include "engine/Text.h"

namespace korvale::cli {
namespace {

// gettext's tools wrap at this many columns.
constexpr std::size_t kWrapColumns = 79;

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a two-byte character
// counts as one column.
std::size_t codePoints(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Control bytes without a named escape become three octal digits, e.g. byte 27 gives 27>>6 = 0,
// (27>>3)&7 = 3, 27&7 = 3, so "\033"; bytes from 0x80 up pass through unchanged, so UTF-8
// sequences stay whole.
std::string escaped(std::string_view text) {
  static constexpr char kDigits[] = "01234567";
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          const auto u = static_cast<unsigned char>(c);
          out += '\\';
          out += kDigits[(u >> 6) & 7];
          out += kDigits[(u >> 3) & 7];
          out += kDigits[u & 7];
        } else {
          out += c;
        }
    }
  }
  return out;
}

// The escaped text cut into pieces of at most `width` columns where it can
// be: after each line feed, and otherwise after the last space that fits.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  // Each pass takes one piece that ends just after an escaped line feed, or at the end of the
  // text.
  while (from < text.size()) {
    std::size_t end = text.find("\\n", from);
    // A backslash before "n" may itself be escaped: "\\n" is a backslash and an n.
    while (end != std::string::npos) {
      std::size_t slashes = 0;
      // Counts the backslashes just before the match: in `a\\n` the match starts at the second
      // backslash, one backslash precedes it, the count is odd, and the search goes on.
      for (std::size_t i = end; i > from && text[i - 1] == '\\'; --i) ++slashes;
      if (slashes % 2 == 0) break;
      end = text.find("\\n", end + 1);
    }
    // The "\n" stays at the end of its piece, so a written line ends where the text's line ends.
    end = end == std::string::npos ? text.size() : end + 2;
    std::string_view piece(text.data() + from, end - from);
    while (codePoints(piece) > width) {
      // The last space within the width, not inside an escape.
      std::size_t cut = std::string_view::npos;
      std::size_t columns = 0;
      for (std::size_t i = 0; i < piece.size(); ++i) {
        if ((static_cast<unsigned char>(piece[i]) & 0xC0) != 0x80) ++columns;
        if (columns > width) break;
        // The cut goes after the space, so the space stays at the end of the earlier line.
        if (piece[i] == ' ') cut = i + 1;
      }
      // A word longer than the width: break after it instead.
      if (cut == std::string_view::npos) {
        const auto space = piece.find(' ');
        cut = space == std::string_view::npos ? piece.size() : space + 1;
      }
      // When the only possible cut is at the very end, the over-wide piece is kept whole, which
      // also ends the loop.
      if (cut >= piece.size()) break;
      lines.emplace_back(piece.substr(0, cut));
      piece.remove_prefix(cut);
    }
    lines.emplace_back(piece);
    from = end;
  }
  return lines;
}

// Holds the state of one read: `field_` is the string that continuation lines extend, `entry_` is
// the message being built, `hasId_` tells whether that message has a msgid yet, `seen_` holds the
// (has context, context, msgid) of each finished message to reject duplicates, and `error_` holds
// the first error.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  PoReadResult read() {
    // The error points at the first line that is not valid UTF-8 by itself.
    if (!isValidUtf8(text_)) return fail(firstInvalidLine(), "the file is not valid UTF-8");
    std::size_t lineNumber = 0;
    std::size_t pos = 0;
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // a byte-order mark
    // The `<=` and the break at the end let a last line without a line feed be read; the empty
    // line after a final line feed is read too and ignored.
    while (pos <= text_.size()) {
      const std::size_t end = std::min(text_.find('\n', pos), text_.size());
      std::string_view line = text_.substr(pos, end - pos);
      // CRLF line ends are accepted.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++lineNumber;
      if (!readLine(trimmedStart(line), lineNumber)) return {std::nullopt, error_};
      if (end == text_.size()) break;
      pos = end + 1;
    }
    // The end of the input closes the last open message.
    if (!finishEntry()) return {std::nullopt, error_};
    if (!checkHeader()) return {std::nullopt, error_};
    return {std::move(document_), std::nullopt};
  }

 private:
  enum class Field { none, context, id, idPlural, translation };

  // Strips spaces and tabs from both ends of the line.
  static std::string_view trimmedStart(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
  }

  std::size_t firstInvalidLine() const {
    std::size_t line = 1;
    std::size_t pos = 0;
    while (pos < text_.size()) {
      const std::size_t end = std::min(text_.find('\n', pos), text_.size());
      if (!isValidUtf8(text_.substr(pos, end - pos))) return line;
      ++line;
      pos = end + 1;
    }
    return line;
  }

  // Builds a failed result directly, while error() below only records the error and returns false
  // for the reading loop.
  PoReadResult fail(std::size_t line, std::string message) {
    return {std::nullopt, PoError{line, std::move(message)}};
  }
  bool error(std::size_t line, std::string message) {
    error_ = PoError{line, std::move(message)};
    return false;
  }

  bool readLine(std::string_view line, std::size_t number) {
    if (line.empty()) return true;
    if (line.front() == '#') return readComment(line, number);
    if (line.front() == '"') {
      if (field_ == Field::none) return error(number, "a string that continues no keyword");
      auto value = quoted(line, number);
      if (!value) return false;
      *current() += *value;
      return true;
    }
    const std::size_t space = line.find_first_of(" \t\"");
    const std::string_view keyword = line.substr(0, space);
    if (space == std::string_view::npos) {
      return error(number, "'" + std::string(keyword) + "' without a string");
    }
    const std::string_view rest = trimmedStart(line.substr(space));
    if (keyword == "msgctxt" || keyword == "msgid") {
      // msgctxt always opens a new message when one is open, and msgid does so after a msgstr;
      // after a msgid or msgid_plural, finishEntry fails with "a message without its msgstr".
      if (field_ == Field::translation || (keyword == "msgctxt" && field_ != Field::none)) {
        if (!finishEntry()) return false;
      }
      if (keyword == "msgid" && field_ != Field::none && field_ != Field::context) {
        if (!finishEntry()) return false;
      }
      // The entry's line is that of its first keyword.
      if (!entry_.line) entry_.line = number;
      field_ = keyword == "msgctxt" ? Field::context : Field::id;
      if (field_ == Field::context) entry_.context.emplace();
      hasId_ = hasId_ || field_ == Field::id;
    } else if (keyword == "msgid_plural") {
      if (field_ != Field::id) return error(number, "msgid_plural not right after a msgid");
      field_ = Field::idPlural;
      entry_.idPlural.emplace();
    } else if (keyword == "msgstr" || keyword.substr(0, 7) == "msgstr[") {
      if (!hasId_) return error(number, "msgstr without a msgid before it");
      const bool plural = keyword != "msgstr";
      if (plural != entry_.idPlural.has_value()) {
        return error(number, plural ? "msgstr[N] for a message without msgid_plural"
                                    : "a plural message needs msgstr[0], msgstr[1]...");
      }
      // Plural forms must come in order from 0: "msgstr[1]" before "msgstr[0]" is refused as out
      // of order.
      if (plural && keyword != "msgstr[" + std::to_string(entry_.translations.size()) + "]") {
        return error(number, "'" + std::string(keyword) + "' out of order");
      }
      if (!plural && !entry_.translations.empty()) return error(number, "a second msgstr");
      field_ = Field::translation;
      entry_.translations.emplace_back();
    } else {
      return error(number, "unknown keyword '" + std::string(keyword) + "'");
    }
    auto value = quoted(rest, number);
    if (!value) return false;
    *current() += *value;
    return true;
  }

  bool readComment(std::string_view line, std::size_t number) {
    // Obsolete (#~) and previous (#|) lines are skipped entirely.
    if (line.substr(0, 2) == "#~" || line.substr(0, 2) == "#|") return true;
    // A comment after a msgstr ends that message, so the comment belongs to the next one.
    if (field_ == Field::translation && !finishEntry()) return false;
    if (field_ != Field::none) return error(number, "a comment inside a message");
    // The second character picks the kind; "#" on its own, or followed by anything other than ".",
    // ":" or ",", is a translator comment.
    const char kind = line.size() > 1 ? line[1] : ' ';
    const std::string body(trimmedStart(line.substr(std::min<std::size_t>(2, line.size()))));
    switch (kind) {
      case '.':
        entry_.extractedComments.push_back(body);
        break;
      case ':':
        entry_.references.push_back(body);
        break;
      case ',': {
        std::size_t from = 0;
        // Flags are split at commas, trimmed and emptied ones dropped: "#, fuzzy, c-format" gives
        // "fuzzy" and "c-format".
        while (from <= body.size()) {
          const std::size_t comma = std::min(body.find(',', from), body.size());
          const std::string flag(trimmedStart(std::string_view(body).substr(from, comma - from)));
          if (!flag.empty()) entry_.flags.push_back(flag);
          from = comma + 1;
        }
        break;
      }
      default:
        entry_.translatorComments.emplace_back(trimmedStart(line.substr(1)));
    }
    return true;
  }

  // Reached only while a keyword is open, since readLine refuses a continuation string when the
  // field is none.
  std::string* current() {
    switch (field_) {
      case Field::context:
        return &*entry_.context;
      case Field::id:
        return &entry_.id;
      case Field::idPlural:
        return &*entry_.idPlural;
      default:
        return &entry_.translations.back();
    }
  }

  // Decodes C-style escapes: up to three octal digits ("\101" is 65) and any run of hex digits
  // kept to the low 8 bits ("\x141" builds 0x14 = 20, then 20*16 + 1 = 321, masked to 65).
  std::optional<std::string> quoted(std::string_view text, std::size_t number) {
    if (text.empty() || text.front() != '"') {
      error(number, "expected a string in double quotes");
      return std::nullopt;
    }
    std::string out;
    std::size_t i = 1;
    for (; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] != '\\') {
        out += text[i];
        continue;
      }
      if (++i >= text.size()) break;
      const char e = text[i];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'a':
          out += '\a';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'v':
          out += '\v';
          break;
        case '\\':
        case '"':
        case '\'':
        case '?':
          out += e;
          break;
        default:
          if (e >= '0' && e <= '7') {
            int value = 0;
            std::size_t digits = 0;
            for (; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++digits)
              value = value * 8 + (text[i++] - '0');
            // Steps back onto the last digit, since the loop's ++i moves past it.
            --i;
            out += static_cast<char>(value);
          } else if (e == 'x' && i + 1 < text.size() &&
                     std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            int value = 0;
            while (i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
              const char h = static_cast<char>(std::tolower(static_cast<unsigned char>(text[++i])));
              value = (value * 16 + (h <= '9' ? h - '0' : h - 'a' + 10)) & 0xFF;
            }
            out += static_cast<char>(value);
          } else {
            error(number, std::string("unknown escape '\\") + e + "'");
            return std::nullopt;
          }
      }
    }
    // The loop ran out of text, either with no closing quote or on a trailing backslash.
    if (i >= text.size()) {
      error(number, "a string without its closing quote");
      return std::nullopt;
    }
    // Only spaces and tabs may follow the closing quote.
    if (!trimmedStart(text.substr(i + 1)).empty()) {
      error(number, "text after the closing quote");
      return std::nullopt;
    }
    return out;
  }

  bool finishEntry() {
    if (field_ == Field::none) return true;  // comments at the end belong to nothing
    if (field_ != Field::translation) return error(entry_.line, "a message without its msgstr");
    const std::string context = entry_.context.value_or(std::string{});
    const bool hasContext = entry_.context.has_value();
    // Whether a context is present is part of the identity, so a message without msgctxt and one
    // with an empty msgctxt do not clash; a second header fails here as a duplicate.
    if (!seen_.insert({hasContext, context, entry_.id}).second) {
      return error(entry_.line, "a second message with the same msgctxt and msgid");
    }
    // Only a message with no context and an empty msgid becomes the header; a later header-like
    // message would already have failed as a duplicate.
    if (!hasContext && entry_.id.empty()) {
      document_.header = std::move(entry_);
    } else {
      document_.entries.push_back(std::move(entry_));
    }
    entry_ = {};
    field_ = Field::none;
    hasId_ = false;
    return true;
  }

  // The charset value runs up to a space, ";" or line feed; a header with no charset, or no header
  // at all, passes.
  bool checkHeader() {
    if (!document_.header) return true;
    const std::string& fields = document_.header->translation();
    const auto at = fields.find("charset=");
    if (at == std::string::npos) return true;
    std::string charset = fields.substr(at + 8);
    charset = charset.substr(0, charset.find_first_of(" ;\n"));
    std::string lower;
    for (const char c : charset)
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "CHARSET" is the placeholder of a fresh template.
    if (lower == "utf-8" || lower == "utf8" || lower == "charset" || lower == "ascii" ||
        lower == "us-ascii") {
      return true;
    }
    return error(document_.header->line, "the file's charset is " + charset +
                                             "; convert it to UTF-8 (msgconv --to-code=UTF-8)");
  }

  std::string_view text_;
  PoDocument document_;
  PoEntry entry_;
  Field field_ = Field::none;
  bool hasId_ = false;
  std::set<std::tuple<bool, std::string, std::string>> seen_;
  std::optional<PoError> error_;
};

}  // namespace

bool PoEntry::hasFlag(std::string_view flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

PoReadResult readPo(std::string_view text) {
  return Reader(text).read();
}

// Writes one line when keyword, space, quotes and body fit in 79 columns and no line feed comes
// before the end; otherwise an empty first string and then wrapped lines. E.g. the body "a\nb" has
// its "\n" at 1 with 1 + 2 < 4, so it is wrapped, while "a\n" stays on one line.
std::string poString(std::string_view keyword, std::string_view text) {
  const std::string body = escaped(text);
  const std::size_t firstWidth = keyword.size() + 1 + codePoints(body) + 2;
  const bool inner = body.find("\\n") != std::string::npos && body.find("\\n") + 2 < body.size();
  if (firstWidth <= kWrapColumns && !inner) {
    return std::string(keyword) + " \"" + body + "\"\n";
  }
  std::string out = std::string(keyword) + " \"\"\n";
  // Two columns are kept for each line's quotes.
  for (const auto& piece : wrapped(body, kWrapColumns - 2)) out += "\"" + piece + "\"\n";
  return out;
}

std::string writePo(const std::vector<std::string>& headerFields,
                    const std::vector<PoEntry>& entries) {
  std::string header;
  for (const auto& field : headerFields) header += field + "\n";
  // The header fields become one msgstr of an empty msgid, each field ending with a line feed.
  std::string out = "msgid \"\"\n" + poString("msgstr", header);
  auto comments = [&](std::string_view mark, const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
      // A comment is one line: a line feed in it would start a line of another kind.
      for (const auto piece : cutLines(line)) out += std::string(mark) + std::string(piece) + "\n";
    }
  };
  for (const auto& entry : entries) {
    out += "\n";
    comments("# ", entry.translatorComments);
    comments("#. ", entry.extractedComments);
    comments("#: ", entry.references);
    if (!entry.flags.empty()) {
      out += "#, ";
      for (std::size_t i = 0; i < entry.flags.size(); ++i) out += (i ? ", " : "") + entry.flags[i];
      out += "\n";
    }
    if (entry.context) out += poString("msgctxt", *entry.context);
    out += poString("msgid", entry.id);
    if (entry.idPlural) {
      out += poString("msgid_plural", *entry.idPlural);
      // At least two plural forms are written; the missing ones are written empty.
      for (std::size_t i = 0; i < std::max<std::size_t>(entry.translations.size(), 2); ++i) {
        out += poString("msgstr[" + std::to_string(i) + "]",
                        i < entry.translations.size() ? entry.translations[i] : std::string{});
      }
    } else {
      out += poString("msgstr", entry.translation());
    }
  }
  return out;
}

}  // namespace korvale::cli
