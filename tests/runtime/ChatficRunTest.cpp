/*
 * Runs the chatfic command-line tool as a child process and checks the JSON lines it prints on
 * standard output, one entry per line with a status object last. chatfic() hands the command to a
 * shell with standard error discarded, collects the whole output and turns the wait status into an
 * exit code, and lines() parses each complete line. The fixture names one store file per test
 * process and deletes it, with its "-wal" and "-shm" companions, before and after every test.
 * Calls within one test therefore share whatever earlier calls saved to that store, while separate
 * tests start empty.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/Json.h"

namespace korvale {
namespace {

// Exit code of the tool, or -1 when it did not exit normally, and its captured standard output.
struct Result {
  int status;
  std::string out;
};

Result chatfic(const std::string& arguments) {
  // Standard error goes to /dev/null so that diagnostics never mix into the JSON lines that
  // lines() parses.
  const std::string command = std::string(KORVALE_CHATFIC) + " " + arguments + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  // A child killed by a signal yields -1, which matches none of the 0, 1 or 2 the tests expect.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::vector<json::Value> lines(const std::string& out) {
  std::vector<json::Value> values;
  std::size_t start = 0;
  // Only text ending in '\n' is parsed; an unterminated tail is ignored. A line that fails to
  // parse fails the test with its text shown and is left out, so later indices shift down.
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    auto value = json::parse(out.substr(start, end - start));
    EXPECT_TRUE(value) << out.substr(start, end - start);
    if (value) values.push_back(*value);
  }
  return values;
}

const std::string kExample = std::string(KORVALE_FIXTURES) + "/worked_example.txt";

class ChatficRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrently running test binaries from sharing one store file.
    storeFile = std::filesystem::temp_directory_path() /
                ("korvale-run-" + std::to_string(::getpid()) + ".sqlite");
    cleanup();
  }
  void TearDown() override { cleanup(); }
  void cleanup() {
    // The tool's store may leave write-ahead and shared-memory files beside it; deleting a file
    // that does not exist is not an error here.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(storeFile.string() + suffix);
  }
  std::filesystem::path storeFile;
};

TEST_F(ChatficRun, StopsAtAChoiceThenPlaysToTheEnding) {
  const auto first = chatfic("run " + kExample);
  ASSERT_EQ(first.status, 0);
  auto entries = lines(first.out);
  // With no choices given, four entries: the test reads index 2 as the reply button and the last
  // as the status, which stops at a choice with item "trust" at 2.
  ASSERT_EQ(entries.size(), 4u);
  const auto& status = *entries.back().object();
  EXPECT_EQ(*status.at("status").string(), "choice");
  EXPECT_EQ(*status.at("items").object()->at("trust").integer(), 2);
  const auto& button = *entries[2].object();
  EXPECT_EQ(*button.at("position").string(), "normal");
  EXPECT_EQ(*button.at("reply").string(), "Stay with you a while ");

  // No store is passed, so this run starts afresh and only "--choose 0" takes it to the ending.
  const auto played = chatfic("run " + kExample + " --choose 0");
  entries = lines(played.out);
  EXPECT_EQ(*entries.back().object()->at("status").string(), "ending");
  EXPECT_EQ(entries.back().object()->at("endsOpened").array()->size(), 1u);
  // The entry just before the status is expected to be the ending's own line, marked happy.
  EXPECT_EQ(*entries[entries.size() - 2].object()->at("happy").boolean(), true);
}

TEST_F(ChatficRun, ASecondRunOnTheStoreRestoresTheSameTranscript) {
  const auto first = chatfic("run " + kExample + " --choose 0 --store " + storeFile.string());
  // Without "--choose", the second run can only reach the same output by replaying the decisions
  // saved in the store.
  const auto second = chatfic("run " + kExample + " --store " + storeFile.string());
  ASSERT_EQ(first.status, 0);
  EXPECT_EQ(first.out, second.out);
  // A rewind to a new game on the same store.
  const auto fresh = chatfic("run " + kExample + " --new-game --store " + storeFile.string());
  const auto entries = lines(fresh.out);
  EXPECT_EQ(*entries.back().object()->at("status").string(), "choice");
  // A new game clears the decisions but keeps the ending opened earlier, so endsOpened still holds
  // one entry.
  EXPECT_TRUE(entries.back().object()->at("decisions").array()->empty());
  EXPECT_EQ(entries.back().object()->at("endsOpened").array()->size(), 1u);
}

// What compat must report, seen in the game itself: a game saved at the hut
// after the open slope no longer replays once the slope draws for the cold.
TEST_F(ChatficRun, AGameSavedPastAnAddedDrawRestoresWronglyAndCompatSaysSo) {
  const std::string v1 = std::string(KORVALE_FIXTURES) + "/compat_merging_paths_old.txt";
  const std::string v2 = std::string(KORVALE_FIXTURES) + "/compat_merging_paths_new.txt";
  // Choices 0 then 1 in the old script leave item "cold" at 1; the new script, replaying the same
  // saved game, ends with "cold" at 2 and a different number of decisions.
  const auto saved = chatfic("run " + v1 + " --choose 0,1 --store " + storeFile.string());
  ASSERT_EQ(saved.status, 0);
  const auto savedLines = lines(saved.out);
  ASSERT_FALSE(savedLines.empty());
  const auto& before = *savedLines.back().object();
  EXPECT_EQ(*before.at("items").object()->at("cold").integer(), 1);
  const auto restored = chatfic("run " + v2 + " --store " + storeFile.string());
  ASSERT_EQ(restored.status, 0);
  const auto restoredLines = lines(restored.out);
  ASSERT_FALSE(restoredLines.empty());
  const auto& after = *restoredLines.back().object();
  EXPECT_EQ(*after.at("items").object()->at("cold").integer(), 2);
  EXPECT_NE(after.at("decisions").array()->size(), before.at("decisions").array()->size());

  // The test expects compat to exit with 1 for this pair of scripts, the game above showing the
  // difference it must report.
  EXPECT_EQ(chatfic("compat " + v1 + " " + v2 + " --jobs 1").status, 1);
}

TEST_F(ChatficRun, ChangingAReplyAsksTheChoiceAgain) {
  chatfic("run " + kExample + " --choose 0 --store " + storeFile.string());
  // After the saved choice, "--change-reply 2" takes the tool back to that choice with no
  // decisions kept.
  const auto changed = chatfic("run " + kExample + " --change-reply 2 --store " + storeFile.string());
  ASSERT_EQ(changed.status, 0);
  const auto entries = lines(changed.out);
  EXPECT_EQ(*entries.back().object()->at("status").string(), "choice");
  EXPECT_TRUE(entries.back().object()->at("decisions").array()->empty());
}

// Each ending explore reaches is printed with the arguments that play its
// path again; run takes them, rolls included, and arrives at that ending.
TEST_F(ChatficRun, ReplaysThePathsExploreGivesForItsEndings) {
  for (const std::string fixture : {"explore_random_endings.txt", "compat_old.txt"}) {
    SCOPED_TRACE(fixture);
    const std::string file = std::string(KORVALE_FIXTURES) + "/" + fixture;
    const auto explored = chatfic("explore " + file + " --jobs 1");
    std::size_t replayed = 0;
    std::size_t at = 0;
    const std::string mark = ": chatfic run ";
    // Each match is taken as a whole output line; at moves to that line's end, so the next search
    // starts past it.
    for (std::size_t found; (found = explored.out.find(mark, at)) != std::string::npos;) {
      // For a match on the first line, rfind gives npos, and npos + 1 wraps to 0, the start of the
      // output.
      const std::size_t lineStart = explored.out.rfind('\n', found) + 1;
      const std::size_t lineEnd = explored.out.find('\n', found);
      const std::string line = explored.out.substr(lineStart, lineEnd - lineStart);
      at = lineEnd;
      // "  happy B:P block ...: chatfic run FILE --choose ... --rolls ..."
      const bool happy = line.find("happy") != std::string::npos;
      // The place is the first run from a digit up to the next space, e.g. "  happy 2:5 block ..."
      // gives "2:5".
      std::string place = line.substr(line.find_first_of("0123456789"));
      place = place.substr(0, place.find(' '));
      // The mark is 14 characters and ends in "run ", so stepping back 4 keeps "run FILE --choose
      // ... --rolls ..." as the arguments.
      const auto played = chatfic(line.substr(line.find(mark) + mark.size() - 4));
      ASSERT_EQ(played.status, 0) << line;
      const auto entries = lines(played.out);
      ASSERT_FALSE(entries.empty()) << line;
      const auto& status = *entries.back().object();
      EXPECT_EQ(*status.at("status").string(), "ending") << line;
      // Happy endings are looked up in endsOpened, all others in badEndsOpened; the run must have
      // opened exactly the one named on the line.
      const auto& opened = *status.at(happy ? "endsOpened" : "badEndsOpened").array();
      ASSERT_EQ(opened.size(), 1u) << line;
      EXPECT_EQ(*opened[0].string(), place) << line;
      ++replayed;
    }
    // Each fixture's explore output must offer exactly three endings to replay.
    EXPECT_EQ(replayed, 3u) << explored.out;
  }
}

// Bad arguments, such as a choice index 5, rolls of 0 or 101, or an unknown option, give exit code
// 2; a script that cannot be read gives 1.
TEST_F(ChatficRun, Errors) {
  EXPECT_EQ(chatfic("run " + kExample + " --choose 5").status, 2);
  EXPECT_EQ(chatfic("run " + kExample + " --rolls 0").status, 2);
  EXPECT_EQ(chatfic("run " + kExample + " --rolls 101").status, 2);
  EXPECT_EQ(chatfic("run " + kExample + " --choose 0,0").status, 2);
  EXPECT_EQ(chatfic("run " + kExample + " --change-reply 0").status, 2);
  EXPECT_EQ(chatfic("run " + kExample + " --lang fr").status, 2);
  EXPECT_EQ(chatfic("run " + kExample + " --bogus").status, 2);
  EXPECT_EQ(chatfic("run /no/such/script.txt").status, 1);
}

TEST_F(ChatficRun, AStoryThatNeverStopsHitsTheStepLimit) {
  // The endless loop never reaches an ending, so "--max-steps 5" must stop it with status "limit"
  // and still exit 0.
  const auto out = chatfic("run " + std::string(KORVALE_FIXTURES) +
                           "/endless_loop.txt --choose 0,1,0 --max-steps 5");
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(*lines(out.out).back().object()->at("status").string(), "limit");
}

}  // namespace
}  // namespace korvale
