/*
 * Builds analytics events and hands them to an optional sink; without one, every log call still
 * runs but sends nothing. Counters of returns and minutes played live in fields, read from and
 * written to the settings store by loadCounters and saveCounters. Most events add
 * commonAttributes, which reads the progress record and advances the play-time counter, so logging
 * also adds the time since the last update.
 */
#include "app/UserAnalytics.h"

#include "engine/Text.h"
#include "platform/Clock.h"
#include "platform/CrashReporting.h"
#include "platform/SettingsStore.h"
#include "progress/Progress.h"

namespace korvale {

namespace {
std::string blockAndPoint(std::int64_t block, std::int64_t point) {
  return "Блок " + std::to_string(block) + " - Пункт " + std::to_string(point);
}
}  // namespace

UserAnalytics::UserAnalytics(SettingsStore& store, Clock& clock, const ProgressRecord& progress,
                             AnalyticsSink* sink)
    : sink(sink), store_(store), clock_(clock), progress_(progress) {}

void UserAnalytics::send(const std::string& name, const AnalyticsSink::Attributes& attributes) {
  if (sink) sink->logEvent(name, attributes);
}

AnalyticsSink::Attributes UserAnalytics::merged(AnalyticsSink::Attributes own) {
  // emplace skips keys already present, so an event's own attribute wins over a common one with
  // the same name.
  for (auto& [key, value] : commonAttributes()) own.emplace(key, value);
  return own;
}

void UserAnalytics::loadCounters() {
  const SettingsStore& store = store_;
  minutesInGame = store.doubleValue("minutesInGame");
  newGameReturnsCount = store.intValue("newGameReturnsCount");
  episodeReturnsCount = store.intValue("episodeReturnsCount");
  replyReturnsCount = store.intValue("replyReturnsCount");
}

void UserAnalytics::saveCounters() {
  SettingsStore& store = store_;
  // Saving brings the play time up to date first.
  store.setDouble("minutesInGame", updateMinutesInGame());
  store.setInt("newGameReturnsCount", newGameReturnsCount);
  store.setInt("episodeReturnsCount", episodeReturnsCount);
  store.setInt("replyReturnsCount", replyReturnsCount);
}

void UserAnalytics::countNewGameReturn() {
  newGameReturnsCount = saturatingAdd(newGameReturnsCount, 1);
}
void UserAnalytics::countEpisodeReturn() {
  episodeReturnsCount = saturatingAdd(episodeReturnsCount, 1);
}
void UserAnalytics::countReplyReturn() {
  replyReturnsCount = saturatingAdd(replyReturnsCount, 1);
}

double UserAnalytics::updateMinutesInGame() {
  const double now = clock_.now();
  // With no start recorded, the first call adds nothing and only starts the count.
  if (!lastActiveDate) lastActiveDate = now;
  // Example: active since 100 s and now 400 s adds 300 / 60 = 5 minutes.
  minutesInGame = minutesInGame.value_or(0) + (now - *lastActiveDate) / 60.0;
  lastActiveDate = now;
  return *minutesInGame;
}

// Moves the start to now without adding, so the time before this call is not counted.
void UserAnalytics::markActive() { lastActiveDate = clock_.now(); }

AnalyticsSink::Attributes UserAnalytics::commonAttributes() {
  const ProgressRecord& p = progress_;
  return {
      {"Количество жизней", p.lives},
      {"Количество смертей", p.badEndsCount},
      {"Количество открытых концовок", static_cast<std::int64_t>(p.endsOpened.size())},
      {"Количество открытых смертей", static_cast<std::int64_t>(p.badEndsOpened.size())},
      {"Время в игре (минуты)", updateMinutesInGame()},
  };
}

void UserAnalytics::logHappyEnd(std::int64_t block, std::int64_t point) {
  const auto found = static_cast<std::int64_t>(progress_.endsOpened.size());
  const AnalyticsSink::Attributes own = {
      {"Блок и Пункт", blockAndPoint(block, point)},
      {"Количество возвратов к началу игры", newGameReturnsCount},
      {"Количество возвратов к эпизоду", episodeReturnsCount},
      {"Количество возвратов к ответу", replyReturnsCount},
  };
  // Two events per ending: one named with the number of opened endings, such as "Happy End 3"
  // after three, and one plain event for the total.
  send("Happy End " + std::to_string(found), merged(own));
  send("Happy End", merged(own));
}

void UserAnalytics::logGameOver(std::int64_t block, std::int64_t point) {
  send("Game Over", merged({{"Блок и Пункт", blockAndPoint(block, point)}}));
}

void UserAnalytics::logShare() { send("Рассказать друзьям", commonAttributes()); }
void UserAnalytics::logShareSent() { send("Рассказать друзьям (ОТПРАВЛЕНО)", commonAttributes()); }

void UserAnalytics::logRate(bool fromMenu) {
  send("Оценка", {{"Окно", std::string(fromMenu ? "Из меню" : "Из диалога")}});
  send("Оценка (ВСЕ)", commonAttributes());
}

void UserAnalytics::logRateDialogButton(const std::string& title) {
  send("Окно оценки", {{"Кнопка", title}});
  // The button title goes into the second event's name, so each button gets an event of its own.
  send("Окно оценки (" + title + ")", commonAttributes());
}

void UserAnalytics::logPromoButton(bool fromMenu, const std::string& title) {
  // The menu variant gets an extra part in the name, so the two sources are counted separately.
  const std::string name =
      std::string("Промо окно") + (fromMenu ? " (из настроек)" : "") + " Duskwater";
  send(name, {{"Кнопка", title}});
  send(name + " (" + title + ")", commonAttributes());
}

void UserAnalytics::logMusicOff() {
  send("Выключение музыки", {{"Время в игре (минуты)", updateMinutesInGame()}});
}

void UserAnalytics::logSoundOff() {
  send("Выключение звука", {{"Время в игре (минуты)", updateMinutesInGame()}});
}

void UserAnalytics::logCrash(const CrashReport& report) {
  send("Сбой игры", {{"Сигнал", report.signal}, {"Время сбоя", report.time}});
}

}  // namespace korvale
