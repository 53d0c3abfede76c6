#include "engine/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cctype>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace korvale {
namespace {

// The plain text a pattern stands for, when it has no regex operator at all.
std::optional<std::string> literalOf(std::string_view pattern) {
  static constexpr std::string_view kMeta = "^$.|?*+()[]{}";
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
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
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  return i;
}

bool isLineBreak(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isSpaceOrTab(char32_t c) {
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

Pattern::Pattern(std::string_view icuPattern) : Pattern(icuPattern, Options{}) {}

Pattern::Pattern(std::string_view icuPattern, Options options)
    : source_(icuPattern), literal_(literalOf(icuPattern)), options_(std::move(options)) {
  if (options_.plainRegex) options_ = Options{{}, "", true};
  if ((literal_ && literal_->empty()) || options_.plainRegex) literal_.reset();
  if (literal_) return;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  compiled_.reset(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(icu::StringPiece(source_.data(),
                                                    static_cast<int32_t>(source_.size()))),
      0, parseError, status));
  if (U_FAILURE(status)) throw std::invalid_argument("invalid pattern: " + source_);
  matcher_.reset(compiled_->matcher(status));
  if (U_FAILURE(status)) throw std::runtime_error("cannot create matcher: " + source_);
}

Pattern::~Pattern() = default;

bool Pattern::mayMatch(std::string_view text) const {
  if (options_.requiredLiterals.empty()) return true;
  for (const auto& literal : options_.requiredLiterals) {
    if (text.find(literal) != std::string_view::npos) return true;
  }
  return false;
}

std::optional<Pattern::Match> Pattern::regexFind(std::string_view text, std::size_t from,
                                                 bool anchored) const {
  Utf8Text input(text);
  UErrorCode status = U_ZERO_ERROR;
  matcher_->reset(&input.ut);
  matcher_->region(static_cast<int64_t>(from), static_cast<int64_t>(text.size()), status);
  const bool found = anchored ? matcher_->lookingAt(status) : matcher_->find(status);
  if (U_FAILURE(status) || !found) return std::nullopt;
  Match m{static_cast<std::size_t>(matcher_->start64(status)),
          static_cast<std::size_t>(matcher_->end64(status))};
  if (U_FAILURE(status)) return std::nullopt;
  return m;
}

std::optional<Pattern::Match> Pattern::findFrom(std::string_view text, std::size_t from) const {
  if (from > text.size()) return std::nullopt;
  if (literal_) {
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
      while (start > from) {
        const std::size_t prev = previousStart(text, start);
        std::size_t probe = prev;
        if (!isPatternWhiteSpace(decodeAt(text, probe))) break;
        start = prev;
      }
      if (auto m = regexFind(text, start, /*anchored=*/true)) return m;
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
  for (const auto& m : pattern.findAll(text)) out.emplace_back(text.substr(m.begin, m.end - m.begin));
  return out;
}

bool isExactMatch(const Pattern& pattern, std::string_view line) {
  const auto m = pattern.findFirst(line);
  return m && m->begin == 0 && m->end == line.size();
}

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

std::vector<std::string_view> cutLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t lineStart = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = i;
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      ++i;
      if (byte >= 0x0A && byte <= 0x0D) {
        lines.push_back(text.substr(lineStart, at - lineStart));
        lineStart = i;
      }
      continue;
    }
    if (isLineBreak(decodeAt(text, i))) {
      lines.push_back(text.substr(lineStart, at - lineStart));
      lineStart = i;
    }
  }
  lines.push_back(text.substr(lineStart));
  return lines;
}

namespace {
struct ParsedDigits {
  bool negative = false;
  std::string_view digits;
};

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
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (p.negative) return value;
  if (value == kMin) return std::nullopt;
  return -value;
}
}  // namespace

std::optional<std::int64_t> readInteger(std::string_view text) {
  const auto p = splitSign(text);
  if (!p) return std::nullopt;
  return accumulate(*p);
}

std::optional<std::int64_t> readClampedInteger(std::string_view text) {
  const auto p = splitSign(text);
  if (!p) return std::nullopt;
  if (auto value = accumulate(*p)) return value;
  return p->negative ? std::numeric_limits<std::int64_t>::min()
                     : std::numeric_limits<std::int64_t>::max();
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) {
    return b < 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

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

std::size_t graphemeCount(std::string_view text) {
  if (text.empty()) return 0;
  static std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) throw std::runtime_error("cannot create a character break iterator");
    return it;
  }();
  Utf8Text input(text);
  UErrorCode status = U_ZERO_ERROR;
  iterator->setText(&input.ut, status);
  if (U_FAILURE(status)) return text.size();
  std::size_t count = 0;
  iterator->first();
  while (iterator->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

bool isValidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (n - i > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return false;
    int32_t pos = 0;
    UChar32 c = 0;
    const int32_t length = static_cast<int32_t>(std::min<std::size_t>(n - i, 4));
    U8_NEXT(s + i, pos, length, c);
    if (c < 0) return false;
    i += static_cast<std::size_t>(pos);
  }
  return true;
}

bool isPatternWhiteSpace(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

}  // namespace korvale
