#include "ui/DesktopNotificationCenter.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDate>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTime>
#include <QVariantMap>
#include <cctype>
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

QString firstLine(const QByteArray& text) {
  const QString all = QString::fromUtf8(text).trimmed();
  return all.section('\n', 0, 0);
}

}  // namespace

DesktopNotificationCenter::DesktopNotificationCenter(SettingsStore& deliveredStore,
                                                     QDBusConnection bus, QString program,
                                                     std::function<void(std::string)> diagnostics)
    : deliveredStore_(deliveredStore),
      bus_(std::move(bus)),
      program_(std::move(program)),
      diagnostics_(std::move(diagnostics)) {}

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

bool DesktopNotificationCenter::canWork(const QDBusConnection& bus) {
  if (!bus.isConnected() || QStandardPaths::findExecutable("systemctl").isEmpty()) return false;
  // The user's manager listens on its own socket, and on the session bus
  // where the session bus is the user's.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo::exists(runtime + "/systemd/private")) return true;
  return bus.interface() &&
         bus.interface()->isServiceRegistered("org.freedesktop.systemd1").value();
}

QString DesktopNotificationCenter::timerUnit(const Reminder& reminder) const {
  const auto& t = reminder.fireTime;
  if (!QDate(t.year, t.month, t.day).isValid() || !QTime(t.hour, t.minute, t.second).isValid()) {
    return {};
  }
  return QString::asprintf(
      "[Unit]\n"
      "Description=Korvale: a reminder\n"
      "\n"
      "[Timer]\n"
      "OnCalendar=%04d-%02d-%02d %02d:%02d:%02d\n"
      // Due while the machine was off or the user away: fired at the next
      // login, once.
      "Persistent=true\n"
      "AccuracySec=1min\n"
      "\n"
      "[Install]\n"
      "WantedBy=timers.target\n",
      t.year, t.month, t.day, t.hour, t.minute, t.second);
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
  return "[Unit]\nDescription=Korvale: a reminder\n\n[Service]\nExecStart=" + line + "\n";
}

void DesktopNotificationCenter::add(const Reminder& reminder) {
  if (!available()) return;
  const QString timer = timerUnit(reminder);
  const QString service = serviceUnit(reminder);
  if (timer.isEmpty() || service.isEmpty()) {
    if (diagnostics_) {
      diagnostics_("Reminder " + reminder.identifier +
                   " skipped: no such date, or a program path a unit cannot hold");
    }
    return;
  }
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
  const QString name = unitName(reminder.identifier);
  const auto file = *folder / name.toStdString();
  if (!writeUnit(file.string() + ".service", service) ||
      !writeUnit(file.string() + ".timer", timer)) {
    return;
  }
  if (runTool("systemctl", {"--user", "daemon-reload"}) &&
      runTool("systemctl", {"--user", "enable", "--now", name + ".timer"})) {
    return;
  }
  // Not taken by the manager: no files left that a later one might read.
  std::filesystem::remove(file.string() + ".service", error);
  std::filesystem::remove(file.string() + ".timer", error);
}

void DesktopNotificationCenter::removeAllPending() {
  if (!available()) return;
  const auto folder = unitFolder();
  if (!folder) return;
  QStringList timers;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kUnitPrefix, 0) == 0 && entry.path().extension() == ".timer") {
      timers << QString::fromStdString(name);
    }
  }
  if (timers.isEmpty()) return;
  timers.sort();
  const bool disabled = runTool("systemctl", QStringList{"--user", "disable", "--now"} + timers);
  // Deleted even where the manager did not answer: nothing is left to fire
  // at the next login.
  for (const auto& timer : timers) {
    const auto file = *folder / timer.toStdString();
    std::filesystem::remove(*folder / "timers.target.wants" / file.filename(), error);
    std::filesystem::remove(file, error);
    std::filesystem::remove(std::filesystem::path(file).replace_extension(".service"), error);
  }
  if (disabled) runTool("systemctl", {"--user", "daemon-reload"});
}

void DesktopNotificationCenter::removeAllDelivered() {
  if (!available()) return;
  const auto delivered = takeDelivered(deliveredStore_);
  if (delivered.empty()) return;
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
}

void DesktopNotificationCenter::setBadge(int count) {
  if (!available()) return;
  auto signal = QDBusMessage::createSignal("/org/korvale/Korvale",
                                           "com.canonical.Unity.LauncherEntry", "Update");
  QVariantMap properties;
  properties.insert("count", static_cast<qint64>(count));
  properties.insert("count-visible", count > 0);
  signal << QString(kLauncherUri) << properties;
  bus_.send(signal);
}

void DesktopNotificationCenter::setForeground(bool on) {
  // The name needs the bus only, not the service manager; a second game
  // running at once simply does not get it.
  if (!bus_.isConnected()) return;
  if (on) {
    bus_.registerService(kForegroundService);
  } else {
    bus_.unregisterService(kForegroundService);
  }
}

bool DesktopNotificationCenter::available() {
  if (off_) return false;
  if (!bus_.isConnected()) {
    turnOff("no session bus");
  } else if (QStandardPaths::findExecutable("systemctl").isEmpty()) {
    turnOff("no user service manager (systemctl not found)");
  }
  return !off_;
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

bool DesktopNotificationCenter::runTool(const QString& tool, const QStringList& arguments) {
  const QString path = QStandardPaths::findExecutable(tool);
  if (path.isEmpty()) {
    turnOff("no user service manager (" + tool.toStdString() + " not found)");
    return false;
  }
  QProcess process;
  process.setProgram(path);
  process.setArguments(arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  process.start();
  if (!process.waitForStarted(kCommandTimeoutMs)) {
    turnOff("cannot start " + tool.toStdString() + ": " + process.errorString().toStdString());
    return false;
  }
  if (!process.waitForFinished(kCommandTimeoutMs)) {
    process.kill();
    process.waitForFinished(kCommandTimeoutMs);
    turnOff(tool.toStdString() + " did not finish");
    return false;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    const QString why = firstLine(process.readAllStandardError());
    turnOff(
        "the user service manager refused (" + tool.toStdString() + ": " +
        (why.isEmpty() ? QString("exit status %1").arg(process.exitCode()) : why).toStdString() +
        ")");
    return false;
  }
  return true;
}

void DesktopNotificationCenter::turnOff(const std::string& why) {
  if (off_) return;
  off_ = true;
  if (diagnostics_) diagnostics_("Reminders are off for this run: " + why);
}

}  // namespace korvale
