#include "platform/VirtualEventLoop.h"

#include <algorithm>

namespace korvale {

struct VirtualEventLoop::Entry final : Timer {
  VirtualEventLoop* loop = nullptr;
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

VirtualEventLoop::~VirtualEventLoop() {
  // Timers may outlive the loop in their owners' hands; they must not reach back.
  for (auto& [key, entry] : queue_) {
    entry->loop = nullptr;
    entry->valid = false;
  }
}

std::shared_ptr<Timer> VirtualEventLoop::schedule(double at, Task task) {
  auto entry = std::make_shared<Entry>();
  entry->loop = this;
  entry->key = {at, sequence_++};
  entry->task = std::move(task);
  queue_.emplace(entry->key, entry);
  return entry;
}

void VirtualEventLoop::post(Task task) { schedule(now_, std::move(task)); }

void VirtualEventLoop::postAfter(double seconds, Task task) {
  schedule(now_ + std::max(0.0, seconds), std::move(task));
}

std::shared_ptr<Timer> VirtualEventLoop::startTimer(double seconds, Task task) {
  return schedule(now_ + std::max(0.0, seconds), std::move(task));
}

bool VirtualEventLoop::runOne() {
  if (queue_.empty()) return false;
  auto it = queue_.begin();
  std::shared_ptr<Entry> entry = it->second;
  queue_.erase(it);
  now_ = std::max(now_, entry->key.first);
  entry->valid = false;
  Task task = std::move(entry->task);
  task();
  return true;
}

std::size_t VirtualEventLoop::runDue() {
  std::size_t count = 0;
  while (!queue_.empty() && queue_.begin()->first.first <= now_) {
    runOne();
    ++count;
  }
  return count;
}

void VirtualEventLoop::advance(double seconds) {
  const double until = now_ + std::max(0.0, seconds);
  while (!queue_.empty() && queue_.begin()->first.first <= until) runOne();
  now_ = until;
}

std::size_t VirtualEventLoop::runUntilIdle(std::size_t maxTasks) {
  std::size_t count = 0;
  while (count < maxTasks && runOne()) ++count;
  return count;
}

std::optional<double> VirtualEventLoop::nextDueIn() const {
  if (queue_.empty()) return std::nullopt;
  return std::max(0.0, queue_.begin()->first.first - now_);
}

}  // namespace korvale
