/*
 * Loads one player per sound file from the resources' sounds folder at construction, leaving a
 * null player for each file that is missing or fails to load, so every play call checks for null.
 * Effects restart from the beginning on each call and play only while the progress record's
 * soundOn is set; the music loops and follows musicOn whenever updateMusic is called.
 */
#include "app/Sound.h"

#include "engine/Resources.h"
#include "platform/Diagnostics.h"
#include "progress/Progress.h"

namespace korvale {

Sound::Sound(AudioBackend& backend, const ProgressRecord& progress, Diagnostics& diagnostics)
    : progress_(progress) {
  backgroundMusic = loadPlayer(backend, "music_bg", diagnostics);
  if (backgroundMusic) {
    // A loop count of -1 makes the music repeat until it is paused.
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
    *effect.player = loadPlayer(backend, effect.name, diagnostics);
    if (*effect.player) (*effect.player)->setVolume(effect.volume);
  }
}

std::unique_ptr<AudioPlayer> Sound::loadPlayer(AudioBackend& backend, const char* name,
                                               Diagnostics& diagnostics) {
  const auto file = resourceRoot() / "sounds" / (std::string(name) + ".mp3");
  std::error_code missing;
  // A missing file is reported with its path before the backend is asked; the error code keeps a
  // filesystem failure from throwing.
  if (!std::filesystem::is_regular_file(file, missing)) {
    diagnostics.report("the sound " + file.string() + " is missing");
    return nullptr;
  }
  backend.setAmbientCategory();
  std::string error;
  auto player = backend.load(file, error);
  // A load that fails with an empty error message returns null without a report.
  if (!player && !error.empty()) diagnostics.report(error);
  return player;
}

void Sound::playEffect(AudioPlayer* player) {
  if (!player || !progress_.soundOn) return;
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
  if (progress_.musicOn) {
    backgroundMusic->play();
  } else {
    // Switched off, the music also rewinds, so switching it on starts it from the beginning;
    // pauseMusic keeps its place instead.
    backgroundMusic->pause();
    backgroundMusic->setPosition(0);
  }
}

void Sound::pauseMusic() {
  if (backgroundMusic) backgroundMusic->pause();
}

}  // namespace korvale
