#pragma once

#include <cstdint>
#include <functional>

namespace korvale {

// Process-wide hooks through which cells, menus and the application reach
// the chat screen. Each does nothing until the chat screen installs its own;
// installing one replaces the previous action.
struct ChatCell {
  static std::function<void()> onNewGame;
  static std::function<void(std::int64_t block)> onChooseEpisode;
};

struct RewindController {
  static std::function<void()> onNewGame;
  static std::function<void(std::int64_t block)> onChooseEpisode;
};

struct AppHooks {
  static std::function<void()> onNotificationPermissionAnswered;
  static std::function<void()> onLanguageChanged;
  static void reset();
};

}  // namespace korvale
