#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvale {

// Whether and when to ask for a rating: at most four times, at growing
// numbers of happy endings, and never again once the player rated or declined.
struct RateUtils {
  static std::optional<bool> isRated;
  static std::optional<std::int64_t> shownCount;

  static constexpr double kDelayAfterHappyEnd = 3.0;
  static constexpr double kDelayAfterBadEnd = 1.5;

  // Reads both values from the store (absent: false and 0).
  static void loadRateState();
  // Writes both; an empty value removes its key.
  static void saveRateState();
  static void showRateIfNeeded(bool isHappyEnd);

  static std::string reviewURL();
  static std::string duskwaterStoreURL();
};

}  // namespace korvale
