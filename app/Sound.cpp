#include "app/Sound.h"

#include <cstdio>

#include "engine/Resources.h"
#include "progress/Progress.h"

namespace korvale {

std::unique_ptr<Sound> Sound::shared;

Sound::Sound(AudioBackend& backend) {
  backgroundMusic = loadPlayer(backend, "music_bg");
  if (backgroundMusic) {
    backgroundMusic->setLoops(-1);
    backgroundMusic->setVolume(musicVolume);
  }
  const struct {
    std::unique_ptr<AudioPlayer>* player;
    const char* name;
    float volume;
  } effects[] = {
      {&heroMessageSound, "msg_hero", msgVolume},  {&playerMessageSound, "msg_player", msgVolume},
      {&buttonTapSound, "button_tap", tapVolume},  {&menuTapSound, "menu_tap", tapVolume},
      {&switchSound, "switch", tapVolume},         {&showButtonsSound, "show_buttons", msgVolume},
  };
  for (const auto& effect : effects) {
    *effect.player = loadPlayer(backend, effect.name);
    if (*effect.player) (*effect.player)->setVolume(effect.volume);
  }
}

std::unique_ptr<AudioPlayer> Sound::loadPlayer(AudioBackend& backend, const char* name) {
  const auto file = resourceRoot() / "sounds" / (std::string(name) + ".mp3");
  std::error_code missing;
  if (!std::filesystem::is_regular_file(file, missing)) return nullptr;
  backend.setAmbientCategory();
  std::string error;
  auto player = backend.load(file, error);
  if (!player && !error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
  return player;
}

void Sound::playEffect(AudioPlayer* player) {
  if (!player || !Progress::shared || !Progress::shared->soundOn) return;
  // Restart rather than overlap an effect that is still sounding.
  player->pause();
  player->setPosition(0);
  player->play();
}

void Sound::playHeroMessage() { playEffect(heroMessageSound.get()); }
void Sound::playPlayerMessage() { playEffect(playerMessageSound.get()); }
void Sound::playShowButtons() { playEffect(showButtonsSound.get()); }
void Sound::playButtonTap() { playEffect(buttonTapSound.get()); }
void Sound::playMenuTap() { playEffect(menuTapSound.get()); }
void Sound::playSwitch() { playEffect(switchSound.get()); }

void Sound::updateMusic() {
  if (!backgroundMusic) return;
  if (Progress::shared && Progress::shared->musicOn) {
    backgroundMusic->play();
  } else {
    backgroundMusic->pause();
    backgroundMusic->setPosition(0);
  }
}

void Sound::pauseMusic() {
  if (backgroundMusic) backgroundMusic->pause();
}

}  // namespace korvale
