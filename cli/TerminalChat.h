#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ChatView.h"

namespace korvale {

class Game;
class Phrase;
class Script;
class TableViewPhrases;

namespace cli {

// What the terminal the chat is printed on can do.
struct TerminalSettings {
  // Takes colours and cursor movements (a terminal, not a file or a pipe).
  bool ansi = false;
  // Shows what the player types: input comes from the same terminal.
  bool echoesInput = false;
  // Columns per line, asked before each print (the window may be resized).
  std::function<std::size_t()> width = [] { return std::size_t{80}; };
};

// The chat drawn as lines of a terminal: rows are printed as they arrive,
// wrapped between words to the terminal's width; the offered buttons as a
// numbered list; an ending as a panel that says what can be done next; and
// the typing indicator as a short line that the next row replaces. The view
// keeps a copy of the rows it has printed, so that a reload of rows already
// on the screen prints nothing again.
class TerminalChat final : public ChatView {
 public:
  TerminalChat(std::ostream& out, TerminalSettings settings);

  // The game whose transcript this view draws; set once the game is made.
  Game* game = nullptr;

  void beginUpdates() override {}
  void endUpdates() override {}
  void insertRows(const std::vector<int>& rows, RowAnimation) override;
  void deleteRows(const std::vector<int>& rows, RowAnimation) override;
  void reloadRows(const std::vector<int>& rows, RowAnimation) override;
  void reloadData() override;
  void scrollToRow(int, bool) override {}
  void setAlpha(double) override {}
  void animateAlpha(double, double) override {}
  void setEditing(bool, bool) override {}
  void showProgressIndicator() override {}
  void hideProgressIndicator() override {}

  void showTyping(bool on);
  // Play is over: the typing indicator goes, so that what the terminal shows
  // next starts on a line of its own.
  void close();

  // Called when a row of reply buttons has been printed.
  std::function<void()> onButtonsShown;

  // A text of the tool itself (help, answers to commands): dim and wrapped.
  void note(std::string_view text, std::size_t indent = 2);
  // The tool's text of this key, in the game's language.
  std::string text(std::string_view key) const;

  // The terminal has echoed this many typed lines under the chat: they are
  // taken off the screen, with the typing indicator they were typed after.
  void inputEchoed(std::size_t lines);
  // Typed lines were echoed while play was writing: clearing lines above
  // the cursor would clear the story's, so only what play itself wrote at
  // the cursor is taken back (the typing indicator the echo may follow).
  void inputEchoedAbove();
  // Shows a command the player typed, in place of its echo.
  void showTyped(std::string_view line);
  // The input has been acted on: the typing indicator returns if the story
  // still pauses.
  void inputHandled();

 private:
  enum class Style { plain, dim, bold };

  const TableViewPhrases& transcript() const;
  std::size_t width() const;
  // Prints the text wrapped to the width: the first line after `prefix`,
  // the others lined up under the text.
  void print(std::string_view text, std::size_t indent, std::string_view prefix, Style style);
  std::string styled(const std::string& line, Style style) const;
  void hideTyping();
  // The typing indicator is wanted and the story pauses before a message
  // of the other character (not before buttons only, nor an ending's panel).
  bool typingDue() const;
  void drawTypingIfDue();
  void printRow(std::size_t row);
  void printEpisodeTitle(const Phrase& p);
  void printEndingKind(const Phrase& p);
  void printEndingPanel(const Phrase& ending, bool kindShown);

  std::ostream& out_;
  TerminalSettings settings_;
  // The transcript entries on the screen, in row order.
  std::vector<const Phrase*> onScreen_;
  bool typingWanted_ = false;
  bool typingShown_ = false;
  // The block of the last row printed: a row of another block starts an episode.
  std::optional<std::int64_t> shownBlock_;
};

// The numbers the player types for episodes: block numbers counted from 1.
std::vector<std::int64_t> episodeNumbers(const Script& script);
// The number of the player's replies in the transcript (they count from 1).
std::size_t replyCount(const TableViewPhrases& transcript);
// Numbers as short ranges: "1–3, 5".
std::string numberRanges(const std::vector<std::int64_t>& sortedNumbers);
// The text with each "%@" replaced by the next argument.
std::string fillIn(std::string text, const std::vector<std::string>& arguments);

}  // namespace cli
}  // namespace korvale
