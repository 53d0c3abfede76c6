// SPDX-License-Identifier: MIT
#include "ui/DesktopNotifier.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <cstdio>
#include <string_view>

#include "engine/Resources.h"
#include "platform/DataFolder.h"
#include "platform/Diagnostics.h"
#include "platform/Json.h"
#include "progress/SqliteSettingsStore.h"
#include "ui/DesktopNotificationCenter.h"
#include "ui/UniqueApplication.h"

namespace korvale {
namespace {

// kService is both the bus name and the interface name in every Notify, GetCapabilities and signal
// match below; kPath is the object path they all use.
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kAppName = "Korvale";
constexpr const char* kIcon = "images/app_icon.png";
// How long reminder mode waits for the notification server.
constexpr int kAnswerTimeoutMs = 20000;
// How long a reminder due at login waits for the desktop's notification
// server to come up on the bus.
constexpr int kServerWaitMs = 120000;

// Parses the stored JSON array and skips, without a report, any entry that is not an object, lacks
// bus, server or id, has a non-string name or an id outside 1 to 4294967295. A missing key or an
// unparsable document gives an empty list.
std::vector<DeliveredNotification> readDelivered(const SettingsStore& store) {
  std::vector<DeliveredNotification> out;
  const auto bytes = store.data(kDeliveredNotificationsKey);
  if (!bytes) return out;
  const auto document = json::parse(*bytes);
  const auto* list = document ? document->array() : nullptr;
  if (!list) return out;
  for (const auto& item : *list) {
    const auto* object = item.object();
    if (!object) continue;
    const auto bus = object->find("bus");
    const auto server = object->find("server");
    const auto id = object->find("id");
    if (bus == object->end() || server == object->end() || id == object->end()) continue;
    if (!bus->second.string() || !server->second.string() || !id->second.integer()) continue;
    const auto number = *id->second.integer();
    // 0xffffffff is the largest uint32, so the static_cast below cannot wrap; an id of 0 or less
    // is dropped too.
    if (number <= 0 || number > 0xffffffffLL) continue;
    out.push_back(
        {*bus->second.string(), *server->second.string(), static_cast<std::uint32_t>(number)});
  }
  return out;
}

// A sound is named by its file name in sounds/; anything that could reach
// outside that folder is not a sound of ours.
bool isPlainFileName(const QString& name) {
  // A leading dot keeps out "." and ".."; the loop then lets through only ASCII letters, digits,
  // '.', '_' and '-', so no '/' or '\\' can appear.
  if (name.isEmpty() || name.startsWith('.')) return false;
  for (const QChar c : name) {
    // isLetterOrNumber alone would also accept non-ASCII letters, hence the separate test above
    // 127.
    if (!(c.isLetterOrNumber() || c == '.' || c == '_' || c == '-') || c.unicode() > 127)
      return false;
  }
  return true;
}

}  // namespace

// The whole list is read, appended to, trimmed from the front and rewritten each time. With 32
// stored and one added, the 33 entries become 32 by erasing the oldest. Nothing removes
// duplicates. The JSON is built by hand in the shape readDelivered expects: quoted strings and a
// bare decimal id.
void rememberDelivered(SettingsStore& store, const DeliveredNotification& notification) {
  auto list = readDelivered(store);
  list.push_back(notification);
  if (list.size() > kMaxRemembered) list.erase(list.begin(), list.end() - kMaxRemembered);
  std::string text = "[";
  for (const auto& item : list) {
    // text starts as "[", so a size above 1 means an item is already written and a comma is due.
    if (text.size() > 1) text += ',';
    text += "{\"bus\":" + json::quote(item.busId) + ",\"server\":" + json::quote(item.server) +
            ",\"id\":" + std::to_string(item.id) + "}";
  }
  text += ']';
  store.setData(kDeliveredNotificationsKey, text);
}

std::size_t deliveredCount(const SettingsStore& store) {
  return readDelivered(store).size();
}

std::vector<DeliveredNotification> takeDelivered(SettingsStore& store) {
  auto list = readDelivered(store);
  // The key is removed even when it held nothing usable, so unreadable entries are dropped for
  // good here.
  store.remove(kDeliveredNotificationsKey);
  return list;
}

// GetId asks the bus daemon for the bus's own id in a blocking call. A disconnected bus, an error
// reply or a reply without arguments all give an empty string.
std::string busIdOf(const QDBusConnection& bus) {
  if (!bus.isConnected()) return {};
  const auto call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "GetId");
  const auto reply = bus.call(call);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().toString().toStdString();
}

// Returns the unique name that owns the notification service right now, such as ":1.42". It is
// empty when the bus is down, has no interface, or nobody owns the name.
std::string notificationServerOf(const QDBusConnection& bus) {
  if (!bus.isConnected() || !bus.interface()) return {};
  const QDBusReply<QString> owner = bus.interface()->serviceOwner(kService);
  return owner.isValid() ? owner.value().toStdString() : std::string();
}

// The signal is sent without waiting for any confirmation, which is why runNotifyMode makes a
// blocking call afterwards before exiting; count-visible is false at 0.
void sendBadge(const QDBusConnection& bus, int count) {
  auto signal = QDBusMessage::createSignal("/org/korvale/Korvale",
                                           "com.canonical.Unity.LauncherEntry", "Update");
  QVariantMap properties;
  properties.insert("count", static_cast<qint64>(count));
  properties.insert("count-visible", count > 0);
  signal << QString(DesktopNotificationCenter::kLauncherUri) << properties;
  bus.send(signal);
}

DesktopNotifier::DesktopNotifier(QDBusConnection bus, std::filesystem::path resources,
                                 QObject* parent)
    : QObject(parent), bus_(std::move(bus)), resources_(std::move(resources)) {}

// Finds the server's unique name, builds the icon and hints, asks synchronously whether clicks are
// reported, then sends Notify asynchronously. done runs once, from the watcher's finished signal,
// with an id paired with the server name captured at the start, or with an error. With no server,
// done is still deferred through a zero-delay timer, so it never runs inside notify().
void DesktopNotifier::notify(const QString& body, const QString& sound, Done done) {
  const auto server = notificationServerOf(bus_);
  if (server.empty()) {
    QTimer::singleShot(0, this,
                       [done] { done(std::nullopt, "no notification service on the bus"); });
    return;
  }
  QString icon;
  const auto iconFile = resources_ / kIcon;
  // A missing icon file leaves icon empty, and it is sent as an empty string.
  if (std::filesystem::is_regular_file(iconFile)) {
    icon = QUrl::fromLocalFile(QString::fromStdString(iconFile.string())).toString();
  }
  QVariantMap hints;
  // A sound name that fails the check or has no file under sounds/ adds no hint; the notification
  // is still sent.
  if (isPlainFileName(sound)) {
    const auto soundFile = resources_ / "sounds" / sound.toStdString();
    if (std::filesystem::is_regular_file(soundFile)) {
      hints.insert("sound-file", QString::fromStdString(soundFile.string()));
    }
  }

  // The installed desktop entry: servers show its name and icon, and some
  // start it on a click.
  hints.insert("desktop-entry", QString(UniqueApplication::kId));
  QStringList actions;
  // This is set on every call, so offersClicks() reflects the last notify(). It costs a blocking
  // round trip before Notify goes out.
  offersClicks_ = serverHasActions();
  // "default" is the key ReminderClicks::actionInvoked looks for; the second element is that
  // action's label.
  if (offersClicks_) actions << "default" << kAppName;
  auto call = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
  // Notify's arguments in order: app name, replaces-id 0 for a new notification, icon, summary,
  // body, actions, hints, and expire timeout -1 for the server's default.
  call << QString(kAppName) << 0u << icon << QString(kAppName) << body << actions << hints << -1;
  // The watcher is parented to this, so it goes with the notifier if that is destroyed first;
  // otherwise deleteLater in the handler frees it.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kAnswerTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, watcher, server, done = std::move(done)] {
            watcher->deleteLater();
            const QDBusPendingReply<uint> reply = *watcher;
            if (reply.isError()) {
              done(std::nullopt, reply.error().message());
              return;
            }
            // The bus id comes from another blocking call made after the reply. server is the name
            // read before sending, so the record pairs the id with the server that issued it.
            done(DeliveredNotification{busIdOf(bus_), server, reply.value()}, QString());
          });
}

// Blocks up to kAnswerTimeoutMs; a failed or timed-out call counts as no actions.
bool DesktopNotifier::serverHasActions() const {
  auto call = QDBusMessage::createMethodCall(kService, kPath, kService, "GetCapabilities");
  const QDBusReply<QStringList> reply = bus_.call(call, QDBus::Block, kAnswerTimeoutMs);
  return reply.isValid() && reply.value().contains("actions");
}

// The sender is left empty, so these matches catch signals from any sender on that path and
// interface; answer() then filters them by id.
ReminderClicks::ReminderClicks(QDBusConnection bus, QString program, std::function<void()> done)
    : bus_(std::move(bus)), program_(std::move(program)), done_(std::move(done)) {
  bus_.connect(QString(), kPath, kService, "ActionInvoked", this,
               SLOT(actionInvoked(uint, QString)));
  bus_.connect(QString(), kPath, kService, "NotificationClosed", this, SLOT(closed(uint, uint)));
}

void ReminderClicks::watch(std::uint32_t id) {
  id_ = id;
  // Before watch(), answer() only queues, so done cannot run earlier than this point.
  QTimer::singleShot(kLongestWaitMs, this, &ReminderClicks::finish);
  // Queued answers are replayed in arrival order. Once one matches and finishes, done_ is empty
  // and the rest are ignored.
  for (const auto& [which, clicked] : early_) answer(which, clicked);
  early_.clear();
}

// Before watch(), every event is queued whatever its id. After it, events for other ids, or
// arriving after done has run, are dropped. A match finishes the wait, opening the game first when
// it was a click.
void ReminderClicks::answer(std::uint32_t id, bool clicked) {
  if (!id_) {
    early_.emplace_back(id, clicked);
    return;
  }
  if (id != *id_ || !done_) return;
  if (clicked) openGame(bus_, program_);
  finish();
}

void ReminderClicks::openGame(const QDBusConnection& bus, const QString& program) {
  // Activate on the installed application's bus name takes a platform-data dictionary, sent empty
  // here; the call blocks up to kAnswerTimeoutMs.
  auto call = QDBusMessage::createMethodCall(UniqueApplication::kId, UniqueApplication::kPath,
                                             "org.freedesktop.Application", "Activate");
  call << QVariantMap();
  const auto reply = bus.call(call, QDBus::Block, kAnswerTimeoutMs);
  // Any error reply, a timeout included, falls through to starting the executable directly.
  if (reply.type() == QDBusMessage::ReplyMessage) return;
  // Not installed where the bus looks (a build folder): the program itself.
  QProcess::startDetached(program, {});
}

void ReminderClicks::actionInvoked(uint id, const QString& key) {
  // Only the default action counts as a click; other keys are ignored.
  if (key == "default") answer(id, true);
}

void ReminderClicks::closed(uint id, uint reason) {
  (void)reason;
  // Every close counts as not clicked, whatever the reason. A close that follows a click on the
  // same id finds done_ already empty and is dropped.
  answer(id, false);
}

// done_ is moved out and cleared before it runs, so the fallback timer, or a later signal, finds
// it empty and done runs only once.
void ReminderClicks::finish() {
  if (!done_) return;
  auto done = std::move(done_);
  done_ = nullptr;
  done();
}

std::filesystem::path desktopReminderStorePath() {
  // Without a home folder there is nowhere to keep them: a store in memory.
  const auto folder = dataFolder();
  // ":memory:" is SQLite's name for a private in-memory database, so what is remembered there is
  // lost at exit and the game never sees it.
  return folder ? *folder / "reminders.sqlite" : std::filesystem::path(":memory:");
}

// Returns nullopt only when argv[1] names neither mode, so main carries on. Otherwise it returns
// the exit status: 2 for a missing text, 1 when nothing was shown, and 0 when the game is in front
// or the notification was delivered.
std::optional<int> runNotifyMode(int argc, char* argv[]) {
  if (argc < 2) return std::nullopt;
  const std::string_view mode = argv[1];
  if (mode != "--notify" && mode != "--notify-base64") return std::nullopt;
  if (argc < 3) {
    std::fprintf(stderr, "%s needs the text of the reminder\n", argv[1]);
    return 2;
  }
  // The base64 form uses the URL-safe alphabet without trailing '=' padding.
  QString body =
      mode == "--notify"
          ? QString::fromUtf8(argv[2])
          : QString::fromUtf8(QByteArray::fromBase64(
                argv[2], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  QString sound;
  // Options after the text are read in pairs; the last --sound wins and an unpaired trailing
  // argument is ignored. For "korvale --notify hi --sound ding.wav", i is 3, argv[3] is "--sound"
  // and sound becomes "ding.wav".
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::string_view(argv[i]) == "--sound") sound = QString::fromUtf8(argv[i + 1]);
  }

  // Qt sees only argv[0], so the reminder's own arguments are never taken as Qt options. qtArgc
  // must outlive app, since QCoreApplication keeps a reference to it.
  int qtArgc = 1;
  QCoreApplication app(qtArgc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "Reminder not shown: no session bus\n");
    return 1;
  }
  if (bus.interface() &&
      bus.interface()->isServiceRegistered(DesktopNotificationCenter::kForegroundService).value()) {
    std::fprintf(stderr, "Reminder not shown, the game is in the foreground: %s\n",
                 body.toUtf8().constData());
    return 0;
  }
  // A reminder due while the user was away fires at login, maybe before the
  // desktop's notification server is up: it waits for it, a while.
  if (notificationServerOf(bus).empty()) {
    // This local loop ends at whichever comes first: the service's registration or kServerWaitMs.
    // If no server comes, notify() below fails and the status stays 1.
    QEventLoop wait;
    QDBusServiceWatcher watcher(kService, bus, QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &wait, &QEventLoop::quit);
    QTimer::singleShot(kServerWaitMs, &wait, &QEventLoop::quit);
    // Looked at again with the watcher in place: it may have come meanwhile.
    if (notificationServerOf(bus).empty()) wait.exec();
  }
  int status = 1;
  DesktopNotifier notifier(bus, resourceRoot());
  ReminderClicks clicks(bus, QCoreApplication::applicationFilePath(),
                        [] { QCoreApplication::quit(); });
  // The callback captures status, notifier, clicks and bus by reference. All of them live until
  // exec() returns, and only the event loop inside exec() can run it.
  notifier.notify(body, sound, [&](std::optional<DeliveredNotification> delivered, QString error) {
    if (!delivered) {
      std::fprintf(stderr, "Reminder not shown: %s\n", error.toUtf8().constData());
      QCoreApplication::quit();
      return;
    }
    {
      // The block closes the store before the process waits, possibly an hour, for a click. The
      // store is opened shared with a busy timeout because the game process uses the same file.
      StderrDiagnostics diagnostics;
      SqliteSettingsStore store(desktopReminderStorePath(), diagnostics,
                                SqliteSettingsStore::kBusyTimeout,
                                SqliteSettingsStore::Access::shared);
      rememberDelivered(store, *delivered);
      // The launcher's badge counts the reminders shown and not answered
      // yet; the game clears it as it comes to the front.
      sendBadge(bus, static_cast<int>(deliveredCount(store)));
      // A call answered after the signal: the signal is out before this
      // process may leave.
      busIdOf(bus);
    }
    // Set before the click wait, so a delivered reminder exits 0 whether it ends by a click, a
    // close or the hour-long timeout.
    status = 0;
    // Without actions the server tells of no click: nothing to wait for.
    if (!notifier.offersClicks()) {
      QCoreApplication::quit();
      return;
    }
    // From here, the ReminderClicks callback quitting the application is what ends exec().
    clicks.watch(delivered->id);
  });
  QCoreApplication::exec();
  return status;
}

}  // namespace korvale
