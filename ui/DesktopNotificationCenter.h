// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/SettingsStore.h"

namespace korvale {

// Reminders on a Linux desktop. Each pending reminder is a persistent timer
// of the user's service manager: a timer and a service unit written to the
// user's unit folder, enabled and started, that start the game in reminder
// mode (runNotifyMode) at its time, so it fires while the game is closed; a
// reminder due while the machine was off fires once at the next login.
// Removing the pending reminders stops, disables and deletes their units.
// Shown reminders are closed again through the notification service; the
// badge is the launcher entry's count (com.canonical.Unity.LauncherEntry,
// which docks and Plasma read) for the installed desktop entry.
//
// The service manager is spoken to over D-Bus (org.freedesktop.systemd1, on
// the session bus or on its own socket) from a thread of the centre's own:
// the calls of the port only note what is wanted, and at the next turn of
// the caller's event loop the change goes to the manager whole (one Reload,
// whatever number of reminders changed). The window's thread never waits on
// the manager.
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
  // The longest a call to the service manager may take.
  static constexpr int kCallTimeoutMs = 10000;
  // How long the end of the game waits for its last change to reach the
  // manager.
  static constexpr int kFinishTimeoutMs = 15000;
  // Owned on the session bus while the game is in the foreground; reminder
  // mode shows nothing while someone owns it.
  static constexpr const char* kForegroundService = "org.korvale.Korvale.Foreground";

  // `program`: the game's executable that the timers start.
  // `deliveredStore`: where reminder mode writes down what it showed
  // (the store at desktopReminderStorePath()).
  DesktopNotificationCenter(SettingsStore& deliveredStore, QDBusConnection bus, QString program,
                            std::function<void(std::string)> diagnostics);
  // Hands over what is still to do and waits, at most kFinishTimeoutMs, for
  // it to reach the manager: the reminders a game leaves as it ends.
  ~DesktopNotificationCenter() override;

  void add(const Reminder& reminder) override;
  void removeAllPending() override;
  void removeAllDelivered() override;
  void setBadge(int count) override;
  void setForeground(bool on) override;

  // Whether every change asked for so far has reached the service manager
  // (or been given up).
  bool settled() const;
  // Hands over what is still to do now, and waits at most `timeoutMs` for
  // it; whether it was all done.
  bool finish(int timeoutMs);

  // Whether reminders can work here: a session bus, and a user service
  // manager answering on the bus or on its own socket.
  static bool canWork(const QDBusConnection& bus);
  // The folder of the user's own units: $XDG_CONFIG_HOME/systemd/user, else
  // ~/.config/systemd/user; nothing without either.
  static std::optional<std::filesystem::path> unitFolder();
  // Where the manager keeps the last firing of the user's persistent timers:
  // $XDG_DATA_HOME/systemd/timers, else ~/.local/share/systemd/timers.
  static std::optional<std::filesystem::path> timerStampFolder();

  // The units of a reminder; empty when its fire time is not a real date and
  // time, or the program's path cannot be written in a unit.
  QString timerUnit(const Reminder& reminder) const;
  QString serviceUnit(const Reminder& reminder) const;
  // The unit name of a reminder: our prefix and the identifier, with every
  // character a unit name cannot hold written as \xNN (no suffix).
  static QString unitName(const std::string& identifier);

 private:
  // The units of one reminder, by name without suffix.
  struct Units {
    QString timer;
    QString service;
  };
  // A change of the pending reminders: all others gone first, or not.
  struct Change {
    bool replaceAll = false;
    std::map<QString, Units> units;
  };
  using Job = std::function<void()>;

  bool available();
  // Queues the noted change for the next turn of the caller's loop.
  void changed();
  // Hands the noted change, if any, to the centre's thread.
  void handOver();
  void post(Job job);
  void run();

  // On the centre's thread.
  void apply(const Change& change);
  bool managerReachable();
  // One method of org.freedesktop.systemd1.Manager; false (after turning
  // reminders off) when the manager did not answer or refused.
  bool callManager(const QString& method, const QVariantList& arguments, bool mayFail = false);
  bool writeUnit(const std::filesystem::path& file, const QString& text);
  void turnOff(const std::string& why);
  void report(std::string line);
  void deliverReports();

  SettingsStore& deliveredStore_;
  QDBusConnection bus_;
  QString program_;
  std::function<void(std::string)> diagnostics_;
  // Lives on the caller's thread: what is posted back to it.
  QObject context_;
  Change noted_;
  bool dirty_ = false;
  bool handOverQueued_ = false;

  // Shared with the centre's thread.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool stopping_ = false;
  bool off_ = false;
  std::vector<std::string> reports_;

  // The centre's thread's own.
  std::optional<QDBusConnection> manager_;
  QString managerService_;
  QString peerName_;

  std::thread thread_;
};

}  // namespace korvale
