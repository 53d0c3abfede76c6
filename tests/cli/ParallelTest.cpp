/*
 * Tests compareStructure, which goes through two scripts of one story by block, point and entry
 * and reports the first place where what they do differs, with a line and a detail in each file,
 * or counts of blocks, points and buttons when they match. The Russian test script is taken to
 * match the English one, and each case of the second test makes one change to it with replaced,
 * then checks the place named, both lines and the second file's detail. The ParallelCommand
 * fixture runs the command form with string streams and a temporary file per process, which
 * TearDown removes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/CliTestSupport.h"
#include "cli/Parallel.h"

namespace korvale::cli {
namespace {

using testing::diagnostics;
using testing::fixturePath;
using testing::lineContaining;
using testing::readText;

// Only the first occurrence of what is replaced. If what is not found, the current test fails but
// the text comes back unchanged, so the case then also fails on finding no difference instead of
// crashing.
std::string replaced(std::string text, std::string_view what, std::string_view with) {
  const auto at = text.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

TEST(Parallel, TwoLanguagesOfOneStoryAreParallel) {
  const auto result = compareStructure(readText(fixturePath("parallel_en.txt")),
                                       readText(fixturePath("parallel_ru.txt")));
  // The streamed message dereferences difference, and gtest builds it only when the expectation
  // fails, that is only when a difference was found.
  EXPECT_FALSE(result.difference) << result.difference->where << ": " << result.difference->a.detail
                                  << " / " << result.difference->b.detail;
  EXPECT_EQ(result.counts.blocks, 2u);
  EXPECT_EQ(result.counts.points, 5u);
  EXPECT_EQ(result.counts.buttons, 3u);
}

// One change to the second language at a time, and where each is reported.
TEST(Parallel, ReportsTheFirstDifferenceWithLinesInBothFiles) {
  const std::string en = readText(fixturePath("parallel_en.txt"));
  const std::string ru = readText(fixturePath("parallel_ru.txt"));
  // lineA and lineB are texts looked up with lineContaining to get the expected line number in
  // each file; detailB need only be a substring of the second side's detail.
  struct Case {
    std::string_view change;
    std::string_view what;
    std::string_view with;
    std::string_view where;
    std::string_view lineA;  // texts of the lines named in each file
    std::string_view lineB;
    std::string_view detailB;
  };
  // In 'a message is lost' the Russian 'Хорошо.' is deleted, so entry 0 of point 1 in the second
  // file is now the random command: the English line 'Good.' is paired with the '|| 50%' line, and
  // the detail describes that command.
  const std::vector<Case> cases = {
      {"a button jumps elsewhere", "[Нет.] >> 3", "[Нет.] >> 2", "block 0, point 0, entry 5",
       "[No.] >> 3", "[Нет.] >> 2", "command '>> 2'"},
      {"a button changes another item", "++Trust  1", "++truth 1", "block 0, point 0, entry 3",
       "[Yes.]", "[Да.]", "command '&& ++truth 1 && >> 1 &&'"},
      {"a button asks for more", "??trust>0??", "??trust>1??", "block 0, point 0, entry 4",
       "[Always.]", "[Всегда.]", "condition 'trust > 1'"},
      {"narration moves to the other side", "::writer right", "::writer",
       "block 0, point 0, entry 2", "22:10, by the water.", "22:10, у воды.",
       "on the left (::writer)"},
      {"a happy ending turns bad", "::happy_end", "::end", "block 1, point 1, entry 1",
       "::happy_end", "::end", "a bad ending (::end)"},
      {"a random branch jumps elsewhere", "|| 50% >> 2 ||", "|| 50% >> 3 ||",
       "block 0, point 1, entry 1", "|| 50% >> 2", "|| 50% >> 3",
       "'|| 50% >> 3 || 50% (message) ||'"},
      {"a message is lost", "Хорошо.\n", "", "block 0, point 1, entry 0", "Good.", "|| 50%",
       "a command line (saved as position 0 of its point, command '|| 50% >> 2 || 50% (message) "
       "||' (a random command))"},
      {"an if-else compares with another number", "??TRUST > +1??", "??TRUST > 2??",
       "block 1, point 0, entry 1", "??trust > 1??", "??TRUST > 2??", "??trust > 2?? >> 1 :: >> 2"},
      {"a point is lost", "::2\n::end\nМост был пуст.\n", "", "block 1", "::2", "::1",
       "no point 2"},
      {"a block is added", "Мост был пуст.\n",
       "Мост был пуст.\n::block 2 Ещё\n::0\n::end\nКонец.\n", "the script", "bridge was empty.",
       "::block 2", "block 2 'Ещё'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.change));
    const std::string other = replaced(ru, c.what, c.with);
    const auto result = compareStructure(en, other);
    ASSERT_TRUE(result.difference);
    const auto& d = *result.difference;
    EXPECT_EQ(d.where, c.where);
    // Lines in block 1 are searched from its header on.
    const std::size_t fromA =
        c.where.rfind("block 1", 0) == 0 ? lineContaining(en, "::block 1") : 1;
    const std::size_t fromB =
        c.where.rfind("block 1", 0) == 0 ? lineContaining(other, "::block 1") : 1;
    // Without the start line, a text that also occurs earlier, in block 0, would give the wrong
    // expected line.
    EXPECT_EQ(d.a.line, lineContaining(en, c.lineA, fromA)) << d.a.detail;
    EXPECT_EQ(d.b.line, lineContaining(other, c.lineB, fromB)) << d.b.detail;
    EXPECT_NE(d.b.detail.find(c.detailB), std::string::npos) << d.b.detail;
  }
}

// The scripts differ in block name, texts, button title, spacing, '1' against '+1' and the letter
// case of 'Y'/'y' and 'Key'/'key'; none of these counts, so the condition and the command '++Key 2
// && >> 1' read as the same.
TEST(Parallel, WordingAndSpacingOfCommandsAndConditionsDoNotCount) {
  const std::string a =
      "::block 0 A\n::0\nHi.\n::buttons\n??x > 1 && Y?? [Go] && ++Key 2 && >> 1 &&\n"
      "::1\n::end\nBye.\n";
  const std::string b =
      "::block 0 B\n::0\nПривет.\n::buttons\n??x>+1&&y?? [Идти] &&++key   2&&>>1&&\n"
      "::1\n::end\nПока.\n";
  EXPECT_FALSE(compareStructure(a, b).difference);
}

class ParallelCommand : public ::testing::Test {
 protected:
  // Removing a file that does not exist returns false without throwing, so tests that never write
  // changed also tear down cleanly.
  void TearDown() override { std::filesystem::remove(changed); }
  std::pair<int, std::string> run(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = parallelCommand(args, out, err);
    // Both streams are joined, so a test can look for a message without knowing which stream
    // carries it.
    return {status, out.str() + err.str()};
  }
  // The process id in the name keeps test processes running at the same time from writing the same
  // file.
  const std::filesystem::path changed = std::filesystem::temp_directory_path() /
                                        ("korvale-parallel-" + std::to_string(::getpid()) + ".txt");
};

TEST_F(ParallelCommand, PrintsBothPlacesOfADifferenceAndFails) {
  const std::string ru = readText(fixturePath("parallel_ru.txt"));
  // The temporary ofstream is closed at the end of this statement, so the file is complete before
  // run reads it.
  std::ofstream(changed) << replaced(ru, "[Нет.] >> 3", "[Нет.] >> 2");
  const std::string a = fixturePath("parallel_en.txt");
  const auto [status, output] = run({a, changed.string()});
  EXPECT_EQ(status, 1);
  const auto lines = diagnostics(output);
  ASSERT_EQ(lines.size(), 2u) << output;
  EXPECT_EQ(lines[0].file, a);
  EXPECT_EQ(lines[0].severity, "error");
  EXPECT_EQ(lines[0].line, lineContaining(readText(a), "[No.] >> 3"));
  // The error's message gives the second file's place as 'path:line', and that line is the one the
  // following note is reported at.
  EXPECT_NE(lines[0].message.find(changed.string() + ":" + std::to_string(lines[1].line)),
            std::string::npos);
  EXPECT_EQ(lines[1].file, changed.string());
  EXPECT_EQ(lines[1].severity, "note");
  EXPECT_EQ(lines[1].line, lineContaining(readText(changed.string()), "[Нет.] >> 2"));
}

// Exit status 0 means the files are parallel, 1 means they differ or one cannot be read, and 2
// means the command was not given exactly two files.
TEST_F(ParallelCommand, ExitStatusSaysWhetherTheFilesAreParallel) {
  const std::string en = fixturePath("parallel_en.txt");
  const std::string ru = fixturePath("parallel_ru.txt");
  EXPECT_EQ(run({en, ru}).first, 0);
  EXPECT_NE(run({en, ru}).second.find("are parallel: 2 blocks, 5 points"), std::string::npos);
  EXPECT_EQ(run({en, fixturePath("explore_dead_ends.txt")}).first, 1);
  EXPECT_EQ(run({en, fixturePath("no_such_script.txt")}).first, 1);
  EXPECT_EQ(run({en}).first, 2);
  EXPECT_EQ(run({en, ru, en}).first, 2);
}

TEST(Parallel, BundledScriptsAreParallel) {
  const auto result = compareStructure(readText(testing::bundledScriptPath("en")),
                                       readText(testing::bundledScriptPath("ru")));
  // Keeps the bundled English and Russian stories in step; the failure message is built only when
  // difference is set.
  ASSERT_FALSE(result.difference) << result.difference->where << ": en line "
                                  << result.difference->a.line << " " << result.difference->a.detail
                                  << "; ru line " << result.difference->b.line << " "
                                  << result.difference->b.detail;
  EXPECT_GT(result.counts.blocks, 0u);
}

}  // namespace
}  // namespace korvale::cli
