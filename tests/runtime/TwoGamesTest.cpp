#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Game.h"
#include "chat/TableViewPhrases.h"
#include "platform/RecordingChatView.h"
#include "platform/VirtualEventLoop.h"
#include "support/StoryHarness.h"

namespace korvale::testing {
namespace {

// Items, a random branch, a condition on a button, two episodes and an
// ending: everything a game keeps of its own.
const char* kLighthouse =
    "::block 0 Lighthouse\n::0\nThe lamp is out.\n++oil 2\n::buttons\n[Climb] the stairs >> 1\n"
    "[Wait] below >> 2\n::1\nThe stairs creak.\n|| 50% ++luck || 50% --oil ||\n>> 3\n"
    "::2\nWaves.\n>> 3\n::3\n::buttons\n??oil > 1?? [Light] it >> block 1\n[Leave] >> block 1\n"
    "::block 1 Morning\n::0\nDawn.\n::buttons\n[Rest] >> 1\n[Sail] >> 2\n::1\n::happy_end\nHome.\n"
    "::2\n::end\nThe sea took the boat.";
const char* kOrchard =
    "::block 0 Orchard\n::0\nApples everywhere.\nSo many.\n::buttons\n[Pick] one >> 1\n"
    "[Count] them >> 2\n::1\n== apples 1\nOne apple.\n>> 3\n::2\n|| 30% == apples 7 || 70% == apples 9 ||\n"
    "Counted.\n>> 3\n::3\n::buttons\n??apples >= 7?? [Sell] them >> 4\n[Eat] >> 4\n::4\n"
    "::happy_end\nA good day.";

// One player's game with everything it runs on except the loop.
struct Player {
  Player(EventLoop& loop, std::string story, std::uint64_t seed)
      : text(std::move(story)), game([&] {
          GameServices services(loop, store, view, clock, diagnostics);
          services.seed = seed;
          return services;
        }()) {
    game.chatScreen.scriptSource = [this](const std::string&) { return text; };
  }
  void launch() {
    game.launch();
    game.chatScreen.load();
    game.chatScreen.willAppear();
    game.chatScreen.didAppear();
  }
  // Takes the next planned reply once the story waits for one.
  void reply() {
    if (next < choices.size() && game.story.state() == Story::State::choosing &&
        !game.story.offeredButtons().empty()) {
      ASSERT_TRUE(game.chatScreen.chooseButton(choices[next++]));
    }
  }
  bool done() const { return next == choices.size(); }
  std::vector<std::string> shown() {
    return shownEntries(static_cast<TableViewPhrases&>(*game.story.transcript()).phrases);
  }

  std::string text;
  MemorySettingsStore store;
  RecordingChatView view;
  ManualClock clock;
  RecordingDiagnostics diagnostics;
  Game game;
  std::vector<std::int64_t> choices;
  std::size_t next = 0;
};

// Advances the loop in small steps, letting each player reply when asked,
// until every planned reply was given and nothing is left to run.
void playOut(VirtualEventLoop& loop, const std::vector<Player*>& players) {
  for (int step = 0; step < 10000; ++step) {
    bool allDone = true;
    for (Player* player : players) {
      player->reply();
      allDone = allDone && player->done();
    }
    if (allDone && !loop.hasPending()) return;
    loop.advance(0.7);
  }
  FAIL() << "the games did not come to rest";
}

struct Outcome {
  std::vector<std::string> shown;
  std::vector<std::string> viewOperations;
  std::optional<std::string> record;
  bool operator==(const Outcome&) const = default;
};

Outcome outcomeOf(Player& player) {
  return {player.shown(), player.view.operations, player.store.data("progress")};
}

TEST(TwoGames, PlayedSideBySideOnOneLoopEachPlaysAsIfAlone) {
  const std::vector<std::int64_t> lighthouseChoices = {0, 0, 1};
  const std::vector<std::int64_t> orchardChoices = {1, 0};

  Outcome lighthouseAlone, orchardAlone;
  {
    VirtualEventLoop loop;
    Player lighthouse(loop, kLighthouse, 11);
    lighthouse.choices = lighthouseChoices;
    lighthouse.launch();
    playOut(loop, {&lighthouse});
    lighthouseAlone = outcomeOf(lighthouse);
  }
  {
    VirtualEventLoop loop;
    Player orchard(loop, kOrchard, 5);
    orchard.choices = orchardChoices;
    orchard.launch();
    playOut(loop, {&orchard});
    orchardAlone = outcomeOf(orchard);
  }
  ASSERT_EQ(lighthouseAlone.shown.back(), "newGameButtons: ");
  ASSERT_EQ(orchardAlone.shown.back(), "newGameButtons: ");

  VirtualEventLoop loop;
  Player lighthouse(loop, kLighthouse, 11);
  Player orchard(loop, kOrchard, 5);
  lighthouse.choices = lighthouseChoices;
  orchard.choices = orchardChoices;
  lighthouse.launch();
  loop.advance(1.3);  // out of step, so that their pauses fall due in turns
  orchard.launch();
  playOut(loop, {&lighthouse, &orchard});
  EXPECT_EQ(outcomeOf(lighthouse), lighthouseAlone);
  EXPECT_EQ(outcomeOf(orchard), orchardAlone);
  EXPECT_NE(lighthouse.game.story.script->items, orchard.game.story.script->items);

  // Each store restores its own game, also side by side.
  Player lighthouseAgain(loop, kLighthouse, 1);
  Player orchardAgain(loop, kOrchard, 2);
  lighthouseAgain.store = lighthouse.store;
  orchardAgain.store = orchard.store;
  lighthouseAgain.launch();
  orchardAgain.launch();
  loop.runUntilIdle(100000);
  EXPECT_EQ(lighthouseAgain.shown(), lighthouseAlone.shown);
  EXPECT_EQ(orchardAgain.shown(), orchardAlone.shown);
}

TEST(TwoGames, AGameGoneLeavesNothingBehindOnTheLoop) {
  VirtualEventLoop loop;
  Player orchard(loop, kOrchard, 5);
  orchard.launch();
  {
    Player lighthouse(loop, kLighthouse, 11);
    lighthouse.launch();
    ASSERT_TRUE(loop.hasPending());  // its first pause is waiting
  }
  // The pause of the game that went away is never run; the other plays on.
  loop.advance(2.5);
  EXPECT_EQ(orchard.shown(), (std::vector<std::string>{"character: Apples everywhere.",
                                                       "character: So many."}));
}

}  // namespace
}  // namespace korvale::testing
