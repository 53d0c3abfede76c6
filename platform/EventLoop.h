#pragma once

#include <functional>
#include <memory>

namespace korvale {

// A one-shot timer made by an EventLoop. A cancelled timer never fires.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void cancel() = 0;
  // True until the timer has fired or was cancelled.
  virtual bool isValid() const = 0;
};

// The main loop of the game: everything runs on it, one task at a time.
class EventLoop {
 public:
  using Task = std::function<void()>;
  virtual ~EventLoop() = default;
  // Runs the task after the current one (and after tasks posted before it).
  virtual void post(Task task) = 0;
  // Runs the task once the delay has passed.
  virtual void postAfter(double seconds, Task task) = 0;
  // Like postAfter, but the returned timer can cancel it.
  virtual std::shared_ptr<Timer> startTimer(double seconds, Task task) = 0;
};

}  // namespace korvale
