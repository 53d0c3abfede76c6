#include "app/Dialogs.h"

#include <memory>

#include "app/Game.h"

namespace korvale {
namespace {
using Style = Popup::Button::Style;
// The promotion popup takes this share of the screen's width.
constexpr double kPromotionWidthShare = 0.8;
}  // namespace

Dialogs::Dialogs(Game& game, Presenter* presenterPort) : presenterPort(presenterPort), game_(game) {}

bool Dialogs::canPresent() const {
  return presenter != Screen::none && presenterPort;
}

void Dialogs::present(Popup popup) {
  if (!canPresent()) return;
  popup.appearance = appearance;
  popup.completion = [this, own = std::move(popup.completion)] {
    if (own) own();
    dialogClosed();
  };
  if (presenter == Screen::chat) {
    ++openDialogCount;
    game_.story.pause();
  }
  presenterPort->present(std::move(popup));
}

void Dialogs::dialogClosed() {
  if (presenter != Screen::chat) return;
  if (openDialogCount > 0) --openDialogCount;
  if (openDialogCount > 0 || game_.story.isPlaying) return;
  game_.chatScreen.resumeStory();
}

void Dialogs::askNotificationPermission(std::function<void(bool allowed)> answer) {
  // Whichever comes first, a button or the popup closing, is the answer.
  auto once = std::make_shared<std::function<void(bool)>>(std::move(answer));
  auto give = [once](bool allowed) {
    if (!*once) return;
    auto take = std::move(*once);
    *once = nullptr;
    take(allowed);
  };
  Popup popup;
  popup.kind = Popup::Kind::message;
  popup.title = game_.localization.localizedUpper("reminders_ask");
  popup.message = game_.localization.localizedString("reminders_ask_message");
  popup.buttons = {
      {game_.localization.localizedUpper("reminders_not_now"), Style::cancel,
       [give] { give(false); }},
      {game_.localization.localizedUpper("reminders_allow"), Style::normal, [give] { give(true); }},
  };
  popup.completion = [give] { give(false); };
  present(std::move(popup));
}

void Dialogs::askNewGame(std::function<void()> accept, bool fromRewindMenu) {
  Popup popup;
  popup.kind = Popup::Kind::message;
  popup.title = game_.localization.localizedUpper("new_game");
  popup.message = game_.localization.localizedString("new_game_ask");
  popup.buttons = {
      {game_.localization.localizedUpper("no"), Style::cancel,
       [this, fromRewindMenu] { showRewindMenu(fromRewindMenu); }},
      {game_.localization.localizedUpper("yes"), Style::normal, std::move(accept)},
  };
  present(std::move(popup));
}

void Dialogs::showRewindMenu(bool fromRewindMenu) {
  if (!fromRewindMenu) return;
  Popup popup;
  popup.kind = Popup::Kind::screen;
  popup.screen = "RewindController";
  popup.lines = {game_.localization.localizedUpper("rewind_story"), game_.localization.localizedUpper("start_new_game"),
                 game_.localization.localizedUpper("choose_episode"), game_.localization.localizedUpper("change_reply_title")};
  popup.buttonsStacked = true;
  popup.closesOnTapOutside = true;
  present(std::move(popup));
}

void Dialogs::rateGame() {
  // A desktop has no built-in review request: the game asks itself.
  Popup popup;
  popup.kind = Popup::Kind::screen;
  popup.screen = "RateController";
  popup.lines = {game_.localization.localizedUpper("like_game_ask"), game_.localization.localizedString("rate_game_ask1"),
                 game_.localization.localizedString("rate_game_ask2")};
  popup.buttonsStacked = true;
  popup.closesOnTapOutside = false;
  popup.buttons = {
      {game_.localization.localizedUpper("rate_game"), Style::normal,
       [this] {
         game_.userAnalytics.logRateDialogButton("Оценить игру");
         game_.rateUtils.rate(false);
       }},
      {game_.localization.localizedUpper("another_time"), Style::normal,
       [this] { game_.userAnalytics.logRateDialogButton("В другой раз"); }},
      {game_.localization.localizedUpper("never"), Style::normal,
       [this] {
         game_.userAnalytics.logRateDialogButton("Никогда");
         game_.rateUtils.isRated = true;
         game_.rateUtils.saveRateState();
       }},
  };
  present(std::move(popup));
}

void Dialogs::showDuskwaterPromo(bool fromMenu, std::function<void()> afterHiding) {
  Popup popup;
  popup.kind = Popup::Kind::promotion;
  popup.title = "DUSKWATER";
  popup.message = duskwaterPromoMessage;
  popup.image = "duskwater_share";
  popup.screenWidthShare = kPromotionWidthShare;
  popup.buttonsStacked = true;
  popup.buttons = {
      {upperCased("Загрузить", "ru"), Style::normal, [this, fromMenu] { downloadDuskwater(fromMenu); }},
      {upperCased("Не сейчас", "ru"), Style::normal,
       [this, fromMenu] {
         game_.userAnalytics.logPromoButton(fromMenu, "Не сейчас");
         if (!fromMenu) showInfo("", "Вы можете загрузить игру позже из меню.");
       }},
  };
  if (fromMenu) {
    popup.buttons.push_back({upperCased("Убрать из меню", "ru"), Style::normal,
                             [this, fromMenu, afterHiding = std::move(afterHiding)] {
                               askHideDuskwater(fromMenu, afterHiding);
                             }});
  }
  present(std::move(popup));
}

void Dialogs::downloadDuskwater(bool fromMenu) {
  game_.userAnalytics.logPromoButton(fromMenu, "Загрузить");
  game_.openUrl(RateUtils::duskwaterStoreURL());
}

void Dialogs::askHideDuskwater(bool fromMenu, std::function<void()> afterHiding) {
  confirm("Убрать из меню",
          "Вы уверены, что хотите совсем убрать информацию о загрузке игры из меню?",
          [this, fromMenu, afterHiding = std::move(afterHiding)] { hideDuskwater(fromMenu, afterHiding); },
          nullptr);
}

void Dialogs::hideDuskwater(bool fromMenu, const std::function<void()>& afterHiding) {
  game_.userAnalytics.logPromoButton(fromMenu, "Убрать из меню");
  game_.store.setBool("hideDuskwaterFromMenu", true);
  if (afterHiding) afterHiding();
}

void Dialogs::showInfo(const std::string& title, const std::string& message) {
  Popup popup;
  popup.title = upperCased(title, "");
  popup.message = message;
  popup.buttons = {{game_.localization.localizedUpper("ok"), Style::cancel, nullptr}};
  present(std::move(popup));
}

void Dialogs::confirm(const std::string& title, const std::string& message,
                      std::function<void()> yes, std::function<void()> no) {
  Popup popup;
  popup.title = upperCased(title, "");
  popup.message = message;
  popup.buttons = {{game_.localization.localizedUpper("no"), Style::cancel, std::move(no)},
                   {game_.localization.localizedUpper("yes"), Style::normal, std::move(yes)}};
  present(std::move(popup));
}

}  // namespace korvale
