#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/EventLoop.h"

namespace korvale {

// An event loop on the steady clock for programs that own their main loop
// (the terminal game): they run what is due and wait until the next task.
class RealTimeEventLoop final : public EventLoop {
 public:
  RealTimeEventLoop() = default;
  ~RealTimeEventLoop() override;
  RealTimeEventLoop(const RealTimeEventLoop&) = delete;
  RealTimeEventLoop& operator=(const RealTimeEventLoop&) = delete;

  void post(Task task) override;
  void postAfter(double seconds, Task task) override;
  std::shared_ptr<Timer> startTimer(double seconds, Task task) override;

  // Runs every task that is due now.
  void runDue();
  // Time until the next task; nothing when none is pending.
  std::optional<std::chrono::milliseconds> nextDueIn() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry;
  using Key = std::pair<Clock::time_point, std::uint64_t>;
  std::shared_ptr<Timer> schedule(Clock::time_point at, Task task);

  std::uint64_t sequence_ = 0;
  std::map<Key, std::shared_ptr<Entry>> queue_;
};

}  // namespace korvale
