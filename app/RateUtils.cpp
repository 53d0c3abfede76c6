#include "app/RateUtils.h"

#include "app/Game.h"

namespace korvale {

RateUtils::RateUtils(Game& game) : game_(game) {}

void RateUtils::loadRateState() {
  isRated = game_.store.boolValue("isRated");
  shownCount = game_.store.intValue("shownCount");
}

void RateUtils::saveRateState() {
  SettingsStore& store = game_.store;
  if (isRated) {
    store.setBool("isRated", *isRated);
  } else {
    store.remove("isRated");
  }
  if (shownCount) {
    store.setInt("shownCount", *shownCount);
  } else {
    store.remove("shownCount");
  }
}

void RateUtils::showRateIfNeeded(bool isHappyEnd) {
  if (isRated.value_or(false)) return;
  const Progress* progress = &game_.progress;
  if (progress->isLoading()) return;
  const std::int64_t stage = shownCount.value_or(0);
  // Asked again at half the happy endings, and at all of them: five and ten
  // in the bundled story.
  const auto tally = game_.chatScreen.happyEndingsTally();
  const auto found = static_cast<std::int64_t>(tally.found);
  const auto all = static_cast<std::int64_t>(tally.all);
  bool scheduled = false;
  switch (stage) {
    case 0:
      if (isHappyEnd) {
        shownCount = stage + 1;  // a first happy ending skips stage 1
        scheduled = true;
      } else {
        scheduled = progress->badEndsCount >= 2;
      }
      break;
    case 1:
      scheduled = isHappyEnd && found >= 1;
      break;
    case 2:
      scheduled = isHappyEnd && found >= (all + 1) / 2;
      break;
    case 3:
      scheduled = isHappyEnd && found >= all;
      break;
    default:
      break;
  }
  if (!scheduled) return;
  if (game_.chatScreen.authorsScript) {
    // Nobody rates an author's draft: the moment is logged, and the stage
    // moves on as a player's would.
    game_.diagnostics.log("The rating would be asked for here (stage " + std::to_string(stage) +
                          ", " + std::to_string(tally.found) + " of " + std::to_string(tally.all) +
                          " happy endings found); an author's script asks nobody");
    shownCount = shownCount.value_or(0) + 1;
    saveRateState();
    return;
  }
  Game& game = game_;
  game.postAfter(isHappyEnd ? kDelayAfterHappyEnd : kDelayAfterBadEnd,
                 [&game] { game.dialogs.rateGame(); });
  shownCount = shownCount.value_or(0) + 1;
  saveRateState();
}

void RateUtils::rate(bool fromMenu) {
  game_.userAnalytics.logRate(fromMenu);
  isRated = true;
  saveRateState();
  game_.openUrl(reviewURL());
}

// The store pages of this game and of the companion game.
std::string RateUtils::reviewURL() {
  return "https://korvale.app/store/korvale/review";
}
std::string RateUtils::duskwaterStoreURL() {
  return "https://korvale.app/store/duskwater";
}

}  // namespace korvale
