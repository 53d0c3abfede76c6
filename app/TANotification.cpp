#include "app/TANotification.h"

#include <unicode/gregocal.h>

#include <array>
#include <cmath>
#include <numeric>
#include <utility>

#include "engine/Phrase.h"
#include "engine/StoryPorts.h"

namespace korvale {

TANotification::TANotification(NotificationCenter& center, const Clock& clock, TextFunction text,
                               RandomBelow random, std::unique_ptr<icu::TimeZone> zone)
    : center_(center),
      clock_(clock),
      text_(std::move(text)),
      random_(std::move(random)),
      zone_(std::move(zone)) {}

bool TANotification::endsWithHappyEnding(const Transcript* transcript) {
  if (!transcript) return false;
  const auto last = transcript->lastPhrase();
  return last && last->isHappyEnd;
}

bool TANotification::endsWithBadEnding(const Transcript* transcript) {
  if (!transcript) return false;
  const auto last = transcript->lastPhrase();
  return last && last->phraseType == Phrase::Type::newGameButtons && !last->isHappyEnd;
}

void TANotification::scheduleNotifications(const Transcript* transcript) {
  center_.removeAllPending();
  center_.removeAllDelivered();
  center_.setBadge(0);

  // Drawn on every call, happy ending or not, so the draws taken from the
  // random source do not depend on the story.
  std::array<int, 10> numbers{};
  std::iota(numbers.begin(), numbers.end(), 0);
  for (std::size_t i = numbers.size() - 1; i > 0; --i) {
    const std::uint64_t j = random_(i + 1) % (i + 1);
    std::swap(numbers[i], numbers[j]);
  }

  if (endsWithHappyEnding(transcript)) {
    scheduleNotification(11, 10 * kDay);
    scheduleNotification(12, 30 * kDay);
    return;
  }
  // Nika asking whether the player is still there, just after the player
  // watched her story end badly, would be cruel: the narrator speaks then.
  // The same shuffle picks the first three narrator's reminders in its order.
  std::array<int, 3> drawn{};
  std::size_t count = 0;
  const bool narratorOnly = endsWithBadEnding(transcript);
  for (const int n : numbers) {
    if (count == drawn.size()) break;
    if (!narratorOnly || isNarratorReminder(n)) drawn[count++] = n;
  }
  scheduleNotification(drawn[0], 1 * kDay);
  scheduleNotification(drawn[1], 4 * kDay);
  scheduleNotification(drawn[2], 10 * kDay);
  scheduleNotification(10, 30 * kDay);
}

std::optional<LocalDateTime> TANotification::fireTime(double seconds) const {
  const double target = clock_.now() + seconds;
  if (!std::isfinite(target)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(zone_ ? zone_->clone() : icu::TimeZone::createDefault(), status);
  calendar.setTime(target * 1000.0, status);
  LocalDateTime time;
  time.year = calendar.get(UCAL_EXTENDED_YEAR, status);
  time.month = calendar.get(UCAL_MONTH, status) + 1;
  time.day = calendar.get(UCAL_DATE, status);
  if (U_FAILURE(status)) return std::nullopt;
  time.hour = kFireHour;
  time.minute = kFireMinute;
  time.second = 0;
  return time;
}

std::string TANotification::zoneName() const {
  std::unique_ptr<icu::TimeZone> fallback;
  const icu::TimeZone* zone = zone_.get();
  if (!zone) {
    fallback.reset(icu::TimeZone::createDefault());
    zone = fallback.get();
  }
  icu::UnicodeString id;
  zone->getID(id);
  // ICU's name for a zone it could not make out is no zone at all.
  if (id == icu::UnicodeString(u"Etc/Unknown")) return {};
  std::string name;
  id.toUTF8String(name);
  return name;
}

void TANotification::scheduleNotification(int n, double seconds) {
  const auto when = fireTime(seconds);
  if (!when) return;
  Reminder reminder;
  reminder.identifier = std::string(kIdentifierPrefix) + std::to_string(n);
  reminder.body = text_ ? text_(n) : std::string();
  reminder.sound = std::string(kSound);
  reminder.badge = kBadge;
  reminder.fireTime = *when;
  reminder.timeZone = zoneName();
  center_.add(reminder);
}

}  // namespace korvale
