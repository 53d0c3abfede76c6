#pragma once

#include <memory>
#include <string>

#include "chat/ChatReader.h"
#include "platform/EventLoop.h"
#include "platform/SpeechSynthesizer.h"

namespace korvale {

class Game;

// Reads the chat aloud, for players who would rather listen or cannot see
// the screen: each new message as it arrives (the other side's with her name
// when the speaker changes, the narrator's as they stand), then the replies
// on offer, numbered as the digit keys choose them; all in the game's
// language. The reading pause after a message lasts at least as long as its
// speech. The player's own reply cuts off whatever is being said. Nothing is
// said while saved progress is replayed.
class ReadAloud final : public ChatReader {
 public:
  // A voice that neither finishes nor fails holds a pause no longer than
  // this: a slow voice's time for the text, and some. Until the voice has
  // once finished, it may also be starting its service: so much longer.
  static double longestSpeech(const std::string& text);
  static constexpr double kStartAllowance = 15;

  // Without a synthesizer the game cannot speak and the menu has no switch.
  ReadAloud(Game& game, SpeechSynthesizer* synthesizer);
  ~ReadAloud() override;
  ReadAloud(const ReadAloud&) = delete;
  ReadAloud& operator=(const ReadAloud&) = delete;

  bool canSpeak() const { return synthesizer_ != nullptr; }
  // The menu's switch, kept in the settings.
  bool isOn() const;
  // Turning it on says so aloud, which also tries the voice; turning it off
  // silences it at once.
  void setOn(bool on);
  // Something is being said now.
  bool isSpeaking() const { return speaking_; }

  void entryShown(const Phrase& entry) override;
  void chatRebuilt() override;

 private:
  // What is said for an entry of the chat; empty for what is not read (the
  // player's own reply).
  std::string utterance(const Phrase& entry);
  // The replies on offer, numbered; empty when none is.
  std::string offeredReplies() const;
  void say(std::string text);
  void silence();
  void ended(const std::string& failure);

  Game& game_;
  SpeechSynthesizer* synthesizer_;
  bool speaking_ = false;
  // The entry read last was the other side's message: her next one goes
  // without her name.
  bool characterSpokeLast_ = false;
  bool failureTold_ = false;
  bool voiceHasFinished_ = false;
  std::shared_ptr<Timer> guard_;
};

}  // namespace korvale
