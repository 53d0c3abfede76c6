#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvale {

class Game;

// Whether and when to ask for a rating: at most four times, at growing
// numbers of happy endings, and never again once the player rated or declined.
class RateUtils {
 public:
  explicit RateUtils(Game& game);

  std::optional<bool> isRated;
  std::optional<std::int64_t> shownCount;

  static constexpr double kDelayAfterHappyEnd = 3.0;
  static constexpr double kDelayAfterBadEnd = 1.5;

  // Reads both values from the store (absent: false and 0).
  void loadRateState();
  // Writes both; an empty value removes its key.
  void saveRateState();
  void showRateIfNeeded(bool isHappyEnd);
  // The player chose to rate, from the menu's row or the rating dialog: the
  // event, never asked again, and the game's review page opens.
  void rate(bool fromMenu);

  // The one place the game's review page is named.
  static std::string reviewURL();
  static std::string duskwaterStoreURL();

 private:
  Game& game_;
};

}  // namespace korvale
