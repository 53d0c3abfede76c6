#pragma once

#include <QObject>

#include "platform/AudioPlayer.h"

namespace korvale {

// Sound through Qt Multimedia. Without an audio device every load gives no
// player, so the game runs silent; that is said once in the log.
class QtAudioBackend final : public QObject, public AudioBackend {
 public:
  explicit QtAudioBackend(QObject* parent = nullptr);
  std::unique_ptr<AudioPlayer> load(const std::filesystem::path& file, std::string& error) override;

 private:
  bool hasDevice_ = false;
};

}  // namespace korvale
