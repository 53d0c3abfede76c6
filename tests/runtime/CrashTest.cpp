#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "app/HeadlessGame.h"
#include "chat/TableViewPhrases.h"
#include "engine/Phrase.h"
#include "engine/Script.h"
#include "progress/Progress.h"
#include "progress/SqliteSettingsStore.h"
#include "support/TestFolder.h"

namespace korvale {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether the child has begun writing to the store. Its store stays locked
// while it plays, so the file cannot be read meanwhile: its write-ahead log
// shows the writes instead (each round starts without one, as a store that
// is closed folds its log back into the file).
bool hasWritten(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file.string() + "-wal", error);
  return !error && size > 0;
}

// Kills a child that plays `script` on the store file at random moments,
// `rounds` times, each after `prepare` has laid out the store; every time,
// the store must open, the record read, and a replay restore the saved game.
// `check` looks at each record that was read.
void killWhilePlaying(const std::string& script, const std::filesystem::path& file, int rounds,
                      const std::function<void()>& prepare,
                      const std::function<void(const ProgressRecord&)>& check) {
  std::string choices;
  // More choices than the child can make before the latest kill.
  for (int i = 0; i < 6000; ++i) {
    if (i) choices += ',';
    choices += std::to_string(i % 2);
  }
  const std::string text = readFile(script);

  std::mt19937 random(12345);
  int restoredGames = 0;
  int killedGames = 0;
  for (int round = 0; round < rounds; ++round) {
    prepare();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::execl(KORVALE_CHATFIC, "chatfic", "run", script.c_str(), "--store", file.c_str(),
              "--choose", choices.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // A loaded machine may take longer than the whole window to start the
    // child: the window opens once it writes.
    int status = 0;
    bool exited = false;
    for (int wait = 0; wait < 2000 && !hasWritten(file); ++wait) {
      if ((exited = ::waitpid(child, &status, WNOHANG) == child)) break;
      ::usleep(5000);
    }
    if (!exited) {
      // From the child's start-up through its replay to its own saves.
      ::usleep(static_cast<useconds_t>(10000 + random() % 300000));
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++killedGames;

    RecordingDiagnostics diagnostics;
    SqliteSettingsStore store(file, diagnostics);
    ASSERT_FALSE(store.setAside()) << "round " << round;
    const auto stored = ProgressRecord::read(store);
    if (!stored.bytes) continue;  // killed before the first save
    const auto& saved = stored.record;
    ASSERT_TRUE(saved) << "round " << round << ": " << stored.error;
    check(*saved);

    HeadlessGame game(store, [&text](const std::string&) { return text; });
    game.launch();
    // Step until the replay ends; live play would go on from there. An
    // unsanitized child saves tens of thousands of decisions before its kill,
    // so the budget grows with them.
    const std::size_t budget = 100000 + 100 * saved->indexDecisionArray.size();
    for (std::size_t task = 0; task < budget && game.game.progress.isLoading(); ++task) {
      ASSERT_TRUE(game.loop.runOne()) << "round " << round;
    }
    ASSERT_FALSE(game.game.progress.isLoading()) << "round " << round << ": " << saved->indexDecisionArray.size() << " decisions";
    const auto last = game.transcript().lastPhrase();
    ASSERT_TRUE(last) << "round " << round;
    // The chat ends where the saved game ended.
    if (saved->buttonPressed) {
      EXPECT_EQ(last->phraseType, Phrase::Type::player) << "round " << round;
    }
    // Every saved decision was taken again; none was dropped or drawn anew.
    EXPECT_EQ(game.game.progress.indexDecisionArray, saved->indexDecisionArray)
        << "round " << round;
    // The chat ends where the saved game ended, or, when a draw was saved
    // right before the choice it leads to, at that choice, which follows
    // the draw at once.
    const bool atPlace = last->blockIndex() == saved->indexLastBlock &&
                         last->pointIndex() == saved->indexLastPoint &&
                         last->phraseIndex == saved->indexLastPhrase;
    const bool choiceAfterDraw = !saved->buttonPressed && dynamic_cast<const Button*>(last.get()) &&
                                 last->blockIndex() == saved->indexLastBlock &&
                                 last->pointIndex() == saved->indexLastPoint &&
                                 last->phraseIndex > saved->indexLastPhrase;
    EXPECT_TRUE(atPlace || choiceAfterDraw)
        << "round " << round << ": the chat ends at " << last->blockIndex().value_or(-1) << ":"
        << last->pointIndex().value_or(-1) << ":" << last->phraseIndex << ", saved at "
        << saved->indexLastBlock << ":" << saved->indexLastPoint << ":" << saved->indexLastPhrase;
    ++restoredGames;
  }
  // Only rounds killed before the very first save have nothing to restore;
  // a child that ran to its end before the kill proves nothing.
  EXPECT_GT(restoredGames, rounds * 3 / 4);
  EXPECT_GT(killedGames, rounds * 3 / 4);
}

const std::string kLoop = std::string(KORVALE_FIXTURES) + "/endless_loop.txt";

// A child plays and saves as fast as it can and is killed at a random
// moment; the game goes on from the same store every round.
TEST(Crash, KilledWhileSavingLosesNothingThatWasSaved) {
  const auto folder = testing::freshTestFolder("crash");
  killWhilePlaying(
      kLoop, folder / "settings.sqlite", 40, [] {}, [](const ProgressRecord&) {});
  std::filesystem::remove_all(folder);
}

// Each round starts from a long game kept in the one-document form of the
// previous build, which the child rewrites in the current form as it opens
// it: killed before, during or after that, the game is kept whole.
TEST(Crash, KilledWhileMigratingLosesNothing) {
  const auto folder = testing::freshTestFolder("crash");
  const auto file = folder / "settings.sqlite";
  // Rounds of the endless loop, a draw and a reply each: always right, and
  // left at last, so that the saved position is first reached at the end.
  std::mt19937 random(7);
  std::vector<std::int64_t> decisions;
  std::string list;
  for (int round = 0; round < 800; ++round) {
    decisions.push_back(1 + static_cast<std::int64_t>(random() % 100));
    decisions.push_back(round + 1 < 800 ? 1 : 0);
  }
  for (const auto d : decisions) list += (list.empty() ? "" : ",") + std::to_string(d);
  const std::string document =
      R"({"indexDecisionArray":[)" + list +
      R"(],"indexLastBlock":0,"indexLastPoint":1,"indexLastPhrase":0,"buttonPressed":false,)"
      R"("musicOn":true,"soundOn":true,"lang":"en","endsOpened":[],"lives":3,"badEndsOpened":[],)"
      R"("badEndsCount":0,"allPoints":["0:0","0:1","0:2"],"version":1})";
  auto prepare = [&] {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
    RecordingDiagnostics diagnostics;
    SqliteSettingsStore store(file, diagnostics);
    store.setData("progress", document);
  };
  auto check = [&](const ProgressRecord& saved) {
    ASSERT_GE(saved.indexDecisionArray.size(), decisions.size());
    EXPECT_TRUE(std::equal(decisions.begin(), decisions.end(), saved.indexDecisionArray.begin()));
    EXPECT_GE(saved.allPoints.size(), 3u);
  };
  killWhilePlaying(kLoop, file, 16, prepare, check);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace korvale
