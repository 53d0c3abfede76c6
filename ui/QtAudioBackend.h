#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <functional>
#include <string>

#include "platform/AudioPlayer.h"

class QThread;

namespace korvale {

// Sound through Qt Multimedia, on a thread of its own: the window and the
// story never wait for an audio device, a sound server or a media back end
// that is slow to start (or never does). Every call on a player is handed to
// that thread and returns at once. A sound that cannot be played, or no
// audio device at all, is one line on `report`, on the thread that made the
// back end; the game goes on without it.
class QtAudioBackend final : public AudioBackend {
 public:
  explicit QtAudioBackend(std::function<void(std::string)> report);
  ~QtAudioBackend() override;
  QtAudioBackend(const QtAudioBackend&) = delete;
  QtAudioBackend& operator=(const QtAudioBackend&) = delete;

  // The players made here must go before the back end.
  std::unique_ptr<AudioPlayer> load(const std::filesystem::path& file, std::string& error) override;

  // Stops the sound thread and closes its players; whether it stopped. One
  // stuck in the audio system is left after a short wait: it would also hold
  // up the process's end, in Qt Multimedia's own clean-up, so the caller
  // should then leave at once (std::_Exit).
  bool stop();

  // How long the sound thread may take to make its first player before the
  // log says the game plays on without sound for now.
  static constexpr int kReadyMilliseconds = 5000;

 private:
  std::function<void(std::string)> report_;
  QObject* replies_;  // on the maker's thread: reports arrive there
  QThread* thread_;
  QObject* voices_;  // the players, on the sound thread
  int nextVoice_ = 0;
  bool stopped_ = false;
  bool stuck_ = false;
};

// Chooses Qt's FFmpeg media back end unless the environment names one, and
// routes the media libraries' own log into ours. Call before the application
// object exists: Qt reads the choice once.
void chooseMediaBackend();

// The category of the media libraries' messages. Errors are warnings here;
// what FFmpeg only warns of (a file format it guessed, timestamps an MP3
// decoder cannot update) is info, and FFmpeg's chatter debug, both shown only
// when asked for (QT_LOGGING_RULES="korvale.media.info=true").
const QLoggingCategory& mediaLog();

}  // namespace korvale
