#pragma once

#include <unicode/timezone.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"

namespace korvale {

class Transcript;

// The reminders left for the player each time the game goes to the
// background: a fresh set replaces whatever was pending.
class TANotification {
 public:
  // The body of reminder n.
  using TextFunction = std::function<std::string(int n)>;
  // A uniform draw from 0 to bound - 1.
  using RandomBelow = std::function<std::uint64_t(std::uint64_t bound)>;

  static constexpr std::string_view kIdentifierPrefix = "notificationID_";
  static constexpr std::string_view kSound = "rewind.mp3";
  static constexpr int kBadge = 1;
  static constexpr int kFireHour = 19;
  static constexpr int kFireMinute = 30;
  static constexpr double kDay = 86400;

  // `zone` fixes the time zone reminders are placed in; none: the system's
  // zone at the moment of scheduling.
  TANotification(NotificationCenter& center, const Clock& clock, TextFunction text,
                 RandomBelow random, std::unique_ptr<icu::TimeZone> zone = nullptr);

  // Replaces every pending reminder. A transcript that ends with a happy
  // ending gets the two late reminders; anything else (no transcript yet
  // included) the ordinary four, drawn after a bad ending only from the
  // narrator's reminders.
  void scheduleNotifications(const Transcript* transcript);
  // Reminder n at 19:30 local time on the day `seconds` from now falls on.
  void scheduleNotification(int n, double seconds);

  // The fire time of a reminder due `seconds` from now; none when the
  // calendar cannot place it.
  std::optional<LocalDateTime> fireTime(double seconds) const;
  // The IANA name of the zone reminders are placed in; empty when unknown.
  std::string zoneName() const;
  static bool endsWithHappyEnding(const Transcript* transcript);
  static bool endsWithBadEnding(const Transcript* transcript);
  // Whether reminder n (of the drawn ones, 0 to 9) is the narrator's rather
  // than a line of Nika's: the string tables give Nika the even numbers.
  static bool isNarratorReminder(int n) { return n % 2 == 1; }

 private:
  NotificationCenter& center_;
  const Clock& clock_;
  TextFunction text_;
  RandomBelow random_;
  std::unique_ptr<icu::TimeZone> zone_;
};

}  // namespace korvale
