#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
class RegexMatcher;
U_NAMESPACE_END

namespace korvale {

class SimpleRegex;

// A story-format pattern, compiled once. Texts are UTF-8 and always valid
// (scripts are validated when read). Matching uses ICU semantics without
// options: case-sensitive, `.` stops at line breaks, Unicode `\s`,
// leftmost-first with backtracking.
//
// Exact shortcuts keep parsing of large scripts fast without changing a
// result: a pattern that is a plain literal is searched as a literal; a
// pattern may name literals of which every match must contain one, so texts
// without them are skipped; and a pattern in the small part of the syntax
// that the format uses is matched by our own backtracking matcher, with ICU's
// semantics, instead of handing every short line to ICU.
class Pattern {
 public:
  struct Options {
    // Every match contains at least one of these (empty: no prefilter).
    std::vector<std::string> requiredLiterals;
    // The pattern is `\s*` followed by a part that begins with this literal;
    // matches are found from occurrences of the literal.
    std::string spaceThenLiteral;
    // Always run the regex engine: no shortcut at all (to check the shortcuts).
    bool plainRegex = false;
  };

  explicit Pattern(std::string_view icuPattern);
  Pattern(std::string_view icuPattern, Options options);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  struct Match {
    std::size_t begin;
    std::size_t end;
  };

  // Every non-overlapping match, left to right, as byte ranges of text.
  std::vector<Match> findAll(std::string_view text) const;
  // The first match, if any.
  std::optional<Match> findFirst(std::string_view text) const;

  const std::string& source() const { return source_; }

 private:
  std::optional<Match> findFrom(std::string_view text, std::size_t from) const;
  std::optional<Match> regexFind(std::string_view text, std::size_t from, bool anchored) const;
  bool mayMatch(std::string_view text) const;

  std::string source_;
  std::optional<std::string> literal_;  // set when the pattern is a plain literal
  Options options_;
  std::unique_ptr<icu::RegexPattern> compiled_;
  std::unique_ptr<icu::RegexMatcher> matcher_;  // reused under matcherLock_
  mutable std::mutex matcherLock_;
  std::unique_ptr<SimpleRegex> simple_;
};

// The four text primitives of the story format.
std::vector<std::string> regexMatches(const Pattern& pattern, std::string_view text);
bool isExactMatch(const Pattern& pattern, std::string_view line);
std::vector<std::string> regexSplit(std::string_view text, const Pattern& pattern);
std::string regexReplace(std::string_view text, const Pattern& pattern,
                         std::string_view replacement);

// Replaces every occurrence of a plain text (no pattern).
std::string replaceAll(std::string_view text, std::string_view what, std::string_view with);

// Tab and every Unicode space separator (Zs).
std::string_view trimSpaces(std::string_view text);
// Spaces and tabs as above, and the line-break characters.
std::string_view trimSpacesAndLineBreaks(std::string_view text);
// Cuts at every line-break character: LF, VT, FF, CR, NEL, LS, PS. "" gives [""].
std::vector<std::string_view> cutLines(std::string_view text);

// Base-10 signed 64-bit integer: an optional sign and ASCII digits only.
std::optional<std::int64_t> readInteger(std::string_view text);
// As readInteger, but a number too large for 64 bits is clamped to the range.
std::optional<std::int64_t> readClampedInteger(std::string_view text);
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);
std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b);

// Unicode default lower-casing, independent of any locale.
std::string lowerCased(std::string_view text);
// User-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view text);
// The bytes of the first `characters` user-perceived characters of the text
// (all of it when it has no more); reads no further than that.
std::size_t graphemePrefixBytes(std::string_view text, std::size_t characters);
bool isValidUtf8(std::string_view text);
// Whether the code point is matched by `\s` in patterns.
bool isPatternWhiteSpace(char32_t c);

}  // namespace korvale
