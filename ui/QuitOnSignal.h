#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace korvale {

// The end of a session (SIGTERM, SIGHUP) or Ctrl+C in the terminal that
// started the game (SIGINT) quits the application's event loop, so that the
// game ends as when its window is closed: counters written, the store closed
// cleanly. The handler only writes a byte to a pipe; the quitting is done by
// the event loop, where Qt may be called.
class QuitOnSignal final : public QObject {
  Q_OBJECT
 public:
  explicit QuitOnSignal(QObject* parent = nullptr);
  ~QuitOnSignal() override;
  QuitOnSignal(const QuitOnSignal&) = delete;
  QuitOnSignal& operator=(const QuitOnSignal&) = delete;

 private:
  void signalled();

  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace korvale
