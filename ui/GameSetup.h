#pragma once

#include <functional>
#include <string>

namespace korvale {

class EventLoop;
class VirtualEventLoop;

// What the chat controller is built on: the application sets it up in main,
// UI tests set up a virtual clock and a fixture story instead.
struct GameSetup {
  static EventLoop* loop;
  // Set only under tests: the clock they advance instead of waiting.
  static VirtualEventLoop* virtualLoop;
  // The script text of a language; empty: the bundled scripts.
  static std::function<std::string(const std::string& lang)> scriptSource;
};

}  // namespace korvale
