#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Diagnostics.h"
#include "progress/SqliteSettingsStore.h"
#include "support/TestFolder.h"

namespace korvale {
namespace {

using SqliteStoreTest = testing::StoreFileTest;

TEST_F(SqliteStoreTest, AbsentKeysAndEveryType) {
  SqliteSettingsStore store(file, diagnostics);
  EXPECT_FALSE(store.boolValue("isRated"));
  EXPECT_EQ(store.intValue("shownCount"), 0);
  EXPECT_EQ(store.doubleValue("minutesInGame"), 0);
  EXPECT_FALSE(store.data("progress"));
  EXPECT_FALSE(store.value("progress"));

  store.setBool("isRated", true);
  store.setInt("shownCount", -7);
  store.setDouble("minutesInGame", 12.25);
  const std::string bytes("a\0b\xFF", 4);
  store.setData("progress", bytes);
  EXPECT_TRUE(store.boolValue("isRated"));
  EXPECT_EQ(store.intValue("shownCount"), -7);
  EXPECT_EQ(store.doubleValue("minutesInGame"), 12.25);
  EXPECT_EQ(store.data("progress"), bytes);
  // A number is not a data value.
  EXPECT_FALSE(store.data("shownCount"));
  store.setData("progress", "second");
  EXPECT_EQ(store.data("progress"), "second");
  store.remove("isRated");
  EXPECT_FALSE(store.value("isRated"));
}

TEST_F(SqliteStoreTest, ValuesSurviveReopeningAndKeysAreData) {
  {
    SqliteSettingsStore store(file, diagnostics);
    store.setInt("a'; DROP TABLE settings; --", 5);
    store.setData("progress", "kept");
  }
  SqliteSettingsStore again(file, diagnostics);
  EXPECT_EQ(again.intValue("a'; DROP TABLE settings; --"), 5);
  EXPECT_EQ(again.data("progress"), "kept");
}

TEST_F(SqliteStoreTest, ABrokenFileIsSetAsideAndAFreshStoreStarts) {
  std::filesystem::create_directories(folder);
  std::ofstream(file, std::ios::binary) << std::string(4096, '\x5A') << "not a database";
  {
    SqliteSettingsStore store(file, diagnostics);
    ASSERT_TRUE(store.setAside());
    EXPECT_TRUE(std::filesystem::exists(*store.setAside()));
    // Said once, on the game's diagnostics channel, naming where the bytes went.
    ASSERT_EQ(diagnostics.messages.size(), 1u);
    EXPECT_NE(diagnostics.messages[0].find(store.setAside()->string()), std::string::npos);
    EXPECT_FALSE(store.value("progress"));
    store.setInt("shownCount", 2);
    EXPECT_EQ(store.intValue("shownCount"), 2);
  }
  SqliteSettingsStore reopened(file, diagnostics);
  EXPECT_FALSE(reopened.setAside());
  EXPECT_EQ(diagnostics.messages.size(), 1u);
  EXPECT_EQ(reopened.intValue("shownCount"), 2);
}

}  // namespace
}  // namespace korvale
