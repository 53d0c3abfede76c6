#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

namespace korvale {

// Reminders on a Linux desktop. Each pending reminder is a transient timer of
// the user's service manager (systemd-run --user --on-calendar) that starts
// the game in reminder mode (runNotifyMode) at its time, so it fires while
// the game is closed. Shown reminders are closed again through the
// notification service; the badge is the launcher entry's count
// (com.canonical.Unity.LauncherEntry, which docks and Plasma read).
//
// Transient timers last as long as the user's service manager: a reminder
// pending at logout or shutdown is lost.
//
// While the game is in the foreground it owns a name on the session bus, and
// a reminder falling due then is written to the log instead of shown.
//
// Without a session bus or a user service manager there are no reminders:
// one line on `diagnostics`, and every later call does nothing.
class DesktopNotificationCenter final : public NotificationCenter {
 public:
  static constexpr const char* kUnitPrefix = "korvale-reminder-";
  static constexpr const char* kLauncherUri = "application://korvale.desktop";
  static constexpr int kCommandTimeoutMs = 5000;
  // Owned on the session bus while the game is in the foreground; reminder
  // mode shows nothing while someone owns it.
  static constexpr const char* kForegroundService = "org.korvale.Korvale.Foreground";

  // `program`: the game's executable that the timers start.
  // `deliveredStore`: where reminder mode writes down what it showed
  // (the store at desktopReminderStorePath()).
  DesktopNotificationCenter(SettingsStore& deliveredStore, QDBusConnection bus, QString program,
                            std::function<void(std::string)> diagnostics);

  void add(const Reminder& reminder) override;
  void removeAllPending() override;
  void removeAllDelivered() override;
  void setBadge(int count) override;
  void setForeground(bool on) override;

  // The arguments of systemd-run for a reminder; empty when its fire time is
  // not a real date and time.
  QStringList timerArguments(const Reminder& reminder) const;
  // The unit name of a reminder: our prefix and the identifier, with every
  // character a unit name cannot hold written as \xNN.
  static QString unitName(const std::string& identifier);

 private:
  // Both the session bus and the service manager's tools are there (the
  // first time one is missing, reminders are turned off).
  bool available();
  // Runs a tool of the service manager with an argument list; false (after
  // turning reminders off) when it could not be run or failed.
  bool runTool(const QString& tool, const QStringList& arguments);
  void turnOff(const std::string& why);

  SettingsStore& deliveredStore_;
  QDBusConnection bus_;
  QString program_;
  std::function<void(std::string)> diagnostics_;
  bool off_ = false;
};

}  // namespace korvale
