#pragma once

#include <string>
#include <vector>

#include "platform/NotificationCenter.h"

namespace korvale {

// A notification centre that keeps the pending reminders in memory and
// writes down every call: for tests and for runs without a desktop.
class RecordingNotificationCenter final : public NotificationCenter {
 public:
  void add(const Reminder& reminder) override;
  void removeAllPending() override;
  void removeAllDelivered() override;
  void setBadge(int count) override;
  void setForeground(bool on) override { foreground = on; }

  // Pending reminders in the order they were added.
  std::vector<Reminder> pending;
  int badge = 0;
  bool foreground = false;
  // One line per call: "add notificationID_4", "removeAllPending",
  // "removeAllDelivered", "setBadge 0".
  std::vector<std::string> calls;
};

}  // namespace korvale
