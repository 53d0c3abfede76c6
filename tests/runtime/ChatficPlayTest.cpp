#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace korvale {
namespace {

struct Result {
  int status;
  std::string out;
};

// Runs `chatfic play` with `input` on its standard input (a pipe: no
// terminal, so no colours, no typing indicator and 80 columns).
Result play(const std::string& arguments, const std::string& input,
            const std::string& before = "") {
  const std::string command = "printf '" + input + "' | (" + before + std::string(KORVALE_CHATFIC) +
                              " play " + arguments + ") 2>&1";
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

// Only a regular file is a script: a pipe or a device is refused at once,
// before the store is opened (and locked).
TEST(ChatficPlay, ScriptsThatAreNotFilesAreRefusedAtOnce) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("korvale-play-files-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto fifo = folder / "story.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto store = folder / "settings.sqlite";
  for (const auto& script : {fifo.string(), std::string("/dev/zero"), folder.string()}) {
    SCOPED_TRACE(script);
    // A hang would be cut by timeout (status 124).
    const auto out = play(script + " --store " + store.string(), "q\\n", "timeout 20 ");
    EXPECT_EQ(out.status, 1) << out.out;
    EXPECT_NE(out.out.find("is not a regular file"), std::string::npos) << out.out;
    EXPECT_FALSE(std::filesystem::exists(store));
  }
  std::filesystem::remove_all(folder);
}

// One rule for where the game is kept, and none when there is no home: the
// game says so rather than keeping it in whatever folder it was run from.
TEST(ChatficPlay, WithoutAHomeFolderItSaysSoAndKeepsNothingHere) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("korvale-play-home-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (const std::string env :
       {"env -u HOME -u XDG_DATA_HOME ", "env -u HOME XDG_DATA_HOME=data "}) {
    SCOPED_TRACE(env);
    const auto out = play(kStory, "q\\n", "cd " + folder.string() + " && " + env);
    EXPECT_EQ(out.status, 1) << out.out;
    EXPECT_NE(out.out.find("no home folder"), std::string::npos) << out.out;
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
  std::filesystem::remove_all(folder);
}

// The greeting says where the game is kept only when it is kept; otherwise
// the player learns why not, in the game's words.
TEST(ChatficPlay, TheGreetingTellsTheTruthAboutSaving) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("korvale-play-greeting-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "plain") << "x"; }
  const auto out =
      play(kStory + " --store " + (folder / "plain" / "settings.sqlite").string(), "q\\n");
  EXPECT_EQ(out.status, 0) << out.out;
  EXPECT_EQ(out.out.find("Your progress is kept in"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("This game is not being saved"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("Something else is in the place where the game keeps its saves"),
            std::string::npos)
      << out.out;
  std::filesystem::remove_all(folder);
}

// A story that jumps on for ever without a message stops, and the chat says
// so and where, instead of spinning with nothing on the screen.
TEST(ChatficPlay, AStoryCaughtInALoopWithoutAMessageStopsAndSaysWhere) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("korvale-play-loop-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto script = folder / "loop.txt";
  { std::ofstream(script) << "::block 0 Spin\n::0\n>> 1\n::1\n>> 0\n"; }
  // A hang would be cut by timeout (status 124).
  const auto out =
      play(script.string() + " --store " + (folder / "s.sqlite").string(), "q\\n", "timeout 60 ");
  EXPECT_EQ(out.status, 0) << out.out;
  EXPECT_NE(out.out.find("The story is stuck in a loop"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("block 0 (Spin), point "), std::string::npos) << out.out;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace korvale
