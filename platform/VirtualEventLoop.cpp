/*
 * Runs queued tasks on a virtual clock held in `now_`: scheduling puts each task in the
 * `TimerQueue` at the current time plus a delay that is never negative, and `runOne` takes the
 * earliest task, moving the clock forward to it first. `runDue`, `advance` and `runUntilIdle` are
 * loops over `runOne` that differ only in where they stop.
 */
#include "platform/VirtualEventLoop.h"

#include <algorithm>

namespace korvale {

void VirtualEventLoop::post(Task task) { queue_.schedule(now_, std::move(task)); }

void VirtualEventLoop::postAfter(double seconds, Task task) {
  queue_.schedule(now_ + std::max(0.0, seconds), std::move(task));
}

std::shared_ptr<Timer> VirtualEventLoop::startTimer(double seconds, Task task) {
  return queue_.schedule(now_ + std::max(0.0, seconds), std::move(task));
}

bool VirtualEventLoop::runOne() {
  if (queue_.empty()) return false;
  // The clock only moves forward, so a task that falls due earlier never sets it back.
  now_ = std::max(now_, queue_.nextTime());
  Task task = queue_.takeNext();
  task();
  return true;
}

std::size_t VirtualEventLoop::runDue() {
  std::size_t count = 0;
  while (!queue_.empty() && queue_.nextTime() <= now_) {
    runOne();
    ++count;
  }
  return count;
}

void VirtualEventLoop::advance(double seconds) {
  const double until = now_ + std::max(0.0, seconds);
  while (!queue_.empty() && queue_.nextTime() <= until) runOne();
  // The clock lands on `until` even when the last task ran earlier: from 0, `advance(5)` with one
  // task at 2 runs it at 2, then leaves the clock at 5.
  now_ = until;
}

std::size_t VirtualEventLoop::runUntilIdle(std::size_t maxTasks) {
  std::size_t count = 0;
  while (count < maxTasks && runOne()) ++count;
  return count;
}

std::optional<double> VirtualEventLoop::nextDueIn() const {
  if (queue_.empty()) return std::nullopt;
  return std::max(0.0, queue_.nextTime() - now_);
}

}  // namespace korvale
