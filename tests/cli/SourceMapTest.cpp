/*
 * These tests check that a SourceMap, built from a script's text and the Script parsed from it,
 * maps each block, point and entry to a one-based line of that text. lineAt fetches such a line.
 * Each test then checks that the line holds the item's marker, or it compares the mapped line with
 * a line found by searching the text.
 */
#include <gtest/gtest.h>

#include "cli/CliTestSupport.h"
#include "cli/SourceMap.h"
#include "engine/Block.h"
#include "engine/Phrase.h"
#include "engine/Script.h"

namespace korvale::cli {
namespace {

using testing::fixturePath;
using testing::lineContaining;
using testing::readText;

std::string lineAt(std::string_view text, std::size_t line) {
  std::size_t start = 0;
  for (std::size_t n = 1; n < line && start < text.size(); ++n) start = text.find('\n', start) + 1;
  return std::string(text.substr(start, text.find('\n', start) - start));
}

// Whatever the layout (comments, blank lines, indentation, text on a point
// header's line), every block, point and entry is found on a line that
// holds it.
TEST(SourceMap, PutsEveryEntryOnTheLineThatHoldsIt) {
  // These fixtures differ in layout, languages and faulty jumps, so the check is not tied to one
  // way of writing a script.
  for (const std::string name : {"parallel_en.txt", "parallel_ru.txt", "explore_dead_ends.txt",
                                 "explore_jump_out_of_range.txt", "worked_example.txt"}) {
    SCOPED_TRACE(name);
    const std::string text = readText(fixturePath(name));
    const auto script = Script::create(text, nullptr);
    const SourceMap lines(text, *script);
    for (std::size_t b = 0; b < script->actions.size(); ++b) {
      // Every top-level action of a script is taken to be a Block.
      const auto& block = static_cast<const Block&>(*script->actions[b]);
      const auto bi = static_cast<std::int64_t>(b);
      EXPECT_NE(lineAt(text, lines.blockLine(bi)).find("::block"), std::string::npos);
      for (std::size_t p = 0; p < block.actions.size(); ++p) {
        const auto pi = static_cast<std::int64_t>(p);
        EXPECT_NE(lineAt(text, lines.pointLine(bi, pi)).find("::" + std::to_string(p)),
                  std::string::npos);
        const auto& point = *block.actions[p];
        for (std::size_t e = 0; e < point.actions.size(); ++e) {
          const auto& entry = *point.actions[e];
          const auto* phrase = dynamic_cast<const Phrase*>(&entry);
          const auto* button = dynamic_cast<const Button*>(&entry);
          // An ending entry is looked for by its "::happy_end" or "::end" marker, a button by its
          // label, and any other entry by its text.
          const std::string expected = phrase && phrase->phraseType == Phrase::Type::newGameButtons
                                           ? (phrase->isHappyEnd ? "::happy_end" : "::end")
                                           : (button ? button->text : entry.text);
          EXPECT_NE(lineAt(text, lines.entryLine(bi, pi, e)).find(expected), std::string::npos)
              << "block " << b << " point " << p << " entry " << e << ": " << expected;
        }
      }
    }
  }
}

TEST(SourceMap, FindsTheFirstLineOfAPointOnItsHeader) {
  const std::string text = readText(fixturePath("parallel_en.txt"));
  const auto script = Script::create(text, nullptr);
  const SourceMap lines(text, *script);
  const auto header = lineContaining(text, "::0 The river is loud tonight.");
  EXPECT_EQ(lines.pointLine(0, 0), header);
  // Text on a point's header line is its first entry, so both map to the header line. The next
  // entry is on the line after it.
  EXPECT_EQ(lines.entryLine(0, 0, 0), header);
  EXPECT_EQ(lines.entryLine(0, 0, 1), header + 1);
  // lastLine is the line of the script's final text, here its last message.
  EXPECT_EQ(lines.lastLine(), lineContaining(text, "The bridge was empty."));
}

}  // namespace
}  // namespace korvale::cli
