/*
 * Writes a push payload to the log: the message id first, then the whole payload as one JSON
 * object with its keys in sorted map order. A null log does nothing.
 */
#include "app/PushMessage.h"

#include "platform/Json.h"

namespace korvale {

void logPushMessage(const std::map<std::string, std::string>& payload,
                    const std::function<void(std::string)>& log) {
  if (!log) return;
  if (const auto id = payload.find("gcm.message_id"); id != payload.end()) {
    log("Message ID: " + id->second);
  }
  std::string whole = "{";
  for (const auto& [key, value] : payload) {
    // whole holds only "{" before the first pair, so commas go only between pairs.
    if (whole.size() > 1) whole += ',';
    whole += json::quote(key) + ':' + json::quote(value);
  }
  whole += '}';
  log(whole);
}

}  // namespace korvale
