#pragma once

#include <QObject>

#include "platform/EventLoop.h"

namespace korvale {

// The game's main loop on Qt's: posts are queued calls, pauses are timers.
class QtEventLoop final : public QObject, public EventLoop {
 public:
  explicit QtEventLoop(QObject* parent = nullptr) : QObject(parent) {}

  void post(Task task) override;
  void postAfter(double seconds, Task task) override;
  std::shared_ptr<Timer> startTimer(double seconds, Task task) override;
};

}  // namespace korvale
