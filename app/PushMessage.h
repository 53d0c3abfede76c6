#pragma once

#include <functional>
#include <map>
#include <string>

namespace korvale {

// A push message is only written to the log: its message id when it has
// one ("Message ID: ..."), then the whole payload as one JSON object.
void logPushMessage(const std::map<std::string, std::string>& payload,
                    const std::function<void(std::string)>& log);

}  // namespace korvale
