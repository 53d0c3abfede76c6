#include "platform/RealTimeEventLoop.h"

#include <algorithm>

namespace korvale {

struct RealTimeEventLoop::Entry final : Timer {
  RealTimeEventLoop* loop = nullptr;
  Key key;
  Task task;
  bool valid = true;

  void cancel() override {
    if (!valid) return;
    valid = false;
    if (loop) loop->queue_.erase(key);
  }
  bool isValid() const override { return valid; }
};

RealTimeEventLoop::~RealTimeEventLoop() {
  for (auto& [key, entry] : queue_) {
    entry->loop = nullptr;
    entry->valid = false;
  }
}

std::shared_ptr<Timer> RealTimeEventLoop::schedule(Clock::time_point at, Task task) {
  auto entry = std::make_shared<Entry>();
  entry->loop = this;
  entry->key = {at, sequence_++};
  entry->task = std::move(task);
  queue_.emplace(entry->key, entry);
  return entry;
}

void RealTimeEventLoop::post(Task task) { schedule(Clock::time_point::min(), std::move(task)); }

void RealTimeEventLoop::postAfter(double seconds, Task task) { startTimer(seconds, std::move(task)); }

std::shared_ptr<Timer> RealTimeEventLoop::startTimer(double seconds, Task task) {
  const auto delay = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::max(0.0, seconds)));
  return schedule(Clock::now() + delay, std::move(task));
}

void RealTimeEventLoop::runDue() {
  while (!queue_.empty() && queue_.begin()->first.first <= Clock::now()) {
    auto it = queue_.begin();
    std::shared_ptr<Entry> entry = it->second;
    queue_.erase(it);
    entry->valid = false;
    Task task = std::move(entry->task);
    task();
  }
}

std::optional<std::chrono::milliseconds> RealTimeEventLoop::nextDueIn() const {
  if (queue_.empty()) return std::nullopt;
  const auto wait = queue_.begin()->first.first - Clock::now();
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::ceil<std::chrono::milliseconds>(wait));
}

}  // namespace korvale
