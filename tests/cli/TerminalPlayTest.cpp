#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Game.h"
#include "cli/CliTestSupport.h"
#include "cli/PlaySession.h"
#include "cli/TerminalChat.h"
#include "cli/TerminalText.h"
#include "engine/Phrase.h"
#include "engine/Resources.h"
#include "engine/Story.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/RecordingChatView.h"
#include "platform/SettingsStore.h"
#include "platform/VirtualEventLoop.h"

namespace korvale::cli {
namespace {

using testing::fixturePath;
using testing::readText;

// What a terminal shows after the bytes written to it: enough of a terminal
// for the tool's output (text, line feeds, carriage returns, cursor up, and
// clearing to the end of the line or the screen; colours are dropped).
class Screen {
 public:
  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t j = i + 2;
        int n = 0;
        bool digits = false;
        while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
          if (bytes[j] != ';') {
            n = n * 10 + (bytes[j] - '0');
            digits = true;
          }
          ++j;
        }
        if (j < bytes.size()) control(bytes[j], digits ? n : 1);
        i = j;
      } else if (c == '\n') {
        ++row;
        col = 0;
        if (row == lines.size()) lines.emplace_back();
      } else if (c == '\r') {
        col = 0;
      } else {
        std::string& line = lines[row];
        if (line.size() < col) line.resize(col, ' ');
        if (col < line.size()) {
          line[col] = c;
        } else {
          line.push_back(c);
        }
        ++col;
      }
    }
  }

  std::vector<std::string> lines{""};
  std::size_t row = 0;
  std::size_t col = 0;

 private:
  void control(char command, int n) {
    switch (command) {
      case 'A':
        row -= std::min<std::size_t>(row, static_cast<std::size_t>(n));
        break;
      case 'K':
        lines[row].resize(std::min(lines[row].size(), col));
        break;
      case 'J':
        lines[row].resize(std::min(lines[row].size(), col));
        lines.resize(row + 1);
        break;
      default:
        break;  // colours
    }
  }
};

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::size_t occurrences(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

struct WrapCase {
  const char* name;
  std::string text;
  std::size_t width;
  std::vector<std::string> lines;
};

TEST(TerminalText, WrapsBetweenWordsByColumnsAndCutsOnlyWordsWiderThanALine) {
  const WrapCase cases[] = {
      {"fits", "Snow on the pass.", 20, {"Snow on the pass."}},
      {"between words, spaces dropped at the break",
       "Snow on the   pass tonight",
       12,
       {"Snow on the", "pass tonight"}},
      {"Cyrillic counts letters, not bytes",
       "Снег идёт на перевале",
       10,
       {"Снег идёт", "на", "перевале"}},
      {"after a hyphen", "a well-known road", 8, {"a well-", "known", "road"}},
      {"wide characters take two columns", "雪雪雪雪雪", 4, {"雪雪", "雪雪", "雪"}},
      {"a word wider than a line is cut", "Aaaaaaaaaaaa b", 5, {"Aaaaa", "aaaaa", "aa b"}},
      {"line feeds break and blank lines stay", "One\n\nTwo", 10, {"One", "", "Two"}},
      {"combining marks take no column", "e\u0301e\u0301e\u0301 x", 5, {"e\u0301e\u0301e\u0301 x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wrapText(c.text, c.width), c.lines);
  }
  EXPECT_EQ(displayWidth("\033[1mbold\033[0m"), 4u);
  EXPECT_EQ(displayWidth("Корвале"), 7u);
}

TEST(TerminalText, ShowsControlCharactersInsteadOfSendingThemToTheTerminal) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text, Кириллица and 雪", "plain text, Кириллица and 雪"},
      {"title\033]0;owned\007", "title\xE2\x90\x9B]0;owned\xE2\x90\x87"},  // ESC, BEL
      {"\033[2J\033[H", "\xE2\x90\x9B[2J\xE2\x90\x9B[H"},
      {"C1 \xC2\x9B"
       "2J",
       "C1 \xEF\xBF\xBD"
       "2J"},  // an 8-bit CSI
      {"del\x7F, start of heading\x01!", "del\xE2\x90\xA1, start of heading\xE2\x90\x81!"},
      {"a\tb", "a b"},
      {"two\nlines", "two\nlines"},  // the tool's own line breaks stay
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(visibleControls(text), shown) << text;
}

// The terminal game on a virtual clock: the real chat screen and game, the
// terminal chat writing into a string, and the lines the player types.
class TerminalPlay : public ::testing::Test {
 protected:
  void start(const std::string& lang = "en",
             const std::string& fixture = "terminal_two_episodes.txt") {
    const std::string text = readText(fixturePath(fixture));
    chat = std::make_unique<TerminalChat>(out, terminal);
    GameServices services(loop, store, *chat, clock, diagnostics);
    services.seed = 1;
    game = std::make_unique<Game>(services);
    session = std::make_unique<PlaySession>(*game, *chat);
    game->chatScreen.scriptSource = [text](const std::string&) { return text; };
    game->launch();
    game->progress.lang = lang;
    game->chatScreen.load();
    game->chatScreen.willAppear();
    game->chatScreen.didAppear();
  }
  // Plays until the story waits for the player.
  void settle() { ASSERT_LT(loop.runUntilIdle(100000), 100000u); }
  // The player types a line and presses Enter; a terminal echoes it first.
  void type(const std::string& line) {
    if (terminal.echoesInput) screen.feed(take() + line + "\n");
    session->handleInput({line});
  }
  // What was printed since the last look.
  std::string take() {
    std::string text = out.str().substr(seen_);
    seen_ = out.str().size();
    return text;
  }
  void TearDown() override {
    session.reset();
    game.reset();
  }

  VirtualEventLoop loop;
  MemorySettingsStore store;
  ManualClock clock;
  RecordingDiagnostics diagnostics;
  std::ostringstream out;
  TerminalSettings terminal;
  Screen screen;
  std::unique_ptr<TerminalChat> chat;
  std::unique_ptr<Game> game;
  std::unique_ptr<PlaySession> session;

 private:
  std::size_t seen_ = 0;
};

const std::string kOpening = "The lights in the valley";

TEST_F(TerminalPlay, ANewGameShowsTheOpeningOnce) {
  start();
  settle();
  type("1");  // Stay: the happy ending of the first episode
  settle();
  take();
  type("n");
  settle();
  const std::string shown = take();
  EXPECT_EQ(occurrences(shown, kOpening), 1u) << shown;
  EXPECT_EQ(occurrences(shown, "the story so far"), 0u) << shown;
}

TEST_F(TerminalPlay, EpisodesAndRepliesCountFromOneAndTheRangeIsSaidWhenOutOfIt) {
  start();
  settle();
  type("2");  // Go: into the second episode
  settle();
  take();

  type("e 3");
  std::string shown = take();
  EXPECT_NE(shown.find("There is no episode 3 to go back to. Episodes reached: 1–2."),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("e 1: Valley"), std::string::npos) << shown;
  EXPECT_NE(shown.find("e 2: Pass"), std::string::npos) << shown;
  type("e 0");
  EXPECT_NE(take().find("There is no episode 0"), std::string::npos);

  type("r 99");
  shown = take();
  EXPECT_NE(shown.find("There is no reply 99 to change. Your replies: 1."), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("r 1: Go up the road"), std::string::npos) << shown;

  type("7");
  EXPECT_NE(take().find("There is no reply 7 to choose. Replies offered: 1–2."), std::string::npos);

  // Episode 1 is the first: back at its start, its opening is shown once.
  type("e 1");
  settle();
  shown = take();
  EXPECT_EQ(occurrences(shown, kOpening), 1u) << shown;
  EXPECT_EQ(game->progress.indexDecisionArray.size(), 0u);
  EXPECT_EQ(game->story.offeredButtons().size(), 2u);
}

// A jump to a point or block the script does not have stops the story: the
// author is told where, and no typing indicator is left waiting.
TEST_F(TerminalPlay, AJumpToNowhereSaysWhereItIsAndLeavesNoTypingIndicator) {
  struct Case {
    const char* reply;
    std::string said;
  };
  const Case cases[] = {
      {"2",
       "Line 8: point 0 of block 0 jumps to point 13, which its block does not have (it has 2 "
       "points, 0 to 1); the story cannot go on from there"},
      {"3",
       "Line 9: point 0 of block 0 jumps to block 4, which the story does not have (it has only "
       "block 0); the story cannot go on from there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    session.reset();
    game.reset();
    store = MemorySettingsStore();
    diagnostics.messages.clear();
    start("en", "play_jump_to_missing_point.txt");
    settle();
    bool typing = false;
    game->story.showTyping = [&typing, this](bool on) {
      typing = on;
      chat->showTyping(on);
    };
    type(c.reply);
    settle();
    ASSERT_EQ(diagnostics.messages.size(), 1u);
    EXPECT_EQ(diagnostics.messages[0], c.said);
    EXPECT_FALSE(typing);
  }
}

TEST_F(TerminalPlay, LongMessagesWrapBetweenWordsAtTheTerminalWidth) {
  terminal.width = [] { return std::size_t{40}; };
  start();
  settle();
  const std::string shown = take();
  std::string message;
  for (const auto& line : splitLines(shown)) {
    EXPECT_LE(displayWidth(line), 40u) << line;
    if (!message.empty() || line.find("The lights") != std::string::npos) {
      if (line.find("Will you stay?") != std::string::npos) break;
      // Lines of one message keep its indent; joined by spaces they give it back.
      ASSERT_EQ(line.rfind("  ", 0), 0u) << line;
      message += (message.empty() ? "" : " ") + line.substr(2);
    }
  }
  EXPECT_EQ(message,
            "The lights in the valley are going out one by one, and the road up to the pass is "
            "already white with the first snow of the year.");
}

TEST_F(TerminalPlay, EnterDuringAPauseLeavesNoTypingIndicatorBehind) {
  terminal.ansi = true;
  terminal.echoesInput = true;
  start();
  loop.runDue();  // the first message, then the typing indicator during its pause
  type("");       // Enter: skip the pause
  loop.runDue();
  type("h");  // a command typed during a pause
  loop.runDue();
  settle();
  screen.feed(take());
  for (const auto& line : screen.lines) EXPECT_EQ(line.find("..."), std::string::npos) << line;
  // What the player typed other than Enter stays readable.
  bool helpTyped = false;
  for (const auto& line : screen.lines) helpTyped = helpTyped || line == "  > h";
  EXPECT_TRUE(helpTyped);
}

// Enter pressed while play was still writing (during start-up) was echoed
// before play's lines: taking it back must not take the story's lines with it.
TEST_F(TerminalPlay, EnterTypedAheadErasesNothingPlayWrote) {
  terminal.ansi = true;
  terminal.echoesInput = true;
  screen.feed("\n\n\n");  // three Enters, echoed before the game had started
  start();
  loop.runDue();
  screen.feed(take());
  session->handleInput({"", "", ""}, true);
  settle();
  screen.feed(take());
  std::string shown;
  for (const auto& line : screen.lines) shown += line + "\n";
  EXPECT_NE(shown.find(kOpening), std::string::npos) << shown;
  // Every message and both replies are still there.
  for (const char* text : {"Will you stay?", "1) Stay", "2) Go"})
    EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
}

TEST_F(TerminalPlay, TheToolSpeaksTheGamesLanguage) {
  start("ru");
  settle();
  type("h");
  type("1");
  settle();
  type("r 5");
  const std::string shown = take();
  for (const std::string english :
       {"you:", "skip the pause", "There is no", "Start a new game", "quit"}) {
    EXPECT_EQ(shown.find(english), std::string::npos) << english << " in\n" << shown;
  }
  for (const std::string russian : {"вы:", "Начать заново", "Ответа 5 нет"}) {
    EXPECT_NE(shown.find(russian), std::string::npos) << russian << " not in\n" << shown;
  }
}

TEST_F(TerminalPlay, AnEndingSaysItsKindAndWhatCanBeDoneNext) {
  start();
  settle();
  type("2");  // Go
  settle();
  type("1");  // Turn back: a happy ending
  settle();
  std::string shown = take();
  // The kind of ending comes before its text; the count is of this script's own endings.
  EXPECT_LT(shown.find("*** Happy ending ***"), shown.find("You reach the valley safely."))
      << shown;
  EXPECT_EQ(occurrences(shown, "*** Happy ending ***"), 1u) << shown;
  EXPECT_NE(shown.find("A happy ending.\n  You've found 1 of 2."), std::string::npos) << shown;
  EXPECT_NE(shown.find("n — Start a new game"), std::string::npos) << shown;
  EXPECT_NE(shown.find("e 1–2 — Choose an episode"), std::string::npos) << shown;
  EXPECT_NE(shown.find("r 1–2 — Change a reply"), std::string::npos) << shown;

  type("r 2");  // Push on instead: the bad ending
  settle();
  type("2");
  settle();
  shown = take();
  EXPECT_LT(shown.find("*** Bad ending ***"), shown.find("The snow closes over the road."))
      << shown;
  // An author's script gets plain words, not the bundled story's.
  EXPECT_NE(shown.find("GAME OVER\n  GO BACK AND CHOOSE ANOTHER WAY."), std::string::npos) << shown;
  EXPECT_NE(shown.find("r 1–2 — Change a reply"), std::string::npos) << shown;
}

TEST_F(TerminalPlay, ASavedScriptIsPlayedAgainUpToWhereThePlayerWasOrKeptWhenItCannotBe) {
  start();
  settle();
  type("2");  // Go: the choice of the second episode
  settle();
  take();
  std::string text = readText(fixturePath("terminal_two_episodes.txt"));
  text.replace(text.find("The wind rises."), 15, "The wind howls.");
  session->scriptChanged("story.txt", ScriptText{text, std::nullopt});
  settle();
  std::string shown = take();
  EXPECT_NE(shown.find("story.txt was saved: the story is replayed up to where you were."),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("the story so far"), std::string::npos) << shown;
  EXPECT_NE(shown.find("The wind howls."), std::string::npos) << shown;
  EXPECT_EQ(game->story.offeredButtons().size(), 2u);

  session->scriptChanged("story.txt", ScriptText{"", "cannot read the script story.txt"});
  session->scriptChanged("story.txt", ScriptText{"no block header here\n", std::nullopt});
  settle();
  shown = take();
  EXPECT_NE(shown.find("story.txt cannot be played: cannot read the script story.txt."),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("story.txt cannot be played: it has no block"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("the story so far"), std::string::npos) << shown;
  type("1");  // Turn back, in the last version that could be played
  settle();
  EXPECT_NE(take().find("*** Happy ending ***"), std::string::npos);
}

TEST_F(TerminalPlay, EachEpisodeIsTitledWhenPlayEntersIt) {
  start();
  settle();
  std::string shown = take();
  EXPECT_LT(shown.find("Episode 1: Valley"), shown.find(kOpening)) << shown;
  type("2");  // Go: into the second episode
  settle();
  shown = take();
  EXPECT_LT(shown.find("Episode 2: Pass"), shown.find("The wind rises.")) << shown;
  EXPECT_EQ(shown.find("Episode 1"), std::string::npos) << shown;
  // Restored from the start of an episode, the story so far is titled again.
  type("e 2");
  settle();
  shown = take();
  EXPECT_LT(shown.find("Episode 1: Valley"), shown.find("Episode 2: Pass")) << shown;
}

TEST_F(TerminalPlay, AReplyTypedDuringAPauseIsTakenWhenTheButtonsCome) {
  start();
  loop.runDue();  // the opening, then the pause after it
  ASSERT_TRUE(game->story.offeredButtons().empty());
  type("2");
  EXPECT_NE(take().find("Reply 2 will be chosen"), std::string::npos);
  settle();
  EXPECT_EQ(game->progress.indexDecisionArray, (std::vector<std::int64_t>{1}));
  EXPECT_NE(take().find("The wind rises."), std::string::npos);

  // A command typed after it takes its place.
  type("e");
  settle();
  type("e 1");
  loop.runDue();
  type("2");
  type("n");
  settle();
  EXPECT_TRUE(game->progress.indexDecisionArray.empty());
  EXPECT_EQ(game->story.offeredButtons().size(), 2u);
}

TEST_F(TerminalPlay, NoTypingIndicatorWhileOnlyButtonsAreComing) {
  terminal.ansi = true;
  start();
  loop.runDue();  // the opening: another message follows it
  screen.feed(take());
  EXPECT_EQ(screen.lines.back(), "  ...");
  loop.advance(*loop.nextDueIn());  // "Will you stay?": the buttons follow it
  loop.runDue();
  ASSERT_EQ(game->story.state(), Story::State::pausing);
  screen.feed(take());
  EXPECT_NE(screen.lines.back(), "  ...");
  for (const auto& line : screen.lines) EXPECT_EQ(line.find("..."), std::string::npos) << line;
}

TEST_F(TerminalPlay, QuittingDuringAPauseLeavesTheCursorOnAnEmptyLine) {
  terminal.ansi = true;
  terminal.echoesInput = true;
  start();
  loop.runDue();  // the opening, and the typing indicator during its pause
  screen.feed(take());
  ASSERT_EQ(screen.lines.back(), "  ...");
  screen.feed("q\n");  // the terminal's echo
  EXPECT_FALSE(session->handleInput({"q"}));
  screen.feed(take());
  // The shell's prompt comes next: at the start of a line of its own.
  EXPECT_EQ(screen.col, 0u);
  EXPECT_EQ(screen.lines[screen.row], "");
  for (const auto& line : screen.lines) EXPECT_EQ(line.find("..."), std::string::npos) << line;
}

// Text from a script reaches the terminal as text: a window title, a
// clipboard write or a clear screen in it is shown, never carried out.
TEST_F(TerminalPlay, AScriptCannotDriveTheTerminal) {
  terminal.ansi = true;
  start("en", "terminal_escape_sequences.txt");
  settle();
  type("1");
  settle();
  type("e");
  type("r");
  const std::string shown = take();
  for (const std::string raw : {"\033]", "\007", "\033[2J", "\033[H", "\033[31m", "\xC2\x9B"}) {
    EXPECT_EQ(shown.find(raw), std::string::npos) << ::testing::PrintToString(raw);
  }
  const std::string esc = "\xE2\x90\x9B";  // the symbol for escape
  const std::string bell = "\xE2\x90\x87";
  for (const std::string& visible :
       {"Look" + esc + "]52;c;c2VjcmV0" + bell + " here." + esc + "[2J" + esc + "[H",  // message
        "1) Yes" + esc + bell,                                                         // button
        "Title" + esc + "]0;owned" + bell,  // episode title and list
        "The end" + bell + "."}) {
    EXPECT_NE(shown.find(visible), std::string::npos) << visible << " not in\n" << shown;
  }
}

// "You've found N of M" counts the endings of the script in play: the
// bundled story's ten, with its own lines, and not a key that names no
// ending of it (one kept from an earlier version of the script).
TEST(EndingMessage, CountsTheHappyEndingsOfTheScriptInPlay) {
  VirtualEventLoop loop;
  MemorySettingsStore store;
  ManualClock clock;
  RecordingDiagnostics diagnostics;
  RecordingChatView view;
  GameServices services(loop, store, view, clock, diagnostics);
  Game game(services);
  game.launch();
  game.progress.lang = "en";
  game.chatScreen.load();  // the bundled story
  const auto& endings = game.chatScreen.happyEndingsInStory();
  ASSERT_EQ(endings.size(), 10u);
  game.progress.endsOpened = {*endings.begin(), *std::next(endings.begin()), "99:99"};
  const auto happy = Phrase::create("", {}, {}, Phrase::Type::newGameButtons, 0);
  happy->isHappyEnd = true;
  EXPECT_EQ(game.chatScreen.endingMessage(*happy), "A happy ending!\nYou've found 2 of 10.");
  game.progress.endsOpened.insert(endings.begin(), endings.end());
  EXPECT_EQ(game.chatScreen.endingMessage(*happy),
            "All 10 happy endings found.\nThe mountain has no secrets from you now.");
}

}  // namespace
}  // namespace korvale::cli
