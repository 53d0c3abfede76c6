#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Json.h"

namespace korvale {
namespace {

// Steps that need no pause follow one another within one task. However many
// there are, they must run in constant stack, live and replayed. The tool
// runs here with a small stack so that fifteen thousand steps would
// overflow it if each step called the next, and the test stays quick.
constexpr int kStackKilobytes = 512;
constexpr int kSteps = 15000;

struct ToolRun {
  int status = -1;
  std::string lastLine;
  std::size_t lines = 0;
};

ToolRun chatficWithSmallStack(const std::string& arguments) {
  const std::string command = "ulimit -s " + std::to_string(kStackKilobytes) + " && " +
                              std::string(KORVALE_CHATFIC) + " " + arguments + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ToolRun run;
  std::string pending;
  std::array<char, 65536> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
    pending.append(buffer.data(), n);
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      run.lastLine = pending.substr(0, end);
      pending.erase(0, end + 1);
      ++run.lines;
    }
  }
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string statusOf(const ToolRun& run) {
  const auto value = json::parse(run.lastLine);
  if (!value || !value->object()) return "no status line";
  const auto it = value->object()->find("status");
  if (it == value->object()->end() || !it->second.string()) return "no status";
  return *it->second.string();
}

class DeepStory : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto base = std::filesystem::temp_directory_path() /
                      ("korvale-deep-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    scriptFile = base.string() + ".txt";
    storeFile = base.string() + ".sqlite";
    cleanup();
  }
  void TearDown() override { cleanup(); }
  void cleanup() {
    std::filesystem::remove(scriptFile);
    for (const char* suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(storeFile.string() + suffix);
  }
  void write(const std::string& text) { std::ofstream(scriptFile, std::ios::binary) << text; }
  // Plays live into a fresh store, then restores it by replay.
  void playThenRestore(const std::string& choices, std::size_t entries) {
    const std::string common = "run " + scriptFile.string() + " --store " + storeFile.string();
    const ToolRun live = chatficWithSmallStack(common + choices);
    ASSERT_EQ(live.status, 0);
    EXPECT_EQ(statusOf(live), "ending") << live.lastLine.substr(0, 200);
    EXPECT_EQ(live.lines, entries + 1);
    const ToolRun replayed = chatficWithSmallStack(common);
    ASSERT_EQ(replayed.status, 0);
    EXPECT_EQ(statusOf(replayed), "ending") << replayed.lastLine.substr(0, 200);
    EXPECT_EQ(replayed.lines, entries + 1);
    EXPECT_EQ(replayed.lastLine, live.lastLine);
  }

  std::filesystem::path scriptFile, storeFile;
};

// A point of item commands, each of which needs no pause, then an ending.
TEST_F(DeepStory, ALongRunOfItemCommandsEndsLiveAndReplayed) {
  std::string text = "::block 0 Deep\n::0\n";
  for (int i = 0; i < kSteps; ++i) text += "++a\n";
  text += "Done counting.\n::end\nThe count is over.\n";
  write(text);
  // The message, the ending's line and the entry that closes it.
  playThenRestore("", 3);
}

// A point of many messages and then a choice: live play pauses after each
// message, but the replay of the saved game runs them all in one task.
TEST_F(DeepStory, ALongRunOfMessagesBeforeAChoiceEndsLiveAndReplayed) {
  std::string text = "::block 0 Deep\n::0\n";
  for (int i = 0; i < kSteps; ++i) text += "Line " + std::to_string(i) + ".\n";
  text += "::buttons\n[Go on] >> 1\n::1\n::happy_end\nAt last.\n";
  write(text);
  // The messages, the reply, the ending's line and the entry that closes it.
  playThenRestore(" --choose 0", kSteps + 3);
}

}  // namespace
}  // namespace korvale
