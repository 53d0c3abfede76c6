/*
 * Records each request and tracks whether an utterance is under way, so that finish reports its
 * end once.
 */
#include "platform/RecordingSpeechSynthesizer.h"

namespace korvale {

void RecordingSpeechSynthesizer::say(const std::string& text, const std::string& language) {
  said.push_back({text, language});
  calls.push_back("say " + language + " " + text);
  speaking = true;
}

void RecordingSpeechSynthesizer::stop() {
  calls.emplace_back("stop");
  speaking = false;
}

void RecordingSpeechSynthesizer::finish(const std::string& failure) {
  // After stop, or a second finish, nothing is reported.
  if (!speaking) return;
  speaking = false;
  finished(failure);
}

}  // namespace korvale
