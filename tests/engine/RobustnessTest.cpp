/*
 * Checks that scripts outside the story format parse to fixed, expected trees, and that random
 * texts built from format fragments parse and play without a crash or a hang. The table test
 * passes each script straight to Script::create and compares the indented lines from describe. The
 * fuzz test drives a StoryTest fixture through load, start and its event loop. Whenever the chat
 * is waiting on buttons, it taps a random offered one.
 */
#include <gtest/gtest.h>

#include <random>

#include "support/StoryHarness.h"

namespace korvale::testing {
namespace {

using Lines = std::vector<std::string>;

// Inputs outside the story format: each has one chosen, harmless behaviour.
TEST(OutsideTheFormat, ParsesToAChosenTree) {
  // Each case pairs a script with the expected describe output, one line per node, where the
  // leading spaces give the depth: one for a point, two for its phrases.
  struct Case {
    std::string name, script;
    Lines tree;
  };
  // An empty tree means nothing is kept, either because no block header opens the script or
  // because the text is refused as a whole, as in the invalid UTF-8 row.
  const std::vector<Case> cases = {
      {"no block header", "just some text\n::0\nhello", {}},
      {"invalid UTF-8 reads as empty", "::block 0 A\n::0\nbad \xC3\x28 byte", {}},
      {"block without a point header", "::block 0 A\nhello", {"block 0 A"}},
      {"buttons tag as the last line: no buttons", "::block 0 A\n::0\nq\n::buttons",
       {"block 0 A", " point 0", "  character#0 q"}},
      {"end tag as the last line: an ending without lines", "::block 0 A\n::0\nq\n::end",
       {"block 0 A", " point 0", "  character#0 q", "  newGameButtons#1 bad"}},
      {"writer tag as the last line: nothing", "::block 0 A\n::0\nq\n::writer",
       {"block 0 A", " point 0", "  character#0 q"}},
      {"button without a command", "::block 0 A\n::0\n::buttons\n[Hi] there",
       {"block 0 A", " point 0", "  button#0 0 [Hi] \"Hi there\" command()"}},
      // No condition part can be cut out, and the whole line reads as an
      // if-else command: a button with an empty title.
      {"condition with a single question mark inside",
       "::block 0 A\n::0\n::buttons\n??a?b?? [x] >> 1",
       {"block 0 A", " point 0", "  button#0 0 [] \"\" conditionIfElse(??a?b?? [x] >> 1)"}},
  };
  for (const auto& c : cases) {
    // describe takes *script without a check, so these rows rely on create returning a script for
    // every input, including one with no block at all.
    const auto script = Script::create(c.script, nullptr);
    EXPECT_EQ(describe(*script), c.tree) << c.name;
  }
}

class StoryFuzz : public StoryTest {};

// Any byte sequence parses and plays without a crash, a hang or undefined
// behaviour (the sanitizers watch), whatever the player taps.
TEST_F(StoryFuzz, AnyTextParsesAndPlays) {
  // The fragments mix well-formed tags and commands with pieces that break them: single raw bytes,
  // a NUL, an over-long number and stray marks. Random joins make unbalanced and cut-off
  // constructs common.
  const std::vector<std::string> pieces = {
      "::block 0 A\n", "::block 1 B\n", "::0\n", "::1\n", "::2\n", "::buttons\n", "::end\n",
      "::happy_end\n", "::writer\n", "::writer right\n", "[a] >> 1\n", "[b] >> block 1\n",
      "??x > 1?? [c] >> 0\n", ">> 2\n", ">> block 0\n", "++x\n", "--x 2\n", "== x 99999999999999999999\n",
      "&& ++x && >> 1 &&\n", "|| 50% >> 0 || 50% ++y ||\n", "??x?? >> 1 :: >> 2\n", "hello\n",
      "// note\n", "\r\n", "\xE2\x80\xA8", "\xC3", "\xFF", "%", "??", "||", "&&", "[", "]", " ",
      "\t", "\xF0\x9F\x8F\x94", "\u0434\u0430\n", std::string("\0", 1)};
  // A fixed seed makes every round reproducible, so a failing text can be rebuilt by rerunning.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // Each round joins 0 to 39 pieces, so an empty script is among the inputs.
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    // Rounds 0, 10, …, 290 (30 of the 300) also append 64 fully random bytes, so raw binary
    // reaches the parser as well.
    if (round % 10 == 0) {
      for (int i = 0; i < 64; ++i) text += static_cast<char>(random() % 256);
    }
    load(text);
    // The tree is walked before play so that describe is exercised on every random script; its
    // result is discarded.
    describe(script());
    start();
    // The 200-step cap stops a story that keeps posting work from spinning forever. The loop also
    // ends as soon as nothing is pending.
    for (int step = 0; step < 200 && loop.hasPending(); ++step) {
      loop.runOne();
      const auto last = chat().lastPhrase();
      // A choice is made only when the last phrase is a button and no work is queued, which is
      // when the story waits on the player.
      if (last && last->phraseType == Phrase::Type::button && !loop.hasPending()) {
        story.choose(offered(random() % static_cast<unsigned>(chat().buttonsCount)));
      }
    }
    // Clearing between rounds keeps the state of one random script out of the next.
    story.clearStory();
  }
}

}  // namespace
}  // namespace korvale::testing
