/*
 * Defines the static callbacks of the chat cells, the rewind menu and the app as no-ops, and reset
 * puts each one back to a no-op. Callers can always invoke them without checking for an empty
 * std::function, which would throw.
 */
#include "app/Hooks.h"

namespace korvale {

std::function<void()> ChatCell::onNewGame = [] {};
std::function<void(std::int64_t)> ChatCell::onChooseEpisode = [](std::int64_t) {};
std::function<void()> RewindController::onNewGame = [] {};
std::function<void(std::int64_t)> RewindController::onChooseEpisode = [](std::int64_t) {};
std::function<void()> AppHooks::onNotificationPermissionAnswered = [] {};
std::function<void()> AppHooks::onLanguageChanged = [] {};

void AppHooks::reset() {
  ChatCell::onNewGame = [] {};
  ChatCell::onChooseEpisode = [](std::int64_t) {};
  RewindController::onNewGame = [] {};
  RewindController::onChooseEpisode = [](std::int64_t) {};
  onNotificationPermissionAnswered = [] {};
  onLanguageChanged = [] {};
}

}  // namespace korvale
