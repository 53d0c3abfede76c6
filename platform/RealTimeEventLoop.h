#pragma once

#include <chrono>
#include <optional>

#include "platform/EventLoop.h"
#include "platform/TimerQueue.h"

namespace korvale {

// An event loop on the steady clock for programs that own their main loop
// (the terminal game): they run what is due and wait until the next task.
class RealTimeEventLoop final : public EventLoop {
 public:
  void post(Task task) override;
  void postAfter(double seconds, Task task) override;
  std::shared_ptr<Timer> startTimer(double seconds, Task task) override;

  // Runs every task that is due now.
  void runDue();
  // Time until the next task; nothing when none is pending.
  std::optional<std::chrono::milliseconds> nextDueIn() const;

 private:
  using Clock = std::chrono::steady_clock;
  TimerQueue<Clock::time_point> queue_;
};

}  // namespace korvale
