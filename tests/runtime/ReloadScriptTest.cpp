#include <filesystem>

#include "app/AuthorScript.h"
#include "support/GameHarness.h"

namespace korvale::testing {
namespace {

using Shown = std::vector<std::string>;
using Decisions = std::vector<std::int64_t>;

// Two choices, then an ending.
const char* kStory =
    "::block 0 Start\n"
    "::0\nHello.\nAre you there?\n::buttons\n[Hi] >> 1\n[Go away] >> 2\n"
    "::1\nGlad you came.\n::buttons\n[Walk] >> 3\n[Wait] >> 3\n"
    "::2\n::end\nAlone.\n"
    "::3\n::happy_end\nHome.\n";

// The same story in other words.
const char* kReworded =
    "::block 0 Start\n"
    "::0\nGood evening.\nAnyone there?\n::buttons\n[Hello] >> 1\n[Leave me] >> 2\n"
    "::1\nSo glad.\n::buttons\n[Go on foot] >> 3\n[Stay put] >> 3\n"
    "::2\n::end\nAlone.\n"
    "::3\n::happy_end\nHome.\n";

class ReloadScriptTest : public GameTest {
 protected:
  // Hi: the second choice is offered.
  void playToTheSecondChoice() {
    launch(kStory);
    settle();
    ASSERT_TRUE(game->choose(0));
    settle();
    ASSERT_EQ(shown().back(), "button: Wait");
  }
};

TEST_F(ReloadScriptTest, ANewTextIsReplayedToWhereThePlayerWas) {
  playToTheSecondChoice();
  const double before = game->loop.now();
  EXPECT_EQ(game->screen.reloadScript(kReworded), std::nullopt);
  settle();
  EXPECT_EQ(shown(), (Shown{"character: Good evening.", "character: Anyone there?", "player: Hello",
                            "character: So glad.", "button: Go on foot", "button: Stay put"}));
  EXPECT_EQ(progress().indexDecisionArray, (Decisions{0}));
  EXPECT_EQ(game->loop.now(), before);  // replayed, not played again with its pauses
  EXPECT_TRUE(game->diagnostics.messages.empty());
  // The new text is the one played from now on, and by a restart.
  ASSERT_TRUE(game->choose(1));
  settle();
  EXPECT_EQ(shown().back(), "newGameButtons: ");
  EXPECT_EQ(shown()[4], "player: Stay put");
}

TEST_F(ReloadScriptTest, AReloadDuringAPauseGoesOnFromTheLastMessageShown) {
  launch(kStory);
  game->loop.runDue();  // "Hello." is shown; "Are you there?" waits for its pause
  ASSERT_EQ(shown(), (Shown{"character: Hello."}));
  EXPECT_EQ(game->screen.reloadScript(kReworded), std::nullopt);
  settle();
  EXPECT_EQ(shown(), (Shown{"character: Good evening.", "character: Anyone there?", "button: Hello",
                            "button: Leave me"}));
  EXPECT_TRUE(game->diagnostics.messages.empty());
}

TEST_F(ReloadScriptTest, WhereTheNewTextNoLongerLeadsThePlayStopsWhereTheReplayRestsAndSaysSo) {
  playToTheSecondChoice();
  // "Hi" now leads to the ending: the second choice can no longer be reached.
  std::string changed = kStory;
  changed.replace(changed.find("[Hi] >> 1"), 9, "[Hi] >> 3");
  EXPECT_EQ(game->screen.reloadScript(changed), std::nullopt);
  settle();
  EXPECT_EQ(shown(), (Shown{"character: Hello.", "character: Are you there?", "player: Hi",
                            "end: Home.", "newGameButtons: "}));
  ASSERT_EQ(game->diagnostics.messages.size(), 1u);
  EXPECT_NE(game->diagnostics.messages[0].find("does not replay the saved game"), std::string::npos)
      << game->diagnostics.messages[0];
  EXPECT_FALSE(progress().isLoading());
}

// A preview keeps the saved game until a version of the script replays it:
// a typo saved once (here the first block's header, which drops the whole
// first episode) must not cost the player their place.
TEST_F(ReloadScriptTest, AVersionThatDoesNotReplayTheSavedGameNeverReplacesIt) {
  playToTheSecondChoice();
  const auto savedBefore = ProgressRecord::read(store).record;
  ASSERT_TRUE(savedBefore);
  std::string typo = kStory;
  typo.replace(typo.find("::block 0"), 9, "::blok 0");
  typo =
      "::block 0 Prologue\n::0\nA prologue.\n::buttons\n[On] >> 1\n[Off] >> 1\n"
      "::1\n::happy_end\nDone.\n" +
      typo;
  EXPECT_EQ(game->screen.reloadScript(typo), std::nullopt);
  settle();
  // Play goes on in the broken version, from memory...
  EXPECT_FALSE(progress().isLoading());
  EXPECT_FALSE(progress().isSaving());
  ASSERT_TRUE(game->choiceOffered() || game->atEnding());
  // ...and, while the author does not reply there, the store still holds the
  // game as it was.
  const auto stored = ProgressRecord::read(store).record;
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->indexDecisionArray, savedBefore->indexDecisionArray);
  EXPECT_EQ(stored->encodeValues(), savedBefore->encodeValues());
  EXPECT_EQ(stored->endsOpened, savedBefore->endsOpened);

  // Fixed: the saved game replays to where it was, and saving goes on.
  EXPECT_EQ(game->screen.reloadScript(kStory), std::nullopt);
  settle();
  EXPECT_TRUE(progress().isSaving());
  EXPECT_EQ(shown().back(), "button: Wait");
  EXPECT_EQ(progress().indexDecisionArray, (Decisions{0}));
  ASSERT_TRUE(game->choose(0));
  settle();
  EXPECT_EQ(ProgressRecord::read(store).record->indexDecisionArray, (Decisions{0, 0}));
  // A restart finds the game where it is now.
  const Shown now = shown();
  launch(kStory);
  settle();
  EXPECT_EQ(shown(), now);
}

// In a preview the author is the player: after an edit to the point in play,
// which the saved game no longer replays, a reply where the replay came to
// rest makes this the game; the one before is kept aside; later edits
// replay to where the author is now, and saving goes on.
TEST_F(ReloadScriptTest, PlayingOnAfterAnEditToThePointInPlayKeepsThatGame) {
  const std::string story =
      "::block 0 Start\n"
      "::0\nHello.\nAre you there?\n::buttons\n[Hi] >> 1\n[Go away] >> 2\n"
      "::1\nGlad you came.\n::buttons\n[Walk] >> 3\n[Wait] >> 3\n"
      "::2\n::end\nAlone.\n"
      "::3\nThe path climbs.\n::buttons\n[Left] >> 4\n[Right] >> 4\n"
      "::4\n::happy_end\nHome.\n";
  launch(story);
  settle();
  ASSERT_TRUE(game->choose(0));
  settle();
  ASSERT_EQ(shown().back(), "button: Wait");

  // A line added to the point in play.
  std::string edited = story;
  edited.replace(edited.find("Glad you came.\n"), 15, "Glad you came.\nReally glad.\n");
  EXPECT_EQ(game->screen.reloadScript(edited), std::nullopt);
  settle();
  ASSERT_EQ(game->diagnostics.messages.size(), 1u);
  EXPECT_NE(game->diagnostics.messages[0].find("until you reply here"), std::string::npos)
      << game->diagnostics.messages[0];
  EXPECT_FALSE(progress().isSaving());

  // The author replies where the replay came to rest: this game is kept.
  ASSERT_TRUE(game->choose(0));
  settle();
  EXPECT_TRUE(progress().isSaving());
  ASSERT_EQ(game->diagnostics.messages.size(), 2u);
  EXPECT_NE(game->diagnostics.messages[1].find("this is the saved game now"), std::string::npos)
      << game->diagnostics.messages[1];
  EXPECT_EQ(ProgressRecord::read(store).record->indexDecisionArray, (Decisions{0, 0}));
  const std::string aside = "progress.before-preview";
  EXPECT_TRUE(store.data(aside));
  EXPECT_EQ(store.list(aside + ".indexDecisionArray").size(), 1u);  // the game before: "Hi"

  // Later edits, of another point, replay to where the author is now.
  const std::string base = edited;
  for (const std::string ending : {"All alone.", "Quite alone."}) {
    SCOPED_TRACE(ending);
    std::string later = base;
    later.replace(later.find("Alone."), 6, ending);
    EXPECT_EQ(game->screen.reloadScript(later), std::nullopt);
    settle();
    EXPECT_EQ(shown(),
              (Shown{"character: Hello.", "character: Are you there?", "player: Hi",
                     "character: Glad you came.", "character: Really glad.", "player: Walk",
                     "character: The path climbs.", "button: Left", "button: Right"}));
    EXPECT_TRUE(progress().isSaving());
    EXPECT_EQ(game->diagnostics.messages.size(), 2u) << game->diagnostics.messages.back();
    edited = later;
  }
  ASSERT_TRUE(game->choose(1));
  settle();
  EXPECT_EQ(ProgressRecord::read(store).record->indexDecisionArray, (Decisions{0, 0, 1}));
  // A restart finds the game where it is now.
  const Shown now = shown();
  launch(edited);
  settle();
  EXPECT_EQ(shown(), now);
}

TEST_F(ReloadScriptTest, ATextThatCannotStartIsRefusedAndTheStoryPlaysOn) {
  playToTheSecondChoice();
  const Shown before = shown();
  for (const std::string text : {"", "// only a comment\n", "::block 0 Empty\n"}) {
    SCOPED_TRACE(text);
    const auto why = game->screen.reloadScript(text);
    ASSERT_TRUE(why);
    EXPECT_FALSE(why->empty());
    settle();
    EXPECT_EQ(shown(), before);
  }
  ASSERT_TRUE(game->choose(0));
  settle();
  EXPECT_EQ(shown().back(), "newGameButtons: ");
  EXPECT_EQ(shown()[4], "player: Walk");  // still the first text
}

TEST_F(ReloadScriptTest, APausedStoryReplaysTheNewTextWhenItResumes) {
  playToTheSecondChoice();
  game->screen.didDisappear();  // the menu is open
  EXPECT_EQ(game->screen.reloadScript(kReworded), std::nullopt);
  settle();
  EXPECT_TRUE(chat().phrases.empty());
  game->screen.didAppear();
  settle();
  EXPECT_EQ(shown().back(), "button: Stay put");
}

// An author's script keeps its progress in a store of its own: one per
// script file, never the player's "settings.sqlite".
TEST(AuthorScriptStore, IsNamedAfterTheScriptsAbsolutePath) {
  const auto here = std::filesystem::current_path();
  const std::string name = storeFileNameForScript("drafts/Story.txt");
  EXPECT_EQ(name, storeFileNameForScript(here / "drafts" / "Story.txt"));
  EXPECT_EQ(name, storeFileNameForScript(here / "drafts" / "." / "Story.txt"));
  EXPECT_NE(name, storeFileNameForScript("drafts/Story2.txt"));
  EXPECT_NE(name, storeFileNameForScript("other/Story.txt"));
  EXPECT_EQ(name.rfind("script-", 0), 0u);
  EXPECT_EQ(name.size(), std::string("script-0123456789abcdef.sqlite").size());
}

}  // namespace
}  // namespace korvale::testing
