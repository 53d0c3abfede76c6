#include "app/AppDelegate.h"

#include "app/Game.h"

namespace korvale {

AppDelegate::AppDelegate(Game& game) : game_(game) {}

void AppDelegate::didFinishLaunching() {
  Game& game = game_;
  if (game.crashReporting) {
    game.crashReporting->start();
    if (const auto report = game.crashReporting->takePendingReport()) {
      game.userAnalytics.logCrash(*report);
    }
  }
  // The reminders and the remote configuration were set up with the game.
  game.userAnalytics.loadCounters();
  requestNotificationPermission();
  game.progress.load();
  if (game.audio && !game.sound) {
    game.sound = std::make_unique<Sound>(*game.audio, game.progress, game.diagnostics);
  }
  applyDialogAppearance();
  game.view.hideProgressIndicator();
}

void AppDelegate::didBecomeActive() {
  Game& game = game_;
  game.playSound(&Sound::updateMusic);
  if (game.notificationCenter) {
    game.notificationCenter->setForeground(true);
    game.notificationCenter->removeAllDelivered();
    game.notificationCenter->setBadge(0);
  }
  game.userAnalytics.markActive();
  game.chatScreen.didBecomeActive();
}

void AppDelegate::didEnterBackground() {
  Game& game = game_;
  game.chatScreen.didEnterBackground();
  game.playSound(&Sound::pauseMusic);
  if (game.notificationCenter) game.notificationCenter->setForeground(false);
  scheduleNotifications();
  game.userAnalytics.saveCounters();
  // The game may not come back: what the story's last step changed is kept.
  game.progress.writeStep();
  // Nobody waits on the game now: a good moment to fold the store's log in.
  game.store.maintain();
}

void AppDelegate::scheduleNotifications() {
  Game& game = game_;
  if (!game.notifications || !game.remindersAllowed()) return;
  game.notifications->scheduleNotifications(game.story.transcript());
}

void AppDelegate::requestNotificationPermission() {
  Game& game = game_;
  const bool nothingToAsk = !game.notificationCenter || !game.dialogs.presenterPort;
  if (nothingToAsk || game.store.boolValue(kPermissionAnsweredKey)) {
    permissionAnswered();
    return;
  }
  questionWaiting_ = true;
}

void AppDelegate::askNotificationPermissionIfWaiting() {
  if (!questionWaiting_ || questionPosted_) return;
  // Asked as the next task, once whoever draws popups is listening; if the
  // chat is gone by then, the question waits for its next appearance.
  questionPosted_ = true;
  game_.post([this] {
    questionPosted_ = false;
    if (!questionWaiting_ || game_.dialogs.presenter != Dialogs::Screen::chat ||
        !game_.dialogs.canPresent()) {
      return;
    }
    questionWaiting_ = false;
    game_.dialogs.askNotificationPermission(
        [this](bool allowed) { game_.setRemindersAllowed(allowed); });
  });
}

void AppDelegate::remindersAnswered() {
  questionWaiting_ = false;
  if (!game_.notificationPermissionAnswered) permissionAnswered();
}

void AppDelegate::permissionAnswered() {
  game_.notificationPermissionAnswered = true;
  game_.onNotificationPermissionAnswered();
}

void AppDelegate::applyDialogAppearance() {
  game_.dialogs.appearance = {
      std::string(kDialogTitleColour), std::string(kDialogDefaultButtonColour),
      std::string(kDialogDestructiveButtonColour), std::string(kDialogCancelButtonColour)};
}

}  // namespace korvale
