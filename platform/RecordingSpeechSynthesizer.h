#pragma once

#include <string>
#include <vector>

#include "platform/SpeechSynthesizer.h"

namespace korvale {

// A synthesizer that says nothing and writes everything down; the test ends
// each utterance when it likes, as a real voice would after a while.
class RecordingSpeechSynthesizer final : public SpeechSynthesizer {
 public:
  struct Utterance {
    std::string text;
    std::string language;
  };

  void say(const std::string& text, const std::string& language) override;
  void stop() override;
  void prepare() override { calls.emplace_back("prepare"); }

  // The utterance under way comes to its end (or fails, with a reason).
  void finish(const std::string& failure = {});

  // Everything asked for, in order, including what was cut off.
  std::vector<Utterance> said;
  // One line per call: "say en <text>", "stop", "prepare".
  std::vector<std::string> calls;
  bool speaking = false;
};

}  // namespace korvale
