#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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
// The remembered notifications, forgotten once read.
std::vector<DeliveredNotification> takeDelivered(SettingsStore& store);

// The bus's own id and the unique name of whoever serves notifications on
// it now (empty when nobody does).
std::string busIdOf(const QDBusConnection& bus);
std::string notificationServerOf(const QDBusConnection& bus);

// Shows a reminder through the desktop's notification service
// (org.freedesktop.Notifications): app name "Korvale", the game's icon and
// the reminder's sound when the resources have them.
class DesktopNotifier final : public QObject {
 public:
  using Done = std::function<void(std::optional<DeliveredNotification>, QString error)>;

  DesktopNotifier(QDBusConnection bus, std::filesystem::path resources, QObject* parent = nullptr);
  // Sends the Notify call; `done` gets the server's answer later, on this
  // thread's event loop.
  void notify(const QString& body, const QString& sound, Done done);

 private:
  QDBusConnection bus_;
  std::filesystem::path resources_;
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
