#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace korvale {
namespace {

struct Result {
  int status;
  std::string out;
};

// Runs `chatfic play` with `input` on its standard input (a pipe: no
// terminal, so no colours, no typing indicator and 80 columns).
Result play(const std::string& arguments, const std::string& input) {
  const std::string command =
      "printf '" + input + "' | " + std::string(KORVALE_CHATFIC) + " play " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

const std::string kStory = std::string(KORVALE_FIXTURES) + "/terminal_two_episodes.txt";

TEST(ChatficPlay, MistakesOnTheCommandLineAreSaid) {
  EXPECT_EQ(play("--watch", "q\\n").status, 2);  // nothing to watch: the bundled story
  EXPECT_EQ(play(kStory + " --lang xx", "q\\n").status, 2);
  EXPECT_EQ(play(kStory + " --bogus", "q\\n").status, 2);
  const auto missing = play(std::string(KORVALE_FIXTURES) + "/no_such_file.txt", "q\\n");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("no_such_file.txt: error: cannot read"), std::string::npos)
      << missing.out;
}

TEST(ChatficPlay, PlaysFromPipedInputAndKeepsTheGameInTheStoreGiven) {
  const auto store = std::filesystem::temp_directory_path() /
                     ("korvale-play-" + std::to_string(::getpid()) + ".sqlite");
  const auto first = play(kStory + " --watch --store " + store.string(), "q\\n");
  EXPECT_EQ(first.status, 0);
  EXPECT_NE(first.out.find("Your progress is kept in " + store.string()), std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("  The lights in the valley"), std::string::npos) << first.out;
  EXPECT_EQ(first.out.find("\033["), std::string::npos);  // no terminal, no escapes
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(store.string() + suffix);
}

}  // namespace
}  // namespace korvale
