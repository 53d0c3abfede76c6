#pragma once

#include <functional>
#include <string>

namespace korvale {

// Speaks text aloud: the desktop's speech service in the window, a recording
// in tests. One utterance at a time; a new one cuts off the one before.
class SpeechSynthesizer {
 public:
  virtual ~SpeechSynthesizer() = default;
  // Says the text in the language ("en", "ru"), stopping whatever is being
  // said. Returns at once; `finished` is called when it has been said.
  virtual void say(const std::string& text, const std::string& language) = 0;
  // Stops speaking at once; `finished` is not called for what was cut off.
  virtual void stop() = 0;
  // Speech will be asked for soon: a voice that is slow to start (a service
  // to reach, its voices to list) starts now, without waiting for it.
  virtual void prepare() {}

  // Called on the game's thread when the last utterance has been said to its
  // end, or could not be said (`failure` then says why, for the log).
  std::function<void(const std::string& failure)> finished = [](const std::string&) {};
};

}  // namespace korvale
