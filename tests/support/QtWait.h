#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

namespace korvale::testing {

// Runs the Qt event loop until `done` holds; false if it never does. The
// bound is only a guard against a hung run, not a timing.
inline bool runUntil(const std::function<bool()>& done, int guardMs = 30000) {
  QDeadlineTimer deadline(guardMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

}  // namespace korvale::testing
