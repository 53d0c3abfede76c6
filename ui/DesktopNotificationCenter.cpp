#include "ui/DesktopNotificationCenter.h"

#include <QDBusMessage>
#include <QDate>
#include <QProcess>
#include <QStandardPaths>
#include <QTime>
#include <QVariantMap>
#include <cctype>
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

QStringList DesktopNotificationCenter::timerArguments(const Reminder& reminder) const {
  const auto& t = reminder.fireTime;
  if (!QDate(t.year, t.month, t.day).isValid() || !QTime(t.hour, t.minute, t.second).isValid()) {
    return {};
  }
  QStringList arguments = {
      "--user",
      "--quiet",
      // A finished or failed run leaves no unit behind to clash with the next
      // reminder of the same name.
      "--collect",
      "--unit=" + unitName(reminder.identifier),
      QString::asprintf("--on-calendar=%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                        t.hour, t.minute, t.second),
      "--timer-property=AccuracySec=1min",
      "--timer-property=RemainAfterElapse=no",
      "--",
      program_,
      // The service manager may expand $VARIABLES in a command's arguments;
      // the base64url alphabet has nothing it would touch.
      "--notify-base64",
      QString::fromLatin1(
          QByteArray::fromStdString(reminder.body)
              .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)),
  };
  if (isPlainSoundName(reminder.sound)) {
    arguments << "--sound" << QString::fromStdString(reminder.sound);
  }
  return arguments;
}

void DesktopNotificationCenter::add(const Reminder& reminder) {
  if (!available()) return;
  const auto arguments = timerArguments(reminder);
  if (arguments.isEmpty()) {
    if (diagnostics_) diagnostics_("Reminder " + reminder.identifier + " skipped: no such date");
    return;
  }
  runTool("systemd-run", arguments);
}

void DesktopNotificationCenter::removeAllPending() {
  if (!available()) return;
  // The pattern is matched by systemctl against the loaded units; no shell.
  runTool("systemctl", {"--user", "stop", QString(kUnitPrefix) + "*.timer"});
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
  } else if (QStandardPaths::findExecutable("systemd-run").isEmpty() ||
             QStandardPaths::findExecutable("systemctl").isEmpty()) {
    turnOff("no user service manager (systemd-run or systemctl not found)");
  }
  return !off_;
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
