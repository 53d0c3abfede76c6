#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/Json.h"
#include "progress/SqliteSettingsStore.h"
#include "support/TestFolder.h"

namespace korvale {
namespace {

namespace fs = std::filesystem;
using StoreOpening = testing::StoreFileTest;

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Names in the folder other than the ones listed: what opening left behind.
std::vector<std::string> namesBeside(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The store plays on in memory for the run, and says why.
void expectRefused(const SqliteSettingsStore& store, const RecordingDiagnostics& diagnostics,
                   const std::string& why) {
  EXPECT_FALSE(store.isOpen());
  EXPECT_EQ(store.trouble(), SqliteSettingsStore::Trouble::foreign);
  EXPECT_EQ(diagnostics.notices, std::vector<std::string>{"notice_store_not_a_folder"});
  ASSERT_EQ(diagnostics.messages.size(), 1u);
  EXPECT_NE(diagnostics.messages[0].find(why), std::string::npos) << diagnostics.messages[0];
}

// A file that is neither empty nor an SQLite database is not a store the
// game ever wrote: it is left exactly as it is, never set aside nor replaced.
TEST_F(StoreOpening, AFileThatIsNotAStoreIsLeftAsItIs) {
  for (const std::string& bytes :
       {std::string("::block 0 Story\n::0\nHello.\n::happy_end\nBye.\n"),
        std::string(4096, '\x5A') + "not a database", std::string("\x89PNG\r\n\x1a\n", 8),
        std::string("SQLite format 2\0", 16)}) {
    SCOPED_TRACE(bytes.substr(0, 16));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(file, std::ios::binary) << bytes;
    RecordingDiagnostics reports;
    {
      SqliteSettingsStore store(file, reports);
      expectRefused(store, reports, "is not an SQLite database");
      store.setInt("shownCount", 4);  // kept in memory for the run
      EXPECT_EQ(store.intValue("shownCount"), 4);
    }
    EXPECT_EQ(readBytes(file), bytes);
    EXPECT_EQ(namesBeside(folder), std::vector<std::string>{"settings.sqlite"});
  }
  // An empty file is a store not yet written.
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(file, std::ios::binary).flush();
  SqliteSettingsStore empty(file, diagnostics);
  EXPECT_TRUE(empty.isOpen());
  EXPECT_TRUE(diagnostics.messages.empty());
}

// A link where the store should be is never followed: to a database of
// another program, to a file, or to nothing yet.
TEST_F(StoreOpening, ALinkInTheStoresPlaceIsNotFollowed) {
  const auto elsewhere = folder / "elsewhere";
  fs::create_directories(elsewhere);
  const auto otherDatabase = elsewhere / "other.sqlite";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(otherDatabase.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE mine (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  const std::string databaseBytes = readBytes(otherDatabase);
  const auto notes = elsewhere / "notes.txt";
  std::ofstream(notes) << "mine\n";
  const auto nothing = elsewhere / "nothing-yet.sqlite";
  for (const auto& target : {otherDatabase, notes, nothing}) {
    SCOPED_TRACE(target.string());
    fs::remove(file);
    fs::create_symlink(target, file);
    RecordingDiagnostics reports;
    {
      SqliteSettingsStore store(file, reports);
      expectRefused(store, reports, "symbolic link");
      store.setInt("shownCount", 1);
    }
    EXPECT_TRUE(fs::is_symlink(file));
  }
  EXPECT_EQ(readBytes(otherDatabase), databaseBytes);
  EXPECT_EQ(readBytes(notes), "mine\n");
  EXPECT_FALSE(fs::exists(nothing));
  EXPECT_EQ(namesBeside(elsewhere), (std::vector<std::string>{"notes.txt", "other.sqlite"}));
}

struct ShellRun {
  int status = -1;
  std::string out;
};

ShellRun shell(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  ShellRun run;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    run.out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The decisions of the last line of `chatfic run`.
std::vector<std::int64_t> decisionsOf(const std::string& out) {
  std::vector<std::int64_t> decisions;
  const auto last = out.rfind('\n', out.size() - 2);
  const auto value = json::parse(out.substr(last == std::string::npos ? 0 : last + 1));
  if (!value || !value->object()) return {-1};
  const auto it = value->object()->find("decisions");
  if (it == value->object()->end() || !it->second.array()) return {-2};
  for (const auto& d : *it->second.array()) decisions.push_back(d.integer() ? *d.integer() : -3);
  return decisions;
}

// A script or another file named as the store by mistake is refused by the
// authors' tool, and stays as it was.
TEST_F(StoreOpening, TheToolRefusesAStoreThatIsNotOne) {
  const auto script = folder / "story.txt";
  const std::string text = "::block 0 Story\n::0\nHello.\n::happy_end\nBye.\n";
  std::ofstream(script) << text;
  const ShellRun run = shell(std::string(KORVALE_CHATFIC) + " run " + script.string() +
                             " --store " + script.string() + " 2>&1");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("is not a store of this game"), std::string::npos) << run.out;
  EXPECT_EQ(readBytes(script), text);
  EXPECT_EQ(namesBeside(folder), std::vector<std::string>{"story.txt"});
}

// A saved game on a disk the game may not write is read and played on from
// memory, and the player is told that this game is not kept; the file stays
// as it was.
TEST_F(StoreOpening, ASavedGameOnAReadOnlyDiskIsPlayedFromMemory) {
  const std::string run = std::string(KORVALE_CHATFIC) + " run " + KORVALE_FIXTURES +
                          "/endless_loop.txt --store " + file.string();
  const ShellRun saved = shell(run + " --choose 0,1,0,1,0,1,0 2>&1");
  ASSERT_EQ(saved.status, 0) << saved.out;
  ASSERT_GE(decisionsOf(saved.out).size(), 7u) << saved.out;
  const std::string bytes = readBytes(file);
  // A read-only mount of the folder, in a mount namespace of its own; where
  // that is not allowed, a folder and file without write permission (which
  // root would write anyway).
  std::string readOnly;
  if (shell("unshare -m true 2>/dev/null").status == 0) {
    readOnly = "unshare -m sh -c 'mount --bind " + folder.string() + " " + folder.string() +
               " && mount -o remount,ro,bind " + folder.string() + " " + folder.string() + " && ";
  } else if (::geteuid() != 0) {
    fs::permissions(file, fs::perms::owner_read);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  } else {
    GTEST_SKIP() << "no way to make a read-only disk here";
  }
  const std::string close = readOnly.empty() ? "" : "'";
  const ShellRun restored = shell(readOnly + run + " 2>&1" + close);
  EXPECT_EQ(restored.status, 0) << restored.out;
  EXPECT_EQ(decisionsOf(restored.out), decisionsOf(saved.out)) << restored.out;
  EXPECT_NE(restored.out.find("cannot be written"), std::string::npos) << restored.out;
  // Play goes on from memory.
  const ShellRun played = shell(readOnly + run + " --choose 1 2>&1" + close);
  EXPECT_EQ(played.status, 0) << played.out;
  EXPECT_EQ(decisionsOf(played.out).size(), decisionsOf(saved.out).size() + 2) << played.out;
  fs::permissions(folder, fs::perms::owner_all);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(readBytes(file), bytes);
}

}  // namespace
}  // namespace korvale
