#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Services.h"

namespace korvale {

class Clock;
class SettingsStore;
struct CrashReport;
struct ProgressRecord;

// Reports the player's progress and choices as analytics events, and keeps
// the counters they carry: minutes of play and the rewinds of each kind.
class UserAnalytics {
 public:
  UserAnalytics(SettingsStore& store, Clock& clock, const ProgressRecord& progress,
                AnalyticsSink* sink);

  std::optional<double> minutesInGame;
  std::optional<double> lastActiveDate;  // seconds; now at its first use
  std::int64_t newGameReturnsCount = 0;
  std::int64_t episodeReturnsCount = 0;
  std::int64_t replyReturnsCount = 0;
  // Where events go; none drops them.
  AnalyticsSink* sink;

  void loadCounters();
  void saveCounters();
  // One more rewind of each kind. A count read from the store may stand at
  // the 64-bit limit already: it stays there.
  void countNewGameReturn();
  void countEpisodeReturn();
  void countReplyReturn();
  double updateMinutesInGame();
  // The application became active: time from now on counts again.
  void markActive();

  AnalyticsSink::Attributes commonAttributes();
  void logHappyEnd(std::int64_t block, std::int64_t point);
  void logGameOver(std::int64_t block, std::int64_t point);
  void logShare();
  void logShareSent();
  void logRate(bool fromMenu);
  void logRateDialogButton(const std::string& title);
  void logPromoButton(bool fromMenu, const std::string& title);
  void logMusicOff();
  void logSoundOff();
  // A crash of an earlier run, reported at the next launch (before the
  // counters are loaded, so without the common attributes).
  void logCrash(const CrashReport& report);

 private:
  void send(const std::string& name, const AnalyticsSink::Attributes& attributes);
  AnalyticsSink::Attributes merged(AnalyticsSink::Attributes own);

  SettingsStore& store_;
  Clock& clock_;
  const ProgressRecord& progress_;
};

}  // namespace korvale
