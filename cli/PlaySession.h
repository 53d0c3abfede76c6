#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvale {

class Game;
struct ScriptText;

namespace cli {

class TerminalChat;

// The terminal game's commands: a line the player typed becomes a tap, a
// reply, a rewind or help, answered through the terminal chat in the game's
// language. Replies, episodes and the player's own replies count from 1.
class PlaySession {
 public:
  // Attaches the chat to the game: it draws its transcript and typing.
  PlaySession(Game& game, TerminalChat& chat);

  // Acts on the lines of one read of the input, in order; false when the
  // player asked to quit. `typedAhead`: they were typed while play was
  // still writing, so their echo is somewhere among its lines, not under
  // them, and is left where it is.
  bool handleInput(const std::vector<std::string>& lines, bool typedAhead = false);
  // Acts on one line of input; false when the player asked to quit.
  bool handleLine(std::string_view line);
  void printHelp();
  // The script file being played was saved: the story is reloaded from its
  // new text and replayed to where the player was, or, when the text cannot
  // be read or played, the reason is shown and the story plays on unchanged.
  void scriptChanged(const std::string& file, const ScriptText& source);

 private:
  void chooseReply(std::int64_t number, const std::string& typed);
  // A reply number typed while the story was still pausing is taken when
  // the buttons come.
  void takeKeptReply();
  void chooseEpisode(std::string_view argument);
  void changeReply(std::string_view argument);

  Game& game_;
  TerminalChat& chat_;
  std::optional<std::pair<std::int64_t, std::string>> keptReply_;
};

}  // namespace cli
}  // namespace korvale
