// SPDX-License-Identifier: MIT
#include "ui/UniqueApplication.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <utility>

namespace korvale {

UniqueApplication::UniqueApplication(QDBusConnection bus,
                                     std::function<void(std::string)> diagnostics)
    : bus_(std::move(bus)), diagnostics_(std::move(diagnostics)) {}

UniqueApplication::~UniqueApplication() {
  release();
}

void UniqueApplication::release() {
  if (!registered_) return;
  registered_ = false;
  bus_.unregisterObject(kPath);
  bus_.unregisterService(kId);
}

UniqueApplication::Claim UniqueApplication::claim() {
  if (!bus_.isConnected() || !bus_.interface()) return Claim::noBus;
  QDeadlineTimer deadline(kHandOverTimeoutMs);
  for (;;) {
    const auto claimed = claimOnce(deadline);
    if (claimed != Claim::failed) return claimed;
    // The holder did not answer: a game whose window has closed may still
    // hold the id a moment. Once it lets go, this launch is the game.
    while (!deadline.hasExpired() && bus_.interface()->isServiceRegistered(kId).value()) {
      QThread::msleep(kReleasePollMs);
    }
    if (deadline.hasExpired()) break;
  }
  if (diagnostics_) {
    diagnostics_("Another game holds " + std::string(kId) +
                 " but did not answer: " + lastError_.toStdString());
  }
  return Claim::failed;
}

UniqueApplication::Claim UniqueApplication::claimOnce(const QDeadlineTimer& deadline) {
  // The object first: a launch that finds the name taken may call it at once.
  if (!bus_.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots)) {
    if (diagnostics_)
      diagnostics_("Cannot offer the game on the session bus: " + std::string(kPath));
    return Claim::noBus;
  }
  const auto reply =
      bus_.interface()->registerService(kId, QDBusConnectionInterface::DontQueueService,
                                        QDBusConnectionInterface::DontAllowReplacement);
  if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
    registered_ = true;
    return Claim::first;
  }
  bus_.unregisterObject(kPath);

  // Someone holds the id: ask it to come to the front, passing on the token
  // the launcher gave us, so that the desktop lets it take the focus.
  QVariantMap platformData;
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty()) continue;
    platformData.insert(name[0] == 'X' ? "activation-token" : "desktop-startup-id", value);
  }
  auto call = QDBusMessage::createMethodCall(kId, kPath, "org.freedesktop.Application", "Activate");
  call << platformData;
  // Not started by the bus: the holder is running, or the call fails.
  call.setAutoStartService(false);
  const auto answer =
      bus_.call(call, QDBus::Block, std::max<int>(1, int(deadline.remainingTime())));
  if (answer.type() == QDBusMessage::ReplyMessage) return Claim::handedOver;
  lastError_ = answer.errorMessage();
  return Claim::failed;
}

void UniqueApplication::onActivate(std::function<void()> raise) {
  raise_ = std::move(raise);
  // A launch that came between the claim and the window is answered now.
  if (activatedEarly_ && raise_) raise_();
  activatedEarly_ = false;
}

void UniqueApplication::Activate(const QVariantMap& platformData) {
  if (const QString token = platformData.value("activation-token").toString(); !token.isEmpty()) {
    // Qt's Wayland window takes the focus with the launcher's token.
    qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
  }
  if (diagnostics_) diagnostics_("Another launch of the game: this window comes to the front");
  if (raise_) {
    raise_();
  } else {
    activatedEarly_ = true;
  }
}

void UniqueApplication::Open(const QStringList& uris, const QVariantMap& platformData) {
  // The game opens no files; a launch with some is a launch all the same.
  (void)uris;
  Activate(platformData);
}

void UniqueApplication::ActivateAction(const QString& action, const QVariantList& parameter,
                                       const QVariantMap& platformData) {
  (void)action;
  (void)parameter;
  Activate(platformData);
}

}  // namespace korvale
