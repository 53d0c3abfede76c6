#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Services.h"

namespace korvale {

// Reports the player's progress and choices as analytics events, and keeps
// the counters they carry: minutes of play and the rewinds of each kind.
struct UserAnalytics {
  static std::optional<double> minutesInGame;
  static std::optional<double> lastActiveDate;  // seconds; now at its first use
  static std::int64_t newGameReturnsCount;
  static std::int64_t episodeReturnsCount;
  static std::int64_t replyReturnsCount;
  // Where events go; none drops them.
  static AnalyticsSink* sink;

  static void loadCounters();
  static void saveCounters();
  static double updateMinutesInGame();
  // The application became active: time from now on counts again.
  static void markActive();

  static AnalyticsSink::Attributes commonAttributes();
  static void logHappyEnd(std::int64_t block, std::int64_t point);
  static void logGameOver(std::int64_t block, std::int64_t point);
  static void logShare();
  static void logShareSent();
  static void logRate(bool fromMenu);
  static void logRateDialogButton(const std::string& title);
  static void logPromoButton(bool fromMenu, const std::string& title);
  static void logMusicOff();
  static void logSoundOff();

  // Routes the progress record's first-found endings here.
  static void install();
  // Forgets the counters (the sink stays).
  static void reset();
};

}  // namespace korvale
