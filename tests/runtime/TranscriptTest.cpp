#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/Sound.h"
#include "support/GameHarness.h"

namespace korvale::testing {
namespace {

using Ops = std::vector<std::string>;

const char* kThreeAndAChoice =
    "::block 0 A\n::0\none\ntwo\nthree\n::buttons\n[a] >> 1\n[b] >> 1\n[c] >> 1\n::1\nafter";

// Sounds come from a folder of empty sound files, played by recording players.
class TranscriptTest : public GameTest {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / ("korvale-sounds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "sounds");
    for (const char* name : {"music_bg", "msg_hero", "msg_player", "button_tap", "menu_tap",
                             "switch", "show_buttons"}) {
      std::ofstream(folder / "sounds" / (std::string(name) + ".mp3")) << "";
    }
    ::setenv("KORVALE_RESOURCES", folder.c_str(), 1);
    options.audio = &audio;
  }
  void TearDown() override {
    GameTest::TearDown();
    ::unsetenv("KORVALE_RESOURCES");
    std::filesystem::remove_all(folder);
  }
  void next() { game->loop.runOne(); }

  std::filesystem::path folder;
  RecordingAudio audio;
};

TEST_F(TranscriptTest, MessagesButtonsAndAChoiceBecomeRowOperations) {
  std::vector<bool> typing;
  launch(kThreeAndAChoice);
  core().story.showTyping = [&](bool on) { typing.push_back(on); };
  EXPECT_EQ(game->view.take(), (Ops{"begin", "insert 0 fade", "end", "scroll 0 animated"}));
  EXPECT_EQ(audio.played(), std::vector<std::string>{"msg_hero"});

  next();  // a character message after a character message loses its tail
  EXPECT_EQ(game->view.take(),
            (Ops{"begin", "reload 0 none", "insert 1 fade", "end", "scroll 1 animated"}));
  next();
  EXPECT_EQ(game->view.take(),
            (Ops{"begin", "reload 1 none", "insert 2 fade", "end", "scroll 2 animated"}));
  EXPECT_TRUE(chat().phrases[0]->isRoundBubble);
  EXPECT_TRUE(chat().phrases[1]->isRoundBubble);
  EXPECT_FALSE(chat().phrases[2]->isRoundBubble);
  audio.played();
  typing.clear();

  next();  // the three buttons come within one step; sound and scroll wait for the last
  EXPECT_EQ(game->view.take(), (Ops{"begin", "insert 3 fade", "end", "begin", "insert 4 fade",
                                    "end", "begin", "insert 5 fade", "end", "scroll 5 animated"}));
  EXPECT_EQ(audio.played(), std::vector<std::string>{"show_buttons"});
  EXPECT_EQ(typing, std::vector<bool>{false});
  EXPECT_EQ(chat().buttonsCount, 3);

  ASSERT_TRUE(game->choose(1));
  EXPECT_EQ(game->view.take(),
            (Ops{"begin", "delete 5,4 fade", "reload 3 fade", "end", "scroll 3 animated"}));
  EXPECT_EQ(audio.played(), (std::vector<std::string>{"button_tap", "msg_player"}));
  EXPECT_EQ(typing.back(), true);
  EXPECT_EQ(chat().buttonsCount, 0);
  EXPECT_EQ(chat().phrases.size(), 4u);
  EXPECT_EQ(chat().phrases.back()->text, "b");
  EXPECT_EQ(chat().phrases.back()->phraseType, Phrase::Type::player);
}

TEST_F(TranscriptTest, ASingleButtonGetsItsSoundAtOnceAndIsReloadedAsTheReply) {
  launch("::block 0 A\n::0\n::buttons\n[only] >> 1\n::1\n::writer\nwind\n::writer\n::end\nfell");
  EXPECT_EQ(game->view.take(), (Ops{"begin", "insert 0 fade", "end", "scroll 0 animated"}));
  EXPECT_EQ(audio.played(), std::vector<std::string>{"show_buttons"});
  ASSERT_TRUE(game->choose(0));
  EXPECT_EQ(game->view.take(), (Ops{"begin", "reload 0 fade", "end", "scroll 0 animated"}));
  settle();
  // Writer and ending lines sound like a message; the ending's entry like buttons.
  EXPECT_EQ(audio.played(), (std::vector<std::string>{"button_tap", "msg_player", "msg_hero",
                                                      "msg_hero", "show_buttons"}));
  EXPECT_TRUE(game->view.editing);
}

TEST_F(TranscriptTest, WithoutAutoScrollRowsArriveButTheChatStays) {
  launch("::block 0 A\n::0\none\ntwo");
  game->view.take();
  chat().autoScroll = false;
  next();
  EXPECT_EQ(game->view.take(), (Ops{"begin", "reload 0 none", "insert 1 fade", "end"}));
  EXPECT_EQ(audio.played(), (std::vector<std::string>{"msg_hero", "msg_hero"}));
}

TEST_F(TranscriptTest, SoundsFollowTheSwitches) {
  launch("::block 0 A\n::0\none\ntwo");
  EXPECT_EQ(audio.volumes.at("music_bg"), 0.5f);
  EXPECT_EQ(audio.loops.at("music_bg"), -1);
  EXPECT_EQ(audio.volumes.at("button_tap"), 0.2f);
  EXPECT_EQ(audio.volumes.at("msg_hero"), 0.4f);
  audio.log.clear();
  progress().soundOn = false;
  next();
  EXPECT_TRUE(audio.log.empty());
  progress().soundOn = true;
  core().sound->playHeroMessage();  // an effect restarts instead of overlapping
  EXPECT_EQ(audio.log, (std::vector<std::string>{"pause msg_hero", "rewind msg_hero", "play msg_hero"}));
  audio.log.clear();
  core().sound->updateMusic();
  core().sound->pauseMusic();  // the background: it resumes where it was
  progress().musicOn = false;
  core().sound->updateMusic();  // switched off: back to the start
  EXPECT_EQ(audio.log, (std::vector<std::string>{"play music_bg", "pause music_bg", "pause music_bg",
                                                 "rewind music_bg"}));
}

// A tap skips the pause wherever the player has scrolled the chat, and only
// while no reply row is swiped open; scrolling decides whether the chat
// follows new rows.
TEST_F(TranscriptTest, TapSkipsThePauseWhereverTheChatIsScrolledUnlessAReplyIsOpen) {
  launch("::block 0 A\n::0\none\ntwo\nthree\nfour");
  game->screen.tap();
  EXPECT_EQ(chat().phrases.size(), 2u);
  game->screen.scrolled(2000, 100, 800, 36);  // scrolled up by far more than the footer
  EXPECT_FALSE(chat().autoScroll);
  game->view.take();
  game->screen.tap();
  EXPECT_EQ(chat().phrases.size(), 3u);
  for (const auto& op : game->view.take())
    EXPECT_EQ(op.rfind("scroll", 0), std::string::npos) << op << ": the chat stays where it is";
  game->screen.scrolled(2000, 1170, 800, 36);  // back within a footer of the bottom
  EXPECT_TRUE(chat().autoScroll);
  game->screen.replySwipeChanged(true);
  game->screen.tap();
  EXPECT_EQ(chat().phrases.size(), 3u);
  game->screen.replySwipeChanged(false);
  game->screen.tap();
  EXPECT_EQ(chat().phrases.size(), 4u);
}

TEST_F(TranscriptTest, BackgroundCancelsThePauseAndReturnWaitsItAgain) {
  launch("::block 0 A\n::0\none\ntwo");
  game->loop.advance(2.0);
  game->screen.didEnterBackground();
  game->loop.advance(30);
  EXPECT_EQ(chat().phrases.size(), 1u);
  game->screen.didBecomeActive();
  game->loop.advance(2.4);
  EXPECT_EQ(chat().phrases.size(), 1u);
  game->loop.advance(0.1);
  EXPECT_EQ(chat().phrases.size(), 2u);
}

TEST_F(TranscriptTest, ReloadAllOfAnEmptyTranscriptHidesTypingAndDoesNotScroll) {
  launch("::block 0 A\n::0\nx");
  core().story.clearStory();
  game->view.take();
  bool typing = true;
  core().story.showTyping = [&](bool on) { typing = on; };
  chat().reloadAll();
  EXPECT_EQ(game->view.take(), (Ops{"reloadData", "alpha 0", "fade to 1 in 0.25"}));
  EXPECT_FALSE(typing);
}

// A row shows at most so many characters of a message, never cutting one
// in two (a letter with its accents stays whole), and says what it left out.
TEST(ShownText, AMessageTooLongIsCutBetweenCharactersAndSaysHowMuchIsLeft) {
  MemorySettingsStore store;
  HeadlessGame game(store, [](const std::string&) { return std::string("::block 0 A\n::0\nx"); });
  ChatScreen& screen = game.game.chatScreen;
  const std::string letter = "e\xCC\x81\xCC\xA3";  // e with two combining accents: one character
  std::string text;
  for (std::size_t i = 0; i < ChatScreen::kLongestShownText + 7; ++i) text += letter;
  const std::string shown = screen.shownText(text);
  const auto cut = shown.find("…");
  ASSERT_NE(cut, std::string::npos);
  EXPECT_EQ(cut, ChatScreen::kLongestShownText * letter.size());
  // Seven characters of three code points each were left out.
  EXPECT_NE(shown.find("21"), std::string::npos) << shown.substr(cut);
  for (const std::string& whole :
       {std::string("short"), std::string(ChatScreen::kLongestShownText, 'y')})
    EXPECT_EQ(screen.shownText(whole), whole);
}

}  // namespace
}  // namespace korvale::testing
