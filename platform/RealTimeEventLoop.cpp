#include "platform/RealTimeEventLoop.h"

#include <algorithm>

namespace korvale {

// Posts are due at once: they run before any timer, in the order posted.
void RealTimeEventLoop::post(Task task) { queue_.schedule(Clock::time_point::min(), std::move(task)); }

void RealTimeEventLoop::postAfter(double seconds, Task task) { startTimer(seconds, std::move(task)); }

std::shared_ptr<Timer> RealTimeEventLoop::startTimer(double seconds, Task task) {
  const auto delay = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::max(0.0, seconds)));
  return queue_.schedule(Clock::now() + delay, std::move(task));
}

void RealTimeEventLoop::runDue() {
  while (!queue_.empty() && queue_.nextTime() <= Clock::now()) {
    Task task = queue_.takeNext();
    task();
  }
}

std::optional<std::chrono::milliseconds> RealTimeEventLoop::nextDueIn() const {
  if (queue_.empty()) return std::nullopt;
  const auto now = Clock::now();
  const auto next = queue_.nextTime();
  // Posts are due at the clock's minimum: subtracting would overflow.
  if (next <= now) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(next - now);
}

}  // namespace korvale
