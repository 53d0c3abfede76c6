#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "engine/Resources.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/VirtualEventLoop.h"
#include "progress/SqliteSettingsStore.h"
#include "ui/ChatController.h"
#include "ui/QtAudioBackend.h"
#include "ui/QtEventLoop.h"

using namespace korvale;

namespace {

// Plays the story on a virtual clock, taps the given replies, and saves a
// picture of the window: the README's screenshot is made this way.
void takeScreenshot(QQmlApplicationEngine& engine, ChatController& controller, VirtualEventLoop& loop,
                    const QString& file, const QList<int>& choices, bool menu) {
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
  if (!window) {
    qCritical("No window to take a picture of.");
    QCoreApplication::exit(1);
    return;
  }
  // Wait for the chat to start, then play through the replies at once.
  auto* poll = new QTimer(window);
  auto settle = [&loop] { loop.runUntilIdle(100000); };
  QObject::connect(poll, &QTimer::timeout, window, [poll, window, &controller, settle, file, choices, menu] {
    if (controller.transcript()->rowCount() == 0) return;
    poll->stop();
    settle();
    for (int choice : choices) {
      const int rows = controller.transcript()->rowCount();
      for (int row = 0; row < rows; ++row) {
        const auto index = controller.transcript()->index(row);
        if (controller.transcript()->data(index, TranscriptModel::PhraseTypeRole).toString() == "button") {
          controller.chooseReply(row + choice);
          break;
        }
      }
      settle();
    }
    if (menu) controller.showMenu();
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
  const QCommandLineOption menu("menu", "Picture the menu instead of the chat.");
  const QCommandLineOption lang("lang", "Play in this language from now on.", "en|ru");
  options.addOptions({screenshot, choices, menu, lang});
  options.process(app);
  const std::string language = options.value(lang).toStdString();
  if (!language.empty() && !isSupportedLanguage(language)) {
    std::fprintf(stderr, "korvale: no story in the language \"%s\"\n", language.c_str());
    return 2;
  }

  const bool picture = options.isSet(screenshot);
  QtEventLoop qtLoop;
  VirtualEventLoop fastLoop;
  StderrDiagnostics diagnostics;
  SystemClock clock;
  std::unique_ptr<SettingsStore> store;
  if (picture) {
    store = std::make_unique<MemorySettingsStore>();
  } else {
    // The same file as the terminal game's, so both continue one game.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/korvale";
    QDir().mkpath(folder);
    store = std::make_unique<SqliteSettingsStore>((folder + "/settings.sqlite").toStdString(),
                                                  diagnostics);
  }
  QtAudioBackend audio;

  ChatController::Setup setup{picture ? static_cast<EventLoop&>(fastLoop) : qtLoop, *store, clock, diagnostics};
  setup.audio = &audio;
  setup.language = language;
  ChatController controller(setup);

  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QQmlApplicationEngine engine;
  engine.setInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(&controller)}});
  engine.load(QUrl(QStringLiteral("qrc:/Korvale/qml/Main.qml")));
  if (engine.rootObjects().isEmpty()) return 1;

  if (picture) {
    QList<int> replies;
    for (const auto& piece : options.value(choices).split(',', Qt::SkipEmptyParts)) replies << piece.toInt();
    takeScreenshot(engine, controller, fastLoop, options.value(screenshot), replies, options.isSet(menu));
  }
  const int status = QGuiApplication::exec();
  controller.game().userAnalytics.saveCounters();
  return status;
}
