#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/HeadlessGame.h"
#include "app/RemoteConfig.h"
#include "app/TANotification.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/SettingsStore.h"
#include "platform/VirtualEventLoop.h"
#include "progress/SqliteSettingsStore.h"
#include "support/QtWait.h"
#include "support/ServiceDoubles.h"
#include "support/TestFolder.h"
#include "ui/CrashReporter.h"
#include "ui/DesktopNotificationCenter.h"
#include "ui/DesktopNotifier.h"
#include "ui/HttpRemoteConfigSource.h"
#include "ui/UniqueApplication.h"

extern char** environ;

namespace korvale {
namespace {

namespace fs = std::filesystem;
using testing::freshTestFolder;
using testing::runUntil;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---------------------------------------------------------------------------
// The desktop's notification service, as a test double on the private bus.

struct NotifyCall {
  QString appName;
  uint replacesId = 0;
  QString icon;
  QString summary;
  QString body;
  QStringList actions;
  QVariantMap hints;
  int timeout = 0;
};

class FakeNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  QList<NotifyCall> calls;
  QList<uint> closed;
  QList<QPair<QString, QVariantMap>> launcherUpdates;
  // None by default: the server tells of no clicks.
  QStringList capabilities;

 public slots:
  QStringList GetCapabilities() { return capabilities; }
  uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints,
              int timeout) {
    calls.append({appName, replacesId, icon, summary, body, actions, hints, timeout});
    return static_cast<uint>(100 + calls.size());
  }
  void CloseNotification(uint id) { closed.append(id); }
  void launcherUpdate(const QString& app, const QVariantMap& properties) {
    launcherUpdates.append({app, properties});
  }
};

// Every test here that touches D-Bus runs only on the private bus that the
// test's CTest command starts, never on the session of whoever runs it.
class PrivateBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("KORVALE_PRIVATE_BUS") != "1") {
      GTEST_SKIP() << "run through CTest (dbus-run-session) to test on a private bus";
    }
    server = std::make_unique<FakeNotificationServer>();
    serverBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-notification-server"));
    ASSERT_TRUE(serverBus->isConnected());
    ASSERT_TRUE(serverBus->registerObject("/org/freedesktop/Notifications", server.get(),
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus->registerService("org.freedesktop.Notifications"));
    ASSERT_TRUE(serverBus->connect(QString(), "/org/korvale/Korvale",
                                   "com.canonical.Unity.LauncherEntry", "Update", server.get(),
                                   SLOT(launcherUpdate(QString, QVariantMap))));
  }
  void TearDown() override {
    if (!serverBus) return;
    serverBus->unregisterService("org.freedesktop.Notifications");
    serverBus->unregisterObject("/org/freedesktop/Notifications");
    serverBus.reset();
    QDBusConnection::disconnectFromBus("fake-notification-server");
    server.reset();
  }
  QString serverName() const { return serverBus->baseService(); }

  std::unique_ptr<FakeNotificationServer> server;
  std::unique_ptr<QDBusConnection> serverBus;
};

const fs::path kResources = KORVALE_RESOURCES_FOR_TESTS;

TEST_F(PrivateBusTest, NotifierSendsAppNameBodyIconAndSound) {
  struct Case {
    const char* sound;
    bool hinted;
  };
  for (const Case c : {Case{"rewind.mp3", true}, Case{"../../en.lproj/Script.txt", false},
                       Case{"missing.mp3", false}, Case{"", false}}) {
    SCOPED_TRACE(c.sound);
    server->calls.clear();
    DesktopNotifier notifier(QDBusConnection::sessionBus(), kResources);
    std::optional<DeliveredNotification> delivered;
    bool answered = false;
    notifier.notify("Лина ждёт ответа. $HOME \"quoted\"", c.sound,
                    [&](std::optional<DeliveredNotification> d, QString error) {
                      delivered = std::move(d);
                      answered = true;
                      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
                    });
    ASSERT_TRUE(runUntil([&] { return answered; }));
    ASSERT_EQ(server->calls.size(), 1);
    const auto& call = server->calls[0];
    EXPECT_EQ(call.appName, "Korvale");
    EXPECT_EQ(call.body, "Лина ждёт ответа. $HOME \"quoted\"");
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.timeout, -1);
    EXPECT_EQ(call.icon, QUrl::fromLocalFile(
                             QString::fromStdString((kResources / "images/app_icon.png").string()))
                             .toString());
    if (c.hinted) {
      EXPECT_EQ(call.hints.value("sound-file").toString().toStdString(),
                (kResources / "sounds/rewind.mp3").string());
    } else {
      EXPECT_FALSE(call.hints.contains("sound-file"));
    }
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->id, 101u);
    EXPECT_EQ(delivered->server, serverName().toStdString());
    EXPECT_EQ(delivered->busId, busIdOf(QDBusConnection::sessionBus()));
    EXPECT_FALSE(delivered->busId.empty());
  }
}

TEST_F(PrivateBusTest, NotifierWithoutANotificationServiceTellsWhy) {
  serverBus->unregisterService("org.freedesktop.Notifications");
  DesktopNotifier notifier(QDBusConnection::sessionBus(), kResources);
  QString why;
  bool answered = false;
  notifier.notify("text", "rewind.mp3", [&](std::optional<DeliveredNotification> d, QString error) {
    EXPECT_FALSE(d);
    why = error;
    answered = true;
  });
  EXPECT_FALSE(answered);  // never before notify returns
  ASSERT_TRUE(runUntil([&] { return answered; }));
  EXPECT_NE(why.indexOf("no notification service"), -1) << why.toStdString();
}

TEST_F(PrivateBusTest, TheBadgeIsTheLauncherEntryCount) {
  MemorySettingsStore store;
  std::vector<std::string> diagnostics;
  DesktopNotificationCenter center(store, QDBusConnection::sessionBus(), "/usr/bin/korvale",
                                   [&](std::string line) { diagnostics.push_back(line); });
  center.setBadge(1);
  center.setBadge(0);
  ASSERT_TRUE(runUntil([&] { return server->launcherUpdates.size() == 2; }));
  EXPECT_EQ(server->launcherUpdates[0].first, "application://org.korvale.Korvale.desktop");
  EXPECT_EQ(server->launcherUpdates[0].second.value("count").toLongLong(), 1);
  EXPECT_TRUE(server->launcherUpdates[0].second.value("count-visible").toBool());
  EXPECT_EQ(server->launcherUpdates[1].second.value("count").toLongLong(), 0);
  EXPECT_FALSE(server->launcherUpdates[1].second.value("count-visible").toBool());
  EXPECT_TRUE(diagnostics.empty());
}

// One game at a time: a second claim of the id hands over to the holder,
// which is asked to come to the front; with the holder gone the id is free.
TEST_F(PrivateBusTest, ASecondGameHandsOverToTheFirst) {
  std::vector<std::string> log;
  int raised = 0;
  auto first = std::make_unique<UniqueApplication>(
      *serverBus, [&](std::string line) { log.push_back(std::move(line)); });
  ASSERT_EQ(first->claim(), UniqueApplication::Claim::first);
  first->onActivate([&] { ++raised; });
  // The second is a process of its own in the game; here a thread, whose
  // blocking call this thread's loop answers meanwhile.
  std::atomic<bool> secondDone = false;
  UniqueApplication::Claim second{};
  std::thread launch([&] {
    UniqueApplication other(QDBusConnection::sessionBus(), nullptr);
    second = other.claim();
    secondDone = true;
  });
  const bool answered = runUntil([&] { return raised == 1 && secondDone; });
  launch.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(second, UniqueApplication::Claim::handedOver);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("comes to the front"), std::string::npos) << log[0];
  first.reset();
  UniqueApplication again(QDBusConnection::sessionBus(), nullptr);
  EXPECT_EQ(again.claim(), UniqueApplication::Claim::first);
  const QString noBus = "korvale-no-bus";
  UniqueApplication without(
      QDBusConnection::connectToBus("unix:path=/nonexistent/korvale-bus", noBus), nullptr);
  EXPECT_EQ(without.claim(), UniqueApplication::Claim::noBus);
  QDBusConnection::disconnectFromBus(noBus);
}

// A game whose window has closed may hold the id a moment longer, its
// object already gone: a launch then waits for it to let go and becomes the
// game, instead of failing.
TEST_F(PrivateBusTest, ALaunchWhileAGameLeavesBecomesTheGame) {
  ASSERT_TRUE(serverBus->registerService(UniqueApplication::kId));
  std::atomic<bool> done = false;
  UniqueApplication::Claim claimed{};
  std::vector<std::string> log;
  std::thread launch([&] {
    UniqueApplication game(QDBusConnection::sessionBus(),
                           [&](std::string line) { log.push_back(std::move(line)); });
    claimed = game.claim();
    done = true;
  });
  // Let go once the launch has surely asked and heard of no such object.
  QTimer::singleShot(300, server.get(),
                     [this] { serverBus->unregisterService(UniqueApplication::kId); });
  const bool finished = runUntil([&] { return done.load(); });
  launch.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(claimed, UniqueApplication::Claim::first);
  EXPECT_TRUE(log.empty()) << log.front();
  // Released with the window: the id is free for the next launch at once.
  UniqueApplication next(QDBusConnection::sessionBus(), nullptr);
  ASSERT_EQ(next.claim(), UniqueApplication::Claim::first);
  next.release();
  EXPECT_FALSE(
      QDBusConnection::sessionBus().interface()->isServiceRegistered(UniqueApplication::kId));
}

// A reminder clicked opens the game, or brings the running one to the
// front; a reminder closed unclicked opens nothing. Either way the reminder
// process leaves.
TEST_F(PrivateBusTest, AClickedReminderBringsTheGameToTheFront) {
  server->capabilities = {"actions", "body"};
  int raised = 0;
  UniqueApplication game(*serverBus, nullptr);
  ASSERT_EQ(game.claim(), UniqueApplication::Claim::first);
  game.onActivate([&] { ++raised; });
  const auto data = freshTestFolder("clicked-reminder");
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_DATA_HOME", QString::fromStdString(data.string()));
  for (const bool click : {true, false}) {
    SCOPED_TRACE(click ? "clicked" : "closed");
    server->calls.clear();
    raised = 0;
    QProcess reminder;
    reminder.setProcessEnvironment(environment);
    reminder.start(KORVALE_TEST_HELPER, {"--notify", "Ника: ты здесь?"});
    ASSERT_TRUE(runUntil([&] { return server->calls.size() == 1; }));
    EXPECT_EQ(server->calls[0].actions, (QStringList{"default", "Korvale"}));
    EXPECT_EQ(server->calls[0].hints.value("desktop-entry").toString(), "org.korvale.Korvale");
    // Shown, and waiting for the player.
    EXPECT_FALSE(reminder.waitForFinished(300));
    const uint id = static_cast<uint>(100 + server->calls.size());
    auto signal =
        click ? QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                           "org.freedesktop.Notifications", "ActionInvoked")
                    << id << QString("default")
              : QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                           "org.freedesktop.Notifications", "NotificationClosed")
                    << id << 2u;
    ASSERT_TRUE(serverBus->send(signal));
    ASSERT_TRUE(runUntil([&] { return reminder.state() == QProcess::NotRunning; }));
    EXPECT_EQ(reminder.exitCode(), 0) << reminder.readAllStandardError().toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(raised, click ? 1 : 0);
  }
  fs::remove_all(data);
}

// A reminder due at login may fire before the desktop's notification
// server is on the bus: it waits for the server, then shows itself. Each
// reminder shown counts on the launcher's badge.
TEST_F(PrivateBusTest, AReminderWaitsForTheNotificationServiceAndCountsOnTheBadge) {
  serverBus->unregisterService("org.freedesktop.Notifications");
  const auto data = freshTestFolder("login-reminder");
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_DATA_HOME", QString::fromStdString(data.string()));
  QProcess reminder;
  reminder.setProcessEnvironment(environment);
  reminder.start(KORVALE_TEST_HELPER, {"--notify", "Ника: ты здесь?"});
  ASSERT_TRUE(reminder.waitForStarted());
  // Still waiting a moment later, nothing shown.
  EXPECT_FALSE(reminder.waitForFinished(500));
  EXPECT_TRUE(server->calls.isEmpty());
  ASSERT_TRUE(serverBus->registerService("org.freedesktop.Notifications"));
  ASSERT_TRUE(runUntil([&] { return reminder.state() == QProcess::NotRunning; }));
  EXPECT_EQ(reminder.exitCode(), 0) << reminder.readAllStandardError().toStdString();
  ASSERT_EQ(server->calls.size(), 1);
  EXPECT_EQ(server->calls[0].body, "Ника: ты здесь?");

  QProcess second;
  second.setProcessEnvironment(environment);
  second.start(KORVALE_TEST_HELPER, {"--notify", "Ника: ау?"});
  ASSERT_TRUE(runUntil([&] { return second.state() == QProcess::NotRunning; }));
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  ASSERT_TRUE(runUntil([&] { return server->launcherUpdates.size() == 2; }));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(server->launcherUpdates[i].first, "application://org.korvale.Korvale.desktop");
    EXPECT_EQ(server->launcherUpdates[i].second.value("count").toLongLong(), i + 1);
    EXPECT_TRUE(server->launcherUpdates[i].second.value("count-visible").toBool());
  }
  fs::remove_all(data);
}

// ---------------------------------------------------------------------------
// The user's service manager, as a stand-in on the private bus that writes
// down each call of its D-Bus interface.

class FakeServiceManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")

 public:
  // Each call: its method and arguments, a word each ("StartUnit
  // korvale-reminder-x.timer replace"); a list is its items joined by ",".
  QStringList calls;
  // Refuses every call as a manager without the rights would.
  bool refuse = false;

 public slots:
  void Reload() { record("Reload", {}); }
  QDBusObjectPath StartUnit(const QString& name, const QString& mode) {
    record("StartUnit", {name, mode});
    return QDBusObjectPath("/org/freedesktop/systemd1/job/1");
  }
  QDBusObjectPath StopUnit(const QString& name, const QString& mode) {
    record("StopUnit", {name, mode});
    return QDBusObjectPath("/org/freedesktop/systemd1/job/2");
  }
  bool EnableUnitFiles(const QStringList& files, bool runtime, bool force) {
    record("EnableUnitFiles",
           {files.join(','), runtime ? "true" : "false", force ? "true" : "false"});
    return true;
  }
  void DisableUnitFiles(const QStringList& files, bool runtime) {
    record("DisableUnitFiles", {files.join(','), runtime ? "true" : "false"});
  }

 private:
  void record(const QString& method, const QStringList& arguments) {
    calls << (QStringList{method} + arguments).join(' ');
    if (refuse) sendErrorReply(QDBusError::AccessDenied, "Interactive authentication required.");
  }
};

class ServiceManagerTest : public PrivateBusTest {
 protected:
  void SetUp() override {
    PrivateBusTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    folder = freshTestFolder("reminders");
    ASSERT_TRUE(serverBus->registerObject("/org/freedesktop/systemd1", &manager,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus->registerService(kManager));
    // The units go to folders of the test's, never the user's own, and the
    // user's own manager is out of reach through its socket.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((folder / "config").string()));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((folder / "data").string()));
    oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((folder / "runtime").string()));
    units = folder / "config" / "systemd" / "user";
    stamps = folder / "data" / "systemd" / "timers";
  }
  void TearDown() override {
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    if (oldRuntime.isNull()) {
      qunsetenv("XDG_RUNTIME_DIR");
    } else {
      qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }
    if (serverBus) {
      serverBus->unregisterService(kManager);
      serverBus->unregisterObject("/org/freedesktop/systemd1");
    }
    PrivateBusTest::TearDown();
    if (!folder.empty()) fs::remove_all(folder);
  }
  // The manager's calls since the last look.
  QStringList takeCalls() { return std::exchange(manager.calls, {}); }
  std::function<void(std::string)> collect() {
    return [this](std::string line) { diagnostics.push_back(std::move(line)); };
  }

  // The reminders' units in the folder, by file name.
  std::map<std::string, std::string> unitFiles() const {
    std::map<std::string, std::string> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(units, error)) {
      if (entry.is_regular_file()) out[entry.path().filename().string()] = readFile(entry.path());
    }
    return out;
  }

  static constexpr const char* kManager = "org.freedesktop.systemd1";
  FakeServiceManager manager;
  fs::path folder;
  fs::path units;
  fs::path stamps;
  QByteArray oldRuntime;
  std::vector<std::string> diagnostics;
};

// A unit's value for `key` ("OnCalendar", "ExecStart"), or "".
std::string unitValue(const std::string& unit, const std::string& key) {
  std::istringstream lines(unit);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

// The words of a unit's command line as the service manager reads them:
// double-quoted, with backslash escapes, and %% and $$ for % and $.
std::vector<std::string> commandWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    EXPECT_EQ(line[i], '"') << line;
    std::string word;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' ||
          ((line[i] == '%' || line[i] == '$') && i + 1 < line.size() && line[i + 1] == line[i])) {
        ++i;
      } else {
        EXPECT_TRUE(line[i] != '%' && line[i] != '$') << "a lone " << line[i] << " in " << line;
      }
      word += line[i];
    }
    ++i;
    words.push_back(word);
  }
  return words;
}

std::string base64url(const std::string& text) {
  return QByteArray::fromStdString(text)
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
      .toStdString();
}

std::unique_ptr<icu::TimeZone> moscow() {
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone("Europe/Moscow"));
}

// Each reminder is a persistent timer and its service, written to the user's
// unit folder, enabled and started through the manager's D-Bus interface
// from the centre's own thread, one Reload a change; a new set replaces the
// old one, the same set again changes nothing, and removing the pending
// reminders leaves no unit, link or stamp behind.
TEST_F(ServiceManagerTest, RemindersArePersistentTimerUnitsWrittenReplacedAndRemoved) {
  MemorySettingsStore store;
  DesktopNotificationCenter center(store, QDBusConnection::sessionBus(), "/opt/korvale/bin/korvale",
                                   collect());
  ManualClock clock;
  clock.seconds = 1714593600;  // 2024-05-01 23:00 in Moscow
  const std::string hostile = "It's \"late\"; $(touch /tmp/x) `id` $HOME %h\nЛина 🙂";
  TANotification notifications(
      center, clock, [&](int n) { return n == 10 ? hostile : "text " + std::to_string(n); },
      [](std::uint64_t) { return 0; }, moscow());

  notifications.scheduleNotifications(nullptr);
  // The caller's thread has only noted what it wants: the manager, served
  // on this same thread, cannot have been called yet.
  EXPECT_FALSE(center.settled());
  EXPECT_TRUE(unitFiles().empty());
  ASSERT_TRUE(runUntil([&] { return center.settled(); }));

  const QString timers =
      "korvale-reminder-notificationID_1.timer,korvale-reminder-notificationID_10.timer,"
      "korvale-reminder-notificationID_2.timer,korvale-reminder-notificationID_3.timer";
  const QStringList starts = {"StartUnit korvale-reminder-notificationID_1.timer replace",
                              "StartUnit korvale-reminder-notificationID_10.timer replace",
                              "StartUnit korvale-reminder-notificationID_2.timer replace",
                              "StartUnit korvale-reminder-notificationID_3.timer replace"};
  // Nothing pending yet, so nothing to stop; one reload for the four.
  EXPECT_EQ(takeCalls(),
            QStringList({"Reload", "EnableUnitFiles " + timers + " false true"}) + starts);
  const std::vector<std::string> ids = {"notificationID_1", "notificationID_2", "notificationID_3",
                                        "notificationID_10"};
  auto files = unitFiles();
  ASSERT_EQ(files.size(), 8u);
  // Draws of 0 turn 0-9 into 1 2 3 ... 9 0.
  const char* days[] = {"2024-05-02", "2024-05-05", "2024-05-11", "2024-05-31"};
  const std::string bodies[] = {"text 1", "text 2", "text 3", hostile};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    const std::string timer = files["korvale-reminder-" + ids[i] + ".timer"];
    // In the player's zone, whatever the manager's.
    EXPECT_EQ(unitValue(timer, "OnCalendar"), std::string(days[i]) + " 19:30:00 Europe/Moscow");
    EXPECT_EQ(unitValue(timer, "Persistent"), "true");
    EXPECT_EQ(unitValue(timer, "WantedBy"), "timers.target");
    const std::string service = files["korvale-reminder-" + ids[i] + ".service"];
    const auto command = commandWords(unitValue(service, "ExecStart"));
    EXPECT_EQ(command, (std::vector<std::string>{"/opt/korvale/bin/korvale", "--notify-base64",
                                                 base64url(bodies[i]), "--sound", "rewind.mp3"}));
    // A game removed since: the timer fires, the start is skipped.
    EXPECT_EQ(unitValue(service, "ConditionFileIsExecutable"), "/opt/korvale/bin/korvale");
  }
  // The body travels as one argument, in letters the service manager leaves alone.
  EXPECT_EQ(base64url(hostile).find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);

  // The same set again (another minimise the same day): nothing to tell.
  notifications.scheduleNotifications(nullptr);
  ASSERT_TRUE(runUntil([&] { return center.settled(); }));
  EXPECT_EQ(takeCalls(), QStringList());

  // A day later the set is made again: the timers stop and start again with
  // their new days, still one reload.
  clock.seconds += 24 * 3600;
  notifications.scheduleNotifications(nullptr);
  ASSERT_TRUE(runUntil([&] { return center.settled(); }));
  EXPECT_EQ(takeCalls(), QStringList({"StopUnit korvale-reminder-notificationID_1.timer replace",
                                      "StopUnit korvale-reminder-notificationID_10.timer replace",
                                      "StopUnit korvale-reminder-notificationID_2.timer replace",
                                      "StopUnit korvale-reminder-notificationID_3.timer replace",
                                      "Reload", "EnableUnitFiles " + timers + " false true"}) +
                             starts);
  files = unitFiles();
  ASSERT_EQ(files.size(), 8u);
  EXPECT_EQ(unitValue(files["korvale-reminder-notificationID_1.timer"], "OnCalendar"),
            "2024-05-03 19:30:00 Europe/Moscow");

  // Reminders turned off: no unit is left to fire at the next login, nor
  // the manager's link or its stamp of a firing.
  fs::create_directories(units / "timers.target.wants");
  fs::create_symlink(units / "korvale-reminder-notificationID_1.timer",
                     units / "timers.target.wants" / "korvale-reminder-notificationID_1.timer");
  fs::create_directories(stamps);
  std::ofstream(stamps / "stamp-korvale-reminder-notificationID_2.timer") << "";
  std::ofstream(stamps / "stamp-other.timer") << "";
  center.removeAllPending();
  ASSERT_TRUE(runUntil([&] { return center.settled(); }));
  EXPECT_TRUE(unitFiles().empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(units / "timers.target.wants" /
                                             "korvale-reminder-notificationID_1.timer")));
  EXPECT_FALSE(fs::exists(stamps / "stamp-korvale-reminder-notificationID_2.timer"));
  EXPECT_TRUE(fs::exists(stamps / "stamp-other.timer"));
  EXPECT_EQ(takeCalls(), QStringList({"StopUnit korvale-reminder-notificationID_1.timer replace",
                                      "StopUnit korvale-reminder-notificationID_10.timer replace",
                                      "StopUnit korvale-reminder-notificationID_2.timer replace",
                                      "StopUnit korvale-reminder-notificationID_3.timer replace",
                                      "DisableUnitFiles " + timers + " false", "Reload"}));
  center.removeAllPending();  // nothing pending: nothing to tell
  ASSERT_TRUE(runUntil([&] { return center.settled(); }));
  EXPECT_EQ(takeCalls(), QStringList());
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(ServiceManagerTest, UnitsHoldOnlyWhatSystemdAccepts) {
  EXPECT_EQ(DesktopNotificationCenter::unitName("notificationID_12"),
            "korvale-reminder-notificationID_12");
  EXPECT_EQ(DesktopNotificationCenter::unitName("a b/c.d*é"),
            "korvale-reminder-a\\x20b\\x2fc\\x2ed\\x2a\\xc3\\xa9");
  MemorySettingsStore store;
  const Reminder reminder{"notificationID_1",      "text", "../rewind.mp3", 1,
                          {2024, 5, 2, 19, 30, 0}, ""};
  struct Case {
    const char* name;
    QString program;
    std::vector<std::string> expected;  // empty: no unit
  };
  for (const Case& c : std::vector<Case>{{"a plain path", "/usr/bin/korvale", {"/usr/bin/korvale"}},
                                         {"what systemd would expand",
                                          "/home/a b/100%/$HOME/\"q\"\\x/korvale",
                                          {"/home/a b/100%/$HOME/\"q\"\\x/korvale"}},
                                         {"a line break", "/home/a\nb/korvale", {}}}) {
    SCOPED_TRACE(c.name);
    DesktopNotificationCenter center(store, QDBusConnection::sessionBus(), c.program, collect());
    const QString service = center.serviceUnit(reminder);
    if (c.expected.empty()) {
      EXPECT_TRUE(service.isEmpty()) << service.toStdString();
      continue;
    }
    const auto words = commandWords(unitValue(service.toStdString(), "ExecStart"));
    ASSERT_EQ(words.size(), 3u);  // the sound's name is not a plain file name: left out
    EXPECT_EQ(words[0], c.expected[0]);
    // The manager expands specifiers in a condition's path too.
    EXPECT_EQ(unitValue(service.toStdString(), "ConditionFileIsExecutable"),
              QString::fromStdString(c.expected[0]).replace("%", "%%").toStdString());
  }
  // An impossible date is not handed to the service manager.
  DesktopNotificationCenter center(store, QDBusConnection::sessionBus(), "korvale", collect());
  const Reminder never{"notificationID_1", "text", "rewind.mp3", 1, {2024, 2, 30, 19, 30, 0}, ""};
  EXPECT_TRUE(center.timerUnit(never).isEmpty());
  center.add(never);
  ASSERT_TRUE(runUntil([&] { return center.settled(); }));
  EXPECT_TRUE(takeCalls().empty());
  EXPECT_TRUE(unitFiles().empty());
  EXPECT_EQ(diagnostics.size(), 1u);
}

// The zone goes into the timer only where the manager can read it: a zone
// it does not know would make it refuse the whole unit.
TEST_F(ServiceManagerTest, TheTimersZoneIsOneTheManagerKnows) {
  MemorySettingsStore store;
  DesktopNotificationCenter center(store, QDBusConnection::sessionBus(), "/usr/bin/korvale",
                                   collect());
  struct Case {
    const char* zone;
    const char* onCalendar;
  };
  for (const Case c : {Case{"Asia/Tokyo", "2026-12-15 19:30:00 Asia/Tokyo"},
                       Case{"UTC", "2026-12-15 19:30:00 UTC"}, Case{"", "2026-12-15 19:30:00"},
                       Case{"Mars/Olympus_Mons", "2026-12-15 19:30:00"},
                       Case{"../../etc/passwd", "2026-12-15 19:30:00"},
                       Case{"Asia/Tokyo\nExecStart=/bin/sh", "2026-12-15 19:30:00"}}) {
    SCOPED_TRACE(c.zone);
    Reminder reminder{"notificationID_1", "text", "rewind.mp3", 1, {2026, 12, 15, 19, 30, 0}, ""};
    reminder.timeZone = c.zone;
    EXPECT_EQ(unitValue(center.timerUnit(reminder).toStdString(), "OnCalendar"), c.onCalendar);
  }
}

// Reminders are offered only where they can work: a session bus, and the
// manager answering (on its socket or the bus).
TEST_F(ServiceManagerTest, RemindersCanWorkOnlyWithABusAndAUserServiceManager) {
  fs::create_directories(folder / "runtime" / "systemd");
  struct Case {
    const char* name;
    bool managerOnBus;
    bool managerSocket;
    bool works;
  };
  for (const Case& c :
       {Case{"manager on the bus", true, false, true}, Case{"manager's socket", false, true, true},
        Case{"no manager", false, false, false}}) {
    SCOPED_TRACE(c.name);
    if (!c.managerOnBus) serverBus->unregisterService(kManager);
    fs::remove(folder / "runtime" / "systemd" / "private");
    if (c.managerSocket) std::ofstream(folder / "runtime" / "systemd" / "private") << "";
    EXPECT_EQ(DesktopNotificationCenter::canWork(QDBusConnection::sessionBus()), c.works);
    if (!c.managerOnBus) {
      ASSERT_TRUE(serverBus->registerService(kManager));
    }
  }
  const QString noBus = "korvale-no-bus";
  auto bus = QDBusConnection::connectToBus(
      "unix:path=" + QString::fromStdString((folder / "no-bus").string()), noBus);
  EXPECT_FALSE(DesktopNotificationCenter::canWork(bus));
  QDBusConnection::disconnectFromBus(noBus);
}

TEST_F(ServiceManagerTest, WithoutAServiceManagerRemindersAreSkippedWithOneLine) {
  struct Case {
    const char* name;
    bool managerRefuses;
    bool managerMissing;
    bool busMissing;
    int managerCalls;
    // The notification service still works when only the manager fails.
    bool shownClosed;
  };
  for (const Case c : {Case{"the manager refuses", true, false, false, 1, true},
                       Case{"no manager", false, true, false, 0, true},
                       Case{"no session bus", false, false, true, 0, false}}) {
    SCOPED_TRACE(c.name);
    takeCalls();
    diagnostics.clear();
    manager.refuse = c.managerRefuses;
    if (c.managerMissing) serverBus->unregisterService(kManager);
    const QString noBus = "korvale-no-bus";
    auto bus = c.busMissing
                   ? QDBusConnection::connectToBus(
                         "unix:path=" + QString::fromStdString((folder / "no-bus").string()), noBus)
                   : QDBusConnection::sessionBus();
    MemorySettingsStore store;
    rememberDelivered(store,
                      {busIdOf(QDBusConnection::sessionBus()), serverName().toStdString(), 101});
    {
      DesktopNotificationCenter center(store, bus, "korvale", collect());
      ManualClock clock;
      TANotification notifications(
          center, clock, [](int) { return "text"; }, [](std::uint64_t) { return 0; }, moscow());
      notifications.scheduleNotifications(nullptr);
      ASSERT_TRUE(runUntil([&] { return center.settled(); }));
      notifications.scheduleNotifications(nullptr);
      ASSERT_TRUE(runUntil([&] { return center.settled(); }));
    }
    EXPECT_EQ(takeCalls().size(), c.managerCalls);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_NE(diagnostics[0].find("Reminders are off"), std::string::npos) << diagnostics[0];
    EXPECT_TRUE(unitFiles().empty());
    EXPECT_EQ(store.data(kDeliveredNotificationsKey).has_value(), !c.shownClosed);
    if (c.busMissing) QDBusConnection::disconnectFromBus(noBus);
    if (c.managerMissing) {
      ASSERT_TRUE(serverBus->registerService(kManager));
    }
    manager.refuse = false;
  }
  // Only the shown reminders of the first two cases were closed.
  ASSERT_TRUE(runUntil([&] { return server->closed.size() == 2; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(server->closed, (QList<uint>{101, 101}));
}

// What a timer starts, run for real: the recorded command line of a reminder
// is started as the game would be, its notification reaches the service, and
// the game later takes it down again.
TEST_F(ServiceManagerTest, AFiredReminderIsShownAndLaterTakenDown) {
  const fs::path data = folder / "data";
  RecordingDiagnostics storeDiagnostics;
  SqliteSettingsStore deliveredStore(desktopReminderStorePath(), storeDiagnostics,
                                     SqliteSettingsStore::kBusyTimeout,
                                     SqliteSettingsStore::Access::shared);
  ASSERT_EQ(desktopReminderStorePath(), data / "korvale" / "reminders.sqlite");
  DesktopNotificationCenter center(deliveredStore, QDBusConnection::sessionBus(),
                                   KORVALE_TEST_HELPER, collect());
  const std::string body = "Лина: \"Ты здесь?\" $HOME; `id`";
  center.add({"notificationID_4", body, "rewind.mp3", 1, {2030, 1, 2, 19, 30, 0}, ""});
  ASSERT_TRUE(runUntil([&] { return center.settled(); }));
  ASSERT_EQ(takeCalls().size(), 3u);  // the reload, the enable, the start
  const auto command = commandWords(
      unitValue(unitFiles()["korvale-reminder-notificationID_4.service"], "ExecStart"));
  ASSERT_GE(command.size(), 2u);

  QProcess game;
  QStringList gameArguments;
  for (auto it = command.begin() + 1; it != command.end(); ++it)
    gameArguments << QString::fromStdString(*it);
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert("KORVALE_RESOURCES", QString::fromStdString(kResources.string()));
  game.setProcessEnvironment(environment);
  game.start(QString::fromStdString(command[0]), gameArguments);
  ASSERT_TRUE(runUntil([&] { return game.state() == QProcess::NotRunning; }));
  EXPECT_EQ(game.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(game.exitCode(), 0) << game.readAllStandardError().toStdString();

  ASSERT_EQ(server->calls.size(), 1);
  EXPECT_EQ(server->calls[0].appName, "Korvale");
  EXPECT_EQ(server->calls[0].body.toStdString(), body);
  EXPECT_EQ(server->calls[0].hints.value("sound-file").toString().toStdString(),
            (kResources / "sounds/rewind.mp3").string());

  // Back in the game: the shown reminder is closed, once.
  center.removeAllDelivered();
  ASSERT_TRUE(runUntil([&] { return !server->closed.isEmpty(); }));
  EXPECT_EQ(server->closed, QList<uint>{101});
  EXPECT_FALSE(deliveredStore.data(kDeliveredNotificationsKey));
  EXPECT_TRUE(diagnostics.empty());
}

// The game owns its foreground name while active: a reminder due then is
// written to the log, not shown; once the game is away it is shown again.
TEST_F(ServiceManagerTest, AReminderDueWhileTheGameIsInTheForegroundIsOnlyLogged) {
  MemorySettingsStore store;
  DesktopNotificationCenter center(store, QDBusConnection::sessionBus(), KORVALE_TEST_HELPER,
                                   collect());
  auto fire = [&] {
    QProcess reminder;
    reminder.start(KORVALE_TEST_HELPER, {"--notify", "Ника: ты здесь?"});
    EXPECT_TRUE(runUntil([&] { return reminder.state() == QProcess::NotRunning; }));
    EXPECT_EQ(reminder.exitCode(), 0);
    return reminder.readAllStandardError().toStdString();
  };
  center.setForeground(true);
  ASSERT_TRUE(runUntil([&] { return center.settled(); }));
  const auto logged = fire();
  EXPECT_NE(logged.find("the game is in the foreground: Ника: ты здесь?"), std::string::npos)
      << logged;
  QCoreApplication::processEvents();
  EXPECT_TRUE(server->calls.isEmpty());

  center.setForeground(false);
  ASSERT_TRUE(runUntil([&] { return center.settled(); }));
  fire();
  ASSERT_EQ(server->calls.size(), 1);
  EXPECT_EQ(server->calls[0].body, "Ника: ты здесь?");
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(ServiceManagerTest, OnlyNotificationsOfTheServerRunningNowAreClosed) {
  MemorySettingsStore store;
  const auto busId = busIdOf(QDBusConnection::sessionBus());
  rememberDelivered(store, {busId, ":1.9999", 7});  // a server that is gone
  rememberDelivered(store, {"another-login", serverName().toStdString(), 8});  // another bus
  rememberDelivered(store, {busId, serverName().toStdString(), 9});
  DesktopNotificationCenter center(store, QDBusConnection::sessionBus(), "korvale", collect());
  center.removeAllDelivered();
  ASSERT_TRUE(runUntil([&] { return !server->closed.isEmpty(); }));
  // Calls from one connection arrive in order: had 7 or 8 been sent, they
  // would be here before 9.
  EXPECT_EQ(server->closed, QList<uint>{9});
  EXPECT_FALSE(store.data(kDeliveredNotificationsKey));
}

// The whole road: a game going to the background leaves one timer a
// reminder, each starting the game in reminder mode with the reminder's text
// in the player's language; coming back closes what was shown. Where the
// service manager refuses, one line is written and the player sees nothing.
TEST_F(ServiceManagerTest, AGameInTheBackgroundLeavesTimersThatStartTheGame) {
  struct Case {
    const char* name;
    bool allowed;
    bool managerRefuses;
    int managerCalls;
    std::size_t lines;
  };
  for (const Case c : {Case{"allowed", true, false, 6, 0}, Case{"not now", false, false, 0, 0},
                       Case{"allowed, the manager refuses", true, true, 1, 1}}) {
    SCOPED_TRACE(c.name);
    takeCalls();
    fs::remove_all(units);
    diagnostics.clear();
    manager.refuse = c.managerRefuses;
    MemorySettingsStore store;
    store.setBool("notificationPermissionAnswered", true);
    store.setBool("remindersAllowed", c.allowed);
    MemorySettingsStore delivered;
    DesktopNotificationCenter center(delivered, QDBusConnection::sessionBus(),
                                     "/opt/korvale/bin/korvale", collect());
    ManualClock clock;
    clock.seconds = 1714593600;  // 2024-05-01 23:00 in Moscow
    testing::PopupRecorder popups;
    HeadlessGame::Options options;
    options.clock = &clock;
    options.notifications = &center;
    options.presenter = &popups;
    options.timeZone = "Europe/Moscow";
    HeadlessGame game(
        store, [](const std::string&) { return std::string("::block 0 A\n::0\none"); }, options);
    game.launch("ru");
    game.settle();
    game.game.appDelegate.didEnterBackground();
    ASSERT_TRUE(runUntil([&] { return center.settled(); }));
    QCoreApplication::processEvents();

    ASSERT_EQ(takeCalls().size(), c.managerCalls);
    EXPECT_EQ(diagnostics.size(), c.lines);
    EXPECT_TRUE(popups.shown.empty());
    auto files = unitFiles();
    if (c.managerCalls != 6) {
      EXPECT_TRUE(files.empty());
    } else {
      const char* days[] = {"2024-05-02", "2024-05-05", "2024-05-11", "2024-05-31"};
      std::size_t i = 0;
      for (const auto& [name, timer] : files) {
        if (name.size() < 6 || name.substr(name.size() - 6) != ".timer") continue;
        const std::string unit = name.substr(0, name.size() - 6);
        const std::string n = unit.substr(unit.rfind('_') + 1);
        EXPECT_NE(std::find(std::begin(days), std::end(days),
                            unitValue(timer, "OnCalendar").substr(0, 10)),
                  std::end(days))
            << timer;
        const auto command = commandWords(unitValue(files[unit + ".service"], "ExecStart"));
        ASSERT_EQ(command.size(), 5u);
        EXPECT_EQ(command[0], "/opt/korvale/bin/korvale");
        EXPECT_EQ(
            QByteArray::fromBase64(QByteArray::fromStdString(command[2]),
                                   QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                .toStdString(),
            game.game.localization.localizedString("notification_" + n));
        ++i;
      }
      EXPECT_EQ(i, 4u);
      EXPECT_NE(game.game.localization.localizedString("notification_10").find("Давно"),
                std::string::npos);

      // A reminder is shown while the game is away (as reminder mode writes
      // it down); back in the game it is closed and the badge cleared.
      rememberDelivered(delivered,
                        {busIdOf(QDBusConnection::sessionBus()), serverName().toStdString(), 42});
      QCoreApplication::processEvents();
      server->closed.clear();
      server->launcherUpdates.clear();
      game.game.appDelegate.didBecomeActive();
      ASSERT_TRUE(runUntil([&] { return !server->closed.isEmpty(); }));
      EXPECT_EQ(server->closed, QList<uint>{42});
      ASSERT_TRUE(runUntil([&] { return !server->launcherUpdates.isEmpty(); }));
      EXPECT_EQ(server->launcherUpdates.back().second.value("count").toLongLong(), 0);
    }
    manager.refuse = false;
  }
}

TEST(DeliveredNotifications, TheListKeepsTheNewestAndSurvivesJunk) {
  MemorySettingsStore store;
  store.setData(kDeliveredNotificationsKey, "{not a list");
  rememberDelivered(store, {"bus", ":1.5", 1});
  for (std::uint32_t id = 2; id <= 40; ++id) rememberDelivered(store, {"bus", ":1.5", id});
  const auto taken = takeDelivered(store);
  ASSERT_EQ(taken.size(), kMaxRemembered);
  EXPECT_EQ(taken.front().id, 40u - kMaxRemembered + 1);
  EXPECT_EQ(taken.back().id, 40u);
  EXPECT_TRUE(takeDelivered(store).empty());
}

// ---------------------------------------------------------------------------
// The remote configuration over HTTP, against a server on loopback.

class CannedHttpServer : public QObject {
 public:
  explicit CannedHttpServer(QByteArray response, bool answer = true)
      : response_(std::move(response)) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this, answer] {
      while (auto* socket = server_.nextPendingConnection()) {
        ++connections;
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
          ++disconnections;
          socket->deleteLater();
        });
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request, answer] {
          *request += socket->readAll();
          if (!request->contains("\r\n\r\n")) return;
          lastRequest = *request;
          ++requests;
          if (!answer) return;  // holds the connection open without a word
          socket->write(response_);
          socket->disconnectFromHost();
        });
      }
    });
  }
  QUrl url() const {
    return QUrl(QString("http://127.0.0.1:%1/config.json").arg(server_.serverPort()));
  }

  int connections = 0;
  int disconnections = 0;
  // Whole requests received.
  int requests = 0;
  QByteArray lastRequest;

 private:
  QTcpServer server_;
  QByteArray response_;
};

QByteArray httpResponse(const char* status, const QByteArray& body, bool withLength = true) {
  QByteArray out = QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: application/json\r\n";
  if (withLength) out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  return out + "Connection: close\r\n\r\n" + body;
}

RemoteConfigSource::Result fetchOnce(RemoteConfigSource& source) {
  std::optional<RemoteConfigSource::Result> result;
  source.fetch([&](RemoteConfigSource::Result r) { result = std::move(r); });
  EXPECT_FALSE(result) << "answered before fetch returned";
  EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
  return result.value_or(RemoteConfigSource::Result{std::nullopt, "no answer"});
}

TEST(HttpRemoteConfigSource, AnswersOfTheServer) {
  const QByteArray document = R"({"duskwater_promo":true,"duskwater_promo_message":"Привет"})";
  const QByteArray atTheBound(65536, ' ');
  const QByteArray overTheBound(65537, ' ');
  struct Case {
    const char* name;
    QByteArray response;
    std::optional<QByteArray> body;  // expected body, or none for an error
    const char* error;               // part of the expected error
  };
  const std::vector<Case> cases = {
      {"200", httpResponse("200 OK", document), document, ""},
      {"200 without a length", httpResponse("200 OK", document, false), document, ""},
      {"exactly at the bound", httpResponse("200 OK", atTheBound), atTheBound, ""},
      {"404", httpResponse("404 Not Found", "no such file"), std::nullopt, "404"},
      {"500", httpResponse("500 Internal Server Error", "oops"), std::nullopt, "500"},
      {"204: an empty body", httpResponse("204 No Content", ""), QByteArray(), ""},
      {"over the bound, told in advance", httpResponse("200 OK", overTheBound), std::nullopt,
       "larger than 65536"},
      {"over the bound, found while reading", httpResponse("200 OK", overTheBound, false),
       std::nullopt, "larger than 65536"},
      {"not HTTP at all", "SSH-2.0-OpenSSH\r\n\r\n", std::nullopt, ""},
  };
  QNetworkAccessManager network;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CannedHttpServer server(c.response);
    HttpRemoteConfigSource source(network, server.url());
    const auto result = fetchOnce(source);
    if (c.body) {
      ASSERT_TRUE(result.body) << result.error;
      EXPECT_EQ(QByteArray::fromStdString(*result.body), *c.body);
    } else {
      EXPECT_FALSE(result.body);
      EXPECT_FALSE(result.error.empty());
      EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
    // Qt tries a GET again when the answer cannot be read as HTTP at all.
    if (std::string_view(c.name) != "not HTTP at all") {
      EXPECT_EQ(server.connections, 1);
    }
  }
}

TEST(HttpRemoteConfigSource, MalformedDocumentsAreRejectedByTheConfig) {
  QNetworkAccessManager network;
  for (const QByteArray& body :
       {QByteArray("<html>Moved</html>"), QByteArray(R"({"duskwater_promo":1})")}) {
    CannedHttpServer server(httpResponse("200 OK", body));
    HttpRemoteConfigSource source(network, server.url());
    MemorySettingsStore store;
    ManualClock clock;
    VirtualEventLoop loop;
    std::vector<std::string> diagnostics;
    RemoteConfig config(source, store, clock, loop,
                        [&](std::string line) { diagnostics.push_back(line); });
    bool done = false;
    config.fetchAndActivate([&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(diagnostics.size(), 1u);
    EXPECT_FALSE(config.boolValue(RemoteConfig::kDuskwaterPromo));
    EXPECT_FALSE(store.data(RemoteConfig::kFetchedKey));
  }
}

TEST(HttpRemoteConfigSource, ConnectionRefusedAndAddressesNotFetched) {
  QNetworkAccessManager network;
  QUrl closedPort;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort = QUrl(QString("http://127.0.0.1:%1/config.json").arg(probe.serverPort()));
  }
  HttpRemoteConfigSource refused(network, closedPort);
  const auto result = fetchOnce(refused);
  EXPECT_FALSE(result.body);
  EXPECT_NE(result.error.find("refused"), std::string::npos) << result.error;

  // Plain http beyond this machine is refused before any request.
  for (const char* url :
       {"http://config.example.com/korvale.json", "ftp://127.0.0.1/x", "not a url"}) {
    SCOPED_TRACE(url);
    HttpRemoteConfigSource source(network, QUrl(url));
    const auto refusedUrl = fetchOnce(source);
    EXPECT_FALSE(refusedUrl.body);
    EXPECT_NE(refusedUrl.error.find("not an https address"), std::string::npos) << refusedUrl.error;
  }
}

TEST(HttpRemoteConfigSource, ASourceGoneMidFetchNeverAnswers) {
  QNetworkAccessManager network;
  CannedHttpServer silent("", /*answer=*/false);
  bool answered = false;
  {
    HttpRemoteConfigSource source(network, silent.url());
    source.fetch([&](RemoteConfigSource::Result) { answered = true; });
    // Dropped once its whole request has arrived, the fetch is surely under
    // way (not still connecting) when it is abandoned.
    ASSERT_TRUE(runUntil([&] { return silent.requests == 1; }));
  }
  // The abandoned request is closed, and its completion never runs.
  ASSERT_TRUE(runUntil([&] { return silent.disconnections == 1; }));
  EXPECT_FALSE(answered);
}

// ---------------------------------------------------------------------------
// The crash reporter, in a helper process that dies.

int runCrashingHelper(const fs::path& folder, int signal) {
  const std::string helper = KORVALE_TEST_HELPER;
  const std::string folderText = folder.string();
  const std::string signalText = std::to_string(signal);
  std::vector<char*> argv = {const_cast<char*>(helper.c_str()), const_cast<char*>("crash"),
                             const_cast<char*>(folderText.c_str()),
                             const_cast<char*>(signalText.c_str()), nullptr};
  pid_t child = 0;
  if (::posix_spawn(&child, helper.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1000 - WEXITSTATUS(status);
}

TEST(CrashReporter, AFatalSignalLeavesOneReportAndStillEndsTheProcess) {
  const auto folder = freshTestFolder("crash");
  for (const auto& [signal, name] : std::vector<std::pair<int, std::string>>{{SIGABRT, "SIGABRT"},
                                                                             {SIGSEGV, "SIGSEGV"},
                                                                             {SIGBUS, "SIGBUS"},
                                                                             {SIGFPE, "SIGFPE"},
                                                                             {SIGILL, "SIGILL"}}) {
    SCOPED_TRACE(name);
    const auto before = std::time(nullptr);
    // Dies of the same signal, as it would have without the reporter.
    EXPECT_EQ(runCrashingHelper(folder, signal), signal);
    const auto report = CrashReporter::takePendingReport(folder);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->signal, name);
    ASSERT_TRUE(std::regex_match(report->time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << report->time;
    char expected[32];
    std::tm utc{};
    gmtime_r(&before, &utc);
    std::strftime(expected, sizeof expected, "%Y-%m-%dT%H", &utc);
    EXPECT_EQ(report->time.substr(0, 13), expected);  // the same hour (UTC)
    const auto frames = report->text.find("backtrace:\n");
    ASSERT_NE(frames, std::string::npos) << report->text;
    EXPECT_GT(report->text.size(), frames + 12) << "no frames: " << report->text;
    // Taken once.
    EXPECT_FALSE(CrashReporter::takePendingReport(folder));
    EXPECT_FALSE(fs::exists(folder / CrashReporter::kReportName));
  }
  fs::remove_all(folder);
}

// Whatever was left where the report is written or read — a link to a file
// of the player's — is never written through or read.
TEST(CrashReporter, AReportNeverGoesThroughALink) {
  const auto folder = freshTestFolder("crash-link");
  const auto victim = folder / "notes.txt";
  { std::ofstream(victim) << "keep me"; }
  fs::create_symlink(victim, folder / (std::string(CrashReporter::kReportName) + ".partial"));
  EXPECT_EQ(runCrashingHelper(folder, SIGABRT), SIGABRT);
  std::ifstream kept(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
  const auto report = CrashReporter::takePendingReport(folder);
  ASSERT_TRUE(report);  // written to a file of its own instead
  EXPECT_EQ(report->signal, "SIGABRT");

  fs::create_symlink(victim, folder / CrashReporter::kReportName);
  EXPECT_FALSE(CrashReporter::takePendingReport(folder));
  EXPECT_TRUE(fs::exists(victim));
  fs::remove_all(folder);
}

TEST(CrashReporter, NoCrashNoReport) {
  const auto folder = freshTestFolder("no-crash");
  EXPECT_FALSE(CrashReporter::takePendingReport(folder));
  EXPECT_FALSE(CrashReporter::takePendingReport(folder / "missing"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace korvale

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#include "DesktopServicesTest.moc"
