#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "support/GameHarness.h"

namespace korvale::testing {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KORVALE_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Far more tasks than the bound on jumps without a message lets run.
constexpr std::size_t kBudget = 1000000;

class StoryLoop : public GameTest {
 protected:
  int loopNotices() {
    const auto& notices = game->diagnostics.notices;
    return static_cast<int>(std::count(notices.begin(), notices.end(), "notice_story_loops"));
  }
  std::string lastMessage() {
    return game->diagnostics.messages.empty() ? "" : game->diagnostics.messages.back();
  }
};

// A loop of jumps that shows nothing stops, says where, and leaves the chat
// as it was; the game neither spins nor keeps posting tasks.
TEST_F(StoryLoop, AJumpToItselfOrARingWithoutAMessageStopsAndSaysWhere) {
  struct Case {
    const char* name;
    std::int64_t button;
    const char* where;
    const char* lastShown;
  };
  for (const Case& c : {Case{"ItSelf", 0, "block 0 (Spin), point 4", "The last message."},
                        Case{"Ring", 1, "block 0 (Spin), point ", "Round"}}) {
    SCOPED_TRACE(c.name);
    store = MemorySettingsStore();
    launch(fixture("jumps_to_itself.txt"));
    settle();
    ASSERT_TRUE(game->choose(c.button));
    // Nothing pending once it has stopped: a loop left running never settles.
    ASSERT_TRUE(game->settle(kBudget));
    EXPECT_EQ(loopNotices(), 1);
    EXPECT_NE(lastMessage().find(c.where), std::string::npos) << lastMessage();
    EXPECT_NE(shown().back().find(c.lastShown), std::string::npos) << shown().back();
    EXPECT_FALSE(core().story.isPlaying);
  }
}

// A saved game that ended in such a loop is restored up to it, and stops
// there again with the same notice.
TEST_F(StoryLoop, ARestoredGameStopsAtTheLoopAgain) {
  launch(fixture("jumps_to_itself.txt"));
  settle();
  ASSERT_TRUE(game->choose(0));
  ASSERT_TRUE(game->settle(kBudget));
  const auto before = shown();
  launch(fixture("jumps_to_itself.txt"));
  ASSERT_TRUE(game->settle(kBudget));
  EXPECT_EQ(loopNotices(), 1);
  EXPECT_EQ(shown(), before);
}

// A loop that counts on an item and then shows a message is play, however
// many rounds it takes below the bound.
TEST_F(StoryLoop, ALongLoopThatEndsIsNotStopped) {
  launch(
      "::block 0 Count\n::0\nCounting.\n>> 1\n::1\n++n 1\n"
      "??n < 5000?? >> 1 :: >> 2\n::2\nDone.\n::happy_end\nThe end.\n");
  ASSERT_TRUE(game->settle(kBudget));
  EXPECT_EQ(loopNotices(), 0) << lastMessage();
  EXPECT_TRUE(game->atEnding());
}

}  // namespace
}  // namespace korvale::testing
