#include <QCommandLineParser>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/AuthorScript.h"
#include "app/RemoteConfig.h"
#include "engine/Resources.h"
#include "engine/Script.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/Diagnostics.h"
#include "platform/JsonlAnalyticsSink.h"
#include "platform/RemoteConfigSource.h"
#include "platform/VirtualEventLoop.h"
#include "progress/SqliteSettingsStore.h"
#include "ui/ChatController.h"
#include "ui/CrashReporter.h"
#include "ui/DesktopNotificationCenter.h"
#include "ui/DesktopNotifier.h"
#include "ui/DesktopUrlOpener.h"
#include "ui/HttpRemoteConfigSource.h"
#include "ui/QuitOnSignal.h"
#include "ui/LiveScript.h"
#include "ui/QtAudioBackend.h"
#include "ui/QtEventLoop.h"
#include "ui/QtSpeechSynthesizer.h"
#include "ui/UniqueApplication.h"

using namespace korvale;

namespace {

// Plays the story on a virtual clock, taps the given replies, and saves a
// picture of the window: the README's screenshot is made this way.
void takeScreenshot(QQmlApplicationEngine& engine, ChatController& controller,
                    VirtualEventLoop& loop, const QString& file, const QList<int>& choices,
                    bool menu) {
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
  if (!window) {
    qCritical("No window to take a picture of.");
    QCoreApplication::exit(1);
    return;
  }
  // Wait for the chat to start, then play through the replies at once.
  auto* poll = new QTimer(window);
  auto settle = [&loop] { loop.runUntilIdle(100000); };
  QObject::connect(
      poll, &QTimer::timeout, window, [poll, window, &controller, settle, file, choices, menu] {
        if (controller.transcript()->rowCount() == 0) return;
        poll->stop();
        settle();
        for (int choice : choices) {
          const int rows = controller.transcript()->rowCount();
          for (int row = 0; row < rows; ++row) {
            const auto index = controller.transcript()->index(row);
            if (controller.transcript()->data(index, TranscriptModel::PhraseTypeRole).toString() ==
                "button") {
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

// Reads the command line; answers --help, and an option neither the game nor
// Qt's window knows, with the status to leave with.
std::optional<int> readOptions(QCommandLineParser& options, int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  // Qt's own window options are single-dash words ("-platform offscreen").
  options.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const bool parsed = options.parse(arguments);
  if (options.isSet(QStringLiteral("help"))) {
    std::fputs(options.helpText().replace("<executable_name>", "korvale").toLocal8Bit().constData(),
               stdout);
    return 0;
  }
  if (parsed) return std::nullopt;
  static const QStringList qtWindowOptions = {"platform",        "platformpluginpath",
                                              "platformtheme",   "plugin",
                                              "qwindowgeometry", "geometry",
                                              "qwindowicon",     "icon",
                                              "qwindowtitle",    "title",
                                              "reverse",         "session",
                                              "display",         "name",
                                              "qmljsdebugger",   "nograb",
                                              "dograb",          "visual",
                                              "style",           "stylesheet"};
  for (const auto& name : options.unknownOptionNames()) {
    if (!qtWindowOptions.contains(name)) {
      std::fprintf(stderr, "korvale: %s\n", options.errorText().toLocal8Bit().constData());
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
  // A reminder's timer starts the game this way: show the reminder and leave.
  if (const auto status = runNotifyMode(argc, argv)) return *status;

  QCommandLineParser options;
  options.setApplicationDescription("Korvale: a chat story in the mountains.");
  options.addOption({{"h", "help", "?"}, "Show these options."});
  const QCommandLineOption screenshot("screenshot", "Play on a fast clock and save a picture.",
                                      "file");
  const QCommandLineOption choices("choices", "Replies to tap for the picture, e.g. 0,1.", "list");
  const QCommandLineOption menu("menu", "Picture the menu instead of the chat.");
  const QCommandLineOption lang("lang", "Play in this language from now on.", "CODE");
  options.addOptions({screenshot, choices, menu, lang});
  const QCommandLineOption configUrl(
      "config-url", "Fetch the remote configuration from this address this time.", "url");
  options.addOptions({configUrl});
  const QCommandLineOption script("script", "Play this story script instead of the bundled one.",
                                  "file");
  const QCommandLineOption watch("watch",
                                 "With --script: replay the story each time the file is saved.");
  options.addOptions({script, watch});
  // Read before any window machinery starts: --help, and a mistake in the
  // options, need no display.
  if (const auto status = readOptions(options, argc, argv)) return *status;
  const std::string language = options.value(lang).toStdString();
  if (!language.empty() && !isSupportedLanguage(language)) {
    std::fprintf(stderr, "korvale: no story in the language \"%s\"\n", language.c_str());
    return 2;
  }

  chooseMediaBackend();
  QGuiApplication app(argc, argv);
  // A session's end or Ctrl+C quits as closing the window does, once the
  // event loop runs (a signal before then waits for it).
  QuitOnSignal quitOnSignal;
  QGuiApplication::setApplicationName("korvale");
  QGuiApplication::setOrganizationName("korvale");
  QGuiApplication::setWindowIcon(ChatController::icon());
  // The installed desktop entry: the desktop matches the window to it.
  QGuiApplication::setDesktopFileName(UniqueApplication::kId);

  const bool picture = options.isSet(screenshot);
  QtEventLoop qtLoop;
  VirtualEventLoop fastLoop;
  StderrDiagnostics diagnostics;
  const auto report = [&diagnostics](std::string line) { diagnostics.report(line); };
  // One game at a time: a second launch brings the running one to the front
  // and leaves, before it would wait on the locked store. A picture and an
  // author's script are apart from the player's game.
  std::optional<UniqueApplication> unique;
  if (!picture && !options.isSet(script)) {
    unique.emplace(QDBusConnection::sessionBus(), report);
    switch (unique->claim()) {
      case UniqueApplication::Claim::handedOver:
        return 0;
      case UniqueApplication::Claim::failed:
        return 1;
      case UniqueApplication::Claim::first:
      case UniqueApplication::Claim::noBus:
        break;
    }
  }
  SystemClock clock;
  std::unique_ptr<SettingsStore> store;
  // What goes wrong with the store (locked by another game, set aside) is
  // known before the window exists; the notice shows it once it does.
  RecordingDiagnostics storeReports;
  // A script of the author's is read before anything else is opened: a file
  // that cannot be played holds nothing up.
  std::unique_ptr<LiveScript> liveScript;
  if (options.isSet(script)) {
    liveScript = std::make_unique<LiveScript>(options.value(script), diagnostics);
    if (liveScript->error()) {
      qCritical("%s", liveScript->error()->c_str());
      return 1;
    }
    // A script with nothing to play is refused at once, as the terminal
    // player does, rather than opening on an empty chat.
    const auto parsed = Script::create(liveScript->source()(""), nullptr);
    if (const auto why = whyNotPlayable(*parsed)) {
      qCritical("%s cannot be played: %s", qPrintable(options.value(script)), why->c_str());
      return 1;
    }
  }
  // The game's data folder: settings (the same file as the terminal game's,
  // so both continue one game, one at a time: while one plays, the other
  // finds the file locked), analytics, crash reports, reminders.
  std::filesystem::path folder;
  if (picture) {
    store = std::make_unique<MemorySettingsStore>();
  } else {
    std::string why;
    const auto data = dataFolder(&why);
    if (!data) {
      std::fprintf(stderr, "korvale: %s\n", why.c_str());
      return 1;
    }
    folder = *data;
    // An author's script keeps its progress apart from the bundled story's.
    const std::string file = options.isSet(script)
                                 ? storeFileNameForScript(options.value(script).toStdString())
                                 : "settings.sqlite";
    store = std::make_unique<SqliteSettingsStore>(folder / file, storeReports);
  }
  Diagnostics& reports = liveScript ? *liveScript : static_cast<Diagnostics&>(diagnostics);
  QtAudioBackend audio(report);
  DesktopUrlOpener urlOpener(report);
  ChatController::Setup setup{picture ? static_cast<EventLoop&>(fastLoop) : qtLoop, *store, clock,
                              reports, &audio};
  setup.urlOpener = &urlOpener;
  // Reading aloud where Qt has a speech engine; the engine starts when the
  // player first turns it on.
  std::optional<QtSpeechSynthesizer> speech;
  if (QtSpeechSynthesizer::available()) {
    speech.emplace(report);
    setup.speech = &*speech;
  } else {
    report("No reading aloud: Qt has no text-to-speech engine here");
  }
  if (liveScript) setup.scriptSource = liveScript->source();
  setup.showReports = liveScript != nullptr;
  setup.authorsScript = liveScript != nullptr;
  setup.language = language;

  // The desktop's services; a picture is taken without them.
  std::optional<FolderCrashReporting> crashReporting;
  std::optional<JsonlAnalyticsSink> analytics;
  std::optional<SqliteSettingsStore> reminderStore;
  std::optional<DesktopNotificationCenter> reminders;
  QNetworkAccessManager network;
  std::unique_ptr<RemoteConfigSource> remoteConfig;
  if (!picture) {
    crashReporting.emplace(folder, report);
    analytics.emplace(folder, clock, report);
    // Reminders only where they can work: elsewhere nobody is asked about
    // them and the menu has no switch for them.
    if (DesktopNotificationCenter::canWork(QDBusConnection::sessionBus())) {
      reminderStore.emplace(desktopReminderStorePath(), diagnostics,
                            SqliteSettingsStore::kBusyTimeout, SqliteSettingsStore::Access::shared);
      reminders.emplace(*reminderStore, QDBusConnection::sessionBus(),
                        QCoreApplication::applicationFilePath(), report);
      setup.notifications = &*reminders;
    } else {
      report("No reminders here: they need a session bus and a user service manager");
    }
    QString address = options.value(configUrl);
    if (!options.isSet(configUrl)) {
      address = QString::fromStdString(store->data(RemoteConfig::kAddressKey).value_or(""));
    }
    if (address.isEmpty()) {
      remoteConfig = std::make_unique<UnavailableRemoteConfigSource>(
          qtLoop, "no address: none in the settings (\"" + std::string(RemoteConfig::kAddressKey) +
                      "\") and no --config-url");
    } else {
      remoteConfig = std::make_unique<HttpRemoteConfigSource>(network, QUrl(address.trimmed()));
    }
    setup.crashReporting = &*crashReporting;
    setup.analytics = &*analytics;
    setup.remoteConfig = remoteConfig.get();
  }

  ChatController controller(setup);
  urlOpener.setNotOpened([&controller](const std::string& url) { controller.linkNotOpened(url); });
  storeReports.forwardTo(controller);
  if (liveScript && options.isSet(watch)) liveScript->watch(controller.game());

  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QQmlApplicationEngine engine;
  engine.setInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(&controller)}});
  engine.load(QUrl(QStringLiteral("qrc:/Korvale/qml/Main.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  if (unique) {
    unique->onActivate([&engine] {
      auto* window = qobject_cast<QWindow*>(engine.rootObjects().value(0));
      if (!window) return;
      if (window->windowStates() & Qt::WindowMinimized) {
        window->showNormal();
      } else {
        window->show();
      }
      window->raise();
      window->requestActivate();
    });
  }

  if (picture) {
    QList<int> replies;
    for (const auto& piece : options.value(choices).split(',', Qt::SkipEmptyParts))
      replies << piece.toInt();
    takeScreenshot(engine, controller, fastLoop, options.value(screenshot), replies,
                   options.isSet(menu));
  }
  const int status = QGuiApplication::exec();
  controller.applicationWillTerminate();
  // The window is gone: a launch from now on is a new game, while this one
  // still hands its last reminders to the service manager.
  if (unique) unique->release();
  // The reminders the game leaves reach the service manager before the end,
  // even an abrupt one below.
  if (reminders) reminders->finish(DesktopNotificationCenter::kFinishTimeoutMs);
  if (!audio.stop()) {
    // A sound system that never answered would hold up the process's end.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
