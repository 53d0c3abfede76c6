#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

#include "app/Sound.h"
#include "app/UserAnalytics.h"
#include "engine/Story.h"
#include "platform/VirtualEventLoop.h"
#include "progress/Progress.h"
#include "progress/SqliteSettingsStore.h"
#include "ui/ChatController.h"
#include "ui/GameSetup.h"
#include "ui/QtAudioBackend.h"
#include "ui/QtEventLoop.h"

using namespace korvale;

namespace {

// Plays the story on a virtual clock, taps the given replies, and saves a
// picture of the window: the README's screenshot is made this way.
void takeScreenshot(QQmlApplicationEngine& engine, ChatController& controller,
                    const QString& file, const QList<int>& choices) {
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
  if (!window) {
    qCritical("No window to take a picture of.");
    QCoreApplication::exit(1);
    return;
  }
  // Wait for the chat to start, then play through the replies at once.
  auto* poll = new QTimer(window);
  QObject::connect(poll, &QTimer::timeout, window, [poll, window, &controller, file, choices] {
    if (controller.transcript()->rowCount() == 0) return;
    poll->stop();
    controller.settle();
    for (int choice : choices) {
      const int rows = controller.transcript()->rowCount();
      for (int row = 0; row < rows; ++row) {
        const auto index = controller.transcript()->index(row);
        if (controller.transcript()->data(index, TranscriptModel::PhraseTypeRole).toString() == "button") {
          controller.chooseReply(row + choice);
          break;
        }
      }
      controller.settle();
    }
    QTimer::singleShot(900, window, [window, file] {
      const bool saved = window->grabWindow().save(file);
      QCoreApplication::exit(saved ? 0 : 1);
    });
  });
  poll->start(100);
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName("korvale");
  QGuiApplication::setOrganizationName("korvale");

  QCommandLineParser options;
  options.setApplicationDescription("Korvale: a chat story in the mountains.");
  options.addHelpOption();
  const QCommandLineOption screenshot("screenshot", "Play on a fast clock and save a picture.", "file");
  const QCommandLineOption choices("choices", "Replies to tap for the picture, e.g. 0,1.", "list");
  options.addOptions({screenshot, choices});
  options.process(app);

  QtEventLoop qtLoop;
  VirtualEventLoop fastLoop;
  std::unique_ptr<SettingsStore> store;
  if (options.isSet(screenshot)) {
    GameSetup::loop = &fastLoop;
    GameSetup::virtualLoop = &fastLoop;
    store = std::make_unique<MemorySettingsStore>();
  } else {
    GameSetup::loop = &qtLoop;
    // The same file as the terminal game's, so both continue one game.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/korvale";
    QDir().mkpath(folder);
    store = std::make_unique<SqliteSettingsStore>((folder + "/settings.sqlite").toStdString());
  }
  SettingsStore::setShared(store.get());
  Story::loop = GameSetup::loop;

  UserAnalytics::loadCounters();
  UserAnalytics::install();
  UserAnalytics::markActive();
  Progress::load();
  QtAudioBackend audio;
  Sound::shared = std::make_unique<Sound>(audio);
  Sound::shared->updateMusic();

  ChatController controller(nullptr);
  ChatController::setInstance(&controller);

  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QQmlApplicationEngine engine;
  engine.load(QUrl(QStringLiteral("qrc:/Korvale/qml/Main.qml")));
  if (engine.rootObjects().isEmpty()) return 1;

  if (options.isSet(screenshot)) {
    QList<int> replies;
    for (const auto& piece : options.value(choices).split(',', Qt::SkipEmptyParts)) replies << piece.toInt();
    takeScreenshot(engine, controller, options.value(screenshot), replies);
  }
  const int status = QGuiApplication::exec();
  UserAnalytics::saveCounters();
  Sound::shared.reset();
  SettingsStore::setShared(nullptr);
  return status;
}
