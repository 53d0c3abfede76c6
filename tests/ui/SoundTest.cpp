// The window's process as a player meets it. Its sound: the real window
// plays a story through Qt Multimedia into a PulseAudio null sink
// (tests/ui/with_null_sink.sh starts one), and the sink's output, recorded
// with parec, must hold each message's sound soon after its message, the
// music under them, and silence where the menu's switches turned them off.
// Its start-up, which must not wait for a sound server (on the game's own
// executable), and its icon. Its voice: the desktop's speech service
// (speech-dispatcher with espeak-ng) reads into the same sink.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/SettingsStore.h"
#include "platform/VirtualEventLoop.h"
#include "ui/ChatController.h"
#include "ui/QtAudioBackend.h"
#include "ui/QtSpeechSynthesizer.h"

Q_IMPORT_QML_PLUGIN(KorvalePlugin)

extern char** environ;

namespace korvale {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

double secondsOf(Clock::time_point t) {
  return Seconds(t.time_since_epoch()).count();
}

constexpr int kRate = 48000;

// What the null sink plays, recorded by parec on a thread of its own. Each
// chunk's arrival is timed; since a chunk arrives after its last sample was
// played, the earliest arrival less the samples before it dates the whole
// recording on the steady clock (never early, whatever delays the reader).
class Recorder {
 public:
  explicit Recorder(const std::string& sink) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string device = "--device=" + sink + ".monitor";
    const char* argv[] = {
        "parec",        device.c_str(),      "--raw", "--format=s16le", "--channels=1",
        "--rate=48000", "--latency-msec=10", nullptr};
    if (posix_spawnp(&pid_, "parec", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    fd_ = pipeFds[0];
    if (pid_ > 0) reader_ = std::thread([this] { read(); });
  }
  ~Recorder() { stop(); }

  bool running() const { return pid_ > 0; }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // The samples so far, and the steady-clock time of the first one.
  std::vector<float> samples(double& start) const {
    std::lock_guard lock(mutex_);
    start = start_;
    return samples_;
  }
  // How much later than the earliest the last chunk arrived, in seconds: a
  // recording that lost samples drifts by what it lost.
  double drift() const {
    std::lock_guard lock(mutex_);
    return lastOffset_ - start_;
  }

 private:
  void read() {
    std::vector<char> buffer(4096);
    std::vector<char> carry;
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      const double arrived = secondsOf(Clock::now());
      if (n <= 0) return;
      carry.insert(carry.end(), buffer.begin(), buffer.begin() + n);
      std::lock_guard lock(mutex_);
      std::size_t i = 0;
      for (; i + 1 < carry.size(); i += 2) {
        const auto low = static_cast<unsigned char>(carry[i]);
        const auto high = static_cast<unsigned char>(carry[i + 1]);
        const auto value = static_cast<std::int16_t>(low | (high << 8));
        samples_.push_back(static_cast<float>(value) / 32768.0f);
      }
      carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(i));
      const double offset = arrived - static_cast<double>(samples_.size()) / kRate;
      start_ = std::min(start_, offset);
      lastOffset_ = offset;
    }
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::vector<float> samples_;
  double start_ = 1e300;
  double lastOffset_ = 0;
};

// The loudness of the recording in 5 ms frames, after a first difference
// that lets the effects' bright tones through and holds back the music's
// low pads and drone.
struct Loudness {
  static constexpr int kFrame = kRate / 200;
  std::vector<double> frames;
  // The plain mean square of each frame, for the music.
  std::vector<double> plain;
  double start = 0;

  Loudness(const std::vector<float>& samples, double startTime) : start(startTime) {
    for (std::size_t f = 0; (f + 1) * kFrame < samples.size(); ++f) {
      double sum = 0, plainSum = 0;
      for (std::size_t i = f * kFrame + 1; i < (f + 1) * kFrame; ++i) {
        const double d = samples[i] - samples[i - 1];
        sum += d * d;
        plainSum += static_cast<double>(samples[i]) * samples[i];
      }
      frames.push_back(sum / kFrame);
      plain.push_back(plainSum / kFrame);
    }
  }
  double timeOf(std::size_t frame) const { return start + static_cast<double>(frame) / 200.0; }
  std::size_t frameAt(double t) const {
    const double f = std::max(0.0, (t - start) * 200.0);
    return std::min(frames.size(), static_cast<std::size_t>(f));
  }
  // The median frame between two times: the background.
  double median(double from, double to) const {
    std::vector<double> part(frames.begin() + static_cast<std::ptrdiff_t>(frameAt(from)),
                             frames.begin() + static_cast<std::ptrdiff_t>(frameAt(to)));
    if (part.empty()) return 0;
    std::nth_element(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(part.size() / 2),
                     part.end());
    return part[part.size() / 2];
  }
  // The root mean square of the plain signal between two times.
  double rms(double from, double to) const {
    const auto a = frameAt(from), b = frameAt(to);
    if (b <= a) return 0;
    double sum = 0;
    for (auto f = a; f < b; ++f) sum += plain[f];
    return std::sqrt(sum / static_cast<double>(b - a));
  }
  // The first frame from `from` on louder than `threshold`, as a time.
  std::optional<double> firstAbove(double from, double to, double threshold) const {
    for (auto f = frameAt(from); f < frameAt(to); ++f) {
      if (frames[f] > threshold) return timeOf(f);
    }
    return std::nullopt;
  }
};

QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name && root->isVisible()) return root;
  for (auto* child : root->childItems()) {
    if (auto* found = findItem(child, name)) return found;
  }
  return nullptr;
}

std::string readFixture(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The real window over a game on a virtual clock, with real sound.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* sink = std::getenv("KORVALE_TEST_SINK");
    ASSERT_TRUE(sink) << "run under tests/ui/with_null_sink.sh";
    recorder = std::make_unique<Recorder>(sink);
    ASSERT_TRUE(recorder->running()) << "parec could not be started";
  }

  // The game starts once the recording has: its first message is heard too.
  void startGame() {
    double start = 0;
    for (int i = 0; i < 250 && recorder->samples(start).empty(); ++i) QTest::qWait(20);
    ASSERT_FALSE(recorder->samples(start).empty()) << "parec records nothing";

    audio = std::make_unique<QtAudioBackend>([this](std::string line) { log.report(line); });
    ChatController::Setup setup{loop, store, clock, log};
    setup.audio = audio.get();
    const std::string story = readFixture(KORVALE_SOUND_FIXTURE);
    setup.scriptSource = [story](const std::string&) { return story; };
    controller = std::make_unique<ChatController>(setup);
    QObject::connect(controller->transcript(), &QAbstractItemModel::rowsAboutToBeInserted,
                     controller.get(), [this] { messages.push_back(secondsOf(Clock::now())); });

    QQuickStyle::setStyle(QStringLiteral("Basic"));
    engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->setInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue(controller.get())}});
    engine->load(QUrl(QStringLiteral("qrc:/Korvale/qml/Main.qml")));
    ASSERT_FALSE(engine->rootObjects().isEmpty());
    window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  }
  void TearDown() override {
    engine.reset();
    controller.reset();
    audio.reset();
    if (recorder) recorder->stop();
  }

  // Lets the story's pause pass on its clock: the next message shows now.
  void nextMessage() {
    const auto before = messages.size();
    for (int i = 0; i < 40 && messages.size() == before; ++i) loop.advance(0.25);
    ASSERT_EQ(messages.size(), before + 1) << "the next message did not come";
  }

  void tap(const char* name) {
    QQuickItem* item = nullptr;
    for (int i = 0; i < 100 && !item; ++i) {
      item = findItem(window->contentItem(), QString::fromLatin1(name));
      if (!item) QTest::qWait(20);
    }
    ASSERT_TRUE(item) << name;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
  }
  // Opens the menu, taps a switch and comes back to the chat.
  void flipSwitch(const char* name) {
    tap("menuButton");
    QTest::qWait(600);  // the menu slides in
    tap(name);
    QTest::qWait(200);
    tap("closeMenu");
    QTest::qWait(600);
  }

  VirtualEventLoop loop;
  MemorySettingsStore store;
  ManualClock clock;
  RecordingDiagnostics log;
  std::unique_ptr<Recorder> recorder;
  std::unique_ptr<QtAudioBackend> audio;
  std::unique_ptr<ChatController> controller;
  std::unique_ptr<QQmlApplicationEngine> engine;
  QQuickWindow* window = nullptr;
  // When each message appeared, on the steady clock.
  std::vector<double> messages;
};

// The effects' bright tones stand far above the music in the first
// difference: the music's loudest 5 ms frames reach about 2e-5 there, an
// effect's 1.3e-4 to 3e-4 while it sounds. An onset is the first frame above
// kEffect and well above the frames just before the message.
constexpr double kEffect = 6e-5;
constexpr double kAboveBackground = 4;
// The music's plain level is about 0.06 (RMS); silence is exactly 0.
constexpr double kMusic = 0.01;

struct Onsets {
  const Loudness& loudness;
  std::optional<double> after(double at) const {
    const double background = loudness.median(at - 0.5, at - 0.05);
    return loudness.firstAbove(at - 0.05, at + 1.0,
                               std::max(kEffect, kAboveBackground * background));
  }
};

TEST_F(SoundTest, EachMessageSoundsOverTheMusicAndTheSwitchesSilenceThem) {
  // Irregular gaps, so that no sound could be taken for another's.
  const int gaps[] = {1300, 900, 1200, 800, 1100};
  startGame();
  QTest::qWait(2000);  // the music has begun
  const auto soundOnFrom = messages.size();
  for (int gap : gaps) {
    nextMessage();
    QTest::qWait(gap);
  }
  const auto soundOffFrom = messages.size();
  flipSwitch("soundSwitch");
  for (int gap : {900, 1200, 1000}) {
    nextMessage();
    QTest::qWait(gap);
  }
  flipSwitch("musicSwitch");
  QTest::qWait(800);
  const double silenceFrom = secondsOf(Clock::now());
  const auto silentFrom = messages.size();
  for (int gap : {900, 1100}) {
    nextMessage();
    QTest::qWait(gap);
  }
  const double silenceTo = secondsOf(Clock::now());
  QTest::qWait(300);

  double start = 0;
  const auto samples = recorder->samples(start);
  EXPECT_LT(recorder->drift(), 0.25) << "the recording lost samples";
  const Loudness loudness(samples, start);
  const Onsets onsets{loudness};
  if (const char* dump = std::getenv("KORVALE_SOUND_DUMP")) {
    std::ofstream out(dump);
    out << start << "\n";
    for (double t : messages) out << t << " ";
    out << "\n";
    for (float sample : samples) out << sample << "\n";
  }

  // The story's first message comes as the game starts, while its sounds
  // are still being opened: it is heard, later than the others may be.
  ASSERT_FALSE(messages.empty());
  const auto first = onsets.after(messages[0]);
  ASSERT_TRUE(first) << "the first message was not heard";
  std::printf("the first message, at start-up: %ld ms\n",
              std::lround((*first - messages[0]) * 1000));

  std::ostringstream delays;
  for (auto m = soundOnFrom; m < soundOffFrom; ++m) {
    const double at = messages[m];
    EXPECT_GT(loudness.rms(at - 0.5, at - 0.05), kMusic) << "the music under message " << m;
    const auto onset = onsets.after(at);
    ASSERT_TRUE(onset) << "message " << m << " was not heard";
    const double delay = *onset - at;
    delays << " " << std::lround(delay * 1000);
    // Within a few milliseconds either way: the 5 ms frames, and the null
    // sink hands its monitor a block as it takes it.
    EXPECT_GE(delay, -0.020) << "a sound before message " << m;
    EXPECT_LE(delay, 0.150) << "message " << m << " sounded " << delay * 1000 << " ms late";
  }
  std::printf("message sounds after their messages (ms):%s\n", delays.str().c_str());
  RecordProperty("delays_ms", delays.str());

  for (auto m = soundOffFrom; m < silentFrom; ++m) {
    const double at = messages[m];
    EXPECT_GT(loudness.rms(at - 0.5, at + 0.5), kMusic) << "the music plays on with the sound off";
    EXPECT_FALSE(onsets.after(at)) << "message " << m << " sounded with the sound switched off";
  }
  // Both off: the sink plays nothing at all.
  const auto from = loudness.frameAt(silenceFrom), to = loudness.frameAt(silenceTo);
  ASSERT_GT(to, from + 200);
  EXPECT_EQ(*std::max_element(loudness.plain.begin() + static_cast<std::ptrdiff_t>(from),
                              loudness.plain.begin() + static_cast<std::ptrdiff_t>(to)),
            0.0)
      << "sound with the music and the sound switched off";
}

// A sound server that takes the connection and never answers (as one whose
// media back end hangs in its device set-up): the game's window opens and
// its story plays while the server is still silent. The game's own
// executable takes a picture of its chat once the story has begun, and
// leaves.
TEST(StartUp, TheWindowAndTheStoryComeFirstWhenTheSoundServerNeverAnswers) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string socketPath = dir.filePath(QStringLiteral("stuck")).toStdString();
  const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(server, 8), 0);

  const QString picture = dir.filePath(QStringLiteral("chat.png"));
  QProcess game;
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromStdString("unix:" + socketPath));
  environment.remove(QStringLiteral("QT_MEDIA_BACKEND"));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
  game.setProcessEnvironment(environment);
  game.setProcessChannelMode(QProcess::ForwardedChannels);
  game.start(QStringLiteral(KORVALE_WINDOW), {QStringLiteral("--screenshot"), picture});
  ASSERT_TRUE(game.waitForStarted());

  // Connections the game made, held open and never answered. libpulse gives
  // up on a server that does not answer 30 s after connecting: a window that
  // waited for the server would show the story only then.
  std::vector<int> connections;
  std::optional<Clock::time_point> connected, pictured;
  const auto deadline = Clock::now() + std::chrono::minutes(2);
  while (!pictured && game.state() != QProcess::NotRunning && Clock::now() < deadline) {
    for (int c; (c = accept(server, nullptr, nullptr)) >= 0;) {
      connections.push_back(c);
      if (!connected) connected = Clock::now();
    }
    if (QFileInfo::exists(picture)) pictured = Clock::now();
    game.waitForFinished(20);
  }
  if (!pictured && QFileInfo::exists(picture)) pictured = Clock::now();
  if (!game.waitForFinished(30000)) game.kill();
  for (int c : connections) close(c);
  close(server);

  ASSERT_TRUE(connected) << "the game never reached for its sound server";
  ASSERT_TRUE(pictured) << "the window never showed the story";
  EXPECT_LT(Seconds(*pictured - *connected).count(), 25)
      << "the window waited for the sound server to give up";
  EXPECT_EQ(game.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(game.exitCode(), 0);
}

// A sound file that cannot be played is one line in the log, and the other
// sounds play on.
TEST(SoundFiles, OneThatCannotBePlayedIsLoggedAndSkipped) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::filesystem::path broken = dir.filePath(QStringLiteral("broken.mp3")).toStdString();
  std::ofstream(broken) << "not a sound at all";
  std::vector<std::string> log;
  QtAudioBackend audio([&log](std::string line) { log.push_back(std::move(line)); });
  std::string error;
  auto player = audio.load(broken, error);
  ASSERT_TRUE(player);
  player->play();
  for (int i = 0; i < 250 && log.empty(); ++i) QTest::qWait(20);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("the sound broken.mp3 cannot be played"), std::string::npos) << log[0];
  // The next sound opens as if nothing had happened.
  auto good = audio.load(std::filesystem::path(KORVALE_SOUNDS) / "switch.mp3", error);
  good->play();
  QTest::qWait(300);
  EXPECT_EQ(log.size(), 1u);
}

// The game's own executable plays its story with sound and leaves, printing
// what it has to say and nothing of the media libraries' own logging
// (FFmpeg's "[mp3float @ 0x…] Could not update timestamps…", Qt's ">>>>
// listing codecs"): FFmpeg's goes into the game's category "korvale.media",
// where what it only warns of is shown when asked for.
QString printedByAGameWithSound(const QString& loggingRules) {
  QTemporaryDir dir;
  if (!dir.isValid()) return QStringLiteral("no folder");
  QProcess game;
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("QT_MEDIA_BACKEND"));
  environment.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
  environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
  game.setProcessEnvironment(environment);
  game.start(QStringLiteral(KORVALE_WINDOW),
             {QStringLiteral("--screenshot"), dir.filePath(QStringLiteral("chat.png"))});
  if (!game.waitForFinished(120000)) game.kill();
  EXPECT_EQ(game.exitCode(), 0);
  return QString::fromLocal8Bit(game.readAllStandardError());
}

TEST(MediaLog, TheMediaLibrariesPrintNothingOfTheirOwn) {
  const QRegularExpression ffmpeg(QStringLiteral("^\\[\\w+ @ 0x[0-9a-f]+\\]"),
                                  QRegularExpression::MultilineOption);
  const QString quiet = printedByAGameWithSound(QString());
  EXPECT_FALSE(ffmpeg.match(quiet).hasMatch()) << quiet.toStdString();
  EXPECT_FALSE(quiet.contains(QStringLiteral(">>>>"))) << quiet.toStdString();
  EXPECT_FALSE(quiet.contains(QStringLiteral("FFmpeg:"))) << quiet.toStdString();
  // Asked for, FFmpeg's warnings about the game's MP3s are in our category.
  const QString asked = printedByAGameWithSound(QStringLiteral("korvale.media.info=true"));
  EXPECT_FALSE(ffmpeg.match(asked).hasMatch()) << asked.toStdString();
  EXPECT_TRUE(asked.contains(QStringLiteral("korvale.media: FFmpeg: [mp3"))) << asked.toStdString();
}

// The speech service for real: speech-dispatcher, started on first use,
// reads with espeak-ng into the null sink.
class SpeechTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* sink = std::getenv("KORVALE_TEST_SINK");
    ASSERT_TRUE(sink) << "run under tests/ui/with_null_sink.sh";
    ASSERT_TRUE(QtSpeechSynthesizer::available()) << "Qt has no text-to-speech engine";
    recorder = std::make_unique<Recorder>(sink);
    ASSERT_TRUE(recorder->running()) << "parec could not be started";
    double start = 0;
    for (int i = 0; i < 250 && recorder->samples(start).empty(); ++i) QTest::qWait(20);
    ASSERT_FALSE(recorder->samples(start).empty()) << "parec records nothing";
    voice.finished = [this](const std::string& failure) {
      ends.push_back({secondsOf(Clock::now()), failure});
    };
  }
  // Waits for `count` ends in all, or the time; the steady-clock time of the last.
  std::optional<double> waitForEnds(std::size_t count, int seconds = 30) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (ends.size() < count && Clock::now() < deadline) QTest::qWait(20);
    if (ends.size() < count) return std::nullopt;
    return ends.back().at;
  }
  Loudness recorded() const {
    double start = 0;
    const auto samples = recorder->samples(start);
    return Loudness(samples, start);
  }

  struct End {
    double at;
    std::string failure;
  };
  std::vector<std::string> log;
  QtSpeechSynthesizer voice{[this](std::string line) { log.push_back(std::move(line)); }};
  std::unique_ptr<Recorder> recorder;
  std::vector<End> ends;
};

// Silence in the recording is exactly zero; espeak's speech is far above this.
constexpr double kSpeech = 1e-3;
constexpr double kSilence = 1e-6;

TEST_F(SpeechTest, EachLanguageIsSpokenAndItsEndReported) {
  struct Case {
    const char* language;
    const char* text;
  };
  for (const Case c : {Case{"en", "The last train left the station an hour ago."},
                       Case{"ru", "Последний поезд ушёл со станции час назад."}}) {
    const double asked = secondsOf(Clock::now());
    const std::size_t before = ends.size();
    voice.say(c.text, c.language);
    const auto ended = waitForEnds(before + 1);
    ASSERT_TRUE(ended) << c.language << ": the end of the speech never came";
    EXPECT_EQ(ends.back().failure, "") << c.language;
    // A sentence takes a voice seconds, not an instant.
    EXPECT_GT(*ended - asked, 1.0) << c.language;
    QTest::qWait(700);
    const Loudness loudness = recorded();
    EXPECT_GT(loudness.rms(asked, *ended + 0.3), kSpeech) << c.language << ": nothing was heard";
    EXPECT_LT(loudness.rms(*ended + 0.3, *ended + 0.6), kSilence)
        << c.language << ": still speaking after its end was reported";
  }
  EXPECT_EQ(log, std::vector<std::string>{});
}

TEST_F(SpeechTest, ANewUtteranceCutsOffTheOldOneWhoseEndIsNeverReported) {
  voice.say("Warm up.", "en");  // the service starts on first use
  ASSERT_TRUE(waitForEnds(1));
  const double asked = secondsOf(Clock::now());
  voice.say("This sentence is long enough that it will still be going when the next one is "
            "asked for, and the next one cuts it off.",
            "en");
  QTest::qWait(800);
  voice.say("Short.", "en");
  const auto ended = waitForEnds(2);
  ASSERT_TRUE(ended);
  QTest::qWait(1500);
  EXPECT_EQ(ends.size(), 2u) << "an end was reported for the utterance cut off";
  EXPECT_EQ(ends.back().failure, "");
  EXPECT_LT(*ended - asked, 4.0) << "the long sentence was read to its end";
}

TEST_F(SpeechTest, StopSilencesTheVoiceAndReportsNoEnd) {
  voice.say("Warm up.", "en");
  ASSERT_TRUE(waitForEnds(1));
  voice.say("This sentence is long enough to be stopped halfway, well before it comes to its "
            "own natural end, by a player who has heard enough of it.",
            "en");
  QTest::qWait(1000);
  const double stopped = secondsOf(Clock::now());
  voice.stop();
  QTest::qWait(2000);
  EXPECT_EQ(ends.size(), 1u) << "an end was reported for the utterance stopped";
  const Loudness loudness = recorded();
  EXPECT_GT(loudness.rms(stopped - 0.8, stopped), kSpeech) << "nothing was said before the stop";
  EXPECT_LT(loudness.rms(stopped + 0.5, stopped + 1.5), kSilence) << "the voice went on";
}

// A speech service that cannot be reached: the utterance ends at once with
// the reason, and the game goes on without a voice.
TEST(SpeechService, OneThatCannotBeReachedEndsTheUtteranceWithAFailure) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray before = qgetenv("SPEECHD_ADDRESS");
  qputenv("SPEECHD_ADDRESS", "unix_socket:" + dir.filePath(QStringLiteral("none")).toUtf8());
  std::vector<std::string> log;
  std::vector<std::string> failures;
  {
    QtSpeechSynthesizer voice([&log](std::string line) { log.push_back(std::move(line)); });
    voice.finished = [&failures](const std::string& failure) { failures.push_back(failure); };
    voice.say("Nobody hears this.", "en");
    for (int i = 0; i < 500 && failures.empty(); ++i) QTest::qWait(20);
  }
  if (before.isNull())
    qunsetenv("SPEECHD_ADDRESS");
  else
    qputenv("SPEECHD_ADDRESS", before);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("the speech engine did not start: "), std::string::npos) << failures[0];
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("speech-dispatcher"), std::string::npos) << log[0];
}

// The window and the desktop's task switcher show the game's own icon, in
// the hicolor sizes from 16 to 256 pixels, each a picture of its own size
// (a window manager is given all of them in one property, which the X server
// refuses at 512 pixels).
TEST(Window, HasTheGameIconInEachSize) {
  const QIcon icon = ChatController::icon();
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> sizes = icon.availableSizes();
  for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
    const QSize size(side, side);
    EXPECT_TRUE(sizes.contains(size)) << side << " pixels";
    const QImage image = icon.pixmap(size).toImage();
    EXPECT_EQ(image.size(), size);
    EXPECT_GT(qAlpha(image.pixel(side / 2, side / 2)), 0) << side << ": a picture, not a square";
  }
  for (const QSize& size : sizes) EXPECT_LE(size.width(), 256) << "a picture too large for X";
}

}  // namespace
}  // namespace korvale

int main(int argc, char** argv) {
  korvale::chooseMediaBackend();
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
