#pragma once

#include <string>

namespace korvale {

// A moment on the wall clock of the player's time zone, as a calendar shows it.
struct LocalDateTime {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;

  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// A local reminder: shown once, at its fire time, whether the game runs or not.
struct Reminder {
  std::string identifier;  // a new reminder with the same identifier replaces the old one
  std::string body;
  std::string sound;  // file name of a resource in sounds/
  int badge = 0;
  LocalDateTime fireTime;
  // The IANA name of the zone fireTime is read in ("Asia/Tokyo"); empty
  // when the zone has none.
  std::string timeZone;

  friend bool operator==(const Reminder&, const Reminder&) = default;
};

// The platform's scheduler of local reminders.
class NotificationCenter {
 public:
  virtual ~NotificationCenter() = default;
  virtual void add(const Reminder& reminder) = 0;
  // Cancels every reminder of the game that has not been shown yet.
  virtual void removeAllPending() = 0;
  // Takes down the game's reminders that have been shown and are still on screen.
  virtual void removeAllDelivered() = 0;
  virtual void setBadge(int count) = 0;
  // Whether the game is in the foreground now: a reminder falling due
  // meanwhile is logged and not shown.
  virtual void setForeground(bool) {}
};

}  // namespace korvale
