/*
 * Checks that logPushMessage hands a push message to its line sink: first a "Message ID:" line
 * when the payload holds "gcm.message_id", then the whole payload as one JSON object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/PushMessage.h"
#include "platform/Json.h"

namespace korvale {
namespace {

TEST(PushMessage, LogsTheMessageIdThenThePayload) {
  std::vector<std::string> lines;
  logPushMessage({{"gcm.message_id", "0:1714"}, {"body", "Лина \"пишет\""}},
                 [&](std::string line) { lines.push_back(std::move(line)); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Message ID: 0:1714");
  // The payload line is parsed back rather than compared as text, so key order does not matter,
  // while the quotes and Cyrillic must survive escaping.
  const auto payload = json::parse(lines[1]);
  ASSERT_TRUE(payload && payload->object());
  ASSERT_EQ(payload->object()->size(), 2u);
  EXPECT_EQ(*payload->object()->at("gcm.message_id").string(), "0:1714");
  EXPECT_EQ(*payload->object()->at("body").string(), "Лина \"пишет\"");
}

TEST(PushMessage, WithoutAnIdOnlyThePayload) {
  std::vector<std::string> lines;
  logPushMessage({{"from", "1234"}}, [&](std::string line) { lines.push_back(std::move(line)); });
  EXPECT_EQ(lines, (std::vector<std::string>{R"({"from":"1234"})"}));

  lines.clear();
  // An empty payload still logs one line, "{}".
  logPushMessage({}, [&](std::string line) { lines.push_back(std::move(line)); });
  EXPECT_EQ(lines, (std::vector<std::string>{"{}"}));
}

}  // namespace
}  // namespace korvale
