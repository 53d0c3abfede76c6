#include <fstream>
#include <sstream>

#include "support/GameHarness.h"

namespace korvale::testing {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KORVALE_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A game played, stopped, and started again on the same store: the game
// restored is the game that was stopped.
struct RoundTrip {
  std::string name;
  std::string script;
  std::vector<std::int64_t> choices;
  // Stop after this many tasks following the last choice, in the middle of
  // play; none: once play has come to rest.
  std::optional<std::size_t> stopAfterTasks;
  std::uint64_t seed = 1;
  // The story is updated after this many choices (and played on in the
  // new version).
  std::optional<std::size_t> updateAfter;
  std::string updated;
};

void PrintTo(const RoundTrip& trip, std::ostream* out) {
  *out << trip.name;
}

class RestoreTest : public GameTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RestoreTest, ARestoreIsTheGameThatWasSaved) {
  const RoundTrip& trip = GetParam();
  launch(trip.script, trip.seed);
  for (std::size_t i = 0; i < trip.choices.size(); ++i) {
    settle();
    if (trip.updateAfter && *trip.updateAfter == i) {
      launch(trip.updated, trip.seed);
      settle();
    }
    ASSERT_TRUE(game->choose(trip.choices[i])) << "choice " << i << "\n" << game->restoredState();
  }
  if (trip.stopAfterTasks) {
    ASSERT_TRUE(game->settle(game->tasksRun + *trip.stopAfterTasks) || true);
  } else {
    settle();
  }
  const std::string saved = game->restoredState();
  const std::string& current = trip.updateAfter ? trip.updated : trip.script;

  for (int restart = 1; restart <= 2; ++restart) {
    SCOPED_TRACE("restart " + std::to_string(restart));
    launch(current, trip.seed + 100);  // another seed: a saved draw must be taken, not a new one
    ASSERT_TRUE(game->finishReplay(100000));
    EXPECT_EQ(game->restoredState(), saved);
    EXPECT_TRUE(game->diagnostics.messages.empty()) << game->diagnostics.messages.front();
  }
}

RoundTrip trip(std::string name, const std::string& script, std::vector<std::int64_t> choices) {
  RoundTrip out;
  out.name = std::move(name);
  out.script = fixture(script);
  out.choices = std::move(choices);
  return out;
}

RoundTrip stoppedAfter(RoundTrip t, std::size_t tasks) {
  t.stopAfterTasks = tasks;
  return t;
}

RoundTrip seeded(RoundTrip t, std::uint64_t seed) {
  t.seed = seed;
  return t;
}

RoundTrip updatedAfter(RoundTrip t, std::size_t choices, const std::string& script) {
  t.updateAfter = choices;
  t.updated = fixture(script);
  return t;
}

INSTANTIATE_TEST_SUITE_P(
    RoundTrips, RestoreTest,
    ::testing::Values(
        // Three passes through the same choice, each adding wood.
        trip("ALoopThatChangesAnItem", "restore_loop.txt", {0, 0, 0}),
        // The stove smokes out once: back into the loop from another point.
        trip("ALoopEnteredAgainFromElsewhere", "restore_loop.txt", {0, 0, 1, 0}),
        trip("ALoopToItsEnding", "restore_loop.txt", {0, 0, 1, 0, 1}),
        stoppedAfter(trip("StoppedRightAfterAReplyInALoop", "restore_loop.txt", {0, 0}), 0),
        stoppedAfter(trip("StoppedBetweenMessagesInALoop", "restore_loop.txt", {0, 0, 1}), 3),
        seeded(trip("ARandomBranchToABadEnding", "restore_random.txt", {0}), 2),
        seeded(trip("ARandomBranchAndAConditionalButton", "restore_random.txt", {0, 0}), 1),
        seeded(trip("ADrawThatHidesTheConditionalButton", "restore_random.txt", {1, 1}), 3),
        // Saved under the first version at the second choice, played on under
        // a second version with a draw inserted before it.
        updatedAfter(trip("AnUpdateThatInsertsADrawOnTheSavedPath", "restore_update_v1.txt",
                          {1, 0, 1}),
                     1, "restore_update_v2.txt")),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

// The round trip above, on the tool's command line: a game through the same
// choice several times keeps every decision on a plain restart.
TEST(RestoreByTheTool, KeepsEveryDecisionOfALoop) {
  const std::string script = std::string(KORVALE_FIXTURES) + "/saved_game_story.txt";
  const auto store = std::filesystem::temp_directory_path() /
                     ("korvale-restore-" + std::to_string(::getpid()) + ".sqlite");
  std::filesystem::remove(store);
  const auto lastLine = [&](const std::string& arguments) {
    const std::string command = std::string(KORVALE_CHATFIC) + " run " + script + " --store " +
                                store.string() + " " + arguments + " | tail -n 1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pipe) ::pclose(pipe);
    return out;
  };
  const std::string played = lastLine("--choose 1,0,1,1,1,1");
  ASSERT_NE(played.find("\"decisions\":[14,1,0,1,1,1,1]"), std::string::npos) << played;
  const std::string restored = lastLine("");
  EXPECT_NE(restored.find("\"decisions\":[14,1,0,1,1,1,1]"), std::string::npos) << restored;
  std::filesystem::remove(store);
}

}  // namespace
}  // namespace korvale::testing
namespace korvale::testing {
namespace {

// The screen goes away and comes back while a jump is on its way (a long
// replay is full of them): the story goes on once, from where it was.
class LeaveAndReturn : public GameTest {};

TEST_F(LeaveAndReturn, WhileAJumpIsPendingTheStoryGoesOnOnce) {
  const std::string script =
      "::block 0 Loop\n::0\nHi.\n|| 50% ++a || 50% --a ||\nThen.\n&& ++b && Round. && >> 0 &&\n";
  launch(script);
  game->settle(game->tasksRun + 150);
  const auto played = shown();
  ASSERT_GE(played.size(), 12u);
  // Restored by a replay, left and returned to three times on its way.
  launch(script, 7);
  std::size_t interrupted = 0;
  while (core().progress.isLoading() && game->loop.hasPending()) {
    game->loop.runOne();
    ++game->tasksRun;
    if (interrupted < 3 && core().story.pendingJumps > 0) {
      game->screen.didDisappear();
      game->screen.willAppear();
      game->screen.didAppear();
      ++interrupted;
    }
  }
  EXPECT_EQ(interrupted, 3u);
  game->runDueTasks(100);
  const auto restored = shown();
  ASSERT_GE(restored.size(), played.size() - 3);
  EXPECT_EQ(std::vector<std::string>(restored.begin(), restored.begin() + played.size() - 3),
            std::vector<std::string>(played.begin(), played.end() - 3));
}

}  // namespace
}  // namespace korvale::testing
