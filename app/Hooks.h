#pragma once

#include <cstdint>
#include <functional>

namespace korvale {

// The chat cells' way to the chat screen: the ending panel's new-game and
// episode buttons.
struct ChatCellHooks {
  std::function<void()> onNewGame = [] {};
  std::function<void(std::int64_t block)> onChooseEpisode = [](std::int64_t) {};
};

// The rewind menu's way to the chat screen; these return to the chat first.
struct RewindControllerHooks {
  std::function<void()> onNewGame = [] {};
  std::function<void(std::int64_t block)> onChooseEpisode = [](std::int64_t) {};
};

}  // namespace korvale
