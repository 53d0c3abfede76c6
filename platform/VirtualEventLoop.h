#pragma once

#include <cstdint>
#include <optional>

#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/TimerQueue.h"

namespace korvale {

// An event loop on a virtual clock: nothing runs until the owner advances it,
// and time moves only when told to. Tests and the authors' tool use it.
class VirtualEventLoop final : public EventLoop {
 public:
  void post(Task task) override;
  void postAfter(double seconds, Task task) override;
  std::shared_ptr<Timer> startTimer(double seconds, Task task) override;

  double now() const { return now_; }
  // Runs every task that is due now, including those they post for now.
  // Returns how many ran.
  std::size_t runDue();
  // Moves the clock forward by `seconds`, running tasks as they fall due.
  void advance(double seconds);
  // Runs due tasks, then jumps the clock to the next pending task and runs it,
  // and so on until nothing is pending or `maxTasks` tasks have run.
  // Returns how many ran.
  std::size_t runUntilIdle(std::size_t maxTasks = SIZE_MAX);
  // Runs exactly one task: a due one, else the next pending one (moving the
  // clock to it). Returns false when nothing is pending.
  bool runOne();
  bool hasPending() const { return !queue_.empty(); }
  // Seconds until the next pending task, if any.
  std::optional<double> nextDueIn() const;

 private:
  double now_ = 0;
  TimerQueue<double> queue_;
};

// Wall-clock time that moves with a virtual loop: `start` plus the loop's
// virtual seconds, so a game played at once still counts its reading pauses
// as time spent.
class VirtualLoopClock final : public Clock {
 public:
  VirtualLoopClock(const VirtualEventLoop& loop, double start) : loop_(loop), start_(start) {}
  double now() const override { return start_ + loop_.now(); }

 private:
  const VirtualEventLoop& loop_;
  double start_;
};

}  // namespace korvale
