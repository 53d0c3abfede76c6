// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/SettingsStore.h"

namespace korvale {

// A notification the desktop showed for us. Its id means something only to
// the notification server that gave it, so the bus and the server's unique
// name are kept with it: ids of a server that is gone are never closed,
// since another program's notification may carry them now.
struct DeliveredNotification {
  std::string busId;
  std::string server;
  std::uint32_t id = 0;

  friend bool operator==(const DeliveredNotification&, const DeliveredNotification&) = default;
};

// The list lives in a store that the game and the reminder processes share
// (desktopReminderStorePath()); at most kMaxRemembered are kept.
inline constexpr std::string_view kDeliveredNotificationsKey = "desktopNotifications.delivered";
inline constexpr std::size_t kMaxRemembered = 32;
void rememberDelivered(SettingsStore& store, const DeliveredNotification& notification);
// How many are remembered: the reminders shown that the player has not
// answered yet.
std::size_t deliveredCount(const SettingsStore& store);
// The remembered notifications, forgotten once read.
std::vector<DeliveredNotification> takeDelivered(SettingsStore& store);

// The bus's own id and the unique name of whoever serves notifications on
// it now (empty when nobody does).
std::string busIdOf(const QDBusConnection& bus);
std::string notificationServerOf(const QDBusConnection& bus);

// The launcher entry's count (com.canonical.Unity.LauncherEntry) for the
// installed desktop entry: the reminders shown that the player has not
// answered; 0 hides it.
void sendBadge(const QDBusConnection& bus, int count);

// Shows a reminder through the desktop's notification service
// (org.freedesktop.Notifications): app name "Korvale", the game's icon and
// the reminder's sound when the resources have them.
class DesktopNotifier final : public QObject {
 public:
  using Done = std::function<void(std::optional<DeliveredNotification>, QString error)>;

  DesktopNotifier(QDBusConnection bus, std::filesystem::path resources, QObject* parent = nullptr);
  // Sends the Notify call; `done` gets the server's answer later, on this
  // thread's event loop. Where the server has actions, a click on the
  // notification is its "default" action.
  void notify(const QString& body, const QString& sound, Done done);
  // Whether the server tells of clicks (the "actions" capability).
  bool serverHasActions() const;
  // Whether the last notification sent can be clicked.
  bool offersClicks() const { return offersClicks_; }

 private:
  QDBusConnection bus_;
  std::filesystem::path resources_;
  bool offersClicks_ = false;
};

// Waits for the player to click a shown reminder, or close it: a click opens
// the game, or brings the running one to the front. Made before the Notify
// call, so that no answer about the notification can pass unseen; watch()
// names the notification once the server has given its id. `done` is called
// once: at the click, the closing, or kLongestWaitMs after watch().
class ReminderClicks final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kLongestWaitMs = 60 * 60 * 1000;

  ReminderClicks(QDBusConnection bus, QString program, std::function<void()> done);
  void watch(std::uint32_t id);

  // Starts the game: through the bus, which hands over to a running game or
  // starts the installed one; else the program itself.
  static void openGame(const QDBusConnection& bus, const QString& program);

 private slots:
  void actionInvoked(uint id, const QString& key);
  void closed(uint id, uint reason);

 private:
  void finish();
  void answer(std::uint32_t id, bool clicked);

  QDBusConnection bus_;
  std::optional<std::uint32_t> id_;
  // Answers that came before the id did.
  std::vector<std::pair<std::uint32_t, bool>> early_;
  QString program_;
  std::function<void()> done_;
};

// The store shared by the game and the reminder processes:
// <data folder>/korvale/reminders.sqlite. It is not the game's settings
// store, so a reminder firing never opens the player's progress file.
std::filesystem::path desktopReminderStorePath();

// The game's executable in reminder mode, started by a reminder's timer:
//   korvale --notify TEXT [--sound NAME]
//   korvale --notify-base64 TEXT [--sound NAME]   (the timers' form)
// Shows the notification, remembers it, and gives the exit status. Nothing
// when the arguments ask for another mode. Call it before any Q*Application
// exists: it makes its own, and needs no display.
std::optional<int> runNotifyMode(int argc, char* argv[]);

}  // namespace korvale
