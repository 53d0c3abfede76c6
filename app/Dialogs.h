#pragma once

#include <functional>
#include <string>

#include "platform/Services.h"

namespace korvale {

// Every popup of the game, described as data and shown by the Presenter of
// the screen on top. While a popup is open over the chat the story pauses;
// the last one closed resumes it.
struct Dialogs {
  enum class Screen { none, chat, menu, endings };

  // The screen popups are presented on, and the port that draws them.
  static Screen presenter;
  static Presenter* presenterPort;
  static int openDialogCount;
  static std::string duskwaterPromoMessage;

  static void present(Popup popup);
  static void dialogClosed();

  static void askNewGame(std::function<void()> accept, bool fromRewindMenu);
  static void showRewindMenu(bool fromRewindMenu);
  static void rateGame();
  static void showInfo(const std::string& title, const std::string& message);
  static void confirm(const std::string& title, const std::string& message,
                      std::function<void()> yes, std::function<void()> no);

  static void reset();
};

}  // namespace korvale
