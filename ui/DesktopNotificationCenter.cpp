// SPDX-License-Identifier: MIT
#include "ui/DesktopNotificationCenter.h"

#include <QDBusMessage>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <QTime>
#include <QVariantMap>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "ui/DesktopNotifier.h"

namespace korvale {
namespace {

bool isPlainSoundName(const std::string& name) {
  if (name.empty() || name.front() == '.') return false;
  for (const unsigned char c : name) {
    if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-') || c > 127) return false;
  }
  return true;
}

// One word of a unit's command line: quoted, with what the service manager
// would expand (specifiers, variables) doubled. Empty for a word no unit can
// hold (a line break or another control character).
QString unitWord(const QString& word) {
  QString out = "\"";
  for (const QChar c : word) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
    if (c == '\\' || c == '"') out += '\\';
    if (c == '%' || c == '$') out += c;
    out += c;
  }
  return out + "\"";
}

constexpr const char* kManagerService = "org.freedesktop.systemd1";
// The user's manager's own socket, under $XDG_RUNTIME_DIR.
constexpr const char* kManagerSocket = "/systemd/private";

// Asked with a plain call: it may come from any thread.
bool nameHasOwner(const QDBusConnection& bus, const QString& name) {
  auto call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", "NameHasOwner");
  call << name;
  const auto reply = bus.call(call, QDBus::Block, DesktopNotificationCenter::kCallTimeoutMs);
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().first().toBool();
}

QString readText(const std::filesystem::path& file) {
  QFile in(QString::fromStdString(file.string()));
  if (!in.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(in.readAll());
}

// A time zone the service manager knows: it reads the same database.
bool isKnownZone(const std::string& zone) {
  if (zone.empty() || zone.front() == '/' || zone.find("..") != std::string::npos) return false;
  for (const unsigned char c : zone) {
    if (!(std::isalnum(c) || c == '/' || c == '_' || c == '-' || c == '+') || c > 127) return false;
  }
  return zone == "UTC" || std::filesystem::is_regular_file("/usr/share/zoneinfo/" + zone);
}

}  // namespace

DesktopNotificationCenter::DesktopNotificationCenter(SettingsStore& deliveredStore,
                                                     QDBusConnection bus, QString program,
                                                     std::function<void(std::string)> diagnostics)
    : deliveredStore_(deliveredStore),
      bus_(std::move(bus)),
      program_(std::move(program)),
      diagnostics_(std::move(diagnostics)) {
  thread_ = std::thread([this] { run(); });
}

QString DesktopNotificationCenter::unitName(const std::string& identifier) {
  QString name = kUnitPrefix;
  for (const unsigned char c : identifier) {
    if ((c < 128 && std::isalnum(c)) || c == '_' || c == '-' || c == ':') {
      name += QChar(c);
    } else {
      name += QString::asprintf("\\x%02x", c);
    }
  }
  return name;
}

std::optional<std::filesystem::path> DesktopNotificationCenter::unitFolder() {
  const auto absolute = [](const char* name) -> std::optional<std::filesystem::path> {
    const char* value = std::getenv(name);
    if (!value || !*value || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
  };
  if (const auto config = absolute("XDG_CONFIG_HOME")) return *config / "systemd" / "user";
  if (const auto home = absolute("HOME")) return *home / ".config" / "systemd" / "user";
  return std::nullopt;
}

std::optional<std::filesystem::path> DesktopNotificationCenter::timerStampFolder() {
  const auto absolute = [](const char* name) -> std::optional<std::filesystem::path> {
    const char* value = std::getenv(name);
    if (!value || !*value || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
  };
  if (const auto data = absolute("XDG_DATA_HOME")) return *data / "systemd" / "timers";
  if (const auto home = absolute("HOME")) return *home / ".local" / "share" / "systemd" / "timers";
  return std::nullopt;
}

bool DesktopNotificationCenter::canWork(const QDBusConnection& bus) {
  if (!bus.isConnected()) return false;
  // The user's manager listens on its own socket, and on the session bus
  // where the session bus is the user's.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo::exists(runtime + kManagerSocket)) return true;
  return nameHasOwner(bus, kManagerService);
}

QString DesktopNotificationCenter::timerUnit(const Reminder& reminder) const {
  const auto& t = reminder.fireTime;
  if (!QDate(t.year, t.month, t.day).isValid() || !QTime(t.hour, t.minute, t.second).isValid()) {
    return {};
  }
  // In the player's zone: the manager's own zone may be another.
  const QString zone =
      isKnownZone(reminder.timeZone) ? " " + QString::fromStdString(reminder.timeZone) : QString();
  return QString::asprintf(
             "[Unit]\n"
             "Description=Korvale: a reminder\n"
             "\n"
             "[Timer]\n"
             "OnCalendar=%04d-%02d-%02d %02d:%02d:%02d",
             t.year, t.month, t.day, t.hour, t.minute, t.second) +
         zone +
         "\n"
         // Due while the machine was off or the user away: fired at the next
         // login, once.
         "Persistent=true\n"
         "AccuracySec=1min\n"
         "\n"
         "[Install]\n"
         "WantedBy=timers.target\n";
}

QString DesktopNotificationCenter::serviceUnit(const Reminder& reminder) const {
  if (timerUnit(reminder).isEmpty()) return {};
  QStringList command = {
      program_,
      // The base64url alphabet has nothing the service manager would expand.
      "--notify-base64",
      QString::fromLatin1(
          QByteArray::fromStdString(reminder.body)
              .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)),
  };
  if (isPlainSoundName(reminder.sound))
    command << "--sound" << QString::fromStdString(reminder.sound);
  QString line;
  for (const auto& word : command) {
    const auto quoted = unitWord(word);
    if (quoted.isEmpty()) return {};
    line += (line.isEmpty() ? "" : " ") + quoted;
  }
  QString unit = "[Unit]\nDescription=Korvale: a reminder\n";
  // A game removed since leaves timers that fire: they skip the start
  // instead of failing on a program that is not there.
  if (program_.startsWith('/')) {
    unit += "ConditionFileIsExecutable=" + QString(program_).replace("%", "%%") + "\n";
  }
  return unit + "\n[Service]\nExecStart=" + line + "\n";
}

DesktopNotificationCenter::~DesktopNotificationCenter() {
  finish(kFinishTimeoutMs);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  thread_.join();
  if (!peerName_.isEmpty()) QDBusConnection::disconnectFromPeer(peerName_);
  deliverReports();
}

void DesktopNotificationCenter::add(const Reminder& reminder) {
  if (!available()) return;
  const QString timer = timerUnit(reminder);
  const QString service = serviceUnit(reminder);
  if (timer.isEmpty() || service.isEmpty()) {
    report("Reminder " + reminder.identifier +
           " skipped: no such date, or a program path a unit cannot hold");
    return;
  }
  noted_.units[unitName(reminder.identifier)] = {timer, service};
  changed();
}

void DesktopNotificationCenter::removeAllPending() {
  if (!available()) return;
  noted_ = Change{true, {}};
  changed();
}

void DesktopNotificationCenter::removeAllDelivered() {
  if (!available()) return;
  auto delivered = takeDelivered(deliveredStore_);
  if (delivered.empty()) return;
  post([this, delivered = std::move(delivered)] {
    const auto busId = busIdOf(bus_);
    const auto server = notificationServerOf(bus_);
    for (const auto& notification : delivered) {
      if (notification.busId != busId || notification.server != server) continue;
      auto call = QDBusMessage::createMethodCall(
          "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
          "org.freedesktop.Notifications", "CloseNotification");
      call << static_cast<uint>(notification.id);
      call.setAutoStartService(false);
      bus_.send(call);  // no answer awaited: a notification already gone is fine
    }
  });
}

void DesktopNotificationCenter::setBadge(int count) {
  if (!available()) return;
  // A signal is sent without waiting for anyone.
  sendBadge(bus_, count);
}

void DesktopNotificationCenter::setForeground(bool on) {
  // The name needs the bus only, not the service manager; a second game
  // running at once simply does not get it.
  if (!bus_.isConnected()) return;
  post([this, on] {
    if (on) {
      bus_.registerService(kForegroundService);
    } else {
      bus_.unregisterService(kForegroundService);
    }
  });
}

bool DesktopNotificationCenter::settled() const {
  std::lock_guard lock(mutex_);
  return !dirty_ && !handOverQueued_ && jobs_.empty() && !busy_;
}

bool DesktopNotificationCenter::finish(int timeoutMs) {
  handOver();
  std::unique_lock lock(mutex_);
  const bool done = idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [this] { return jobs_.empty() && !busy_; });
  lock.unlock();
  deliverReports();
  return done;
}

bool DesktopNotificationCenter::available() {
  {
    std::lock_guard lock(mutex_);
    if (off_) return false;
  }
  if (!bus_.isConnected()) {
    turnOff("no session bus");
    return false;
  }
  return true;
}

void DesktopNotificationCenter::changed() {
  std::lock_guard lock(mutex_);
  dirty_ = true;
  if (handOverQueued_) return;
  handOverQueued_ = true;
  // Whatever the caller does in this turn of its loop (all pending
  // reminders removed, four added) is one change for the manager.
  QMetaObject::invokeMethod(
      &context_, [this] { handOver(); }, Qt::QueuedConnection);
}

void DesktopNotificationCenter::handOver() {
  Change change;
  {
    std::lock_guard lock(mutex_);
    handOverQueued_ = false;
    if (!dirty_) return;
    dirty_ = false;
    change = std::exchange(noted_, Change{});
  }
  post([this, change = std::move(change)] { apply(change); });
}

void DesktopNotificationCenter::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void DesktopNotificationCenter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    job();
    lock.lock();
    busy_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

void DesktopNotificationCenter::apply(const Change& change) {
  {
    std::lock_guard lock(mutex_);
    if (off_) return;
  }
  if (!managerReachable()) return;
  const auto folder = unitFolder();
  if (!folder) {
    turnOff("no folder for the user's units (neither XDG_CONFIG_HOME nor HOME names one)");
    return;
  }
  std::error_code error;
  std::filesystem::create_directories(*folder, error);
  if (error) {
    turnOff("cannot create " + folder->string() + ": " + error.message());
    return;
  }
  const auto fileOf = [&](const QString& name, const char* suffix) {
    return *folder / (name.toStdString() + suffix);
  };

  std::vector<QString> existing;
  for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kUnitPrefix, 0) == 0 && entry.path().extension() == ".timer") {
      existing.push_back(QString::fromStdString(entry.path().stem().string()));
    }
  }
  std::sort(existing.begin(), existing.end());
  QStringList going;
  if (change.replaceAll) {
    for (const auto& name : existing) {
      if (!change.units.count(name)) going << name;
    }
  }
  // Units the manager already has as they are need nothing.
  QStringList fresh;
  for (const auto& [name, units] : change.units) {
    if (readText(fileOf(name, ".timer")) != units.timer ||
        readText(fileOf(name, ".service")) != units.service) {
      fresh << name;
    }
  }
  if (going.isEmpty() && fresh.isEmpty()) return;

  const auto timers = [](const QStringList& names) {
    QStringList out;
    for (const auto& name : names) out << name + ".timer";
    return out;
  };
  // Stopped first: a timer that goes fires no more, one that changes starts
  // again below with its new time. A timer the manager never loaded is fine.
  for (const auto& name : going + fresh) {
    if (std::binary_search(existing.begin(), existing.end(), name)) {
      callManager("StopUnit", {name + ".timer", QString("replace")}, true);
    }
  }
  if (!going.isEmpty()) {
    callManager("DisableUnitFiles", {timers(going), false}, true);
    // Deleted even where the manager did not answer: nothing is left to
    // fire at the next login, and no stamp of its last firing.
    const auto stamps = timerStampFolder();
    for (const auto& name : going) {
      std::filesystem::remove(*folder / "timers.target.wants" / (name.toStdString() + ".timer"),
                              error);
      std::filesystem::remove(fileOf(name, ".timer"), error);
      std::filesystem::remove(fileOf(name, ".service"), error);
      if (stamps)
        std::filesystem::remove(*stamps / ("stamp-" + name.toStdString() + ".timer"), error);
    }
  }
  const auto forgetFresh = [&] {
    // Not taken by the manager: no files left that a later one might read.
    for (const auto& name : fresh) {
      std::filesystem::remove(fileOf(name, ".service"), error);
      std::filesystem::remove(fileOf(name, ".timer"), error);
    }
  };
  for (const auto& name : fresh) {
    const auto& units = change.units.at(name);
    if (!writeUnit(fileOf(name, ".service"), units.service) ||
        !writeUnit(fileOf(name, ".timer"), units.timer)) {
      forgetFresh();
      return;
    }
  }
  if (!callManager("Reload", {})) {
    forgetFresh();
    return;
  }
  if (fresh.isEmpty()) return;
  if (!callManager("EnableUnitFiles", {timers(fresh), false, true})) {
    forgetFresh();
    return;
  }
  for (const auto& name : fresh) {
    if (!callManager("StartUnit", {name + ".timer", QString("replace")})) {
      forgetFresh();
      return;
    }
  }
}

bool DesktopNotificationCenter::managerReachable() {
  if (manager_) return true;
  if (nameHasOwner(bus_, kManagerService)) {
    manager_ = bus_;
    managerService_ = kManagerService;
    return true;
  }
  // A session bus that is not the user's (started for the session alone)
  // has no manager on it; its own socket has.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo::exists(runtime + kManagerSocket)) {
    peerName_ = QString("korvale-service-manager-%1").arg(reinterpret_cast<quintptr>(this));
    auto peer = QDBusConnection::connectToPeer("unix:path=" + runtime + kManagerSocket, peerName_);
    if (peer.isConnected()) {
      manager_ = peer;
      return true;
    }
  }
  turnOff("no user service manager on the session bus or at $XDG_RUNTIME_DIR" +
          std::string(kManagerSocket));
  return false;
}

bool DesktopNotificationCenter::callManager(const QString& method, const QVariantList& arguments,
                                            bool mayFail) {
  auto call = QDBusMessage::createMethodCall(managerService_, "/org/freedesktop/systemd1",
                                             "org.freedesktop.systemd1.Manager", method);
  call.setArguments(arguments);
  call.setAutoStartService(false);
  const auto reply = manager_->call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  if (!mayFail) {
    turnOff("the user service manager refused (" + method.toStdString() + ": " +
            reply.errorMessage().toStdString() + ")");
  }
  return false;
}

bool DesktopNotificationCenter::writeUnit(const std::filesystem::path& file, const QString& text) {
  // Written whole or not at all: the manager never reads half a unit.
  QSaveFile out(QString::fromStdString(file.string()));
  if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit()) {
    turnOff("cannot write " + file.string() + ": " + out.errorString().toStdString());
    return false;
  }
  return true;
}

void DesktopNotificationCenter::turnOff(const std::string& why) {
  {
    std::lock_guard lock(mutex_);
    if (off_) return;
    off_ = true;
  }
  report("Reminders are off for this run: " + why);
}

void DesktopNotificationCenter::report(std::string line) {
  if (QThread::currentThread() == context_.thread()) {
    deliverReports();
    if (diagnostics_) diagnostics_(std::move(line));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(line));
  }
  QMetaObject::invokeMethod(
      &context_, [this] { deliverReports(); }, Qt::QueuedConnection);
}

void DesktopNotificationCenter::deliverReports() {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    lines.swap(reports_);
  }
  if (!diagnostics_) return;
  for (auto& line : lines) diagnostics_(std::move(line));
}

}  // namespace korvale
