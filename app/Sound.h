#pragma once

#include <memory>

#include "platform/AudioPlayer.h"

namespace korvale {

// The game's seven players: looping background music and six short effects.
// Whether anything is heard follows the shared progress record's musicOn and
// soundOn, read at every call.
class Sound {
 public:
  static constexpr float musicVolume = 0.5f;
  static constexpr float tapVolume = 0.2f;
  static constexpr float msgVolume = 0.4f;

  explicit Sound(AudioBackend& backend);

  // The one sound player; none until the application makes it.
  static std::unique_ptr<Sound> shared;

  void playHeroMessage();
  void playPlayerMessage();
  void playShowButtons();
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
  std::unique_ptr<AudioPlayer> loadPlayer(AudioBackend& backend, const char* name);
  static void playEffect(AudioPlayer* player);
};

// Calls an effect of the shared player when there is one.
template <typename Effect>
void playSound(Effect effect) {
  if (Sound::shared) ((*Sound::shared).*effect)();
}

}  // namespace korvale
