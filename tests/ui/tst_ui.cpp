#include <QtQml/qqmlextensionplugin.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <QtQuickTest>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "platform/AudioPlayer.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/RecordingSpeechSynthesizer.h"
#include "platform/SettingsStore.h"
#include "platform/VirtualEventLoop.h"
#include "ui/ChatController.h"
#include "ui/DesktopUrlOpener.h"

Q_IMPORT_QML_PLUGIN(KorvalePlugin)

namespace korvale::testing {

// Sound players that write down the effects they play, by resource name.
class RecordingAudio final : public korvale::AudioBackend {
 public:
  class Player final : public korvale::AudioPlayer {
   public:
    Player(QStringList& played, QString name) : played_(played), name_(std::move(name)) {}
    void play() override { played_.append(name_); }
    void pause() override {}
    void setPosition(double) override {}
    void setVolume(float) override {}
    void setLoops(int) override {}

   private:
    QStringList& played_;
    QString name_;
  };
  std::unique_ptr<korvale::AudioPlayer> load(const std::filesystem::path& file,
                                             std::string&) override {
    return std::make_unique<Player>(played, QString::fromStdString(file.stem().string()));
  }
  QStringList played;
};

// Analytics event names, in order.
class RecordingSink final : public korvale::AnalyticsSink {
 public:
  void logEvent(const std::string& name, const Attributes&) override {
    events.append(QString::fromStdString(name));
  }
  QStringList events;
};

// What the window's tests reach besides the controller: the virtual clock
// they advance instead of waiting, and the rows as the list model has them.
class TestGame : public QObject {
  Q_OBJECT
  Q_PROPERTY(korvale::ChatController* controller READ controller CONSTANT)

 public:
  // A game over a store, playing a script text.
  using MakeController = std::function<std::unique_ptr<korvale::ChatController>(
      korvale::SettingsStore&, const std::string&)>;
  TestGame(korvale::VirtualEventLoop& loop, korvale::ChatController& controller,
           RecordingAudio& audio, RecordingSink& analytics,
           korvale::RecordingSpeechSynthesizer& speech, MakeController makeController)
      : loop_(loop),
        controller_(controller),
        audio_(audio),
        analytics_(analytics),
        speech_(speech),
        makeController_(std::move(makeController)) {}

  korvale::ChatController* controller() { return &controller_; }

  // The analytics events sent since the last call.
  Q_INVOKABLE QStringList takeEvents() {
    QStringList out = analytics_.events;
    analytics_.events.clear();
    return out;
  }
  // The progress record as it stands.
  Q_INVOKABLE QVariantList decisions() const {
    QVariantList out;
    for (const auto d : controller_.game().progress.indexDecisionArray)
      out.append(QVariant::fromValue(d));
    return out;
  }
  Q_INVOKABLE QStringList endsOpened() const {
    QStringList out;
    for (const auto& key : controller_.game().progress.endsOpened)
      out.append(QString::fromStdString(key));
    return out;
  }
  // Whether the story may take its next step now.
  Q_INVOKABLE bool playing() const { return controller_.game().story.isPlaying; }
  Q_INVOKABLE int openDialogCount() const { return controller_.game().dialogs.openDialogCount; }
  // The companion game's promotion, as the remote configuration sets it.
  Q_INVOKABLE void setPromotion(bool on, const QString& menuMessage) {
    controller_.game().duskwaterPromoEnabled = on;
    controller_.game().dialogs.duskwaterMenuMessage = menuMessage.toStdString();
  }
  // The rating question and the promotion, as the game asks them.
  Q_INVOKABLE void askRating() { controller_.game().dialogs.rateGame(); }
  Q_INVOKABLE void showPromotion(const QString& message) {
    controller_.game().dialogs.duskwaterPromoMessage = message.toStdString();
    controller_.game().dialogs.showDuskwaterPromo(false);
  }
  // No rating prompt at the endings of the tests.
  Q_INVOKABLE void markRated() { controller_.game().rateUtils.isRated = true; }
  Q_INVOKABLE QString clipboardText() const { return QGuiApplication::clipboard()->text(); }
  // Something goes wrong at run time: the player is told `notice`, the log
  // gets `details`.
  Q_INVOKABLE void tellPlayer(const QString& notice, const QString& details) {
    controller_.tellPlayer(notice.toStdString(), details.toStdString());
  }

  // What was said aloud since the last call.
  Q_INVOKABLE QStringList takeSpoken() {
    QStringList out;
    for (const auto& u : speech_.said) out.push_back(QString::fromStdString(u.text));
    speech_.said.clear();
    return out;
  }
  // The voice comes to the end of what it is saying.
  Q_INVOKABLE void finishSpeech() { speech_.finish(); }

  // The sounds played since the last call, by resource name.
  Q_INVOKABLE QStringList takeSounds() {
    QStringList out = audio_.played;
    audio_.played.clear();
    return out;
  }
  // The long chat of its fixture played on a store of its own to just after
  // the first reply, then started again over that store: the window a
  // player comes back to.
  Q_INVOKABLE korvale::ChatController* relaunchLongChat() {
    std::ifstream in(KORVALE_UI_LONG_FIXTURE);
    std::stringstream text;
    text << in.rdbuf();
    auto& store = stores_.emplace_back(std::make_unique<korvale::MemorySettingsStore>());
    {
      auto first = makeController_(*store, text.str());
      first->willAppear();
      first->didAppear();
      settle();
      auto* model = first->transcript();
      for (int row = 0; row < model->rowCount(); ++row) {
        if (model->data(model->index(row), korvale::TranscriptModel::PhraseTypeRole).toString() ==
            "button") {
          first->chooseReply(row);
          break;
        }
      }
    }
    relaunched_.push_back(makeController_(*store, text.str()));
    // The test keeps it, not QML's collector.
    QQmlEngine::setObjectOwnership(relaunched_.back().get(), QQmlEngine::CppOwnership);
    return relaunched_.back().get();
  }

  // Moves the virtual clock on, running what falls due.
  Q_INVOKABLE void advance(double seconds) { loop_.advance(seconds); }
  // Lets every pending pause and jump happen.
  Q_INVOKABLE void settle() { loop_.runUntilIdle(100000); }

  Q_INVOKABLE QString rowKind(int row) const {
    auto* model = controller_.transcript();
    return model->data(model->index(row), korvale::TranscriptModel::PhraseTypeRole).toString();
  }
  Q_INVOKABLE QString rowText(int row) const {
    auto* model = controller_.transcript();
    return model->data(model->index(row), korvale::TranscriptModel::TextRole).toString();
  }

 private:
  korvale::VirtualEventLoop& loop_;
  korvale::ChatController& controller_;
  RecordingAudio& audio_;
  RecordingSink& analytics_;
  korvale::RecordingSpeechSynthesizer& speech_;
  MakeController makeController_;
  std::vector<std::unique_ptr<korvale::SettingsStore>> stores_;
  std::vector<std::unique_ptr<korvale::ChatController>> relaunched_;
};

}  // namespace korvale::testing

// The window's tests play a fixture story on a virtual clock over an
// in-memory store.
class Setup : public QObject {
  Q_OBJECT

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    using namespace korvale;
    std::ifstream in(KORVALE_UI_FIXTURE);
    std::stringstream text;
    text << in.rdbuf();
    story_ = text.str();
    if (!controller_) {
      controller_ = makeController(store_, story_);
      testGame_ = std::make_unique<testing::TestGame>(
          loop_, *controller_, audio_, analytics_, speech_,
          [this](SettingsStore& store, const std::string& text) {
            return makeController(store, text);
          });
    }
    qmlRegisterSingletonInstance("KorvaleTest", 1, 0, "TestGame", testGame_.get());
  }
  std::unique_ptr<korvale::ChatController> makeController(korvale::SettingsStore& store,
                                                          const std::string& text) {
    korvale::ChatController::Setup setup{loop_, store, clock_, diagnostics_};
    setup.audio = &audio_;
    setup.analytics = &analytics_;
    // The desktop's browser, as the game's window has it: under the
    // offscreen platform there is none, as on a machine without one.
    setup.urlOpener = &urlOpener_;
    setup.scriptSource = [text](const std::string&) { return text; };
    // One voice, for the game the tests play (not for those relaunched beside it).
    if (!controller_) setup.speech = &speech_;
    auto controller = std::make_unique<korvale::ChatController>(setup);
    if (!controller_) {
      urlOpener_.setNotOpened(
          [game = controller.get()](const std::string& url) { game->linkNotOpened(url); });
    }
    return controller;
  }
  void cleanupTestCase() {
    testGame_.reset();
    controller_.reset();
  }

 private:
  korvale::VirtualEventLoop loop_;
  korvale::MemorySettingsStore store_;
  korvale::ManualClock clock_;
  korvale::RecordingDiagnostics diagnostics_;
  korvale::testing::RecordingAudio audio_;
  korvale::testing::RecordingSink analytics_;
  korvale::RecordingSpeechSynthesizer speech_;
  korvale::DesktopUrlOpener urlOpener_{[](std::string) {}};
  std::string story_;
  std::unique_ptr<korvale::ChatController> controller_;
  std::unique_ptr<korvale::testing::TestGame> testGame_;
};

QUICK_TEST_MAIN_WITH_SETUP(korvale_ui, Setup)

#include "tst_ui.moc"
