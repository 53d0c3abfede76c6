#include "app/Hooks.h"
#include "app/UserAnalytics.h"
#include "support/GameHarness.h"

namespace korvale::testing {
namespace {

using Shown = std::vector<std::string>;
using Decisions = std::vector<std::int64_t>;

// Two choices around a random draw, then a second episode and its endings.
const char* kStory =
    "::block 0 Start\n"
    "::0\nHello.\n::buttons\n[Hi] >> 1\n[Go away] >> 2\n"
    "::1\nGlad you came.\n|| 50% ++luck || 50% --luck ||\n::buttons\n[Walk] >> 3\n[Wait] >> 3\n"
    "::2\n::end\nAlone.\n"
    "::3\nThe road.\n>> block 1\n"
    "::block 1 Pass\n"
    "::0\nAt the pass.\n::buttons\n[Cross] >> 1\n??luck?? [Lucky] >> 1\n"
    "::1\n::happy_end\nHome.\n";

class ReplayTest : public GameTest {
 protected:
  // Plays the whole path: Hi, Walk, Cross.
  void playToTheEnd() {
    launch(kStory, 7);
    settle();
    ASSERT_TRUE(game->choose(0));
    settle();
    ASSERT_TRUE(game->choose(0));
    settle();
    ASSERT_TRUE(game->choose(0));
    settle();
    ASSERT_TRUE(game->atEnding());
  }
};

TEST_F(ReplayTest, ARestartRestoresTheSameChatByReplay) {
  playToTheEnd();
  const Shown before = shown();
  const Decisions decisions = progress().indexDecisionArray;
  ASSERT_EQ(decisions.size(), 4u);  // three buttons and one draw
  const auto items = core().story.script->items;

  launch(kStory, 99);  // another seed: the saved draw is used, not a new one
  EXPECT_TRUE(progress().isLoading());
  EXPECT_TRUE(chat().phrases.size() < before.size());  // the replay needs its jumps
  settle();
  EXPECT_FALSE(progress().isLoading());
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(progress().indexDecisionArray, decisions);
  EXPECT_EQ(core().story.script->items, items);
  EXPECT_EQ(game->loop.now(), 0);  // no pause was waited
  // Nothing reached the table during the replay; then the chat was shown at once.
  const auto ops = game->view.take();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "reloadData"), 1);
  EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [](auto& o) { return o.rfind("insert", 0) == 0; }), 0);
}

TEST_F(ReplayTest, AChoiceToAskAgainIsOfferedAgain) {
  launch(kStory);
  settle();
  ASSERT_TRUE(game->choose(0));
  settle();  // "Glad you came." and the Walk/Wait choice are shown and saved
  const Shown before = shown();
  EXPECT_FALSE(progress().buttonPressed);
  launch(kStory);
  settle();
  EXPECT_EQ(shown(), before);
  EXPECT_TRUE(game->choiceOffered());
  EXPECT_EQ(progress().indexDecisionArray.size(), 2u);  // Hi and the draw
}

TEST_F(ReplayTest, AnAnsweredChoiceIsAnsweredAgainWhenTheGameStoppedRightAfter) {
  launch(kStory);
  settle();
  ASSERT_TRUE(game->choose(1));  // "Go away": the process ends before the next message
  EXPECT_TRUE(progress().buttonPressed);
  launch(kStory);
  settle();
  EXPECT_EQ(shown(), (Shown{"character: Hello.", "player: Go away", "end: Alone.", "newGameButtons: "}));
  EXPECT_EQ(progress().badEndsCount, 1);  // the replay itself found nothing
}

TEST_F(ReplayTest, ChangingAReplyKeepsOnlyEarlierDecisions) {
  playToTheEnd();
  const auto ends = progress().endsOpened;
  const auto draw = progress().indexDecisionArray[1];
  game->screen.changeReply(reply(1));  // "Walk"
  settle();
  EXPECT_EQ(progress().indexDecisionArray, (Decisions{0, draw}));
  EXPECT_TRUE(game->choiceOffered());
  EXPECT_EQ(shown().back(), "button: Wait");
  EXPECT_EQ(progress().endsOpened, ends);
  EXPECT_EQ(core().userAnalytics.replyReturnsCount, 1);
  EXPECT_EQ(store.intValue("replyReturnsCount"), 1);
  EXPECT_TRUE(game->screen.isTableViewTapActive);

  ASSERT_TRUE(game->choose(1));  // Wait, this time
  settle();
  EXPECT_EQ(progress().indexDecisionArray, (Decisions{0, draw, 1}));

  game->screen.changeReply(reply(0));  // the first reply of the game
  settle();
  EXPECT_TRUE(progress().indexDecisionArray.empty());
  EXPECT_EQ(shown(), (Shown{"character: Hello.", "button: Hi", "button: Go away"}));
  EXPECT_EQ(core().userAnalytics.replyReturnsCount, 2);
}

TEST_F(ReplayTest, ChangingAReplyFromASwipeFadesOutThenRebuilds) {
  launch(kStory);
  settle();
  ASSERT_TRUE(game->choose(0));
  settle();
  game->view.take();
  game->screen.beginChangeReply(reply(0));
  EXPECT_EQ(game->view.take(), (std::vector<std::string>{"indicator on", "fade to 0 in 0.3"}));
  game->loop.advance(0.29);
  EXPECT_EQ(chat().phrases.size(), 5u);
  settle();
  EXPECT_EQ(shown(), (Shown{"character: Hello.", "button: Hi", "button: Go away"}));
  EXPECT_FALSE(game->view.progressIndicatorShown);
  EXPECT_EQ(game->view.alpha, 1);
}

TEST_F(ReplayTest, NewGameKeepsEndingsAndCountsItself) {
  playToTheEnd();
  core().chatCell.onNewGame();
  EXPECT_TRUE(game->view.progressIndicatorShown);
  settle();
  EXPECT_EQ(shown(), (Shown{"character: Hello.", "button: Hi", "button: Go away"}));
  EXPECT_TRUE(progress().indexDecisionArray.empty());
  EXPECT_EQ(progress().endsOpened.size(), 1u);
  EXPECT_EQ(core().userAnalytics.newGameReturnsCount, 1);
  EXPECT_EQ(core().userAnalytics.episodeReturnsCount, 0);
  EXPECT_EQ(store.intValue("newGameReturnsCount"), 1);
}

TEST_F(ReplayTest, GoingToAnEpisodeReplaysToItsFirstPhrase) {
  playToTheEnd();
  const auto firstThree = Decisions(progress().indexDecisionArray.begin(),
                                    progress().indexDecisionArray.begin() + 3);
  core().chatCell.onChooseEpisode(1);
  settle();
  EXPECT_EQ(progress().indexDecisionArray, firstThree);
  EXPECT_EQ(shown().back(), "button: Cross");
  EXPECT_EQ(core().userAnalytics.episodeReturnsCount, 1);
  // Episode 0 is a new game counted as an episode return.
  core().chatCell.onChooseEpisode(0);
  settle();
  EXPECT_TRUE(progress().indexDecisionArray.empty());
  EXPECT_EQ(core().userAnalytics.episodeReturnsCount, 2);
  EXPECT_EQ(core().userAnalytics.newGameReturnsCount, 0);
}

TEST_F(ReplayTest, RewindMenuFormsReturnToTheChatBeforePlaying) {
  playToTheEnd();
  int returned = 0;
  game->screen.popToChat = [&] { ++returned; };
  core().rewindController.onNewGame();
  settle();
  EXPECT_EQ(returned, 1);
  EXPECT_TRUE(chat().phrases.empty());  // the chat screen starts it when it appears
  game->screen.didAppear();
  EXPECT_EQ(shown(), (Shown{"character: Hello."}));
}

TEST_F(ReplayTest, AReplayThatCanNeverReachItsTargetEndsWhereItComesToRest) {
  launch(kStory);
  for (int button : {0, 1, 0}) {  // Hi, Wait, Cross
    settle();
    ASSERT_TRUE(game->choose(button));
  }
  settle();
  ASSERT_TRUE(game->atEnding());
  // The script changed since the save: "Wait" is gone, so the saved decision
  // matches no button and the saved ending can never be reached.
  std::string changed = kStory;
  changed.replace(changed.find("[Walk] >> 3\n[Wait] >> 3"), 23, "[Walk] >> 3");
  launch(changed);
  settle();
  EXPECT_FALSE(progress().isLoading());
  EXPECT_EQ(shown().back(), "button: Walk");
  EXPECT_EQ(progress().indexDecisionArray.size(), 2u);  // Hi and the draw; the rest is dropped
  EXPECT_EQ(game->view.alpha, 1);                       // the chat is shown
  const auto saved = ProgressRecord::read(store).record;
  EXPECT_EQ(saved->indexDecisionArray.size(), 2u);
  EXPECT_EQ(saved->indexLastPoint, 1);
  // The player goes on from there, and a restart no longer stalls.
  ASSERT_TRUE(game->choose(0));
  EXPECT_EQ(progress().indexDecisionArray.size(), 3u);
  settle();
  const Shown before = shown();
  launch(changed);
  settle();
  EXPECT_EQ(shown(), before);
}

TEST_F(ReplayTest, AQueuedJumpIsDroppedByARewind) {
  launch(kStory);
  settle();
  ASSERT_TRUE(game->choose(0));  // its jump is queued
  game->screen.changeReply(reply(0));
  settle();
  EXPECT_EQ(shown(), (Shown{"character: Hello.", "button: Hi", "button: Go away"}));
}

}  // namespace
}  // namespace korvale::testing
