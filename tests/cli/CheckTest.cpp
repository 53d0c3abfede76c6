/*
 * Tests the story checker command from end to end through runCommand on fixture scripts, and tests
 * checkScript and the line reader directly. Diagnostics go to err as "FILE:line:column: severity:
 * message [check]" lines, and a summary per file plus a total goes to out. The exit status is 0
 * when there are only warnings, 1 on any error (or any warning with --werror) and 2 on bad usage.
 * Further tests check that unreadable, special or oversized files are refused without being read,
 * that control characters in names are shown as visible symbols, and that columns count code
 * points. The last tests check that readScriptLines cuts each point into the same nodes the Script
 * parser builds, and that the bundled stories raise no diagnostic.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/Check.h"
#include "cli/CliTestSupport.h"
#include "cli/ScriptLines.h"
#include "engine/Block.h"
#include "engine/Phrase.h"
#include "engine/Point.h"
#include "engine/Script.h"
#include "engine/Text.h"

namespace korvale::cli {
namespace {

using testing::bundledScriptPath;
using testing::fixturePath;
using testing::readText;

using testing::CommandResult;

// Runs checkCommand with the given arguments and returns what it wrote to out and err, with its
// exit status.
CommandResult runCheck(const std::vector<std::string>& args) {
  return testing::runCommand(checkCommand, args);
}

// getline drops each line feed. A trailing line feed adds no empty element, and empty text gives
// an empty vector, which is how the clean fixture's empty list matches.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Each check shown by its own fixture: every diagnostic line exactly, with
// the consequences that exploring finds where the mistake breaks play.
TEST(Check, ReportsEachMistakeAtItsLineAndColumn) {
  struct Case {
    std::string fixture;
    std::vector<std::string> expected;  // each line without its "FILE:" prefix
    // Exit status of a plain run: fixtures with warnings only still expect 0.
    int status;
  };
  // Within each fixture the lines stand in order of line and then column, and the whole list is
  // compared, so an extra, missing or reordered diagnostic fails the case. In a plain run,
  // findings that follow from a mistake are not listed; they are only counted in the mistake's
  // "because of this" clause.
  const std::vector<Case> cases = {
      {"check_clean.txt", {}, 0},
      {"check_line_endings.txt",
       {"4:7: error: a carriage return at the end of the line: the story reads it as a line "
        "break of its own and makes an empty line after it (an empty message, or a blank button "
        "that leads nowhere); save the file with line feeds only (5 such carriage returns); "
        "because of this: 2 blank buttons (chatfic check --verbose lists them) [line-ending]"},
       1},
      {"check_button_without_command.txt",
       {"7:1: error: button 2 of point 0 of block 0 'Buttons' has no command: choosing it leads "
        "nowhere [button-without-command]"},
       1},
      {"check_item_command_line.txt",
       {"4:1: warning: '-- Wait!' reads as an item command that changes 'wait!', which no "
        "condition reads; if it is a dialogue dash or a list item, start the line another way "
        "(for example with '—') [item-command-line]",
        "6:1: warning: '++ milk' reads as an item command that changes 'milk', which no "
        "condition reads; if it is a dialogue dash or a list item, start the line another way "
        "(for example with '—') [item-command-line]"},
       0},
      {"check_non_ascii_digit.txt",
       {"6:1: error: button 1 of point 0 of block 0 'Digits' runs '>> ٣', which does not jump: "
        "choosing it leads nowhere (no items; path: --choose 0) [dead-end]",
        "6:11: error: '٣' (U+0663 ARABIC-INDIC DIGIT THREE) is a digit of another script: a "
        "command reads numbers written with 0-9 only, so this one cannot be read "
        "[non-ascii-digit]",
        "7:20: error: '５' (U+FF15 FULLWIDTH DIGIT FIVE) is a digit of another script: a command "
        "reads numbers written with 0-9 only, so this one cannot be read [non-ascii-digit]",
        "8:1: warning: button 3 of point 0 of block 0 'Digits' is never offered (its condition "
        "'coins > ١' is false on every explored path) [never-offered]",
        "8:1: warning: the item '١' is read here but no command sets it [unset-item]",
        "8:11: error: '١' (U+0661 ARABIC-INDIC DIGIT ONE) is a digit of another script: a "
        "condition reads numbers written with 0-9 only, so this one cannot be read "
        "[non-ascii-digit]"},
       1},
      {"check_block_header_in_comment.txt",
       {"6:1: error: '>> block 1' in button 1 of point 0 of block 0 'Start' jumps to point 0 of "
        "block 1 'Old draft', which has 0 points (no items; path: --choose 0) [jump-out-of-range]",
        "7:4: warning: this block header is inside a '//' comment, but comments are removed "
        "only inside blocks: it still starts block 1 'Old draft' [block-header]",
        "9:1: warning: point 0 of block 2 'Second' is never reached [unreached-point]"},
       1},
      {"check_unclosed_writer.txt",
       {"4:1: warning: this writer section is never closed: every line after it to the end of "
        "point 0 of block 0 'Writer' is narration, '::buttons' on line 7 included "
        "[unclosed-writer]",
        "8:1: error: the story stops here with nothing offered: point 0 of block 0 'Writer' runs "
        "out without buttons, an ending or a jump (no items; path: the start) [dead-end]",
        "9:1: warning: point 1 of block 0 'Writer' is never reached [unreached-point]"},
       1},
      {"check_condition_marks.txt",
       {"6:1: error: the condition part of this button is not closed with '?\?': the condition "
        "is not read, so the button is always offered and shows the question marks "
        "[condition-marks]",
        "7:1: error: a single '?' inside the condition part of this button: the condition is "
        "not read, the button is always offered, and its whole line reads as an if-else "
        "command [condition-marks]",
        "7:1: error: button 2 of point 0 of block 0 'Conditions' runs '?\?key > 1? or not?\? "
        "[Force] >> 1', which does not jump: choosing it leads nowhere (items key=1; path: "
        "--choose 1) [dead-end]",
        "7:1: warning: the item '1? or not' is read here but no command sets it [unset-item]",
        "10:1: error: the condition 'ready? now' of this if-else holds a single '?': it is read "
        "as part of an item name [condition-marks]"},
       1},
      {"check_random.txt",
       {"4:1: error: part 2 of this random command ('>> 2') has no '%': it weighs 0 and runs "
        "nothing [random-percent]",
        "4:1: error: the story stops here with nothing offered: point 0 of block 0 'Dice' runs "
        "out without buttons, an ending or a jump (no items; path: --rolls 51) [dead-end]",
        "6:1: error: the story stops here with nothing offered: point 1 of block 0 'Dice' runs "
        "out without buttons, an ending or a jump (no items; path: --rolls 1,61) [dead-end]",
        "6:1: warning: the percentages of this random command add up to 60, not 100: rolls "
        "above 60 run none of its parts [random-sum]",
        "8:1: warning: the percentages of this random command add up to 120, not 100: the "
        "parts past 100 get fewer rolls than they say, or none [random-sum]"},
       1},
      {"check_clock_time.txt",
       {"4:1: error: the story stops here with nothing offered: point 0 of block 0 'Clock' runs "
        "out without buttons, an ending or a jump (no items; path: the start) [dead-end]",
        "4:1: warning: point 1 of block 0 'Clock' is never reached [unreached-point]",
        "4:14: warning: a clock time written with two colons is a point header: the text before "
        "it ends point 0 and point 1 of block 0 'Clock' starts here, so every later point of the "
        "block moves up one index; write the time with one colon [point-header]",
        "6:1: warning: point 2 of block 0 'Clock' is never reached [unreached-point]",
        // The header after it now names another point than its own.
        "6:3: warning: this header is written with 1, but points are numbered by their position, "
        "not by that number: this is point 2 of block 0 'Clock', and '>> 1' goes to point 1, on "
        "line 4; number the headers 0, 1, 2 … in the order they stand [header-number]"},
       1},
      {"check_jump_out_of_range.txt",
       {"7:1: error: '>> 7' in button 2 of point 0 of block 0 'Jumps' jumps to point 7 of block "
        "0 'Jumps', which has 2 points (no items; path: --choose 1) [jump-out-of-range]",
        "8:1: error: '>> block 3' in button 3 of point 0 of block 0 'Jumps' jumps to block 3, "
        "but the script has 1 block (no items; path: --choose 2) [jump-out-of-range]"},
       1},
      {"check_dead_end.txt",
       {"12:1: error: the story stops here with nothing offered: point 2 of block 0 'Dead end' "
        "runs out without buttons, an ending or a jump (no items; path: --choose 1) [dead-end]"},
       1},
      // Keywords written almost right are read as text: a message, or nothing at all.
      {"check_unknown_keyword.txt",
       {"5:1: error: '::buton' is not a keyword: the line is shown to the player as a message, "
        "and the lines after it are not buttons; did you mean '::buttons'? Because of this: 1 "
        "dead end, 1 unreachable point (chatfic check --verbose lists them) [unknown-keyword]",
        "9:1: error: '::happyend' is not a keyword: the line is shown to the player as a message, "
        "and this point does not end the story; did you mean '::happy_end'? [unknown-keyword]",
        "11:1: error: '::Block' is not a keyword: the line is shown to the player as a message, "
        "and no block starts here: the points after it are points of block 0 'Road'; did you "
        "mean '::block 1 River'? Because of this: 1 header numbered unlike its place (chatfic "
        "check --verbose lists them) [unknown-keyword]",
        // Not reached with the fix either: nothing jumps to block 1.
        "12:1: warning: point 2 of block 0 'Road' is never reached [unreached-point]"},
       1},
      {"check_misspelt_first_block.txt",
       {"2:1: error: '::blok' is not a keyword: it stands before the first block header, so it "
        "is not part of the story, nor is anything up to line 6; did you mean '::block 0 "
        "Morning'? Because of this: 1 header numbered unlike its place (chatfic check --verbose "
        "lists them) [unknown-keyword]"},
       1},
      // '::13' after '::1' is point 2: a jump written '>> 13' goes elsewhere.
      {"check_header_numbers.txt",
       {"11:1: warning: point 2 of block 0 'Doors' is never reached [unreached-point]",
        "11:3: warning: this header is written with 13, but points are numbered by their "
        "position, not by that number: this is point 2 of block 0 'Doors', and '>> 13' goes to "
        "no point at all (there are 4 points); number the headers 0, 1, 2 … in the order they "
        "stand [header-number]",
        "15:3: warning: the number 1 is written again here (first on line 8), but points are "
        "numbered by their position: this is point 3 of block 0 'Doors', and '>> 1' goes to "
        "point 1, on line 8; number the headers 0, 1, 2 … in the order they stand "
        "[header-number]",
        "18:9: warning: this header is written with 2, but blocks are numbered by their "
        "position, not by that number: this is block 1, and '>> block 2' goes to no block at "
        "all (there are 2 blocks); number the headers 0, 1, 2 … in the order they stand "
        "[header-number]",
        "19:3: warning: this header is written with 1, but points are numbered by their "
        "position, not by that number: this is point 0 of block 1 'Garden', and '>> 1' goes to "
        "point 1, on line 22 (the 2 points after it are likewise numbered 1 above their "
        "position); number the headers 0, 1, 2 … in the order they stand [header-number]"},
       0},
      {"check_ignored_text.txt",
       {"1:1: warning: text before the first block header is not part of the story (the story "
        "begins at the block header on line 3); make it a comment with '//', or move it into a "
        "point [ignored-text]",
        "4:1: warning: text between the header of block 0 'Start' and its first point header is "
        "not shown; move it after '::0', or make it a comment with '//' [ignored-text]",
        "9:1: warning: this block header has no name, so the next line, '::0', is taken as its "
        "name and is not part of the block; write the name after the number, as in '::block 1 "
        "Name' [block-header]",
        "11:1: warning: block 1 '::0' has no point header, so none of its text is played; start "
        "it with '::0' [ignored-text]"},
       0},
      {"check_button_traps.txt",
       {"5:1: warning: '++torch' reads as an item command that changes 'torch', which no "
        "condition reads; if it is a dialogue dash or a list item, start the line another way "
        "(for example with '—') [item-command-line]",
        "6:1: error: '?torch > 1?' is not read as a condition, which is written between two "
        "pairs of question marks: the line is shown to the player as a message; write "
        "'?\?torch > 1?\?' [condition-marks]",
        "8:1: error: '?torch > 0?' is not read as a condition, which is written between two "
        "pairs of question marks: the button is always offered, and its reply shows it; write "
        "'?\?torch > 0?\?' [condition-marks]",
        "9:1: error: this '[' is not closed with ']', so no title is read from it and the "
        "button shows '[Open the box'; close it with ']' where the title ends [button-label]",
        "10:1: error: button 3 of point 0 of block 0 'Cellar' runs '|| 50% >> 1 ||', which does "
        "not jump: choosing it leads nowhere (no items; path: --choose 2 --rolls 51) [dead-end]",
        "10:17: error: this random command does not end with '||': its parts after the last "
        "'||' are not read, and the player's reply shows them; end the line with '||' "
        "[unclosed-command]",
        "10:17: warning: the percentages of this random command add up to 50, not 100: rolls "
        "above 50 run none of its parts [random-sum]",
        "11:25: error: a button runs one command, the first in its line: this one runs "
        "'++torch', and '>> 0' is shown in the player's reply, not run; to run both, write them "
        "as one sequence: '&& ++torch && >> 0 &&'; because of this: 1 dead end (chatfic check "
        "--verbose lists them) [button-commands]",
        "12:1: error: button 5 of point 0 of block 0 'Cellar' runs '-- listen]', which does not "
        "jump: choosing it leads nowhere (no items; path: --choose 4) [dead-end]",
        "12:7: error: '-- listen]' in this button's title reads as its command (a button runs "
        "the first command in its line), so choosing it runs '-- listen]', not '>> 0'; write "
        "it another way (a dash as '—', for example) [button-commands]",
        "15:1: error: this random command does not end with '||': it is shown to the player as a "
        "message and none of its parts runs; end the line with '||' [unclosed-command]",
        "15:1: error: the story stops here with nothing offered: point 1 of block 0 'Cellar' "
        "runs out without buttons, an ending or a jump (no items; path: --choose 0) [dead-end]"},
       1},
      {"check_item_names.txt",
       {"8:3: warning: the item 'nerv' is named only here; did you mean 'nerve' (named 4 "
        "times)? Items are told apart by their whole name, so as written this is an item of its "
        "own, 0 until something sets it; because of this: 1 button never offered, 1 item read "
        "but never set (chatfic check --verbose lists them) [item-name]",
        "15:1: warning: point 3 of block 0 'Ledge' is never reached [unreached-point]"},
       0},
      // The first byte that is not UTF-8, counted in characters from the line's start.
      {"check_not_utf8.txt",
       {"2:14: error: the byte 0xE9 here is not UTF-8, so the game reads the whole file as "
        "empty: there is no story to play; save the file as UTF-8 in your editor (it was most "
        "likely saved in an older encoding, such as Latin-1 or Windows-1251) [encoding]"},
       1},
      // What the game takes as text and shows to players as it is.
      {"check_reaches_players.txt",
       {"5:1: error: '==battery forty' is shown to the player as a message: '==' sets an item "
        "only to a whole number written with 0-9, as in '==battery 40' [item-value]",
        "6:16: error: the '//' of 'https://' begins a comment, so the rest of the line is "
        "dropped and players see 'Her page is at https:'; write the address without 'https://', "
        "as 'example.org/korvale' [web-address]",
        "7:1: warning: this message is 999 characters long: players wait 65 s for it to be read, "
        "with nothing new on screen; a reading pause over 60 s looks like the game has stopped: "
        "split it into several messages [long-message]",
        "9:6: error: a tab in this button's title: the button and the player's reply show it as "
        "a gap of uneven width, or as nothing; write a space [button-title]",
        "10:1: error: the title between the brackets of this button is empty: it shows '[]', and "
        "the player's reply is an empty bubble; write the title between square brackets before "
        "the command, as in '[Go on] >> 2' [button-title]",
        "11:1: error: this button has no title: it shows as a blank button, and the player's "
        "reply is an empty bubble; write the title between square brackets before the command, "
        "as in '[Go on] >> 1' [button-title]",
        "16:1: error: '::buttons' stands after '::end' on line 14, and an ending takes every "
        "line after its tag as its text: players read it as a line of the ending, and it starts "
        "nothing; a point ends either with buttons or with an ending: to offer buttons, give the "
        "ending a point of its own and lead to it from a button [ending-text]"},
       1},
      // Hints that name the fix: the sequence closed after its last command, the keyword of
      // two words, the look-alike letter of another alphabet.
      {"check_misleading_hints.txt",
       {"7:24: error: this sequence ends at its second '&&', so the button runs '++nerve 1' "
        "alone, and '>> 1' is shown in the player's reply, not run; end the sequence after its "
        "last command: '&& ++nerve 1 && >> 1 &&'; because of this: 1 dead end, 2 unreachable "
        "points (chatfic check --verbose lists them) [button-commands]",
        "8:3: warning: the item 'nerv\u0435' is named only here; the '\u0435' at column 7 is "
        "Cyrillic U+0435, a letter of another alphabet that looks the same; did you mean 'nerve' "
        "(named 3 times)? Items are told apart by their whole name, so as written this is an "
        "item of its own, 0 until something sets it; because of this: 1 button never offered, 1 "
        "item read but never set (chatfic check --verbose lists them) [item-name]",
        "13:1: error: '::butt\u043ens' is not a keyword: the line is shown to the player as a "
        "message, and the lines after it are not buttons; the '\u043e' at column 7 is Cyrillic "
        "U+043E, a letter of another alphabet that looks the same; did you mean '::buttons'? "
        "[unknown-keyword]",
        // Reached only once both mistakes before it are fixed.
        "15:1: warning: point 3 of block 0 'Ledge' is never reached [unreached-point]",
        "16:1: error: '::happy end' is not a keyword: the line is shown to the player as a "
        "message, and this point does not end the story; did you mean '::happy_end'? "
        "[unknown-keyword]"},
       1},
      {"check_byte_order_mark.txt",
       {"1:1: warning: the file begins with a byte-order mark (U+FEFF, an invisible character "
        "some editors write at the start of a UTF-8 file): the game skips it, as it stands "
        "before the first block header, but it is no part of the story; save the file as "
        "'UTF-8', not 'UTF-8 with BOM' [byte-order-mark]"},
       0},
      {"check_unreached.txt",
       {"7:1: warning: button 2 of point 0 of block 0 'Unreached' is never offered (its "
        "condition 'lucky' is false on every explored path) [never-offered]",
        "7:1: warning: the item 'lucky' is read here but no command sets it [unset-item]",
        "11:1: warning: point 2 of block 0 'Unreached' is never reached [unreached-point]"},
       0},
  };
  // Each fixture gets its own fresh run of the command, so nothing carries over from one case to
  // the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = fixturePath(c.fixture);
    const auto result = runCheck({path});
    std::vector<std::string> expected;
    // Diagnostics begin with the path exactly as it was passed, so the expected lines are prefixed
    // with the fixture's full path.
    for (const auto& line : c.expected) expected.push_back(path + ":" + line);
    EXPECT_EQ(linesOf(result.err), expected);
    EXPECT_EQ(result.status, c.status);
  }
}

// A mistake is reported before what follows from it, which it counts; --verbose
// lists those findings too, and only the listing changes.
TEST(Check, CountsWhatFollowsFromAMistakeAndListsItWithVerbose) {
  // In a plain run this fixture gives four lines: the three keyword errors and the unreached point
  // at 12:1. Verbose adds the dead end at 6:1, the unreached point at 7:1 and the repeated header
  // at 12:3, which follow from those mistakes. The counting clauses then drop their pointer to
  // --verbose.
  const std::string path = fixturePath("check_unknown_keyword.txt");
  const auto plain = runCheck({path});
  const auto verbose = runCheck({"--verbose", path});
  EXPECT_EQ(linesOf(verbose.err),
            (std::vector<std::string>{
                path + ":5:1: error: '::buton' is not a keyword: the line is shown to the player "
                       "as a message, and the lines after it are not buttons; did you mean "
                       "'::buttons'? Because of this: 1 dead end, 1 unreachable point "
                       "[unknown-keyword]",
                path + ":6:1: error: the story stops here with nothing offered: point 0 of "
                       "block 0 'Road' runs out without buttons, an ending or a jump (no items; "
                       "path: the start) [dead-end]",
                path + ":7:1: warning: point 1 of block 0 'Road' is never reached "
                       "[unreached-point]",
                path + ":9:1: error: '::happyend' is not a keyword: the line is shown to the "
                       "player as a message, and this point does not end the story; did you "
                       "mean '::happy_end'? [unknown-keyword]",
                path + ":11:1: error: '::Block' is not a keyword: the line is shown to the "
                       "player as a message, and no block starts here: the points after it are "
                       "points of block 0 'Road'; did you mean '::block 1 River'? Because of "
                       "this: 1 header numbered unlike its place [unknown-keyword]",
                path + ":12:1: warning: point 2 of block 0 'Road' is never reached "
                       "[unreached-point]",
                path + ":12:3: warning: the number 0 is written again here (first on line 3), "
                       "but points are numbered by their position: this is point 2 of block 0 "
                       "'Road', and '>> 0' goes to point 0, on line 3; number the headers 0, 1, "
                       "2 … in the order they stand [header-number]"}));
  // --verbose changes what is listed, never the exit status.
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(verbose.status, 1);
  // Four lines, matching the summary's 3 errors and 1 warning: the findings that follow from a
  // mistake are not counted in the totals.
  EXPECT_EQ(linesOf(plain.err).size(), 4u) << plain.err;
  EXPECT_EQ(plain.out,
            path + ": 1 block, 3 points, 1 ending (0 happy, 1 bad): 3 errors, 1 warning\n");
}

// The summary counts blocks, points and endings as read. Commented-out headers still count: the
// header-in-comment fixture has 3 blocks.
TEST(Check, SummarisesEachFileAndCountsWarningsAsErrorsOnlyWithWerror) {
  struct Case {
    std::string fixture;
    std::string summary;
    int status;
    // With --werror any warning makes the status 1. A file that already has an error stays at 1.
    int statusWithWerror;
  };
  const std::vector<Case> cases = {
      {"check_clean.txt", "1 block, 4 points, 1 ending (1 happy, 0 bad): 0 errors, 0 warnings", 0,
       0},
      {"check_item_command_line.txt",
       "1 block, 2 points, 1 ending (1 happy, 0 bad): 0 errors, 2 warnings", 0, 1},
      {"check_unreached.txt", "1 block, 3 points, 1 ending (0 happy, 1 bad): 0 errors, 3 warnings",
       0, 1},
      {"check_block_header_in_comment.txt",
       "3 blocks, 2 points, 1 ending (1 happy, 0 bad): 1 error, 2 warnings", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = fixturePath(c.fixture);
    const auto plain = runCheck({path});
    EXPECT_EQ(plain.out, path + ": " + c.summary + "\n");
    EXPECT_EQ(plain.status, c.status);
    const auto strict = runCheck({"--werror", path});
    EXPECT_EQ(strict.status, c.statusWithWerror);
    // --werror changes the exit status only, never what is printed.
    EXPECT_EQ(strict.err, plain.err);
    EXPECT_EQ(strict.out, plain.out);
  }
}

// An unreadable file is reported and counted as an error, and the files after it are still
// checked.
TEST(Check, ChecksSeveralFilesAndGoesOnPastOneThatCannotBeRead) {
  const std::string clean = fixturePath("check_clean.txt");
  const std::string missing = fixturePath("no_such_script.txt");
  const std::string dashes = fixturePath("check_item_command_line.txt");
  const auto result = runCheck({clean, missing, dashes});
  // The status is 1 because of the unreadable file's error alone; the other two files have
  // warnings only.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(linesOf(result.out),
            (std::vector<std::string>{
                clean + ": 1 block, 4 points, 1 ending (1 happy, 0 bad): 0 errors, 0 warnings",
                missing + ": not checked: 1 error",
                dashes + ": 1 block, 2 points, 1 ending (1 happy, 0 bad): 0 errors, 2 warnings",
                "total: 3 files, 1 error, 2 warnings"}));
  const auto err = linesOf(result.err);
  ASSERT_EQ(err.size(), 3u) << result.err;
  EXPECT_EQ(err[0],
            missing + ": error: cannot read the script " + missing + ": No such file or directory");
  // rfind with position 0 returns 0 only when the line begins with the given prefix, so only the
  // start of each warning is pinned.
  EXPECT_EQ(err[1].rfind(dashes + ":4:1: warning: ", 0), 0u) << err[1];
  EXPECT_EQ(err[2].rfind(dashes + ":6:1: warning: ", 0), 0u) << err[2];

  // Without the unreadable file, two warnings leave the status at 0, and --werror turns them into
  // 1.
  const auto readable = runCheck({clean, dashes});
  EXPECT_EQ(readable.status, 0);
  EXPECT_EQ(linesOf(readable.out).back(), "total: 2 files, 0 errors, 2 warnings");
  EXPECT_EQ(runCheck({"--werror", clean, dashes}).status, 1);
}

// A file that is not a regular one is refused at once, and never read again
// to explain why: a pipe would wait for a writer for ever, a device without
// end would be read without end.
TEST(Check, RefusesPipesAndDevicesAtOnceWithoutReadingThem) {
  // The process id in the folder name keeps parallel runs apart, and removing the folder first
  // clears anything left by an earlier run.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("korvale-check-special-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto fifo = (folder / "story.fifo").string();
  // Nothing ever opens the fifo for writing, so opening it to read would wait for ever.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& file : {fifo, std::string("/dev/zero"), std::string("/dev/urandom")}) {
    SCOPED_TRACE(file);
    const auto result = runCheck({file});
    EXPECT_EQ(result.status, 1);
    // The whole err is one line: after the refusal there is no read error and no diagnostic.
    EXPECT_EQ(result.err, file + ": error: the script " + file + " is not a regular file\n");
  }
  std::filesystem::remove_all(folder);
}

// A file far larger than any story (here 25 MB, sparse) is refused before it
// is read.
TEST(Check, RefusesAFileLargerThanAnyStory) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("korvale-check-large-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto large = (folder / "large.txt").string();
  { std::ofstream(large) << "::block 0 A\n::0\nHello.\n"; }
  // 25u << 20 is 26214400 bytes, 25 MB, one more than the 24 MB the message names as the limit.
  std::filesystem::resize_file(large, 25u << 20);
  const auto result = runCheck({large});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            large + ": error: the script " + large + " is too large (25 MB; at most 24 MB)\n");
  std::filesystem::remove_all(folder);
}

// A file's name reaches the terminal with its control characters made
// visible: an escape in a name must not drive the terminal.
TEST(Check, ShowsControlCharactersInFileNames) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("korvale-check-names-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The name holds an escape sequence, a bell and a line feed; the missing file's name holds
  // another escape sequence.
  const auto named = folder / "a\033]0;title\007\nb.txt";
  std::filesystem::copy_file(fixturePath("check_item_command_line.txt"), named);
  const auto missing = folder / "gone\033[2J.txt";
  const auto result = runCheck({named.string(), missing.string()});
  // No raw escape or bell may reach either stream.
  EXPECT_EQ(result.out.find('\033'), std::string::npos) << result.out;
  EXPECT_EQ(result.err.find('\033'), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find('\007'), std::string::npos) << result.err;
  // Each control character is shown as its Unicode control picture: U+241B for escape, U+2407 for
  // bell and U+240A for line feed.
  EXPECT_NE(result.out.find("a\u241B]0;title\u2407\u240Ab.txt: 1 block"), std::string::npos)
      << result.out;
  EXPECT_NE(result.err.find("gone\u241B[2J.txt: error: cannot read the script"), std::string::npos)
      << result.err;
  // One line per file: a line feed in a name does not start another.
  EXPECT_EQ(linesOf(result.out).size(), 3u) << result.out;
  std::filesystem::remove_all(folder);
}

// Each argument list is bad usage: no file, an option with no file, an unknown option, a
// --max-paths of 0, and --max-paths with no value.
TEST(Check, RejectsBadUsageWithItsUsage) {
  const std::string clean = fixturePath("check_clean.txt");
  for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                {"--werror"},
                                                                {clean, "--fast"},
                                                                {clean, "--max-paths", "0"},
                                                                {clean, "--max-paths"}}) {
    const auto result = runCheck(args);
    // Status 2 sets usage errors apart from findings in a script (status 1).
    EXPECT_EQ(result.status, 2) << (args.empty() ? "" : args.back());
    EXPECT_NE(result.err.find("usage: chatfic check FILE..."), std::string::npos);
    // Nothing is checked, so nothing is printed to out.
    EXPECT_TRUE(result.out.empty());
  }
}

// Columns count code points: the Cyrillic letters before the mistake take
// two bytes each but one column.
TEST(Check, CountsColumnsInCharacters) {
  const std::string text =
      "::block 0 Встреча\n"
      "::0\n"
      "Встреча в 10::30.\n"
      ">> 1\n";
  CheckOptions options;
  // With exploring off, only the reading checks run, so the point-header warning is the single
  // diagnostic.
  options.explore = false;
  const auto report = checkScript(text, options);
  ASSERT_EQ(report.diagnostics.size(), 1u);
  EXPECT_EQ(report.diagnostics[0].check, "point-header");
  EXPECT_EQ(report.diagnostics[0].at, (SourcePosition{3, 13}));

  const TextPositions positions("ab\nВстреча\r\n  x");
  EXPECT_EQ(positions.at(0), (SourcePosition{1, 1}));
  EXPECT_EQ(positions.at(3 + 2 * 7), (SourcePosition{2, 8}));  // the carriage return
  EXPECT_EQ(positions.lineStart(3), (SourcePosition{3, 3}));
}

// The checker reads lines the way the parser cuts them: for every point of
// the bundled stories and the fixtures, its lines make as many nodes as the
// parser made, and each message, command, narration and ending line is the
// text of its node.
TEST(Check, CutsPointsIntoTheLinesTheParserMakesNodesOf) {
  // Both bundled stories, plus the fixtures whose line cutting is least plain: carriage returns,
  // an unclosed writer section, a clock time read as a header, and a header inside a comment.
  std::vector<std::string> paths = {bundledScriptPath("en"), bundledScriptPath("ru")};
  for (const std::string name :
       {"check_clean.txt", "check_line_endings.txt", "check_unclosed_writer.txt",
        "check_clock_time.txt", "check_block_header_in_comment.txt", "worked_example.txt"}) {
    paths.push_back(fixturePath(name));
  }
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    const std::string text = readText(path);
    // The parser's result is the reference: every count and text below is compared against the
    // nodes it built.
    const auto script = Script::create(text, nullptr);
    const auto layout = readScriptLines(text);
    ASSERT_EQ(layout.size(), script->actions.size());
    for (std::size_t b = 0; b < layout.size(); ++b) {
      auto& block = *script->actions[b];
      // Each block, and each point below, is deserialized before its actions are counted or read.
      block.deserializeOnce();
      ASSERT_EQ(layout[b].points.size(), block.actions.size());
      for (std::size_t p = 0; p < block.actions.size(); ++p) {
        auto& point = *block.actions[p];
        point.deserializeOnce();
        // children is the number of nodes the checker expects the point to have; a mismatch names
        // the block and the point.
        ASSERT_EQ(layout[b].points[p].children, point.actions.size()) << b << ":" << p;
        for (const auto& line : layout[b].points[p].lines) {
          // Only lines mapped to a node are compared by text; buttons and lines without an entry
          // index are skipped.
          if (!line.entry || line.role == PointLine::Role::button) continue;
          // The parser's node text has its surrounding spaces trimmed, so the line is trimmed the
          // same way before comparing.
          EXPECT_EQ(point.actions[*line.entry]->text, trimSpaces(line.text)) << b << ":" << p;
        }
      }
    }
  }
}

// What reading finds on the bundled stories (exploring them is the CTest
// chatfic_check_bundled, which takes a while).
TEST(Check, FindsNothingToReportInTheBundledStories) {
  // Exploring is off, so only the reading checks run here and the test stays fast.
  CheckOptions options;
  options.explore = false;
  for (const std::string lang : {"en", "ru"}) {
    const auto report = checkScript(readText(bundledScriptPath(lang)), options);
    // Any diagnostic fails the test, with its language and message, so a new finding in a bundled
    // story is shown in full.
    for (const auto& d : report.diagnostics) ADD_FAILURE() << lang << ": " << d.message;
    // Both languages must have the same shape: 7 blocks, 199 points and 16 endings, happy and bad
    // together.
    EXPECT_EQ(report.blocks, 7u);
    EXPECT_EQ(report.points, 199u);
    EXPECT_EQ(report.happyEndings + report.badEndings, 16u);
  }
}

}  // namespace
}  // namespace korvale::cli
