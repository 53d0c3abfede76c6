#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/HeadlessGame.h"
#include "chat/TableViewPhrases.h"
#include "engine/Phrase.h"
#include "engine/Script.h"
#include "progress/Progress.h"
#include "progress/SqliteSettingsStore.h"

namespace korvale {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A child plays and saves as fast as it can and is killed at a random
// moment; every time, the store must open, the record decode, and a replay
// restore the saved game.
TEST(Crash, KilledWhileSavingLosesNothingThatWasSaved) {
  const std::string script = std::string(KORVALE_FIXTURES) + "/endless_loop.txt";
  const auto folder = std::filesystem::temp_directory_path() /
                      ("korvale-crash-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto file = folder / "settings.sqlite";
  std::string choices;
  for (int i = 0; i < 400; ++i) {
    if (i) choices += ',';
    choices += std::to_string(i % 2);
  }
  const std::string text = readFile(script);

  std::mt19937 random(12345);
  int restoredGames = 0;
  for (int round = 0; round < 40; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::execl(KORVALE_CHATFIC, "chatfic", "run", script.c_str(), "--store", file.c_str(),
              "--choose", choices.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // From the child's start-up through its replay to its own saves.
    ::usleep(static_cast<useconds_t>(10000 + random() % 300000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    RecordingDiagnostics diagnostics;
    SqliteSettingsStore store(file, diagnostics);
    ASSERT_FALSE(store.setAside()) << "round " << round;
    const auto bytes = store.data("progress");
    if (!bytes) continue;  // killed before the first save
    const auto saved = ProgressRecord::decode(*bytes);
    ASSERT_TRUE(saved) << "round " << round;

    HeadlessGame game(store, [&text](const std::string&) { return text; });
    game.launch();
    // Step until the replay ends; live play would go on from there.
    for (int task = 0; task < 100000 && game.game.progress.isLoading(); ++task) {
      ASSERT_TRUE(game.loop.runOne()) << "round " << round;
    }
    ASSERT_FALSE(game.game.progress.isLoading()) << "round " << round;
    const auto last = game.transcript().lastPhrase();
    ASSERT_TRUE(last) << "round " << round;
    // The chat ends where the saved game ended.
    if (saved->buttonPressed) {
      EXPECT_EQ(last->phraseType, Phrase::Type::player) << "round " << round;
    }
    EXPECT_EQ(last->blockIndex(), saved->indexLastBlock) << "round " << round;
    EXPECT_EQ(last->pointIndex(), saved->indexLastPoint) << "round " << round;
    EXPECT_EQ(last->phraseIndex, saved->indexLastPhrase) << "round " << round;
    ++restoredGames;
  }
  // Only rounds killed before the very first save have nothing to restore.
  EXPECT_GT(restoredGames, 30);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace korvale
