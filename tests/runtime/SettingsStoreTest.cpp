#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/HeadlessGame.h"
#include "platform/Diagnostics.h"
#include "progress/Progress.h"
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
  // A store's first bytes, then nothing a database holds.
  std::ofstream(file, std::ios::binary)
      << std::string("SQLite format 3\0", 16) << std::string(4096, '\x5A') << "not a database";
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

std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Files beside the store that hold what was set aside.
std::vector<std::filesystem::path> setAsideFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".broken-") != std::string::npos && name.find("-wal") == std::string::npos &&
        name.find("-shm") == std::string::npos && name.find("-journal") == std::string::npos) {
      out.push_back(entry.path());
    }
  }
  return out;
}

// A game of forty decisions, saved in a store file that is then damaged in
// many ways: each time the game either comes back whole, or the player is
// told and what was there is kept (the file, or the record in it) — never a
// shorter game in silence.
TEST_F(SqliteStoreTest, ADamagedFileNeverReadsAsAShorterGame) {
  const std::string story =
      "::block 0 Loop\n::0\nRound again.\n|| 50% ++heads || 50% ++tails ||\n::buttons\n"
      "[Left] >> 1\n[Right] >> 2\n::1\nYou went left.\n>> 0\n::2\nYou went right.\n>> 0\n";
  std::vector<std::int64_t> saved;
  {
    SqliteSettingsStore store(file, diagnostics);
    HeadlessGame game(store, [&](const std::string&) { return story; });
    game.launch();
    while (game.game.progress.indexDecisionArray.size() < 40) {
      ASSERT_TRUE(game.settle(100000));
      ASSERT_TRUE(game.choose(static_cast<std::int64_t>(saved.size() % 2)));
      saved = game.game.progress.indexDecisionArray;
    }
    ASSERT_TRUE(game.settle(100000));
    saved = game.game.progress.indexDecisionArray;
  }
  ASSERT_FALSE(std::filesystem::exists(file.string() + "-wal"));  // folded in on closing
  const std::string original = readBytes(file);
  ASSERT_GT(original.size(), 4096u);

  std::mt19937 random(2024);
  std::vector<std::pair<std::string, std::string>> damages;
  for (int i = 0; i < 25; ++i) {
    const std::size_t at = random() % original.size();
    damages.emplace_back("cut at " + std::to_string(at), original.substr(0, at));
  }
  for (int i = 0; i < 80; ++i) {
    std::string flipped = original;
    const std::size_t at = random() % original.size();
    flipped[at] = static_cast<char>(flipped[at] ^ (1 << (random() % 8)));
    damages.emplace_back("bit flipped at " + std::to_string(at), flipped);
  }
  int whole = 0, told = 0;
  for (const auto& [what, bytes] : damages) {
    SCOPED_TRACE(what);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    writeBytes(file, bytes);
    RecordingDiagnostics reports;
    std::vector<std::int64_t> restored;
    bool recordSetAside = false;
    {
      SqliteSettingsStore store(file, reports);
      HeadlessGame::Options options;
      options.diagnostics = &reports;
      HeadlessGame game(
          store, [&](const std::string&) { return story; }, options);
      game.launch();
      ASSERT_TRUE(game.finishReplay(1000000));
      restored = game.game.progress.indexDecisionArray;
      recordSetAside = std::find(reports.notices.begin(), reports.notices.end(),
                                 "notice_saved_game_set_aside") != reports.notices.end();
    }
    if (restored == saved && reports.notices.empty()) {
      ++whole;
      continue;
    }
    ++told;
    ASSERT_FALSE(reports.notices.empty()) << "a shorter game, silently: " << restored.size();
    const auto aside = setAsideFiles(folder);
    if (!aside.empty()) {
      EXPECT_EQ(readBytes(aside.front()), bytes);  // kept whole, as it was
    } else if (bytes.compare(0, 16, std::string("SQLite format 3\0", 16)) != 0) {
      // Its first bytes no longer say it is a database: left as it was.
      EXPECT_EQ(readBytes(file), bytes) << reports.messages.front();
    } else {
      EXPECT_TRUE(recordSetAside) << reports.messages.front();
    }
  }
  // Both kinds happened, or the damages chosen prove little.
  EXPECT_GT(whole, 0);
  EXPECT_GT(told, 0);
}

// Items are cut back by position, so a list numbered with a gap would cut
// other items than the ones meant: it is damage, found when it is read.
TEST_F(SqliteStoreTest, AListWithAGapInItsPositionsIsDamage) {
  {
    SqliteSettingsStore store(file, diagnostics);
    SettingsStore::Batch batch;
    for (std::int64_t i = 0; i < 21; ++i) batch.append("progress.indexDecisionArray", i);
    ASSERT_TRUE(store.apply(batch));
    store.setInt("shownCount", 4);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DELETE FROM lists WHERE position = 5", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  SqliteSettingsStore store(file, diagnostics);
  const auto generation = store.generation();
  EXPECT_TRUE(store.list("progress.indexDecisionArray").empty());
  EXPECT_NE(store.generation(), generation);
  EXPECT_EQ(diagnostics.notices, std::vector<std::string>{"notice_store_set_aside"});
  EXPECT_EQ(store.intValue("shownCount"), 0);   // a fresh store...
  ASSERT_EQ(setAsideFiles(folder).size(), 1u);  // ...beside the damaged one, kept
  store.setInt("shownCount", 1);
  EXPECT_EQ(store.intValue("shownCount"), 1);
}

// A save never waits for the log of writes to be folded into the file: that
// happens while the game waits for the player, or past a bound.
TEST_F(SqliteStoreTest, TheLogIsFoldedInOnlyWhenAskedOrPastItsBound) {
  SqliteSettingsStore store(file, diagnostics);
  const std::filesystem::path log = file.string() + "-wal";
  const auto logSize = [&] {
    std::error_code error;
    const auto size = std::filesystem::file_size(log, error);
    return error ? 0 : size;
  };
  std::uintmax_t previous = 0;
  store.maintain();  // too little to fold yet
  for (int i = 0; i < 1500; ++i) {
    SettingsStore::Batch batch;
    batch.append("progress.indexDecisionArray", std::int64_t{i});
    batch.setValue("progress", SettingsStore::Value(std::string("document ") + std::to_string(i)));
    ASSERT_TRUE(store.apply(batch));
    // SQLite folds at 1000 pages by itself; here the log only grows.
    EXPECT_GE(logSize(), previous) << "write " << i;
    previous = logSize();
  }
  EXPECT_GT(previous, SqliteSettingsStore::kFoldLogAtPages * 1024u);
  store.maintain();
  EXPECT_EQ(logSize(), 0u);
  EXPECT_EQ(store.list("progress.indexDecisionArray").size(), 1500u);
  // A write itself folds it in only past the bound.
  for (int i = 0; logSize() > 0 || i == 0; ++i) {
    ASSERT_LT(i, 20000) << "the log was never folded in";
    SettingsStore::Batch batch;
    batch.append("progress.indexDecisionArray", std::int64_t{i});
    ASSERT_TRUE(store.apply(batch));
    if (logSize() == 0) {
      EXPECT_GT(i, 1000);  // not before a good deal had gathered
      break;
    }
  }
}

// The game's folder holds the player's saves: created for the user alone,
// whatever the umask says.
TEST_F(SqliteStoreTest, TheDataFolderIsTheUsersAlone) {
  const mode_t before = ::umask(0);
  {
    SqliteSettingsStore store(folder / "a" / "korvale" / "settings.sqlite", diagnostics);
    store.setInt("shownCount", 1);
  }
  ::umask(before);
  for (const auto& made : {folder / "a", folder / "a" / "korvale"}) {
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }
  EXPECT_TRUE(diagnostics.messages.empty());
}

// Why a store could not be opened is told to the player in their terms.
TEST_F(SqliteStoreTest, WhyAStoreCannotBeOpenedIsTold) {
  // A folder where the file should be.
  std::filesystem::create_directories(file);
  {
    SqliteSettingsStore store(file, diagnostics);
    EXPECT_FALSE(store.isOpen());
    EXPECT_EQ(store.trouble(), SqliteSettingsStore::Trouble::notAFile);
    store.setInt("shownCount", 3);  // kept in memory for the run
    EXPECT_EQ(store.intValue("shownCount"), 3);
  }
  // A file in the place of the folder.
  writeBytes(folder / "plain", "x");
  SqliteSettingsStore underAFile(folder / "plain" / "settings.sqlite", diagnostics);
  EXPECT_EQ(underAFile.trouble(), SqliteSettingsStore::Trouble::notAFile);
  EXPECT_EQ(diagnostics.notices,
            (std::vector<std::string>{"notice_store_not_a_folder", "notice_store_not_a_folder"}));
  if (::geteuid() != 0) {  // root reads and writes anything
    std::filesystem::create_directories(folder / "closed");
    std::filesystem::permissions(
        folder / "closed", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    SqliteSettingsStore closed(folder / "closed" / "settings.sqlite", diagnostics);
    EXPECT_EQ(closed.trouble(), SqliteSettingsStore::Trouble::noAccess);
    std::filesystem::permissions(folder / "closed", std::filesystem::perms::owner_all);
  }
}

}  // namespace
}  // namespace korvale
