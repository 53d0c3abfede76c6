#pragma once

#include <functional>
#include <string>

#include "platform/Services.h"

namespace korvale {

class Game;

// Every popup of the game, described as data and shown by the Presenter of
// the screen on top. While a popup is open over the chat the story pauses;
// the last one closed resumes it.
class Dialogs {
 public:
  enum class Screen { none, chat, menu, endings };

  explicit Dialogs(Game& game, Presenter* presenterPort);

  // The screen popups are presented on, and the port that draws them.
  Screen presenter = Screen::none;
  Presenter* presenterPort;
  int openDialogCount = 0;
  std::string duskwaterPromoMessage;

  void present(Popup popup);
  void dialogClosed();

  void askNewGame(std::function<void()> accept, bool fromRewindMenu);
  void showRewindMenu(bool fromRewindMenu);
  void rateGame();
  void showInfo(const std::string& title, const std::string& message);
  void confirm(const std::string& title, const std::string& message, std::function<void()> yes,
               std::function<void()> no);

 private:
  Game& game_;
};

}  // namespace korvale
