#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "platform/SpeechSynthesizer.h"

class QThread;

namespace korvale {

// Speech through Qt's text-to-speech, on a thread of its own: connecting to
// the desktop's speech service (speech-dispatcher), which may first have to
// be started and then lists its voices for seconds, never holds up the
// window or the story. The engine is made when the game asks it to get ready
// or on the first utterance, so a player who never turns reading aloud on
// never starts it. `finished` comes back on the thread that made this object.
class QtSpeechSynthesizer final : public SpeechSynthesizer {
 public:
  // `report` takes lines for the log (an engine that could not start).
  explicit QtSpeechSynthesizer(std::function<void(std::string)> report);
  ~QtSpeechSynthesizer() override;
  QtSpeechSynthesizer(const QtSpeechSynthesizer&) = delete;
  QtSpeechSynthesizer& operator=(const QtSpeechSynthesizer&) = delete;

  void say(const std::string& text, const std::string& language) override;
  void stop() override;
  void prepare() override;

  // Qt has a text-to-speech engine here (its plugin is installed); without
  // one the game offers no reading aloud.
  static bool available();

 private:
  std::function<void(std::string)> report_;
  // Cleared as this goes: what the speech thread sends after that is dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QObject* replies_;  // on the maker's thread: ends of utterances arrive there
  QThread* thread_;
  QObject* voice_;  // the engine's owner, on the speech thread
  // The latest utterance asked for; the end of an older one is not ours to
  // pass on (it was cut off).
  int current_ = 0;
  bool stuck_ = false;
};

}  // namespace korvale
