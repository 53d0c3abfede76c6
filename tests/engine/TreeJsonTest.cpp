/*
 * Checks JSON quoting of escapes and Unicode, shortest number formatting, and that a script
 * without blocks becomes an empty blocks list.
 */
#include <gtest/gtest.h>

#include "platform/Json.h"
#include "cli/TreeJson.h"
#include "engine/Script.h"

namespace korvale {
namespace {

TEST(TreeJson, EscapesTextsAndKeepsUnicode) {
  EXPECT_EQ(json::quote("a\"b\\c\n\x01\u0434"), "\"a\\\"b\\\\c\\n\\u0001\u0434\"");
  EXPECT_EQ(json::number(6.5000000000000009), "6.5");
}

TEST(TreeJson, EmptyStoryIsAnEmptyList) {
  const auto script = Script::create("no header", nullptr);
  EXPECT_EQ(treeJson(*script), "{\"blocks\":[]}");
}

}  // namespace
}  // namespace korvale
