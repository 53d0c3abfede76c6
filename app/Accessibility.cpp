/*
 * Keeps reading speed, text size and reduced motion in the settings store and reads them back with
 * fallbacks, so a missing or foreign value never reaches the caller. A reading speed is stored as
 * its name in kSpeeds. Each change of speed also writes the matching pause scale into the story,
 * as the constructor does once at start. Text size is stored as an integer percent, forced into
 * range and onto a step on each write.
 */
#include "app/Accessibility.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <variant>

#include "engine/Story.h"
#include "platform/SettingsStore.h"

namespace korvale {
namespace {
constexpr std::string_view kReadingSpeedKey = "readingSpeed";
constexpr std::string_view kTextSizeKey = "textSize";
constexpr std::string_view kReduceMotionKey = "reduceMotion";

// One row per reading speed: its stored name, its localization key and its pause scale, none for
// perTap.
struct SpeedEntry {
  Accessibility::ReadingSpeed speed;
  std::string_view stored;  // as kept in the store
  std::string_view key;
  std::optional<double> scale;
};
constexpr std::array<SpeedEntry, 4> kSpeeds{{
    {Accessibility::ReadingSpeed::slower, "slower", "reading_speed_slower", 1.6},
    {Accessibility::ReadingSpeed::normal, "normal", "reading_speed_normal", 1.0},
    {Accessibility::ReadingSpeed::faster, "faster", "reading_speed_faster", 0.6},
    {Accessibility::ReadingSpeed::perTap, "perTap", "reading_speed_per_tap", std::nullopt},
}};

// A value with no row falls back to the normal row, kSpeeds[1].
const SpeedEntry& entry(Accessibility::ReadingSpeed speed) {
  for (const auto& e : kSpeeds) {
    if (e.speed == speed) return e;
  }
  return kSpeeds[1];
}
}  // namespace

Accessibility::Accessibility(SettingsStore& store, Story& story) : store_(store), story_(story) {
  story_.pauseScale = pauseScale(readingSpeed());
}

Accessibility::ReadingSpeed Accessibility::readingSpeed() const {
  // Anything else in the store (an older or damaged value) reads as normal.
  if (const auto stored = store_.data(kReadingSpeedKey)) {
    for (const auto& e : kSpeeds) {
      if (e.stored == *stored) return e.speed;
    }
  }
  return ReadingSpeed::normal;
}

void Accessibility::setReadingSpeed(ReadingSpeed speed) {
  store_.setData(kReadingSpeedKey, std::string(entry(speed).stored));
  story_.pauseScale = pauseScale(speed);
}

void Accessibility::nextReadingSpeed() {
  // Relies on kSpeeds listing the speeds in the enum's order: perTap is 3, and (3 + 1) % 4 gives
  // 0, slower.
  const auto next = (static_cast<int>(readingSpeed()) + 1) % static_cast<int>(kSpeeds.size());
  setReadingSpeed(static_cast<ReadingSpeed>(next));
}

std::string_view Accessibility::readingSpeedKey(ReadingSpeed speed) {
  return entry(speed).key;
}

std::optional<double> Accessibility::pauseScale(ReadingSpeed speed) {
  return entry(speed).scale;
}

int Accessibility::textSize() const {
  const auto stored = store_.value(kTextSizeKey);
  // A missing value, one of another type, or one out of range reads as 100; an in-range value that
  // is off a step is returned as stored.
  if (!stored || !std::holds_alternative<std::int64_t>(*stored)) return 100;
  const auto percent = std::get<std::int64_t>(*stored);
  if (percent < kTextSizeMin || percent > kTextSizeMax) return 100;
  return static_cast<int>(percent);
}

int Accessibility::setTextSize(int percent) {
  percent = std::clamp(percent, kTextSizeMin, kTextSizeMax);
  // Rounds down onto a step counted from the minimum: 130 becomes 75 + (55 / 25) * 25 = 125.
  percent = kTextSizeMin + (percent - kTextSizeMin) / kTextSizeStep * kTextSizeStep;
  store_.setInt(kTextSizeKey, percent);
  return percent;
}

int Accessibility::stepTextSize(int steps) {
  return setTextSize(textSize() + steps * kTextSizeStep);
}

void Accessibility::nextTextSize() {
  setTextSize(textSize() >= kTextSizeMax ? kTextSizeMin : textSize() + kTextSizeStep);
}

bool Accessibility::reduceMotion() const {
  return store_.boolValue(kReduceMotionKey);
}

void Accessibility::setReduceMotion(bool on) {
  store_.setBool(kReduceMotionKey, on);
}

}  // namespace korvale
