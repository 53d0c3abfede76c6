#include "ui/QtSpeechSynthesizer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocale>
#include <QTextToSpeech>
#include <QThread>
#include <memory>

namespace korvale {

namespace {

// On quit, a speech thread busy in the speech service gets this long.
constexpr int kStopMilliseconds = 2000;
// A speech engine that did not start is tried again after this long.
constexpr qint64 kRetryMilliseconds = 30000;

// The engine, made, used and destroyed on the speech thread only.
class Voice final : public QObject {
 public:
  using Send = std::function<void(int utterance, std::string failure)>;
  Voice(Send finished, std::function<void(std::string)> log)
      : finished_(std::move(finished)), log_(std::move(log)) {}

  void say(int utterance, const QString& text, const QString& language) {
    if (!engine()) {
      finished_(utterance, "the speech engine did not start: " + startError_);
      return;
    }
    utterance_ = utterance;
    started_ = false;
    if (language != language_) useVoiceFor(language);
    tts_->say(text);
  }
  void stop() {
    utterance_ = 0;
    if (tts_) tts_->stop();
  }
  void close() { tts_.reset(); }
  void prepare() { engine(); }

 private:
  QTextToSpeech* engine() {
    if (tts_) return tts_.get();
    // Starting may wait seconds for the service: after a failure, not again
    // at every message, but now and then (the player may start it).
    if (lastTry_.isValid() && !lastTry_.hasExpired(kRetryMilliseconds)) return nullptr;
    lastTry_.start();
    tts_ = std::make_unique<QTextToSpeech>();
    if (tts_->state() == QTextToSpeech::Error) {
      startError_ = tts_->errorString().toStdString();
      log_("The speech engine did not start: " + startError_);
      tts_.reset();
      return nullptr;
    }
    connect(tts_.get(), &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
      if (utterance_ == 0) return;
      switch (state) {
        case QTextToSpeech::Speaking:
          started_ = true;
          break;
        case QTextToSpeech::Ready:
          // The end of what was cut off to say this comes first: not this one's.
          if (started_) end({});
          break;
        case QTextToSpeech::Error:
          end(tts_->errorString().toStdString());
          break;
        case QTextToSpeech::Paused:
          break;
      }
    });
    return tts_.get();
  }
  // A voice of the game's language, looked up once per change of language.
  void useVoiceFor(const QString& language) {
    language_ = language;
    const QLocale wanted(language);
    for (const QLocale& available : tts_->availableLocales()) {
      if (available.language() == wanted.language()) {
        tts_->setLocale(available);
        return;
      }
    }
    log_("No " + language.toStdString() + " voice: reading in the default one");
  }
  void end(std::string failure) {
    const int utterance = utterance_;
    utterance_ = 0;
    finished_(utterance, std::move(failure));
  }

  Send finished_;
  std::function<void(std::string)> log_;
  std::unique_ptr<QTextToSpeech> tts_;
  QElapsedTimer lastTry_;
  std::string startError_;
  QString language_;  // the language last asked for
  int utterance_ = 0;
  bool started_ = false;
};

void post(QObject* target, std::function<void()> task) {
  QMetaObject::invokeMethod(target, std::move(task), Qt::QueuedConnection);
}

}  // namespace

QtSpeechSynthesizer::QtSpeechSynthesizer(std::function<void(std::string)> report)
    : report_(std::move(report)), replies_(new QObject), thread_(new QThread) {
  thread_->setObjectName(QStringLiteral("korvale speech"));
  QObject* replies = replies_;
  auto alive = alive_;
  auto log = [replies, alive, report = report_](std::string line) {
    post(replies, [alive, report, line = std::move(line)] {
      if (*alive && report) report(line);
    });
  };
  auto* voice = new Voice(
      [this, replies, alive](int utterance, std::string failure) {
        post(replies, [this, alive, utterance, failure = std::move(failure)] {
          if (*alive && utterance == current_) finished(failure);
        });
      },
      log);
  voice->moveToThread(thread_);
  voice_ = voice;
  thread_->start();
}

QtSpeechSynthesizer::~QtSpeechSynthesizer() {
  *alive_ = false;
  auto* voice = static_cast<Voice*>(voice_);
  post(voice_, [voice] { voice->close(); });
  thread_->quit();
  stuck_ = !thread_->wait(QDeadlineTimer(kStopMilliseconds));
  if (stuck_) {
    // The end of the process takes the stuck thread and what it holds; what
    // it still sends finds `replies_` and goes nowhere.
    if (report_) report_("The speech service did not answer; quitting without it.");
    return;
  }
  delete voice_;
  delete thread_;
  delete replies_;
}

void QtSpeechSynthesizer::say(const std::string& text, const std::string& language) {
  const int utterance = ++current_;
  auto* voice = static_cast<Voice*>(voice_);
  post(voice_, [voice, utterance, text = QString::fromStdString(text),
                language = QString::fromStdString(language)] {
    voice->say(utterance, text, language);
  });
}

void QtSpeechSynthesizer::stop() {
  ++current_;
  auto* voice = static_cast<Voice*>(voice_);
  post(voice_, [voice] { voice->stop(); });
}

void QtSpeechSynthesizer::prepare() {
  auto* voice = static_cast<Voice*>(voice_);
  post(voice_, [voice] { voice->prepare(); });
}

bool QtSpeechSynthesizer::available() {
  return !QTextToSpeech::availableEngines().isEmpty();
}

}  // namespace korvale
