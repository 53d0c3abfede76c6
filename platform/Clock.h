/*
 * Implements Clock in two ways: the system clock as seconds, with fractions, since its epoch, and
 * a manual clock that returns whatever seconds a test last set.
 */
#pragma once

#include <chrono>

namespace korvale {

// Wall-clock time in seconds, replaceable in tests.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() const = 0;
};

class SystemClock final : public Clock {
 public:
  double now() const override {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

class ManualClock final : public Clock {
 public:
  double now() const override { return seconds; }
  double seconds = 0;
};

}  // namespace korvale
