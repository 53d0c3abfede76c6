/*
 * Implements two diagnostics channels: one prints each report to standard error, and the other
 * keeps reports and player notices in order so they can be passed on later.
 */
#include "platform/Diagnostics.h"

#include <cstdio>

namespace korvale {

void StderrDiagnostics::report(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
}

void RecordingDiagnostics::report(const std::string& message) {
  messages.push_back(message);
  // An empty notice marks a plain report, so noticeOf_ keeps one entry for each message and index
  // i pairs them.
  noticeOf_.emplace_back();
}

void RecordingDiagnostics::tellPlayer(std::string_view notice, const std::string& details) {
  notices.emplace_back(notice);
  messages.push_back(details);
  noticeOf_.emplace_back(notice);
}

void RecordingDiagnostics::forwardTo(Diagnostics& other) const {
  for (std::size_t i = 0; i < messages.size(); ++i) {
    // A tellPlayer call with an empty notice is passed on as a plain report.
    if (noticeOf_[i].empty()) {
      other.report(messages[i]);
    } else {
      other.tellPlayer(noticeOf_[i], messages[i]);
    }
  }
}

}  // namespace korvale
