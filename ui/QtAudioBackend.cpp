#include "ui/QtAudioBackend.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <map>
#include <memory>

#ifdef KORVALE_FFMPEG_LOG
extern "C" {
#include <libavutil/log.h>
}
#include <cstdarg>
#endif

namespace korvale {

Q_LOGGING_CATEGORY(mediaLogCategory, "korvale.media", QtWarningMsg)

const QLoggingCategory& mediaLog() {
  return mediaLogCategory();
}

namespace {

// On quit, a sound thread busy in the audio system gets this long to stop.
constexpr int kStopMilliseconds = 2000;

struct Voice {
  QAudioOutput output;
  QMediaPlayer player;
};

// The players, made, used and destroyed on the sound thread only.
class Voices final : public QObject {
 public:
  explicit Voices(std::function<void(std::string)> send) : send_(std::move(send)) {}

  void open(int id, const std::filesystem::path& file) {
    if (!hasDevice()) return;
    auto voice = std::make_unique<Voice>();
    voice->player.setAudioOutput(&voice->output);
    const std::string name = file.filename().string();
    QObject::connect(&voice->player, &QMediaPlayer::errorOccurred, this,
                     [this, name](QMediaPlayer::Error, const QString& why) {
                       send_("the sound " + name + " cannot be played: " + why.toStdString());
                     });
    voice->player.setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    voices_[id] = std::move(voice);
  }
  void with(int id, const std::function<void(Voice&)>& use) {
    const auto it = voices_.find(id);
    if (it != voices_.end()) use(*it->second);
  }
  void close(int id) { voices_.erase(id); }
  void closeAll() { voices_.clear(); }

 private:
  bool hasDevice() {
    if (!deviceChecked_) {
      deviceChecked_ = true;
      hasDevice_ = !QMediaDevices::audioOutputs().isEmpty();
      if (!hasDevice_) send_("No audio device: the game plays without sound.");
    }
    return hasDevice_;
  }

  std::function<void(std::string)> send_;
  std::map<int, std::unique_ptr<Voice>> voices_;
  bool deviceChecked_ = false;
  bool hasDevice_ = false;
};

void post(QObject* voices, std::function<void()> task) {
  QMetaObject::invokeMethod(voices, std::move(task), Qt::QueuedConnection);
}

// What the game holds: each call is handed to the sound thread and returns.
class QueuedPlayer final : public AudioPlayer {
 public:
  QueuedPlayer(Voices* voices, int id) : voices_(voices), id_(id) {}
  ~QueuedPlayer() override {
    post(voices_, [voices = voices_, id = id_] { voices->close(id); });
  }
  QueuedPlayer(const QueuedPlayer&) = delete;
  QueuedPlayer& operator=(const QueuedPlayer&) = delete;

  void play() override {
    use([](Voice& v) { v.player.play(); });
  }
  void pause() override {
    use([](Voice& v) { v.player.pause(); });
  }
  void setPosition(double seconds) override {
    use([ms = static_cast<qint64>(seconds * 1000)](Voice& v) { v.player.setPosition(ms); });
  }
  void setVolume(float volume) override {
    use([volume](Voice& v) { v.output.setVolume(volume); });
  }
  void setLoops(int loops) override {
    use([loops](Voice& v) { v.player.setLoops(loops < 0 ? QMediaPlayer::Infinite : loops + 1); });
  }

 private:
  void use(std::function<void(Voice&)> action) {
    post(voices_,
         [voices = voices_, id = id_, action = std::move(action)] { voices->with(id, action); });
  }

  Voices* voices_;
  int id_;
};

}  // namespace

QtAudioBackend::QtAudioBackend(std::function<void(std::string)> report)
    : report_(std::move(report)), replies_(new QObject), thread_(new QThread) {
  thread_->setObjectName(QStringLiteral("korvale sound"));
  // Reports cross back to this thread as queued calls on `replies_`.
  QObject* replies = replies_;
  const auto reportLine = report_;
  auto* voices = new Voices([replies, reportLine](std::string line) {
    QMetaObject::invokeMethod(
        replies, [reportLine, line = std::move(line)] { reportLine(line); }, Qt::QueuedConnection);
  });
  voices->moveToThread(thread_);
  voices_ = voices;
  thread_->start();
}

QtAudioBackend::~QtAudioBackend() {
  if (!stop()) return;  // the end of the process takes the stuck thread
  delete voices_;
  delete thread_;
  delete replies_;
}

bool QtAudioBackend::stop() {
  if (stopped_) return !stuck_;
  stopped_ = true;
  auto* voices = static_cast<Voices*>(voices_);
  post(voices_, [voices] { voices->closeAll(); });
  thread_->quit();
  stuck_ = !thread_->wait(QDeadlineTimer(kStopMilliseconds));
  if (stuck_ && report_) report_("The sound system did not answer; quitting without it.");
  return !stuck_;
}

std::unique_ptr<AudioPlayer> QtAudioBackend::load(const std::filesystem::path& file, std::string&) {
  const int id = nextVoice_++;
  auto* voices = static_cast<Voices*>(voices_);
  post(voices_, [voices, id, file] { voices->open(id, file); });
  if (id == 0) {
    // A sound system that never answers costs the player nothing but the
    // sound; the log says so once.
    auto ready = std::make_shared<std::atomic<bool>>(false);
    post(voices_, [ready] { *ready = true; });
    QTimer::singleShot(kReadyMilliseconds, replies_, [ready, report = report_] {
      if (!*ready && report) {
        report("The sound is not ready after " + std::to_string(kReadyMilliseconds / 1000) +
               " s: the game plays on without it until it is.");
      }
    });
  }
  return std::make_unique<QueuedPlayer>(voices, id);
}

#ifdef KORVALE_FFMPEG_LOG
namespace {
// FFmpeg's log callback, called on its decoders' threads too.
void logFromFfmpeg(void* context, int level, const char* format, va_list arguments) {
  const QtMsgType type = level <= AV_LOG_ERROR     ? QtWarningMsg
                         : level <= AV_LOG_WARNING ? QtInfoMsg
                                                   : QtDebugMsg;
  if (!mediaLog().isEnabled(type)) return;
  // A line may come in pieces; the prefix ("[mp3float @ 0x…]") starts each.
  thread_local int printPrefix = 1;
  char line[1024];
  av_log_format_line2(context, level, format, arguments, line, sizeof line, &printPrefix);
  QByteArray text(line);
  while (text.endsWith('\n')) text.chop(1);
  if (text.isEmpty()) return;
  switch (type) {
    case QtWarningMsg:
      qCWarning(mediaLog, "FFmpeg: %s", text.constData());
      break;
    case QtInfoMsg:
      qCInfo(mediaLog, "FFmpeg: %s", text.constData());
      break;
    default:
      qCDebug(mediaLog, "FFmpeg: %s", text.constData());
      break;
  }
}
}  // namespace
#endif

void chooseMediaBackend() {
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
#ifdef KORVALE_FFMPEG_LOG
  av_log_set_callback(logFromFfmpeg);
#endif
  // Qt's FFmpeg back end prints a line of its own debugging ("listing
  // codecs") in the default category, where the game writes nothing.
  // QT_LOGGING_RULES still overrides this.
  QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

}  // namespace korvale
