/*
 * Runs the game's tasks on the event loop of this object's thread. post queues a call, postAfter
 * uses a single-shot timer tied to this object, and startTimer returns a cancellable QtTimer.
 * Every delay is clamped at zero and rounded to whole milliseconds.
 */
#include "ui/QtEventLoop.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace korvale {
namespace {

class QtTimer final : public Timer {
 public:
  QtTimer(QObject* owner, double seconds, EventLoop::Task task) : timer_(new QTimer(owner)) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    // valid_ is cleared and the timer is scheduled for deletion before the task runs, so a task
    // that checks isValid or cancels sees the timer as already spent.
    QObject::connect(timer_, &QTimer::timeout, timer_, [this, task = std::move(task)] {
      valid_ = false;
      timer_->deleteLater();
      task();
    });
    // Negative delays become 0 ms; 0.0014 s rounds to 1 ms.
    timer_->start(static_cast<int>(std::lround(std::max(0.0, seconds) * 1000)));
  }
  ~QtTimer() override { cancel(); }
  void cancel() override {
    if (!valid_) return;
    valid_ = false;
    // timer_ is a QPointer, so it is null once its owner has deleted the QTimer; cancel then only
    // marks the timer invalid.
    if (timer_) {
      timer_->stop();
      timer_->deleteLater();
    }
  }
  bool isValid() const override { return valid_; }

 private:
  QPointer<QTimer> timer_;
  bool valid_ = true;
};

}  // namespace

void QtEventLoop::post(Task task) {
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void QtEventLoop::postAfter(double seconds, Task task) {
  // Using this as the context object drops the task if the loop is destroyed first.
  QTimer::singleShot(static_cast<int>(std::lround(std::max(0.0, seconds) * 1000)), this,
                     std::move(task));
}

std::shared_ptr<Timer> QtEventLoop::startTimer(double seconds, Task task) {
  return std::make_shared<QtTimer>(this, seconds, std::move(task));
}

}  // namespace korvale
