#include "ui/QtAudioBackend.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <QtDebug>

namespace korvale {
namespace {

class QtAudioPlayer final : public AudioPlayer {
 public:
  explicit QtAudioPlayer(const std::filesystem::path& file) {
    player_.setAudioOutput(&output_);
    player_.setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  }
  void play() override { player_.play(); }
  void pause() override { player_.pause(); }
  void setPosition(double seconds) override { player_.setPosition(static_cast<qint64>(seconds * 1000)); }
  void setVolume(float volume) override { output_.setVolume(volume); }
  void setLoops(int loops) override {
    player_.setLoops(loops < 0 ? QMediaPlayer::Infinite : loops + 1);
  }

 private:
  QAudioOutput output_;
  QMediaPlayer player_;
};

}  // namespace

QtAudioBackend::QtAudioBackend(QObject* parent) : QObject(parent) {
  hasDevice_ = !QMediaDevices::audioOutputs().isEmpty();
  if (!hasDevice_) qInfo("No audio device: the game plays without sound.");
}

std::unique_ptr<AudioPlayer> QtAudioBackend::load(const std::filesystem::path& file, std::string&) {
  if (!hasDevice_) return nullptr;
  return std::make_unique<QtAudioPlayer>(file);
}

}  // namespace korvale
