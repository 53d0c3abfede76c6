#pragma once

#include <memory>

#include "chat/ChatSounds.h"
#include "platform/AudioPlayer.h"

namespace korvale {

class Diagnostics;
struct ProgressRecord;

// The game's seven players: looping background music and six short effects.
// Whether anything is heard follows the progress record's musicOn and
// soundOn, read at every call.
class Sound final : public ChatSounds {
 public:
  static constexpr float musicVolume = 0.5f;
  static constexpr float tapVolume = 0.2f;
  static constexpr float msgVolume = 0.4f;

  // A sound file that cannot be opened is reported and stays silent.
  Sound(AudioBackend& backend, const ProgressRecord& progress, Diagnostics& diagnostics);

  void playHeroMessage() override;
  void playPlayerMessage() override;
  void playShowButtons() override;
  void playButtonTap();
  void playMenuTap();
  void playSwitch();
  void updateMusic();
  // Entering the background: the music stops where it is.
  void pauseMusic();

  std::unique_ptr<AudioPlayer> backgroundMusic;
  std::unique_ptr<AudioPlayer> heroMessageSound;
  std::unique_ptr<AudioPlayer> playerMessageSound;
  std::unique_ptr<AudioPlayer> buttonTapSound;
  std::unique_ptr<AudioPlayer> menuTapSound;
  std::unique_ptr<AudioPlayer> switchSound;
  std::unique_ptr<AudioPlayer> showButtonsSound;

 private:
  std::unique_ptr<AudioPlayer> loadPlayer(AudioBackend& backend, const char* name,
                                          Diagnostics& diagnostics);
  void playEffect(AudioPlayer* player);

  const ProgressRecord& progress_;
};

}  // namespace korvale
