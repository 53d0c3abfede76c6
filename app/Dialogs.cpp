#include "app/Dialogs.h"

#include "app/ChatScreen.h"
#include "app/Localization.h"
#include "app/RateUtils.h"
#include "app/UserAnalytics.h"
#include "engine/Story.h"

namespace korvale {

Dialogs::Screen Dialogs::presenter = Dialogs::Screen::none;
Presenter* Dialogs::presenterPort = nullptr;
int Dialogs::openDialogCount = 0;
std::string Dialogs::duskwaterPromoMessage;

namespace {
using Style = Popup::Button::Style;
}  // namespace

void Dialogs::present(Popup popup) {
  if (presenter == Screen::none || !presenterPort) return;
  popup.completion = dialogClosed;
  if (presenter == Screen::chat) {
    ++openDialogCount;
    Story::isPlaying = false;
    Story::cancelScheduledAction();
  }
  presenterPort->present(std::move(popup));
}

void Dialogs::dialogClosed() {
  if (presenter != Screen::chat) return;
  if (openDialogCount > 0) --openDialogCount;
  if (openDialogCount > 0 || Story::isPlaying) return;
  ChatScreen::resumeStory();
}

void Dialogs::askNewGame(std::function<void()> accept, bool fromRewindMenu) {
  Popup popup;
  popup.kind = Popup::Kind::message;
  popup.title = localizedUpper("new_game");
  popup.message = localizedString("new_game_ask");
  popup.buttons = {
      {localizedUpper("no"), Style::cancel, [fromRewindMenu] { showRewindMenu(fromRewindMenu); }},
      {localizedUpper("yes"), Style::normal, std::move(accept)},
  };
  present(std::move(popup));
}

void Dialogs::showRewindMenu(bool fromRewindMenu) {
  if (!fromRewindMenu) return;
  Popup popup;
  popup.kind = Popup::Kind::screen;
  popup.screen = "RewindController";
  popup.lines = {localizedUpper("rewind_story"), localizedUpper("start_new_game"),
                 localizedUpper("choose_episode"), localizedUpper("change_reply_title")};
  popup.buttonsStacked = true;
  popup.closesOnTapOutside = true;
  present(std::move(popup));
}

void Dialogs::rateGame() {
  // A desktop has no built-in review request: the game asks itself.
  Popup popup;
  popup.kind = Popup::Kind::screen;
  popup.screen = "RateController";
  popup.lines = {localizedUpper("like_game_ask"), localizedString("rate_game_ask1"),
                 localizedString("rate_game_ask2")};
  popup.buttonsStacked = true;
  popup.closesOnTapOutside = false;
  popup.buttons = {
      {localizedUpper("rate_game"), Style::normal,
       [] {
         UserAnalytics::logRateDialogButton("Оценить игру");
         UserAnalytics::logRate(false);
         RateUtils::isRated = true;
         RateUtils::saveRateState();
         ChatScreen::openUrl(RateUtils::reviewURL());
       }},
      {localizedUpper("another_time"), Style::normal,
       [] { UserAnalytics::logRateDialogButton("В другой раз"); }},
      {localizedUpper("never"), Style::normal,
       [] {
         UserAnalytics::logRateDialogButton("Никогда");
         RateUtils::isRated = true;
         RateUtils::saveRateState();
       }},
  };
  present(std::move(popup));
}

void Dialogs::showInfo(const std::string& title, const std::string& message) {
  Popup popup;
  popup.title = upperCased(title, "");
  popup.message = message;
  popup.buttons = {{localizedUpper("ok"), Style::cancel, nullptr}};
  present(std::move(popup));
}

void Dialogs::confirm(const std::string& title, const std::string& message,
                      std::function<void()> yes, std::function<void()> no) {
  Popup popup;
  popup.title = upperCased(title, "");
  popup.message = message;
  popup.buttons = {{localizedUpper("no"), Style::cancel, std::move(no)},
                   {localizedUpper("yes"), Style::normal, std::move(yes)}};
  present(std::move(popup));
}

void Dialogs::reset() {
  presenter = Screen::none;
  presenterPort = nullptr;
  openDialogCount = 0;
  duskwaterPromoMessage.clear();
}

}  // namespace korvale
