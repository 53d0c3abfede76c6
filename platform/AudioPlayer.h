#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace korvale {

// One loaded sound.
class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;
  virtual void play() = 0;
  virtual void pause() = 0;
  // Playback position in seconds.
  virtual void setPosition(double seconds) = 0;
  virtual void setVolume(float volume) = 0;
  // -1: repeat without end; 0: play once.
  virtual void setLoops(int loops) = 0;
};

// Makes players from sound files.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // Mix with other audio and follow the system's mute; failures are ignored.
  virtual void setAmbientCategory() {}
  // A player for the file, or none with the reason in `error`.
  virtual std::unique_ptr<AudioPlayer> load(const std::filesystem::path& file,
                                            std::string& error) = 0;
};

}  // namespace korvale
