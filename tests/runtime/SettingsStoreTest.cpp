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
// told and what was there is kept (the file with its log, or the record in
// it) — never a shorter game in silence. The log of writes holds only the
// moves since the game last waited for the player: damage to it may lose
// those (SQLite drops a torn last write, as after a kill), never more.
TEST_F(SqliteStoreTest, ADamagedFileNeverReadsAsAShorterGame) {
  const std::string story =
      "::block 0 Loop\n::0\nRound again.\n|| 50% ++heads || 50% ++tails ||\n::buttons\n"
      "[Left] >> 1\n[Right] >> 2\n::1\nYou went left.\n>> 0\n::2\nYou went right.\n>> 0\n";
  const std::filesystem::path logFile = file.string() + "-wal";
  std::vector<std::int64_t> saved, atLastWait, inLog;
  std::string mainWithLog, log;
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
    // One more move, up to the next choice, and the files as they are then:
    // the game has not yet waited since the move.
    atLastWait = game.game.progress.indexDecisionArray;
    ASSERT_TRUE(game.choose(0));
    for (int task = 0; !game.choiceOffered(); ++task) {
      ASSERT_LT(task, 1000);
      ASSERT_TRUE(game.loop.runOne());
    }
    inLog = game.game.progress.indexDecisionArray;
    mainWithLog = readBytes(file);
    log = readBytes(logFile);
    ASSERT_TRUE(game.settle(100000));
    saved = game.game.progress.indexDecisionArray;
  }
  ASSERT_FALSE(std::filesystem::exists(logFile));  // folded in on closing
  const std::string original = readBytes(file);
  ASSERT_GT(original.size(), 4096u);
  ASSERT_GT(log.size(), 32u + 3 * (24 + 1024));
  ASSERT_GT(inLog.size(), atLastWait.size());

  struct Damage {
    std::string what;
    std::string main;
    std::optional<std::string> log;
  };
  std::mt19937 random(2024);
  std::vector<Damage> damages;
  for (int i = 0; i < 25; ++i) {
    const std::size_t at = random() % original.size();
    damages.push_back({"cut at " + std::to_string(at), original.substr(0, at), std::nullopt});
  }
  for (int i = 0; i < 80; ++i) {
    std::string flipped = original;
    const std::size_t at = random() % original.size();
    flipped[at] = static_cast<char>(flipped[at] ^ (1 << (random() % 8)));
    damages.push_back({"bit flipped at " + std::to_string(at), flipped, std::nullopt});
  }
  for (int i = 0; i < 25; ++i) {
    const std::size_t at = random() % log.size();
    damages.push_back({"log cut at " + std::to_string(at), mainWithLog, log.substr(0, at)});
  }
  for (int i = 0; i < 80; ++i) {
    std::string flipped = log;
    const std::size_t at = random() % log.size();
    flipped[at] = static_cast<char>(flipped[at] ^ (1 << (random() % 8)));
    damages.push_back({"log bit flipped at " + std::to_string(at), mainWithLog, flipped});
  }
  int whole = 0, toLastWait = 0, told = 0, logsTold = 0;
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.what);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    writeBytes(file, damage.main);
    if (damage.log) writeBytes(logFile, *damage.log);
    const auto& expected = damage.log ? inLog : saved;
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
    if (restored == expected && reports.notices.empty()) {
      ++whole;
      continue;
    }
    if (damage.log && reports.notices.empty()) {
      // Only moves made since the game last waited, the last of them torn.
      ASSERT_GE(restored.size(), atLastWait.size()) << "a shorter game, silently";
      ASSERT_TRUE(std::equal(restored.begin(), restored.end(), inLog.begin()));
      ++toLastWait;
      continue;
    }
    ++told;
    ASSERT_FALSE(reports.notices.empty()) << "a shorter game, silently: " << restored.size();
    const auto aside = setAsideFiles(folder);
    if (!aside.empty()) {
      // Kept whole, as it was, with its log.
      EXPECT_EQ(readBytes(aside.front()), damage.main);
      if (damage.log) {
        EXPECT_EQ(readBytes(aside.front().string() + "-wal"), *damage.log);
        ++logsTold;
      }
    } else if (damage.main.compare(0, 16, std::string("SQLite format 3\0", 16)) != 0) {
      // Its first bytes no longer say it is a database: left as it was.
      EXPECT_EQ(readBytes(file), damage.main) << reports.messages.front();
    } else {
      EXPECT_TRUE(recordSetAside) << reports.messages.front();
    }
  }
  // Each kind happened, or the damages chosen prove little.
  EXPECT_GT(whole, 0);
  EXPECT_GT(toLastWait, 0);
  EXPECT_GT(told, 0);
  EXPECT_GT(logsTold, 0);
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

std::uintmax_t sizeOf(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

// A save never waits for the log of writes to be folded into the file: that
// happens while the game waits for the player, or past a bound.
TEST_F(SqliteStoreTest, TheLogIsFoldedInOnlyWhenAskedOrPastItsBound) {
  SqliteSettingsStore store(file, diagnostics);
  const std::filesystem::path log = file.string() + "-wal";
  std::uintmax_t previous = sizeOf(log);
  for (int i = 0; i < 1500; ++i) {
    SettingsStore::Batch batch;
    batch.append("progress.indexDecisionArray", std::int64_t{i});
    batch.setValue("progress", SettingsStore::Value(std::string("document ") + std::to_string(i)));
    ASSERT_TRUE(store.apply(batch));
    // SQLite folds at 1000 pages by itself; here the log only grows.
    EXPECT_GE(sizeOf(log), previous) << "write " << i;
    previous = sizeOf(log);
  }
  EXPECT_GT(previous, 1000 * 1024u);
  const auto folded = [&] {
    // All that is left is the header of the next log and one page.
    return sizeOf(log) <= 32 + 24 + 1024;
  };
  store.maintain();
  EXPECT_TRUE(folded()) << sizeOf(log);
  EXPECT_EQ(store.list("progress.indexDecisionArray").size(), 1500u);
  // Folded whenever anything was written since.
  store.setInt("shownCount", 1);
  EXPECT_FALSE(folded());
  store.maintain();
  EXPECT_TRUE(folded()) << sizeOf(log);
  // A write itself folds it in only past the bound.
  for (int i = 0;; ++i) {
    ASSERT_LT(i, 20000) << "the log was never folded in";
    SettingsStore::Batch batch;
    batch.append("progress.indexDecisionArray", std::int64_t{i});
    ASSERT_TRUE(store.apply(batch));
    if (folded()) {
      EXPECT_GT(i, 1000);  // not before a good deal had gathered
      break;
    }
  }
}

// Counts the syncs asked of every file that SQLite opens while it lives: it
// stands in as SQLite's default file system, in front of the real one.
class SyncCounter {
 public:
  SyncCounter() {
    real_ = sqlite3_vfs_find(nullptr);
    counting_ = *real_;
    counting_.zName = "korvale-sync-counter";
    counting_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    counting_.xOpen = &open;
    sqlite3_vfs_register(&counting_, 1);
    syncs_ = 0;
  }
  ~SyncCounter() {
    sqlite3_vfs_unregister(&counting_);
    sqlite3_vfs_register(real_, 1);
  }
  SyncCounter(const SyncCounter&) = delete;
  SyncCounter& operator=(const SyncCounter&) = delete;
  int syncs() const { return syncs_; }

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
  };
  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
  static const sqlite3_io_methods* of(sqlite3_file* f) { return real(f)->pMethods; }

  static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
    auto* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->real->pMethods = nullptr;
    const int result = real_->xOpen(real_, name, file->real, flags, out);
    file->base.pMethods = file->real->pMethods ? &kMethods : nullptr;
    return result;
  }

  static const sqlite3_io_methods kMethods;
  static inline sqlite3_vfs* real_ = nullptr;
  static inline int syncs_ = 0;
  sqlite3_vfs counting_{};
};

const sqlite3_io_methods SyncCounter::kMethods = {
    3,
    [](sqlite3_file* f) { return of(f)->xClose(real(f)); },
    [](sqlite3_file* f, void* b, int n, sqlite3_int64 at) {
      return of(f)->xRead(real(f), b, n, at);
    },
    [](sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
      return of(f)->xWrite(real(f), b, n, at);
    },
    [](sqlite3_file* f, sqlite3_int64 size) { return of(f)->xTruncate(real(f), size); },
    [](sqlite3_file* f, int flags) {
      ++syncs_;
      return of(f)->xSync(real(f), flags);
    },
    [](sqlite3_file* f, sqlite3_int64* size) { return of(f)->xFileSize(real(f), size); },
    [](sqlite3_file* f, int lock) { return of(f)->xLock(real(f), lock); },
    [](sqlite3_file* f, int lock) { return of(f)->xUnlock(real(f), lock); },
    [](sqlite3_file* f, int* out) { return of(f)->xCheckReservedLock(real(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return of(f)->xFileControl(real(f), op, arg); },
    [](sqlite3_file* f) { return of(f)->xSectorSize(real(f)); },
    [](sqlite3_file* f) { return of(f)->xDeviceCharacteristics(real(f)); },
    [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
      return of(f)->xShmMap(real(f), page, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
      return of(f)->xShmLock(real(f), offset, n, flags);
    },
    [](sqlite3_file* f) { of(f)->xShmBarrier(real(f)); },
    [](sqlite3_file* f, int remove) { return of(f)->xShmUnmap(real(f), remove); },
    [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
      return of(f)->xFetch(real(f), at, n, out);
    },
    [](sqlite3_file* f, sqlite3_int64 at, void* p) { return of(f)->xUnfetch(real(f), at, p); },
};

// No save waits for the disk: the header of each new log, the one write
// SQLite syncs in this mode, is written when the store opens and when it
// folds its log in, while the game waits for the player.
TEST_F(SqliteStoreTest, NoSaveWaitsForTheDisk) {
  SyncCounter counter;
  std::optional<SqliteSettingsStore> store;
  const auto saves = [&](int count) {
    for (int i = 0; i < count; ++i) {
      SettingsStore::Batch batch;
      batch.append("progress.indexDecisionArray", std::int64_t{i});
      batch.setValue("progress", SettingsStore::Value("document " + std::to_string(i)));
      ASSERT_TRUE(store->apply(batch));
    }
  };
  store.emplace(file, diagnostics);
  for (int round = 0; round < 3; ++round) {
    // More than enough for the log to be folded in when asked.
    const int before = counter.syncs();
    saves(700);
    EXPECT_EQ(counter.syncs(), before) << "round " << round;
    const auto log = sizeOf(file.string() + "-wal");
    store->maintain();
    // The syncs are here, and the log was folded in.
    EXPECT_GT(counter.syncs(), before) << "round " << round;
    EXPECT_LT(sizeOf(file.string() + "-wal"), log / 100);
  }
  // Closed (its log folded in and deleted) and opened again.
  store.reset();
  store.emplace(file, diagnostics);
  const int before = counter.syncs();
  saves(10);
  EXPECT_EQ(counter.syncs(), before) << "after opening";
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
