/*
 * Records each call as a line and keeps pending reminders in memory, replacing by identifier;
 * delivered reminders are not tracked.
 */
#include "platform/RecordingNotificationCenter.h"

#include <algorithm>

namespace korvale {

void RecordingNotificationCenter::add(const Reminder& reminder) {
  calls.push_back("add " + reminder.identifier);
  // An earlier reminder with this identifier is dropped, so the new one moves to the end of
  // pending.
  std::erase_if(pending, [&](const Reminder& r) { return r.identifier == reminder.identifier; });
  pending.push_back(reminder);
}

void RecordingNotificationCenter::removeAllPending() {
  calls.push_back("removeAllPending");
  pending.clear();
}

void RecordingNotificationCenter::removeAllDelivered() {
  calls.push_back("removeAllDelivered");
}

void RecordingNotificationCenter::setBadge(int count) {
  calls.push_back("setBadge " + std::to_string(count));
  badge = count;
}

}  // namespace korvale
