#include "app/Menu.h"
#include "app/ReadAloud.h"
#include "platform/RecordingSpeechSynthesizer.h"
#include "support/GameHarness.h"

namespace korvale::testing {
namespace {

// Narration, two messages, a choice, then one more message after it.
const char* kOpening =
    "::block 0 A\n::0\n::writer\nSunday.\n::writer\nHi there.\nAre you up?\n"
    "::buttons\n[Yes] >> 1\n[No!] >> 1\n::1\nGood.\nSleep well.";
// Three short messages: each pause is the shortest there is.
const char* kThreeMessages = "::block 0 A\n::0\none\ntwo\nthree";
constexpr double kShortestPause = 2.5;
// Past a short message's pause, and short of the time a hung voice gets.
constexpr double kPastThePause = 6;

class ReadAloudTest : public GameTest {
 protected:
  void SetUp() override {
    options.speech = &voice;
    store.setBool("readAloud", true);
  }
  // What was asked to be said, in order.
  std::vector<std::string> said() const {
    std::vector<std::string> out;
    for (const auto& u : voice.said) out.push_back(u.text);
    return out;
  }
  // Lets each message be said at once, and its pause run out, until the
  // story waits for the player.
  void listenToTheEnd() {
    for (int i = 0; i < 100; ++i) {
      voice.finish();
      game->loop.advance(60);
      if (core().story.state() == Story::State::choosing && !voice.speaking) return;
    }
    FAIL() << "the story never came to rest";
  }

  RecordingSpeechSynthesizer voice;
};

TEST_F(ReadAloudTest, EachNewEntryIsSaidInTurnThenTheRepliesOnOffer) {
  launch(kOpening);
  // The voice was asked to get ready before the first message.
  ASSERT_GE(voice.calls.size(), 2u);
  EXPECT_EQ(voice.calls[0], "prepare");
  listenToTheEnd();
  EXPECT_EQ(said(), (std::vector<std::string>{"Sunday.", "Nika: Hi there.", "Are you up?",
                                              "Replies. 1: Yes. 2: No!"}));
  ASSERT_TRUE(game->choose(0));
  listenToTheEnd();
  // The player's own reply is not read; the next message names its speaker again.
  EXPECT_EQ(said(),
            (std::vector<std::string>{"Sunday.", "Nika: Hi there.", "Are you up?",
                                      "Replies. 1: Yes. 2: No!", "Nika: Good.", "Sleep well."}));
  for (const auto& u : voice.said) EXPECT_EQ(u.language, "en") << u.text;
}

TEST_F(ReadAloudTest, NothingIsSaidWhenTheSwitchIsOffOrThePlatformCannotSpeak) {
  store.setBool("readAloud", false);
  launch(kOpening);
  listenToTheEnd();
  EXPECT_TRUE(voice.calls.empty()) << "not even readied";
  EXPECT_FALSE(core().readAloud.isOn());

  options.speech = nullptr;
  store = MemorySettingsStore{};
  store.setBool("readAloud", true);
  launch(kThreeMessages);
  EXPECT_FALSE(core().readAloud.canSpeak());
  EXPECT_FALSE(core().readAloud.isOn());
  game->loop.advance(kShortestPause + 0.05);
  EXPECT_EQ(chat().phrases.size(), 2u);  // the pauses run as ever
  EXPECT_TRUE(voice.calls.empty());
}

TEST_F(ReadAloudTest, APauseLastsAsLongAsTheSpeechAndNoLonger) {
  launch(kThreeMessages);
  ASSERT_EQ(chat().phrases.size(), 1u);
  // The speech outlasts the pause: the next message waits for its end.
  game->loop.advance(kPastThePause);
  EXPECT_EQ(chat().phrases.size(), 1u);
  EXPECT_EQ(core().story.state(), Story::State::pausing);
  voice.finish();
  EXPECT_EQ(chat().phrases.size(), 2u);
  EXPECT_EQ(said().back(), "two");
  // A speech shorter than the pause leaves the pause as it was.
  game->loop.advance(1);
  voice.finish();
  game->loop.advance(kShortestPause - 1 - 0.05);
  EXPECT_EQ(chat().phrases.size(), 2u);
  game->loop.advance(0.1);
  EXPECT_EQ(chat().phrases.size(), 3u);
}

TEST_F(ReadAloudTest, ATapSkipsThePauseAndTheSpeechWithIt) {
  launch(kThreeMessages);
  game->loop.advance(kPastThePause);
  ASSERT_EQ(chat().phrases.size(), 1u);
  game->screen.tap();
  EXPECT_EQ(chat().phrases.size(), 2u);
  EXPECT_EQ(said(), (std::vector<std::string>{"Nika: one", "two"}));
  // The finish of what was cut off cannot end the new pause early.
  voice.finish();
  game->loop.advance(kShortestPause - 0.05);
  EXPECT_EQ(chat().phrases.size(), 2u);
}

TEST_F(ReadAloudTest, OnePerTapStillWaitsForTheTapAfterTheSpeech) {
  store.setData("readingSpeed", "perTap");
  launch(kThreeMessages);
  voice.finish();
  game->loop.advance(3600);
  EXPECT_EQ(chat().phrases.size(), 1u);
  game->screen.tap();
  EXPECT_EQ(chat().phrases.size(), 2u);
}

TEST_F(ReadAloudTest, TheReplyCutsOffTheRepliesBeingRead) {
  launch(kOpening);
  // Each message is said to its end, until the replies are being read.
  for (int i = 0; i < 10 && core().story.offeredButtons().empty(); ++i) {
    voice.finish();
    game->loop.advance(kPastThePause);
  }
  ASSERT_TRUE(voice.speaking);
  ASSERT_EQ(said().back(), "Replies. 1: Yes. 2: No!");
  ASSERT_TRUE(game->choose(1));
  EXPECT_FALSE(voice.speaking);
  EXPECT_EQ(voice.calls.back(), "stop");
  game->loop.advance(10);
  EXPECT_EQ(said().back(), "Nika: Good.");
}

TEST_F(ReadAloudTest, AVoiceThatNeverEndsHoldsAPauseOnlySoLong) {
  launch(kThreeMessages);
  // A voice that has never finished may be starting its service.
  const double limit = ReadAloud::longestSpeech("Nika: one") + ReadAloud::kStartAllowance;
  game->loop.advance(limit - 0.05);
  EXPECT_EQ(chat().phrases.size(), 1u);
  game->loop.advance(0.1);
  EXPECT_EQ(chat().phrases.size(), 2u);
  EXPECT_EQ(std::count(voice.calls.begin(), voice.calls.end(), "stop"), 1) << "the hung voice is stopped";
  // The player is told once, however often the voice hangs.
  game->loop.advance(ReadAloud::longestSpeech("two") + ReadAloud::kStartAllowance + 0.1);
  EXPECT_EQ(chat().phrases.size(), 3u);
  EXPECT_EQ(std::count(game->diagnostics.notices.begin(), game->diagnostics.notices.end(),
                       "notice_read_aloud_failed"),
            1);
}

TEST_F(ReadAloudTest, OnceTheVoiceHasSpokenAHangIsCutShort) {
  launch(kThreeMessages);
  voice.finish();                             // "Nika: one", said to its end
  game->loop.advance(kShortestPause + 0.05);  // "two" came, and is said, at the pause's end
  ASSERT_EQ(chat().phrases.size(), 2u);
  game->loop.advance(ReadAloud::longestSpeech("two") - 0.15);
  EXPECT_EQ(chat().phrases.size(), 2u);
  game->loop.advance(0.2);
  EXPECT_EQ(chat().phrases.size(), 3u);
}

TEST_F(ReadAloudTest, AStopIsNotAnEndOfSpeech) {
  launch(kOpening);
  for (int i = 0; i < 10 && core().story.offeredButtons().empty(); ++i) {
    voice.finish("not yet started");
    game->loop.advance(kPastThePause);
  }
  ASSERT_TRUE(game->choose(0));  // cuts off the replies: the voice has still never finished
  game->loop.advance(kShortestPause + 0.5);
  ASSERT_EQ(said().back(), "Nika: Good.");
  const double limit = ReadAloud::longestSpeech("Nika: Good.") + ReadAloud::kStartAllowance;
  game->loop.advance(limit - 0.1);
  EXPECT_TRUE(voice.speaking) << "cut short as if the voice had once finished";
  EXPECT_EQ(std::count(game->diagnostics.notices.begin(), game->diagnostics.notices.end(),
                       "notice_read_aloud_failed"),
            1);
}

TEST_F(ReadAloudTest, AVoiceThatFailsTellsThePlayerOnceAndHoldsNothing) {
  launch(kThreeMessages);
  voice.finish("speech-dispatcher is not running");
  game->loop.advance(kShortestPause + 0.05);
  ASSERT_EQ(chat().phrases.size(), 2u);
  voice.finish("speech-dispatcher is not running");
  game->loop.advance(kShortestPause + 0.05);
  EXPECT_EQ(chat().phrases.size(), 3u);
  EXPECT_EQ(game->diagnostics.notices, std::vector<std::string>{"notice_read_aloud_failed"});
  ASSERT_FALSE(game->diagnostics.messages.empty());
  EXPECT_NE(game->diagnostics.messages.back().find("speech-dispatcher is not running"),
            std::string::npos);
}

TEST_F(ReadAloudTest, ARestoreSaysNothingOfTheReplayAndReadsTheRepliesOnOffer) {
  launch(kOpening);
  listenToTheEnd();
  voice.said.clear();
  launch(kOpening);  // the same store: the saved game is replayed
  ASSERT_TRUE(game->finishReplay());
  game->runDueTasks();
  ASSERT_TRUE(core().story.offeredButtons().size() == 2u);
  EXPECT_EQ(said(), std::vector<std::string>{"Replies. 1: Yes. 2: No!"});
}

TEST_F(ReadAloudTest, TheGamesLanguageIsTheVoices) {
  launch(kThreeMessages);
  voice.finish();
  // Chosen in the menu: the chat is rebuilt in Russian as it comes back.
  game->screen.didDisappear();
  core().setLanguage("ru");
  game->screen.willAppear();
  ASSERT_TRUE(game->finishReplay());
  game->screen.didAppear();
  listenToTheEnd();
  // The rebuilt chat's next message names its speaker in Russian.
  ASSERT_EQ(voice.said.size(), 3u);
  EXPECT_EQ(voice.said[0].language, "en");
  EXPECT_EQ(voice.said[1].language, "ru");
  EXPECT_EQ(voice.said[1].text, "Ника: two");
  EXPECT_EQ(voice.said[2].language, "ru");
}

TEST_F(ReadAloudTest, TheMenuSwitchIsThereOnlyWhereTheGameCanSpeak) {
  store.setBool("readAloud", false);
  launch(kThreeMessages);
  {
    Menu menu(core());  // it goes before its game does
    EXPECT_EQ(menu.numberOfRows(1), 4);
    EXPECT_EQ(menu.rowAt(1, 3), Menu::Row::readAloud);
    EXPECT_FALSE(menu.content(Menu::Row::readAloud).switchOn);
    EXPECT_EQ(menu.content(Menu::Row::readAloud).title, "Read aloud");

    // Turned on, it says so at once (which also tries the voice), and reads on.
    menu.stateChanged(Menu::SwitchTag::readAloud, true);
    EXPECT_TRUE(store.boolValue("readAloud"));
    EXPECT_TRUE(menu.content(Menu::Row::readAloud).switchOn);
    EXPECT_EQ(said(), std::vector<std::string>{"Read aloud is on."});
    voice.finish();
    game->loop.advance(kShortestPause + 0.05);
    EXPECT_EQ(said().back(), "Nika: two");

    // Turned off, it falls silent, and a pause held for the speech ends then.
    game->loop.advance(kPastThePause);
    ASSERT_EQ(chat().phrases.size(), 2u);
    menu.stateChanged(Menu::SwitchTag::readAloud, false);
    EXPECT_EQ(voice.calls.back(), "stop");
    EXPECT_EQ(chat().phrases.size(), 3u);
    EXPECT_FALSE(store.boolValue("readAloud"));
  }

  options.speech = nullptr;
  launch(kThreeMessages);
  Menu silent(core());
  EXPECT_EQ(silent.numberOfRows(1), 3);
  EXPECT_FALSE(silent.rowAt(1, 3));
}

}  // namespace
}  // namespace korvale::testing
