// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace korvale {

// One game at a time on a desktop: the game owns its application id on the
// session bus and answers the freedesktop Application interface there, so
// that a second launch (from the menu, the command line, a reminder, or the
// bus activating the desktop entry) hands over to it instead of opening a
// second window on a locked store.
class UniqueApplication final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

 public:
  static constexpr const char* kId = "org.korvale.Korvale";
  static constexpr const char* kPath = "/org/korvale/Korvale";
  // How long a second launch waits for the running game to answer: a game
  // that has just taken the id answers once its window is up.
  static constexpr int kHandOverTimeoutMs = 20000;
  // How often a launch looks whether a holder that did not answer has gone.
  static constexpr int kReleasePollMs = 50;

  enum class Claim {
    first,       // this process is the game now
    handedOver,  // another game runs and was asked to come to the front
    noBus,       // no session bus: nothing to be unique on
    failed,      // another game holds the id but did not answer
  };

  UniqueApplication(QDBusConnection bus, std::function<void(std::string)> diagnostics);
  ~UniqueApplication() override;

  // Takes the id, or hands over to whoever holds it. A holder that does not
  // answer and lets the id go meanwhile (a game on its way out) leaves it
  // to this one.
  Claim claim();
  // Lets the id go: the window is closed, and a launch from now on starts a
  // game of its own even while this process still finishes.
  void release();
  // What "come to the front" does (the window is made after the claim).
  void onActivate(std::function<void()> raise);

 public slots:
  // The freedesktop Application interface.
  Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
  Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
  Q_SCRIPTABLE void ActivateAction(const QString& action, const QVariantList& parameter,
                                   const QVariantMap& platformData);

 private:
  Claim claimOnce(const QDeadlineTimer& deadline);

  QDBusConnection bus_;
  QString lastError_;
  std::function<void(std::string)> diagnostics_;
  std::function<void()> raise_;
  bool registered_ = false;
  bool activatedEarly_ = false;
};

}  // namespace korvale
