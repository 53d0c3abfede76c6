#pragma once

#include <string>
#include <string_view>

namespace korvale {

class Game;

namespace cli {

class TerminalChat;

// The terminal game's commands: a line the player typed becomes a tap, a
// reply, a rewind or help, printed through the terminal chat.
class PlaySession {
 public:
  PlaySession(Game& game, TerminalChat& chat) : game_(game), chat_(chat) {}

  // Acts on one line of input; false when the player asked to quit.
  bool handleLine(std::string_view line);
  void printHelp();

 private:
  void chooseEpisode(std::string_view argument);
  void changeReply(std::string_view argument);

  Game& game_;
  TerminalChat& chat_;
};

}  // namespace cli
}  // namespace korvale
