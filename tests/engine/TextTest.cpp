/*
 * Pins down the text primitives the story parser builds on: regex matching, splitting and
 * replacing over Pattern, and Unicode white space and line breaks. It also covers trimming, line
 * cutting, integer reading with clamping and saturation, lower-casing, grapheme counting and UTF-8
 * validation. Two tests compare a Pattern against one built from the same source with the options
 * {{}, "", true}, which serves as the plain regex engine. One of them also checks the hand-written
 * white-space classifier code point by code point.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/Patterns.h"
#include "engine/Text.h"

namespace korvale {
namespace {

using Strings = std::vector<std::string>;

TEST(TextPrimitives, MatchesSplitReplaceAndExactMatch) {
  const Pattern words(R"(\w+)");
  EXPECT_EQ(regexMatches(words, "ab, cd"), (Strings{"ab", "cd"}));
  EXPECT_EQ(regexMatches(words, ",,"), Strings{});
  // Leading, doubled and trailing separators each give an empty field, so four commas yield five
  // fields.
  EXPECT_EQ(regexSplit(",a,,b,", Pattern(",")), (Strings{"", "a", "", "b", ""}));
  // With no separator present, the whole input comes back as one field.
  EXPECT_EQ(regexSplit("plain", Pattern(",")), Strings{"plain"});
  // Each maximal run of digits is one match, so 22 becomes a single #.
  EXPECT_EQ(regexReplace("a1b22c", Pattern(R"(\d+)"), "#"), "a#b#c");
  EXPECT_TRUE(isExactMatch(Pattern(R"(>>\s*\d+)"), ">> 12"));
  // The first match is not the whole line.
  EXPECT_FALSE(isExactMatch(Pattern(R"(>>\s*\d+)"), ">> 1a"));
  // A match that does not start at the first character also fails, so isExactMatch anchors both
  // ends.
  EXPECT_FALSE(isExactMatch(Pattern(R"(>>\s*\d+)"), "x >> 1"));
}

TEST(TextPrimitives, LeftmostFirstAlternationNotLongest) {
  // Perl semantics: the first alternative that matches wins, not the longest.
  EXPECT_EQ(regexMatches(Pattern("a|ab"), "ab"), Strings{"a"});
  // This pins the command pattern to the whole block command rather than any shorter prefix of it.
  EXPECT_EQ(regexMatches(Patterns::commandPattern(), ">> block 2"), Strings{">> block 2"});
}

TEST(TextPrimitives, DotStopsAtEveryLineBreak) {
  // Each of the seven breaks, ASCII and Unicode alike, must end the dot-star match, leaving ab.
  for (const std::string brk : {"\n", "\r", "\v", "\f", "\u0085", "\u2028", "\u2029"}) {
    EXPECT_EQ(regexMatches(Pattern("a.*"), "ab" + brk + "c"), Strings{"ab"}) << "break " << brk;
  }
}

TEST(TextPrimitives, WhiteSpaceIsUnicode) {
  // No-break space, ideographic space and a line separator are all \s.
  EXPECT_EQ(regexSplit("a\u00A0b\u3000c\u2028d", Patterns::whiteSpace()),
            (Strings{"a", "b", "c", "d"}));
  // Unicode spaces are accepted before, inside and after the point marker.
  EXPECT_TRUE(isExactMatch(Patterns::pointRegex(), "\u00A0::\u2003 7\u3000"));
}

TEST(TextPrimitives, WhiteSpaceClassAgreesWithTheRegexEngine) {
  const Pattern space(R"(\s)", {{}, "", true});
  // Walks every code point, building its UTF-8 encoding by hand so the classifier and the regex
  // see the same character.
  for (char32_t c = 1; c < 0x110000; ++c) {
    // Surrogates are skipped because they have no UTF-8 encoding.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string s;
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two-byte form 110xxxxx 10xxxxxx: for example, U+00A0 becomes C2 A0.
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      if (c > 0x10400) break;  // no white space beyond the first planes
      s += static_cast<char>(0xF0 | (c >> 18));
      s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
    // The first disagreement stops the test. The unary plus promotes char32_t so the code point
    // prints as a hex number.
    ASSERT_EQ(isPatternWhiteSpace(c), isExactMatch(space, s)) << "U+" << std::hex << +c;
  }
}

// Every shortcut (literal search, required literals, search from the anchor
// literal) must find exactly what the regex engine finds on its own.
TEST(TextPrimitives, ShortcutsFindWhatTheRegexEngineFinds) {
  // Every pattern Patterns exposes is checked both ways.
  const std::vector<const Pattern*> patterns = {
      &Patterns::blockRegex(),   &Patterns::blockNameRegex(), &Patterns::commentRegex(),
      &Patterns::emptyStringRegex(), &Patterns::pointRegex(), &Patterns::buttonsRegex(),
      &Patterns::endRegex(),     &Patterns::happyEndRegex(), &Patterns::writerRegex(),
      &Patterns::alignRightRegex(), &Patterns::buttonRegex(), &Patterns::squareBrackets(),
      &Patterns::conditionLine(), &Patterns::conditionPart(), &Patterns::questionMarks(),
      &Patterns::goToBlockPrefix(), &Patterns::goToPointPrefix(), &Patterns::andMark(),
      &Patterns::orMark(),       &Patterns::percent(),       &Patterns::plusMark(),
      &Patterns::minusMark(),    &Patterns::equalMark(),     &Patterns::elseMark(),
      &Patterns::commandPattern()};
  // The pieces are format fragments, so random joins often come close to matching, which is where
  // a literal prefilter could wrongly skip or accept.
  const std::vector<std::string> pieces = {
      ":", "::", " ", "\t", "\n", "\r", "\u00A0", "\u2028", "\u3000", "block", "b", "1", "23", "x",
      "Name", "/", "//", "&&", "||", "?", "??", "%", "+", "-", "=", ">>", "[", "]", "end",
      "happy_end", "writer", "right", "buttons", "\u0431\u043b\u043e\u043a", "\xF0\x9F\x8F\x94"};
  std::mt19937 random(20261213);
  for (const Pattern* shortcut : patterns) {
    // The reference is the same source built with the options the classifier test uses for the
    // plain engine.
    const Pattern plain(shortcut->source(), {{}, "", true});
    for (int round = 0; round < 400; ++round) {
      std::string text;
      // Lengths run from 0 to 23 pieces, so the empty text is covered too.
      const int length = static_cast<int>(random() % 24);
      for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
      ASSERT_EQ(regexMatches(*shortcut, text), regexMatches(plain, text))
          << "pattern " << shortcut->source() << " on [" << text << "]";
    }
  }
}

TEST(TextPrimitives, Trimming) {
  struct Case {
    std::string input, spaces, spacesAndBreaks;
  };
  // trimSpaces strips spaces, tabs and Unicode space separators but keeps line breaks.
  // trimSpacesAndLineBreaks strips both, as the third and fourth rows show.
  const std::vector<Case> cases = {
      {" \t a b \t ", "a b", "a b"},
      {"\u00A0\u2003x\u202F", "x", "x"},
      {"\n a \n", "\n a \n", "a"},
      {"\r\n\u2028\u2029\u0085\v\fa", "\r\n\u2028\u2029\u0085\v\fa", "a"},
      {"", "", ""},
      {" \t ", "", ""},
      // Zero-width space is not a space separator.
      {"\u200Bx", "\u200Bx", "\u200Bx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimSpaces(c.input), c.spaces) << c.input;
    EXPECT_EQ(trimSpacesAndLineBreaks(c.input), c.spacesAndBreaks) << c.input;
  }
}

TEST(TextPrimitives, CutLinesAtEveryLineBreak) {
  // An empty string is one empty line, not none.
  EXPECT_EQ(cutLines(""), (std::vector<std::string_view>{""}));
  // CR and LF each count as a break, so an empty line sits between a and b.
  EXPECT_EQ(cutLines("a\r\nb"), (std::vector<std::string_view>{"a", "", "b"}));
  EXPECT_EQ(cutLines("a\vb\fc\u0085d\u2028e\u2029f"),
            (std::vector<std::string_view>{"a", "b", "c", "d", "e", "f"}));
  // A trailing break leaves an empty last line.
  EXPECT_EQ(cutLines("a\n"), (std::vector<std::string_view>{"a", ""}));
  // Multi-byte characters are neither split nor taken for a break.
  EXPECT_EQ(cutLines("\u00E9\u00E9"), (std::vector<std::string_view>{"\u00E9\u00E9"}));
}

TEST(TextPrimitives, ReadInteger) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> exact, clamped;
  };
  // exact is empty when the value overflows int64, and clamped then gives the nearest bound. Both
  // are empty for text that is not an integer at all.
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  const std::vector<Case> cases = {
      {"0", 0, 0},
      {"42", 42, 42},
      {"+7", 7, 7},
      {"-7", -7, -7},
      {"007", 7, 7},
      {"9223372036854775807", kMax, kMax},
      {"-9223372036854775808", kMin, kMin},
      {"9223372036854775808", std::nullopt, kMax},
      {"-99999999999999999999", std::nullopt, kMin},
      {"", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt},
      {"1 ", std::nullopt, std::nullopt},
      {"1e3", std::nullopt, std::nullopt},
      {"\u0663", std::nullopt, std::nullopt},  // Arabic-Indic three: digits are ASCII only
      {"--1", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readInteger(c.text), c.exact) << c.text;
    EXPECT_EQ(readClampedInteger(c.text), c.clamped) << c.text;
  }
  // Results stick at the bounds. For example, 0 minus kMin would be kMax + 1, so it gives kMax.
  EXPECT_EQ(saturatingAdd(kMax, 1), kMax);
  EXPECT_EQ(saturatingSubtract(kMin, 1), kMin);
  EXPECT_EQ(saturatingSubtract(0, kMin), kMax);
}

TEST(TextPrimitives, LowerCasingIsUnicodeAndLocaleFree) {
  EXPECT_EQ(lowerCased("TRUST"), "trust");
  EXPECT_EQ(lowerCased("\u0414\u041E\u0412\u0415\u0420\u0418\u0415"),
            "\u0434\u043E\u0432\u0435\u0440\u0438\u0435");  // ДОВЕРИЕ
  // The default mapping of capital I is i in every locale, Turkish included.
  EXPECT_EQ(lowerCased("I"), "i");
  // Accented capitals map to their accented lower-case forms.
  EXPECT_EQ(lowerCased("\u00C9T\u00C9"), "\u00E9t\u00E9");
}

TEST(TextPrimitives, GraphemeClustersAreWhatAReaderCounts) {
  EXPECT_EQ(graphemeCount(""), 0u);
  EXPECT_EQ(graphemeCount("abc"), 3u);
  EXPECT_EQ(graphemeCount("e\u0301"), 1u);  // e + combining acute
  EXPECT_EQ(graphemeCount("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1u);  // family emoji
  EXPECT_EQ(graphemeCount("\U0001F1F7\U0001F1FA"), 1u);  // a flag
  EXPECT_EQ(graphemeCount("\u041F\u0440\u0438"), 3u);
  // CR LF is one cluster, so a, CR LF and b count as three.
  EXPECT_EQ(graphemeCount("a\r\nb"), 3u);
}

TEST(TextPrimitives, Utf8Validation) {
  EXPECT_TRUE(isValidUtf8("plain \u00E9 \U0001F3D4"));
  // An embedded NUL is valid UTF-8; the explicit length of 10 keeps it and the tail in the string.
  EXPECT_TRUE(isValidUtf8(std::string("nul\0inside", 10)));
  // Each sample breaks a different UTF-8 rule. The last one shows that a bad byte after valid text
  // is still caught.
  for (const std::string bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF",
                                "ok\x80"}) {
    EXPECT_FALSE(isValidUtf8(bad)) << bad;
  }
}

}  // namespace
}  // namespace korvale
