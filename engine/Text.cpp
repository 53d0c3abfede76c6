/*
 * Provides the story format's text utilities over UTF-8 strings: pattern search, trimming, line
 * cutting, integer parsing, saturating arithmetic, lower-casing, grapheme counting and UTF-8
 * validation. A Pattern picks its route once in its constructor: a plain literal is searched with
 * string find, a pattern in the small supported subset goes to the backtracking SimpleRegex, and
 * anything else goes to one shared ICU matcher guarded by a mutex. findAll and findFirst apply the
 * required-literal prefilter, then call findFrom, which tries the literal, then the
 * space-then-literal anchoring, then regexFind. The four regex primitives are built on findAll and
 * findFirst, and every offset they use is a byte offset into the UTF-8 text. Grapheme functions
 * share one ICU character break iterator per thread.
 */
#include "engine/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace korvale {
namespace {

// The plain text a pattern stands for, when it has no regex operator at all.
std::optional<std::string> literalOf(std::string_view pattern) {
  // The characters that make a pattern a regex; any of them unescaped means the pattern is not a
  // plain literal.
  static constexpr std::string_view kMeta = "^$.|?*+()[]{}";
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // A backslash before ASCII punctuation stands for that character, so "a\.b" yields "a.b"; a
    // trailing backslash, or one before a letter, digit or non-ASCII byte, makes the pattern
    // non-literal.
    if (c == '\\') {
      if (i + 1 >= pattern.size()) return std::nullopt;
      const unsigned char next = static_cast<unsigned char>(pattern[i + 1]);
      if (next >= 0x80 || std::isalnum(next)) return std::nullopt;  // \s, \d, \Q ...
      out += static_cast<char>(next);
      ++i;
    } else if (kMeta.find(c) != std::string_view::npos) {
      return std::nullopt;
    } else {
      out += c;
    }
  }
  return out;
}

// Owns a UText that reads the UTF-8 bytes in place, so ICU's native indexes on it are byte offsets
// of the string; the string must outlive the object, and copying is deleted so each UText is
// closed once by its owner.
struct Utf8Text {
  explicit Utf8Text(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) throw std::runtime_error("cannot open text for matching");
  }
  ~Utf8Text() { utext_close(&ut); }
  Utf8Text(const Utf8Text&) = delete;
  Utf8Text& operator=(const Utf8Text&) = delete;
  UText ut = UTEXT_INITIALIZER;
};

// Decodes the code point starting at byte i and moves i past the bytes U8_NEXT consumed; reading
// is capped at four bytes and at the end of text, and an ill-formed sequence yields U+FFFD. i must
// be below text.size().
char32_t decodeAt(std::string_view text, std::size_t& i) {
  UChar32 c = 0;
  int32_t pos = 0;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data() + i);
  const int32_t length = static_cast<int32_t>(std::min<std::size_t>(text.size() - i, 4));
  U8_NEXT(s, pos, length, c);
  i += static_cast<std::size_t>(pos);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// Start of the code point that ends at byte `end` (exclusive).
std::size_t previousStart(std::string_view text, std::size_t end) {
  // Steps back over continuation bytes (10xxxxxx) to the lead byte; end must be above zero. In
  // "aé" (61 C3 A9) an end of 3 gives 1.
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  return i;
}

// LF, VT, FF, CR, NEL, LS and PS: where cutLines cuts and what SimpleRegex's `.` refuses.
bool isLineBreak(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isSpaceOrTab(char32_t c) {
  // Tab plus the Zs category, which holds no line-break character.
  return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

template <typename Predicate>
std::string_view trimWith(std::string_view text, Predicate drop) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!drop(decodeAt(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previousStart(text, end);
    std::size_t probe = start;
    if (!drop(decodeAt(text, probe))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace

// A pattern in the small part of ICU syntax that the story format uses,
// matched by backtracking over code points with ICU's semantics, without the
// cost of handing each text to ICU: alternatives joined by `|`, each a
// sequence of literal characters, `.`, `\s`, `\S`, `\d` and bracketed sets of
// those, each once or with a greedy `*`, `+` or `?`. Anything else (groups,
// anchors, other escapes, lazy or counted repeats) is left to ICU.
class SimpleRegex {
 public:
  // Returns nullopt for any source outside the subset, which leaves that pattern to ICU.
  static std::optional<SimpleRegex> compile(std::string_view source);

  // The leftmost match at or after `from`, or only at `from` when anchored.
  std::optional<Pattern::Match> find(std::string_view text, std::size_t from, bool anchored) const;

 private:
  // A bracketed set or class escape: membership is the union of the flags and listed characters,
  // flipped when negated; ascii caches the answer for bytes below 0x80 so step decodes only
  // non-ASCII characters.
  struct CharSet {
    bool negated = false;
    bool dot = false;  // every character but the line breaks
    bool space = false;
    bool notSpace = false;
    bool digit = false;
    std::array<bool, 128> asciiMembers{};
    std::vector<char32_t> otherMembers;
    std::array<bool, 128> ascii{};  // membership of ASCII, worked out once

    // The full membership test, used for non-ASCII characters and to fill the ascii cache.
    bool slowContains(char32_t c) const {
      const bool member =
          (c < 128 && asciiMembers[c]) ||
          std::find(otherMembers.begin(), otherMembers.end(), c) != otherMembers.end() ||
          (dot && !isLineBreak(c)) || (space && isPatternWhiteSpace(c)) ||
          (notSpace && !isPatternWhiteSpace(c)) ||
          (digit && u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER);
      return member != negated;
    }
    // Whether some character at U+0080 or above could belong, which makes UTF-8 lead bytes
    // possible first bytes of a match; a negated set counts because it holds everything it does
    // not list.
    bool mayHoldNonAscii() const {
      return negated || dot || space || notSpace || digit || !otherMembers.empty();
    }
    // Must run once the flags and members are final; compile calls it for every atom, literals
    // included, whose set stays empty.
    void finish() {
      for (char32_t c = 0; c < 128; ++c) ascii[c] = slowContains(c);
    }
  };

  // Upper bound used by `*` and `+`: repeats are limited only by the text.
  static constexpr std::size_t kMany = std::numeric_limits<std::size_t>::max();

  // One element of a sequence with its repeat bounds: min..max is 1..1 when plain, 0..kMany for
  // `*`, 1..kMany for `+` and 0..1 for `?`.
  struct Atom {
    std::string literal;  // one character, when the atom is a literal
    CharSet set;          // otherwise
    std::size_t min = 1;
    std::size_t max = 1;

    // Steps over one character at `at` if the atom accepts it.
    bool step(std::string_view text, std::size_t& at) const {
      if (at >= text.size()) return false;
      // A literal holds the bytes of one whole UTF-8 character, so a byte comparison matches
      // exactly that character.
      if (!literal.empty()) {
        if (text.size() - at < literal.size()) return false;
        for (std::size_t k = 0; k < literal.size(); ++k) {
          if (text[at + k] != literal[k]) return false;
        }
        at += literal.size();
        return true;
      }
      // An ASCII byte is answered from the cache; otherwise the whole character is decoded and at
      // moves past all its bytes.
      const unsigned char byte = static_cast<unsigned char>(text[at]);
      if (byte < 0x80) {
        if (!set.ascii[byte]) return false;
        ++at;
        return true;
      }
      std::size_t next = at;
      if (!set.slowContains(decodeAt(text, next))) return false;
      at = next;
      return true;
    }
  };
  using Sequence = std::vector<Atom>;

  // Matches sequence[index..] at byte at, one atom per recursion level, and returns the end of the
  // first success found.
  std::optional<std::size_t> matchSequence(const Sequence& sequence, std::size_t index,
                                           std::string_view text, std::size_t at) const;
  std::optional<std::size_t> matchAt(std::string_view text, std::size_t at) const;

  std::vector<Sequence> alternatives_;
  // Literal text that every match starts with (empty: none known).
  std::string prefix_;
  // Bytes a match can start with; unused when a match may be empty.
  std::array<bool, 256> firstBytes_{};
  bool useFirstBytes_ = false;
};

// Escapes that stand for one literal character, as ICU reads them.
std::optional<char32_t> escapedLiteral(char c) {
  if (c == 'n') return U'\n';
  if (c == 't') return U'\t';
  if (c == 'r') return U'\r';
  const unsigned char u = static_cast<unsigned char>(c);
  if (u > 0x20 && u < 0x7F && !std::isalnum(u)) return static_cast<char32_t>(u);
  return std::nullopt;
}

// UTF-8 encodes one code point into at most four bytes; callers pass only escapedLiteral results,
// which are ASCII.
std::string encode(char32_t c) {
  char buffer[4];
  int32_t length = 0;
  U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buffer), length, static_cast<UChar32>(c));
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<SimpleRegex> SimpleRegex::compile(std::string_view source) {
  SimpleRegex regex;
  // Starts with one empty alternative; each `|` opens another, so "a|b" builds two sequences of
  // one atom each.
  regex.alternatives_.emplace_back();
  std::size_t i = 0;
  while (i < source.size()) {
    const char c = source[i];
    Sequence& sequence = regex.alternatives_.back();
    if (c == '|') {
      // An empty alternative, as in "|a" or "a||b", is refused here and left to ICU.
      if (sequence.empty()) return std::nullopt;
      regex.alternatives_.emplace_back();
      ++i;
      continue;
    }
    Atom atom;
    // Outside brackets \s, \S and \d become sets, and other accepted escapes become one-character
    // literals.
    if (c == '\\') {
      if (i + 1 >= source.size()) return std::nullopt;
      const char e = source[i + 1];
      i += 2;
      if (e == 's') {
        atom.set.space = true;
      } else if (e == 'S') {
        atom.set.notSpace = true;
      } else if (e == 'd') {
        atom.set.digit = true;
      } else if (const auto literal = escapedLiteral(e)) {
        atom.literal = encode(*literal);
      } else {
        return std::nullopt;
      }
    } else if (c == '[') {
      ++i;
      if (i < source.size() && source[i] == '^') {
        atom.set.negated = true;
        ++i;
      }
      bool closed = false;
      bool empty = true;
      while (i < source.size()) {
        const char m = source[i];
        if (m == ']') {
          if (empty) return std::nullopt;
          closed = true;
          ++i;
          break;
        }
        empty = false;
        if (m == '\\') {
          if (i + 1 >= source.size()) return std::nullopt;
          const char e = source[i + 1];
          i += 2;
          if (e == 's') {
            atom.set.space = true;
          } else if (e == 'd') {
            atom.set.digit = true;
          } else if (const auto literal = escapedLiteral(e)) {
            // escapedLiteral returns only ASCII, so the index is within the 128 entries.
            atom.set.asciiMembers[*literal] = true;
          } else {
            return std::nullopt;
          }
          continue;
        }
        const unsigned char u = static_cast<unsigned char>(m);
        if (u < 0x80) {
          // Set syntax of its own ([:alpha:], ranges, && and --, nested
          // sets, spaces) is left to ICU.
          static constexpr std::string_view kPlain = "!%,./;<=>?@_";
          if (!std::isalnum(u) && kPlain.find(m) == std::string_view::npos) return std::nullopt;
          atom.set.asciiMembers[u] = true;
          ++i;
        } else {
          // A non-ASCII member is decoded and i moves past all its bytes.
          atom.set.otherMembers.push_back(decodeAt(source, i));
        }
      }
      if (!closed) return std::nullopt;
    } else if (c == '.') {
      atom.set.dot = true;
      ++i;
    } else if (std::string_view("()^${}*+?]").find(c) != std::string_view::npos) {
      return std::nullopt;
    } else {
      // Any other character, single-byte or multibyte, becomes a literal holding its own bytes.
      const std::size_t start = i;
      decodeAt(source, i);
      atom.literal = std::string(source.substr(start, i - start));
    }
    // Fills the ASCII cache; a literal's cache stays all false and step never reads it.
    atom.set.finish();
    // At most one quantifier per atom; "a+" gives min 1 and max kMany.
    if (i < source.size() && (source[i] == '*' || source[i] == '+' || source[i] == '?')) {
      atom.min = source[i] == '+' ? 1 : 0;
      atom.max = source[i] == '?' ? 1 : kMany;
      ++i;
      // Lazy and possessive forms and counted repeats are not ours.
      if (i < source.size() && std::string_view("*+?{").find(source[i]) != std::string_view::npos) {
        return std::nullopt;
      }
    } else if (i < source.size() && source[i] == '{') {
      return std::nullopt;
    }
    sequence.push_back(std::move(atom));
  }
  // A trailing `|` leaves an empty last alternative, refused like any other empty one.
  if (regex.alternatives_.back().empty()) return std::nullopt;

  // With one alternative, the leading run of single literals is text every match begins with:
  // "ab\s*c" gives prefix "ab", since the repeated \s ends the run.
  if (regex.alternatives_.size() == 1) {
    for (const Atom& atom : regex.alternatives_[0]) {
      if (atom.literal.empty() || atom.min != 1 || atom.max != 1) break;
      regex.prefix_ += atom.literal;
    }
  }
  // firstBytes_ is the union, over alternatives, of the bytes their first atom can start with; an
  // alternative whose first atom may be absent turns the filter off, since its match could begin
  // with any byte. "a|\d" admits 'a', '0'..'9' and, because \d takes non-ASCII digits, C2..F4.
  regex.useFirstBytes_ = true;
  for (const Sequence& sequence : regex.alternatives_) {
    const Atom& first = sequence.front();
    if (first.min == 0) {
      regex.useFirstBytes_ = false;
      break;
    }
    if (!first.literal.empty()) {
      regex.firstBytes_[static_cast<unsigned char>(first.literal[0])] = true;
      continue;
    }
    for (std::size_t b = 0; b < 128; ++b) {
      regex.firstBytes_[b] = regex.firstBytes_[b] || first.set.ascii[b];
    }
    if (first.set.mayHoldNonAscii()) {
      // C2..F4 are the lead bytes that can start a well-formed multibyte character.
      for (std::size_t b = 0xC2; b <= 0xF4; ++b) regex.firstBytes_[b] = true;
    }
  }
  return regex;
}

std::optional<std::size_t> SimpleRegex::matchSequence(const Sequence& sequence, std::size_t index,
                                                      std::string_view text, std::size_t at) const {
  if (index == sequence.size()) return at;
  const Atom& atom = sequence[index];
  // A plain atom either steps once or fails this path; no backtracking is needed for it.
  if (atom.min == 1 && atom.max == 1) {
    if (!atom.step(text, at)) return std::nullopt;
    return matchSequence(sequence, index + 1, text, at);
  }
  // Greedy: take as many as possible, then give back one character at a time.
  const std::size_t start = at;
  std::size_t count = 0;
  while (count < atom.max && atom.step(text, at)) ++count;
  if (count < atom.min) return std::nullopt;
  while (true) {
    // Tries the rest after each count, largest first: "a*a" on "aaa" takes three, fails at the
    // end, gives one back and then ends at 3.
    if (const auto end = matchSequence(sequence, index + 1, text, at)) return end;
    if (count == atom.min) return std::nullopt;
    // Gives back a whole code point, so at stays on a character boundary.
    at = previousStart(text, at);
    --count;
    if (at < start) return std::nullopt;
  }
}

std::optional<std::size_t> SimpleRegex::matchAt(std::string_view text, std::size_t at) const {
  // Alternatives are tried in order and the first that matches wins, not the longest: "a|ab" on
  // "ab" ends at 1.
  for (const Sequence& sequence : alternatives_) {
    if (const auto end = matchSequence(sequence, 0, text, at)) return end;
  }
  return std::nullopt;
}

std::optional<Pattern::Match> SimpleRegex::find(std::string_view text, std::size_t from,
                                                bool anchored) const {
  if (anchored) {
    // An anchored search tries only the start at from.
    if (const auto end = matchAt(text, from)) return Pattern::Match{from, *end};
    return std::nullopt;
  }
  std::size_t at = from;
  while (true) {
    if (!prefix_.empty()) {
      // A match can start only at an occurrence of the prefix, so the scan jumps there.
      at = text.find(prefix_, at);
      if (at == std::string_view::npos) return std::nullopt;
    } else if (useFirstBytes_) {
      while (at < text.size() && !firstBytes_[static_cast<unsigned char>(text[at])]) ++at;
      if (at >= text.size()) return std::nullopt;
    }
    // Offsets are absolute positions in text, not relative to from.
    if (const auto end = matchAt(text, at)) return Pattern::Match{at, *end};
    // An empty match at text.size() has just been tried, and no later start exists.
    if (at >= text.size()) return std::nullopt;
    // Advances one code point so candidate starts stay on character boundaries.
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
    } else {
      decodeAt(text, at);
    }
  }
}


Pattern::Pattern(std::string_view icuPattern) : Pattern(icuPattern, Options{}) {}

Pattern::Pattern(std::string_view icuPattern, Options options)
    : source_(icuPattern), literal_(literalOf(icuPattern)), options_(std::move(options)) {
  // plainRegex also discards requiredLiterals and spaceThenLiteral, so every shortcut is off.
  if (options_.plainRegex) options_ = Options{{}, "", true};
  // An empty pattern is not searched as a literal but goes through ICU like any regex, and
  // plainRegex sends literals there too.
  if ((literal_ && literal_->empty()) || options_.plainRegex) literal_.reset();
  // A literal pattern builds no ICU pattern or matcher; findFrom answers it before regexFind is
  // reached.
  if (literal_) return;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  // ICU compiles the pattern even when SimpleRegex will match it, so a pattern ICU rejects throws
  // invalid_argument here whichever route would have matched. Flags 0 keep ICU's defaults.
  compiled_.reset(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(icu::StringPiece(source_.data(),
                                                    static_cast<int32_t>(source_.size()))),
      0, parseError, status));
  if (U_FAILURE(status)) throw std::invalid_argument("invalid pattern: " + source_);
  // One matcher, made here and reused by every ICU-route search on this pattern.
  matcher_.reset(compiled_->matcher(status));
  if (U_FAILURE(status)) throw std::runtime_error("cannot create matcher: " + source_);
  if (options_.plainRegex) return;
  // simple_ stays null when the source is outside the subset, and regexFind then uses ICU.
  if (auto simple = SimpleRegex::compile(source_)) {
    simple_ = std::make_unique<SimpleRegex>(std::move(*simple));
  }
}

// Defined here, where SimpleRegex and the ICU classes are complete, as the unique_ptr members need
// for their deleters.
Pattern::~Pattern() = default;

bool Pattern::mayMatch(std::string_view text) const {
  // A text lacking every required literal cannot match, so findAll and findFirst skip the search;
  // an empty list lets every text through.
  if (options_.requiredLiterals.empty()) return true;
  for (const auto& literal : options_.requiredLiterals) {
    if (text.find(literal) != std::string_view::npos) return true;
  }
  return false;
}

std::optional<Pattern::Match> Pattern::regexFind(std::string_view text, std::size_t from,
                                                 bool anchored) const {
  if (!options_.plainRegex) {
    if (simple_) return simple_->find(text, from, anchored);
  }
  // The UText reads text in place, so the region and the start and end read below are byte
  // offsets.
  Utf8Text input(text);
  UErrorCode status = U_ZERO_ERROR;
  // Patterns are constants that games on several threads share.
  const std::lock_guard<std::mutex> lock(matcherLock_);
  // The lock covers everything from attaching this call's input to reading the result, since every
  // caller shares matcher_.
  matcher_->reset(&input.ut);
  // The region confines the search to the bytes from from onward.
  matcher_->region(static_cast<int64_t>(from), static_cast<int64_t>(text.size()), status);
  // lookingAt needs the match to start at from; find takes the first match anywhere in the region.
  const bool found = anchored ? matcher_->lookingAt(status) : matcher_->find(status);
  if (U_FAILURE(status) || !found) return std::nullopt;
  Match m{static_cast<std::size_t>(matcher_->start64(status)),
          static_cast<std::size_t>(matcher_->end64(status))};
  if (U_FAILURE(status)) return std::nullopt;
  return m;
}

std::optional<Pattern::Match> Pattern::findFrom(std::string_view text, std::size_t from) const {
  // from may equal text.size(), where only an empty match can be found.
  if (from > text.size()) return std::nullopt;
  if (literal_) {
    // A literal "=>" in "a => b" gives [2, 4].
    const std::size_t at = text.find(*literal_, from);
    if (at == std::string_view::npos) return std::nullopt;
    return Match{at, at + literal_->size()};
  }
  if (!options_.spaceThenLiteral.empty()) {
    // Any match starts at the first of the white space directly before an
    // occurrence of the literal, so only those places need the regex engine.
    const std::string& anchor = options_.spaceThenLiteral;
    std::size_t searchFrom = from;
    while (true) {
      const std::size_t at = text.find(anchor, searchFrom);
      if (at == std::string_view::npos) return std::nullopt;
      std::size_t start = at;
      // Walks back over white space but never before from, so no match starts before the search
      // start. For `\s*=>` in "a  => b" from 0, "=>" is at 3, the walk reaches 1, and the anchored
      // try gives [1, 5].
      while (start > from) {
        const std::size_t prev = previousStart(text, start);
        std::size_t probe = prev;
        if (!isPatternWhiteSpace(decodeAt(text, probe))) break;
        start = prev;
      }
      if (auto m = regexFind(text, start, /*anchored=*/true)) return m;
      // The next occurrence is searched from one byte later, so each occurrence is tried once.
      searchFrom = at + 1;
    }
  }
  return regexFind(text, from, /*anchored=*/false);
}

std::vector<Pattern::Match> Pattern::findAll(std::string_view text) const {
  std::vector<Match> matches;
  if (!mayMatch(text)) return matches;
  std::size_t from = 0;
  while (auto m = findFrom(text, from)) {
    matches.push_back(*m);
    // An empty match also ends the loop when it sits at the end: `x*` on "ab" gives [0,0], [1,1]
    // and [2,2].
    if (m->end == m->begin) {
      // An empty match: step over one character so the search moves on.
      if (m->end >= text.size()) break;
      std::size_t next = m->end;
      decodeAt(text, next);
      from = next;
    } else {
      from = m->end;
    }
  }
  return matches;
}

std::optional<Pattern::Match> Pattern::findFirst(std::string_view text) const {
  if (!mayMatch(text)) return std::nullopt;
  return findFrom(text, 0);
}

std::vector<std::string> regexMatches(const Pattern& pattern, std::string_view text) {
  std::vector<std::string> out;
  // Copies the text of each match, in order.
  for (const auto& m : pattern.findAll(text)) out.emplace_back(text.substr(m.begin, m.end - m.begin));
  return out;
}

bool isExactMatch(const Pattern& pattern, std::string_view line) {
  // Only the first, leftmost-first match is compared with the whole line, so "a|ab" against "ab"
  // is false: the first match is [0, 1].
  const auto m = pattern.findFirst(line);
  return m && m->begin == 0 && m->end == line.size();
}

// n matches give n+1 pieces with empty pieces kept: splitting "a,,b" on "," gives "a", "", "b",
// and no match gives the whole text.
std::vector<std::string> regexSplit(std::string_view text, const Pattern& pattern) {
  std::vector<std::string> out;
  std::size_t last = 0;
  for (const auto& m : pattern.findAll(text)) {
    out.emplace_back(text.substr(last, m.begin - last));
    last = m.end;
  }
  out.emplace_back(text.substr(last));
  return out;
}

// The replacement is appended as given, with no group references expanded; text around the matches
// is copied unchanged.
std::string regexReplace(std::string_view text, const Pattern& pattern,
                         std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t last = 0;
  for (const auto& m : pattern.findAll(text)) {
    out.append(text.substr(last, m.begin - last));
    out.append(replacement);
    last = m.end;
  }
  out.append(text.substr(last));
  return out;
}

// Replaces non-overlapping occurrences, left to right, resuming after each one: replacing "aa"
// with "b" in "aaa" gives "ba". An empty what returns a copy of text.
std::string replaceAll(std::string_view text, std::string_view what, std::string_view with) {
  if (what.empty()) return std::string(text);
  std::string out;
  std::size_t last = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, last)) {
    out.append(text.substr(last, at - last));
    out.append(with);
    last = at + what.size();
  }
  out.append(text.substr(last));
  return out;
}

std::string_view trimSpaces(std::string_view text) { return trimWith(text, isSpaceOrTab); }

std::string_view trimSpacesAndLineBreaks(std::string_view text) {
  return trimWith(text, [](char32_t c) { return isSpaceOrTab(c) || isLineBreak(c); });
}

// CR and LF each cut, so "a\r\nb" gives "a", "", "b", and a text ending in a break ends with an
// empty line.
std::vector<std::string_view> cutLines(std::string_view text) {
  // Only these bytes can begin a line break: LF, VT, FF, CR, and the lead
  // bytes of NEL (C2 85) and of LS and PS (E2 80 A8/A9). No other byte is
  // ever read as part of a character that begins at one of them.
  static constexpr auto kMayBreak = [] {
    std::array<bool, 256> table{};
    for (int b = 0x0A; b <= 0x0D; ++b) table[b] = true;
    table[0xC2] = true;
    table[0xE2] = true;
    return table;
  }();
  std::vector<std::string_view> lines;
  std::size_t lineStart = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (!kMayBreak[byte]) {
      ++i;
      continue;
    }
    const std::size_t at = i;
    if (byte < 0x80) {
      ++i;
    } else if (!isLineBreak(decodeAt(text, i))) {
      continue;
    }
    lines.push_back(text.substr(lineStart, at - lineStart));
    // The next line starts after all bytes of the break: one, two or three.
    lineStart = i;
  }
  lines.push_back(text.substr(lineStart));
  return lines;
}

namespace {
struct ParsedDigits {
  bool negative = false;
  std::string_view digits;
};

// Takes one optional sign and then needs at least one ASCII digit; "", "+", " 1", "1.0" and "0x1"
// give nullopt, while leading zeros pass.
std::optional<ParsedDigits> splitSign(std::string_view text) {
  ParsedDigits p;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    p.negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  p.digits = text;
  return p;
}

// Accumulates as a negative number so that the minimum fits; nullopt on overflow.
std::optional<std::int64_t> accumulate(const ParsedDigits& p) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (char c : p.digits) {
    const int digit = c - '0';
    // value*10 - digit stays at or above kMin exactly when value is at least (kMin + digit) / 10,
    // since the division truncates toward zero.
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (p.negative) return value;
  // "-9223372036854775808" returns kMin; "9223372036854775808" also reaches kMin, but its positive
  // value does not fit.
  if (value == kMin) return std::nullopt;
  return -value;
}
}  // namespace

std::optional<std::int64_t> readInteger(std::string_view text) {
  const auto p = splitSign(text);
  if (!p) return std::nullopt;
  return accumulate(*p);
}

// Text that is not a number still gives nullopt; only overflow is clamped, by sign, so
// "99999999999999999999" gives the maximum.
std::optional<std::int64_t> readClampedInteger(std::string_view text) {
  const auto p = splitSign(text);
  if (!p) return std::nullopt;
  if (auto value = accumulate(*p)) return value;
  return p->negative ? std::numeric_limits<std::int64_t>::min()
                     : std::numeric_limits<std::int64_t>::max();
}

// An addition overflows only when both operands share a sign, so b's sign gives the direction:
// INT64_MAX + 1 gives INT64_MAX.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

// A subtraction overflows upward only when b is negative: 0 - INT64_MIN gives INT64_MAX.
std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) {
    return b < 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

// ASCII text is lowered byte by byte, the same result the root locale gives for ASCII; other text
// uses ICU's full lower-casing, which can change the byte length.
std::string lowerCased(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string out;
  if (ascii) {
    out.assign(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  s.toLower(icu::Locale::getRoot());
  s.toUTF8String(out);
  return out;
}

namespace {

// One iterator per thread: making one costs more than counting a message.
icu::BreakIterator& characterBreaks() {
  // Created on the first call in each thread; a failure throws from that call.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) throw std::runtime_error("cannot create a character break iterator");
    return it;
  }();
  return *iterator;
}

}  // namespace

// Each next() that is not DONE closes one cluster, so "e" plus a combining acute counts 1; if
// setText fails, the byte count is returned.
std::size_t graphemeCount(std::string_view text) {
  if (text.empty()) return 0;
  icu::BreakIterator& iterator = characterBreaks();
  Utf8Text input(text);
  UErrorCode status = U_ZERO_ERROR;
  // setText replaces whatever text the thread's iterator held; input stays open until the count is
  // done.
  iterator.setText(&input.ut, status);
  if (U_FAILURE(status)) return text.size();
  std::size_t count = 0;
  iterator.first();
  while (iterator.next() != icu::BreakIterator::DONE) ++count;
  return count;
}

// characters 0 gives 0, since first() is the start; "héllo" with characters 2 gives 3 bytes.
std::size_t graphemePrefixBytes(std::string_view text, std::size_t characters) {
  // A character is at least one byte: a text this short is all of it.
  if (text.size() <= characters) return text.size();
  icu::BreakIterator& iterator = characterBreaks();
  Utf8Text input(text);
  UErrorCode status = U_ZERO_ERROR;
  iterator.setText(&input.ut, status);
  // If setText fails, each byte counts as one character.
  if (U_FAILURE(status)) return std::min(text.size(), characters);
  std::int32_t end = iterator.first();
  for (std::size_t n = 0; n < characters; ++n) {
    const std::int32_t next = iterator.next();
    // The text has fewer characters than asked for, so all of it is returned.
    if (next == icu::BreakIterator::DONE) return text.size();
    end = next;
  }
  // Offsets of a UTF-8 text are its byte offsets.
  return static_cast<std::size_t>(end);
}

namespace {

// Well-formed UTF-8 (the sequences U8_NEXT accepts) as a state machine whose
// transitions for one byte are packed in one word: the next state is
// (kUtf8Rows[byte] >> state) & 63, so each byte costs a shift, not a branch.
// States are multiples of 6: what the bytes read so far still need.
enum Utf8State : std::uint64_t {
  kUtf8Accept = 0,
  // Reject is absorbing: nextUtf8State sends every byte in that state to the default case, which
  // is Reject again.
  kUtf8Reject = 6,
  kUtf8Trail1 = 12,   // one more byte 80..BF
  kUtf8Trail2 = 18,   // two more
  kUtf8Trail3 = 24,   // three more
  kUtf8AfterE0 = 30,  // A0..BF, then one more
  kUtf8AfterED = 36,  // 80..9F (no surrogates), then one more
  kUtf8AfterF0 = 42,  // 90..BF, then two more
  kUtf8AfterF4 = 48,  // 80..8F (up to U+10FFFF), then two more
};

// Defines the automaton byte by byte: leads C0, C1 and F5..FF are refused at once, and the After
// states bar overlong forms, surrogates and code points above U+10FFFF.
constexpr std::uint64_t nextUtf8State(std::uint64_t state, std::uint64_t b) {
  const bool trail = b >= 0x80 && b <= 0xBF;
  switch (state) {
    case kUtf8Accept:
      if (b < 0x80) return kUtf8Accept;
      if (b >= 0xC2 && b <= 0xDF) return kUtf8Trail1;
      if (b == 0xE0) return kUtf8AfterE0;
      if (b == 0xED) return kUtf8AfterED;
      if (b >= 0xE1 && b <= 0xEF) return kUtf8Trail2;
      if (b == 0xF0) return kUtf8AfterF0;
      if (b >= 0xF1 && b <= 0xF3) return kUtf8Trail3;
      if (b == 0xF4) return kUtf8AfterF4;
      return kUtf8Reject;
    case kUtf8Trail1:
      return trail ? kUtf8Accept : kUtf8Reject;
    case kUtf8Trail2:
      return trail ? kUtf8Trail1 : kUtf8Reject;
    case kUtf8Trail3:
      return trail ? kUtf8Trail2 : kUtf8Reject;
    case kUtf8AfterE0:
      return b >= 0xA0 && b <= 0xBF ? kUtf8Trail1 : kUtf8Reject;
    case kUtf8AfterED:
      return b >= 0x80 && b <= 0x9F ? kUtf8Trail1 : kUtf8Reject;
    case kUtf8AfterF0:
      return b >= 0x90 && b <= 0xBF ? kUtf8Trail2 : kUtf8Reject;
    case kUtf8AfterF4:
      return b >= 0x80 && b <= 0x8F ? kUtf8Trail2 : kUtf8Reject;
    default:
      return kUtf8Reject;
  }
}

// Row b holds, in the six bits at offset s, the next state from state s on byte b; nine states at
// offsets 0 to 48 fill 54 bits. Row 0x41 has Accept at offset 0 and Reject at offset 12, since an
// ASCII byte cannot follow a two-byte lead.
constexpr std::array<std::uint64_t, 256> kUtf8Rows = [] {
  std::array<std::uint64_t, 256> rows{};
  for (std::uint64_t b = 0; b < 256; ++b) {
    for (const std::uint64_t state :
         {kUtf8Accept, kUtf8Reject, kUtf8Trail1, kUtf8Trail2, kUtf8Trail3, kUtf8AfterE0,
          kUtf8AfterED, kUtf8AfterF0, kUtf8AfterF4}) {
      rows[b] |= nextUtf8State(state, b) << state;
    }
  }
  return rows;
}();

}  // namespace

bool isValidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const std::size_t n = text.size();
  constexpr auto kMaxLength = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
  if (n > kMaxLength) {
    // A text this long counts as invalid when a non-ASCII character starts
    // more than kMaxLength bytes before its end; the first one is enough.
    const auto* first = std::find_if(s, s + n, [](uint8_t b) { return b >= 0x80; });
    if (first != s + n && static_cast<std::size_t>(s + n - first) > kMaxLength) return false;
  }
  std::uint64_t state = kUtf8Accept;
  std::size_t i = 0;
  // Whole 8-byte blocks come first; memcpy reads a block whatever its alignment.
  while (n - i >= 8) {
    std::uint64_t word;
    std::memcpy(&word, s + i, sizeof word);
    // Eight ASCII bytes between whole characters change nothing.
    if (state != kUtf8Accept || (word & 0x8080808080808080ULL) != 0) {
      for (std::size_t k = 0; k < 8; ++k) state = (kUtf8Rows[s[i + k]] >> state) & 63;
      // Because Reject persists, checking once per block is enough to stop early.
      if (state == kUtf8Reject) return false;
    }
    i += 8;
  }
  // The tail needs no early exit since Reject persists, and the text must end in Accept, so a lone
  // C3 at the end fails.
  for (; i < n; ++i) state = (kUtf8Rows[s[i]] >> state) & 63;
  return state == kUtf8Accept;
}

bool isPatternWhiteSpace(char32_t c) {
  // In ASCII, White_Space is TAB, LF, VT, FF, CR and SPACE.
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20;
  // Beyond ASCII the Unicode White_Space property decides, which includes NEL, no-break space, LS
  // and PS.
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

}  // namespace korvale
