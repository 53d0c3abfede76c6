/*
 * These tests cover a watcher that polls one script file on a virtual event loop and passes each
 * new reading to a callback, as text or as an error. The fixture writes the file into a temporary
 * folder and only then builds the watcher. Every reading lands in seen, with errors prefixed by
 * "error: ". Each look advances the loop by one polling interval. The tests show that a change is
 * reported on the second look after it, once that look finds the file as the previous look did.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cli/ScriptWatcher.h"
#include "platform/VirtualEventLoop.h"

namespace korvale::cli {
namespace {

namespace fs = std::filesystem;

class ScriptWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's folders.
    folder = fs::temp_directory_path() / ("korvale-watch-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    file = folder / "Script.txt";
    // This is written before the watcher exists, so it counts as already seen and is never
    // reported.
    write("::block 0 A\n::0\nHello.\n");
    watcher = std::make_unique<ScriptWatcher>(loop, file, [this](const ScriptText& source) {
      seen.push_back(source.error ? "error: " + *source.error : source.text);
    });
  }
  void TearDown() override {
    // The watcher goes first, so its callback and timer are gone before the folder and the fixture
    // it captures.
    watcher.reset();
    fs::remove_all(folder);
  }
  // Writes the file and gives it a modification time of its own, as a save
  // a moment later would.
  void write(const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    // The nth save gets the time now plus n seconds: the third save gets now+3s. Two saves of
    // equal size therefore still differ in time.
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::seconds(++saves));
  }
  // One look at the file.
  void look() { loop.advance(ScriptWatcher::kInterval); }

  VirtualEventLoop loop;
  fs::path folder;
  fs::path file;
  int saves = 0;
  std::vector<std::string> seen;
  std::unique_ptr<ScriptWatcher> watcher;
};

TEST_F(ScriptWatcherTest, ASavedFileIsReadOnceItHasSettled) {
  for (int i = 0; i < 10; ++i) look();
  EXPECT_TRUE(seen.empty());  // the file as it was at the start counts as seen

  write("::block 0 A\n::0\nHello again.\n");
  look();
  EXPECT_TRUE(seen.empty());  // still being written, perhaps
  // The first look saw the new time. This one finds it unchanged and reports the text.
  look();
  EXPECT_EQ(seen, (std::vector<std::string>{"::block 0 A\n::0\nHello again.\n"}));
  for (int i = 0; i < 10; ++i) look();
  EXPECT_EQ(seen.size(), 1u);

  // Same size, new time: a save that changed one letter.
  write("::block 0 A\n::0\nHello agaiN.\n");
  look();
  look();
  EXPECT_EQ(seen.back(), "::block 0 A\n::0\nHello agaiN.\n");
}

TEST_F(ScriptWatcherTest, AFileBeingWrittenIsReadOnlyWhenItStopsChanging) {
  write("::block 0 A\n");
  look();
  write("::block 0 A\n::0\n");
  look();
  write("::block 0 A\n::0\nDone.\n");
  look();
  EXPECT_TRUE(seen.empty());
  look();
  EXPECT_EQ(seen, (std::vector<std::string>{"::block 0 A\n::0\nDone.\n"}));
}

TEST_F(ScriptWatcherTest, AMissingOrUnreadableFileIsReportedAndReadAgainWhenItReturns) {
  fs::remove(file);
  look();
  // A missing file is reported like a change: on the second look, and only once until it changes
  // again.
  look();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "error: cannot read the script " + file.string());
  for (int i = 0; i < 4; ++i) look();
  EXPECT_EQ(seen.size(), 1u);  // said once

  // Bytes that are not UTF-8 give a second error, distinct from the missing-file one.
  write("\xff\xfe not UTF-8");
  look();
  look();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[1].find("is not valid UTF-8"), std::string::npos) << seen[1];

  write("::block 0 A\n::0\nBack.\n");
  look();
  look();
  EXPECT_EQ(seen.back(), "::block 0 A\n::0\nBack.\n");
}

TEST_F(ScriptWatcherTest, NothingIsLookedAtOnceTheWatcherIsGone) {
  watcher.reset();
  write("::block 0 A\n::0\nChanged.\n");
  look();
  look();
  EXPECT_TRUE(seen.empty());
  // Destroying the watcher leaves no timer on the loop.
  EXPECT_FALSE(loop.hasPending());
}

}  // namespace
}  // namespace korvale::cli
