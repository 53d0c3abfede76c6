#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

namespace korvale {

// Reminders on a Linux desktop. Each pending reminder is a persistent timer
// of the user's service manager: a timer and a service unit written to the
// user's unit folder, enabled, that start the game in reminder mode
// (runNotifyMode) at its time, so it fires while the game is closed; a
// reminder due while the machine was off fires once at the next login.
// Removing the pending reminders disables and deletes their units. Shown
// reminders are closed again through the notification service; the badge is
// the launcher entry's count (com.canonical.Unity.LauncherEntry, which docks
// and Plasma read) for the installed desktop entry.
//
// While the game is in the foreground it owns a name on the session bus, and
// a reminder falling due then is written to the log instead of shown.
//
// Without a session bus or a user service manager there are no reminders:
// one line on `diagnostics`, and every later call does nothing. canWork()
// says beforehand whether they can work at all.
class DesktopNotificationCenter final : public NotificationCenter {
 public:
  static constexpr const char* kUnitPrefix = "korvale-reminder-";
  static constexpr const char* kLauncherUri = "application://org.korvale.Korvale.desktop";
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

  // Whether reminders can work here: a session bus, and a user service
  // manager (its tool, and the manager answering on its socket or the bus).
  static bool canWork(const QDBusConnection& bus);
  // The folder of the user's own units: $XDG_CONFIG_HOME/systemd/user, else
  // ~/.config/systemd/user; nothing without either.
  static std::optional<std::filesystem::path> unitFolder();

  // The units of a reminder; empty when its fire time is not a real date and
  // time, or the program's path cannot be written in a unit.
  QString timerUnit(const Reminder& reminder) const;
  QString serviceUnit(const Reminder& reminder) const;
  // The unit name of a reminder: our prefix and the identifier, with every
  // character a unit name cannot hold written as \xNN (no suffix).
  static QString unitName(const std::string& identifier);

 private:
  // Both the session bus and the service manager's tool are there (the
  // first time one is missing, reminders are turned off).
  bool available();
  bool writeUnit(const std::filesystem::path& file, const QString& text);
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
