#pragma once

#include <cstdint>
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
  // The colours every popup is drawn with (set at launch).
  PopupAppearance appearance;
  // The promotion's texts, from the remote configuration.
  std::string duskwaterPromoMessage;
  std::string duskwaterMenuMessage;

  // Shows the popup; its own completion, if any, runs before dialogClosed.
  void present(Popup popup);
  void dialogClosed();
  // There is a screen to present on and a port that draws popups.
  bool canPresent() const;

  // Whether the game may leave reminders: allow or not now. Closed any other
  // way, the answer is not now.
  void askNotificationPermission(std::function<void(bool allowed)> answer);

  void askNewGame(std::function<void()> accept, bool fromRewindMenu);
  // The rewind menu: a new game, an episode, or how to change a reply.
  void showRewindMenu(bool fromRewindMenu);
  // The episodes entered in this playthrough; a row asks for confirmation,
  // then hands its block to `accept`.
  void chooseEpisode(std::function<void(std::int64_t block)> accept);
  void askRewindStory(std::int64_t block, const std::string& rowTitle,
                      std::function<void(std::int64_t block)> accept);
  // How to change a reply; it has no buttons of its own.
  void showChangeReplyInfo();
  void showLanguageChooser();
  // Sharing on a desktop: the text, the link and the picture, with a button
  // that copies the text (which completes the share).
  void shareGame();
  void rateGame();
  // The companion game's promotion: over the chat it offers to download or
  // not now; from the menu it also offers to remove the menu row, after
  // which `afterHiding` runs.
  void showDuskwaterPromo(bool fromMenu, std::function<void()> afterHiding = nullptr);
  void downloadDuskwater(bool fromMenu);
  void askHideDuskwater(bool fromMenu, std::function<void()> afterHiding);
  void hideDuskwater(bool fromMenu, const std::function<void()>& afterHiding);
  void showInfo(const std::string& title, const std::string& message);
  void confirm(const std::string& title, const std::string& message, std::function<void()> yes,
               std::function<void()> no);

 private:
  Game& game_;
};

}  // namespace korvale
