/*
 * Checks how Script::create turns story text into its tree of blocks, points, phrases, buttons and
 * commands. describe() from the harness flattens that tree into lines indented one space per
 * level, with each phrase written as type#ordinal and text. The table covers the line rules of the
 * format. The other tests check that blocks and points are parsed only when first entered, that
 * each node links back to its block and point, and how long each kind of phrase keeps the reader
 * waiting.
 */
#include <gtest/gtest.h>

#include "support/StoryHarness.h"

namespace korvale::testing {
namespace {

using Lines = std::vector<std::string>;

struct ParseCase {
  // Used as the gtest instance name, so it keeps to letters, digits and underscores.
  std::string name;
  std::string script;
  // Expected describe output. Buttons add their index in the group, the label in brackets, the
  // reply in quotes, any condition as if(...) and their command as type(text).
  Lines tree;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

// Plain parameterised test without the story harness, since only parsing is exercised.
class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, BuildsTheTree) {
  const auto script = Script::create(GetParam().script, nullptr);
  // Line classification here differs from Command::create: the parser makes '== gold -5' a
  // character message, while created directly it is a command.
  EXPECT_EQ(describe(*script), GetParam().tree);
}

// Blocks and points are numbered in the order they appear, whatever number a header gives. A
// header is recognised anywhere in a line, even as 10::30 inside a message. Text from // to the
// end of a line is cut, lines are trimmed and blank ones dropped, but CR LF input adds an empty
// message. Each line after an end tag becomes an end phrase, followed by a newGameButtons phrase
// marked bad or happy. A second ::writer closes a writer section; an unclosed one takes every
// later line, buttons included.
INSTANTIATE_TEST_SUITE_P(
    Format, ParseTable,
    ::testing::Values(
        ParseCase{"preamble_and_text_before_first_point_produce_nothing",
                  "Title page\n::block 0 One\nbefore points\n::0\nHello",
                  {"block 0 One", " point 0", "  character#0 Hello"}},
        ParseCase{"header_numbers_are_not_read",
                  "::block 5 First\n::3\na\n::1\nb\n::block 2 Second\n::9\nc",
                  {"block 0 First", " point 0", "  character#0 a", " point 1", "  character#0 b",
                   "block 1 Second", " point 0", "  character#0 c"}},
        ParseCase{"header_anywhere_in_a_line",
                  "::block 0 A\n::0\nhi ::block 1 B\n::0\nthere",
                  {"block 0 A", " point 0", "  character#0 hi", "block 1 B", " point 0",
                   "  character#0 there"}},
        ParseCase{"block_without_a_name_takes_the_next_line",
                  "::block 0\nNamed Later\n::0\nx",
                  {"block 0 Named Later", " point 0", "  character#0 x"}},
        ParseCase{"comment_on_a_header_line_is_part_of_the_name",
                  "::block 0 Dawn // draft\n::0\nx",
                  {"block 0 Dawn // draft", " point 0", "  character#0 x"}},
        ParseCase{"text_after_a_point_number_is_the_first_line",
                  "::block 0 A\n::0 Good morning\nsecond",
                  {"block 0 A", " point 0", "  character#0 Good morning", "  character#1 second"}},
        ParseCase{"double_colon_and_digits_in_a_message_start_a_point",
                  "::block 0 A\n::0\nMeet at 10::30 sharp",
                  {"block 0 A", " point 0", "  character#0 Meet at 10", " point 1",
                   "  character#0 sharp"}},
        ParseCase{"slashes_cut_the_rest_of_a_line",
                  "::block 0 A\n::0\nsee https://example.org now\n// whole line\nnext",
                  {"block 0 A", " point 0", "  character#0 see https:", "  character#1 next"}},
        ParseCase{"indentation_and_blank_lines_vanish",
                  "::block 0 A\n::0\n    indented   \n\n   \n\t tabbed",
                  {"block 0 A", " point 0", "  character#0 indented", "  character#1 tabbed"}},
        ParseCase{"carriage_return_line_feed_leaves_an_empty_line",
                  "::block 0 A\r\n::0\r\nfirst\r\nsecond",
                  {"block 0 A", " point 0", "  character#0 first", "  character#1 ",
                   "  character#2 second"}},
        ParseCase{"command_like_lines",
                  "::block 0 A\n::0\n>> 1a\n== gold -5\nwe -- argued\n++gold\n>>block 2\n>> 3",
                  {"block 0 A", " point 0", "  command#0 >> 1a", "  character#1 == gold -5",
                   "  command#2 we -- argued", "  plusItem#3 ++gold", "  nextBlock#4 >>block 2",
                   "  nextPoint#5 >> 3"}},
        ParseCase{"end_tag_with_a_remark_and_ordinals_running_on",
                  "::block 0 A\n::0\none\n::end of the road\nfell\ndark",
                  {"block 0 A", " point 0", "  character#0 one", "  end#1 fell", "  end#2 dark",
                   "  newGameButtons#3 bad"}},
        ParseCase{"happy_end_is_never_a_bad_end",
                  "::block 0 A\n::0\n::happy_end\nhome",
                  {"block 0 A", " point 0", "  end#0 home", "  newGameButtons#1 happy"}},
        ParseCase{"writer_sections_left_right_and_unclosed",
                  "::block 0 A\n::0\n::writer\nwind\n::writer\nhey\n::writer to the right\nsnow\n"
                  "::buttons\n[x] >> 1",
                  {"block 0 A", " point 0", "  writer#0 wind", "  character#1 hey",
                   "  writer#2 snow (right)", "  writer#3 ::buttons (right)", "  writer#4 [x] >> 1 (right)"}},
        ParseCase{"writer_closed_by_the_last_line",
                  "::block 0 A\n::0\n::writer\nwind\n::writer",
                  {"block 0 A", " point 0", "  writer#0 wind"}},
        ParseCase{"buttons_share_an_ordinal",
                  "::block 0 A\n::0\nq\n::buttons\n[One] >> 1\n[Two] >> 2\n[Three] >> block 1",
                  {"block 0 A", " point 0", "  character#0 q",
                   "  button#1 0 [One] \"One \" nextPoint(>> 1)",
                   "  button#1 1 [Two] \"Two \" nextPoint(>> 2)",
                   "  button#1 2 [Three] \"Three \" nextBlock(>> block 1)"}},
        ParseCase{"button_labels_reply_and_conditions",
                  "::block 0 A\n::0\n::buttons\nI [will] go [now], ok >> 1\nno labels at all >> 2\n"
                  "??a > 1?? [Twice] ??a > 1?? >> 3\n[Sure--thing] >> 4\n"
                  "??x || y && z?? [Mixed] && ++x && >> 5 &&",
                  {"block 0 A", " point 0",
                   "  button#0 0 [will now] \"I will go now, ok \" nextPoint(>> 1)",
                   "  button#0 1 [no labels at all ] \"no labels at all \" nextPoint(>> 2)",
                   "  button#0 2 [Twice] \"Twice  \" if(a > 1) nextPoint(>> 3)",
                   "  button#0 3 [[Sure>> 4] \"Sure>> 4\" minusItem(--thing])",
                   "  button#0 4 [Mixed] \"Mixed \" if(x || y && z) sequence(&& ++x && >> 5 &&)"}},
        ParseCase{"empty_point",
                  "::block 0 A\n::0",
                  {"block 0 A", " point 0", "  character#0 "}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(Parse, BlocksAndPointsAreParsedOnlyWhenEntered) {
  const auto script = Script::create("::block 0 A\n::0\nx\n::1\ny\n::block 1 B\n::0\nz", nullptr);
  // Script::create builds only the list of blocks; their contents wait until they are entered.
  ASSERT_EQ(script->actions.size(), 2u);
  auto& first = static_cast<Block&>(*script->actions[0]);
  auto& second = static_cast<Block&>(*script->actions[1]);
  EXPECT_FALSE(first.isDeserialized);
  EXPECT_TRUE(first.actions.empty());

  // On the block, currentAction() parses it into its two points and returns point 0, but no
  // point's lines are read yet, nor is the second block.
  const auto point = first.currentAction();
  ASSERT_TRUE(point);
  EXPECT_TRUE(first.isDeserialized);
  EXPECT_EQ(first.actions.size(), 2u);
  EXPECT_FALSE(point->isDeserialized);
  EXPECT_FALSE(first.actions[1]->isDeserialized);
  EXPECT_FALSE(second.isDeserialized);

  // Entering the point parses its single line.
  ASSERT_TRUE(point->currentAction());
  EXPECT_TRUE(point->isDeserialized);
  // Past the last child: nothing, and no second parse.
  point->currentActionIndex = 5;
  EXPECT_FALSE(point->currentAction());
  EXPECT_EQ(point->actions.size(), 1u);
}

TEST(Parse, NodesKnowTheirPlace) {
  const auto script =
      Script::create("::block 0 A\n::0\nhi\n::buttons\n[Go] >> 1\n::1\nbye", nullptr);
  const auto block = std::static_pointer_cast<Block>(script->currentAction());
  const auto point = std::static_pointer_cast<Point>(block->currentAction());
  // Parses the point's lines without entering it, which fills point->actions for the checks below.
  point->deserializeOnce();
  for (const auto& child : point->actions) {
    // block and point are weak references, so lock() is needed to compare them with the owning
    // pointers.
    EXPECT_EQ(child->block.lock(), block);
    EXPECT_EQ(child->point.lock(), point);
  }
  const auto button = std::static_pointer_cast<Button>(point->actions[1]);
  ASSERT_EQ(button->actions.size(), 1u);
  // The command inside the button refers to the enclosing point too, not to the button.
  EXPECT_EQ(button->actions[0]->point.lock(), point);
  // Entering block 0 records its index here; a jump to block 1 appends 1, as the command tests
  // show.
  EXPECT_EQ(script->contents, std::vector<std::int64_t>{0});
  EXPECT_EQ(block->type, Action::Type::block);
  EXPECT_EQ(point->type, Action::Type::point);
  // A button's type is phrase, not a type of its own.
  EXPECT_EQ(button->type, Action::Type::phrase);
}

TEST(Parse, DelayCountsWhatAReaderSees) {
  struct Case {
    Phrase::Type type;
    std::string text;
    double seconds;
  };
  // The expected values fit 0.065 s per character for character and writer lines and 0.055 s for
  // player lines, with 2.5 s as the least. So 100 × 0.065 = 6.5, 40 × 0.065 = 2.6 and 60 × 0.065 =
  // 3.9, while 10 × 0.065 = 0.65 is raised to 2.5. Buttons and new-game buttons add no pause.
  const std::vector<Case> cases = {
      {Phrase::Type::character, std::string(10, 'a'), 2.5},
      {Phrase::Type::character, std::string(100, 'a'), 6.5},
      {Phrase::Type::player, std::string(100, 'a'), 5.5},
      {Phrase::Type::writer, std::string(40, 'a'), 2.6},
      {Phrase::Type::end, "", 2.5},
      {Phrase::Type::button, std::string(100, 'a'), 0},
      {Phrase::Type::newGameButtons, "", 0},
      // 60 family emoji are 60 characters to a reader, not 300 code points.
      {Phrase::Type::character, [] {
         std::string s;
         for (int i = 0; i < 60; ++i) s += "\U0001F468\u200D\U0001F469\u200D\U0001F467";
         return s;
       }(), 3.9},
  };
  for (const auto& c : cases) {
    const Phrase phrase(c.text, c.type, 0);
    // Compared within 1e-9 because the products are floating point.
    EXPECT_NEAR(phrase.delay(), c.seconds, 1e-9) << toString(c.type) << " " << c.text.size();
  }
}

TEST(Parse, ReplyPhraseDefaults) {
  const Phrase reply("fine", Phrase::Type::player, 3);
  EXPECT_EQ(reply.align, Phrase::Align::left);
  EXPECT_FALSE(reply.isHappyEnd);
  EXPECT_FALSE(reply.isRoundBubble);
  EXPECT_TRUE(reply.actions.empty());
}

}  // namespace
}  // namespace korvale::testing
