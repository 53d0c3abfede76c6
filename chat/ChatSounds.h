#pragma once

namespace korvale {

// The sounds that mark new chat entries; the game's sound player makes them.
class ChatSounds {
 public:
  virtual ~ChatSounds() = default;
  virtual void playHeroMessage() = 0;
  virtual void playPlayerMessage() = 0;
  virtual void playShowButtons() = 0;
};

}  // namespace korvale
