#pragma once

namespace korvale {

class Phrase;

// Hears of each entry as the player sees it arrive in the chat, once it is
// whole (a choice once its last button is in), and of the chat rebuilt from
// the transcript: the read-aloud speaks them. A replay tells it nothing.
class ChatReader {
 public:
  virtual ~ChatReader() = default;
  virtual void entryShown(const Phrase& entry) = 0;
  virtual void chatRebuilt() = 0;
};

}  // namespace korvale
