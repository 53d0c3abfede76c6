#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "platform/EventLoop.h"

namespace korvale {

// Tasks ordered by the time they fall due (and, at one time, by the order
// they were scheduled), each with a Timer that can cancel it. The event
// loops of this folder keep their tasks in one.
template <typename Time>
class TimerQueue {
 public:
  TimerQueue() = default;
  ~TimerQueue() {
    // Timers may outlive the queue in their owners' hands; they must not reach back.
    for (auto& [key, entry] : entries_) {
      entry->queue = nullptr;
      entry->valid = false;
    }
  }
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;

  std::shared_ptr<Timer> schedule(Time at, EventLoop::Task task) {
    auto entry = std::make_shared<Entry>();
    entry->queue = this;
    entry->key = {at, sequence_++};
    entry->task = std::move(task);
    entries_.emplace(entry->key, entry);
    return entry;
  }

  bool empty() const { return entries_.empty(); }
  // When the earliest task falls due; the queue must not be empty.
  Time nextTime() const { return entries_.begin()->first.first; }

  // Takes the earliest task out; its timer is no longer valid.
  EventLoop::Task takeNext() {
    auto it = entries_.begin();
    std::shared_ptr<Entry> entry = it->second;
    entries_.erase(it);
    entry->valid = false;
    return std::move(entry->task);
  }

 private:
  using Key = std::pair<Time, std::uint64_t>;

  struct Entry final : Timer {
    TimerQueue* queue = nullptr;
    Key key;
    EventLoop::Task task;
    bool valid = true;

    void cancel() override {
      if (!valid) return;
      valid = false;
      if (queue) queue->entries_.erase(key);
    }
    bool isValid() const override { return valid; }
  };

  std::uint64_t sequence_ = 0;
  std::map<Key, std::shared_ptr<Entry>> entries_;
};

}  // namespace korvale
