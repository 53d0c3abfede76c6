#pragma once

#include <string_view>

namespace korvale {

class Game;

// The application's side of one game: the launch sequence, becoming active,
// entering the background, and the question whether the game may leave
// reminders. A desktop has no system prompt for that, so the game asks in
// its own popup, once; the answer is kept in the settings and the menu can
// change it later.
class AppDelegate {
 public:
  // Settings keys of the reminders question.
  static constexpr std::string_view kPermissionAnsweredKey = "notificationPermissionAnswered";
  static constexpr std::string_view kRemindersAllowedKey = "remindersAllowed";

  // The popups' colours; the teal is dark enough to read on the light card.
  static constexpr std::string_view kDialogTitleColour = "#546979";
  static constexpr std::string_view kDialogDefaultButtonColour = "#11756C";
  static constexpr std::string_view kDialogDestructiveButtonColour = "#FFA700";
  static constexpr std::string_view kDialogCancelButtonColour = "#546979";

  explicit AppDelegate(Game& game);
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Launch, in this order: the crash reporter (an earlier crash is reported
  // once), the analytics counters, the reminders question, the saved game,
  // the sound player, the popups' colours, and no progress indicator left.
  void didFinishLaunching();
  // Music follows its switch, shown reminders are taken down, the badge is
  // cleared, play time counts again, and the chat screen resumes.
  void didBecomeActive();
  // The story and the music pause, a fresh set of reminders replaces the
  // pending ones (when the player allowed them), the counters are saved.
  void didEnterBackground();

  // Answers the question at once when it was answered before or there is
  // nothing to ask (no reminders or no popups on this platform); otherwise it
  // waits until the chat screen appears.
  void requestNotificationPermission();
  // The chat screen appeared: a question still waiting is asked now.
  void askNotificationPermissionIfWaiting();
  // The player answered, in the question's popup or with the menu's switch
  // before the question was put: it is not asked again.
  void remindersAnswered();
  void applyDialogAppearance();

 private:
  void permissionAnswered();
  void scheduleNotifications();

  Game& game_;
  bool questionWaiting_ = false;
  bool questionPosted_ = false;
};

}  // namespace korvale
