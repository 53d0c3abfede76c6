/*
 * Checks the sink that appends analytics events as JSON lines to analytics.jsonl in a given
 * folder. Value types survive a round trip, later runs append, and the file turns over into a
 * single .1 file at a byte bound. Targets that cannot be written produce diagnostics instead of
 * blocking or following links. Each test gets its own temporary folder, a ManualClock that fixes
 * the times written, and a callback that collects the diagnostics.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/JsonlAnalyticsSink.h"
#include "platform/Json.h"

namespace korvale {
namespace {

namespace fs = std::filesystem;

class JsonlAnalyticsSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name keep parallel runs and tests apart; leftovers from an earlier run
    // are removed first.
    folder = fs::temp_directory_path() /
             ("korvale-analytics-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::vector<std::string> lines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> out;
    // getline drops the newline, so each entry is one event line.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  std::function<void(std::string)> collect() {
    return [this](std::string line) { diagnostics.push_back(std::move(line)); };
  }

  fs::path folder;
  ManualClock clock;
  std::vector<std::string> diagnostics;
};

TEST_F(JsonlAnalyticsSinkTest, EachEventIsOneJsonLineWithItsTypes) {
  clock.seconds = 1714593600.75;  // 2024-05-01 20:00:00.75 UTC
  // SetUp removed the folder, so the sink must create nested folders itself for the later read to
  // find the file.
  JsonlAnalyticsSink sink(folder / "nested", clock, collect());
  sink.logEvent("Happy End 3", {{"Блок и Пункт", std::string("Блок 4 - Пункт 12")},
                                {"Количество жизней", std::int64_t{-2}},
                                {"Время в игре (минуты)", 31.5},
                                {"whole minutes", 12.0},
                                {"quote \"and\" \\ newline\n", std::string("\t")}});
  clock.seconds += 3600;
  sink.logEvent("Выключение музыки", {});

  const auto written = lines(folder / "nested" / "analytics.jsonl");
  ASSERT_EQ(written.size(), 2u);
  const auto first = json::parse(written[0]);
  ASSERT_TRUE(first && first->object());
  const auto& event = *first->object();
  // The fractional 0.75 s is dropped from the time.
  EXPECT_EQ(*event.at("time").string(), "2024-05-01T20:00:00Z");
  EXPECT_EQ(*event.at("name").string(), "Happy End 3");
  const auto& attributes = *event.at("attributes").object();
  ASSERT_EQ(attributes.size(), 5u);
  EXPECT_EQ(*attributes.at("Блок и Пункт").string(), "Блок 4 - Пункт 12");
  // An int64 attribute comes back as a JSON integer, while doubles stay doubles below.
  EXPECT_EQ(*attributes.at("Количество жизней").integer(), -2);
  EXPECT_EQ(std::get<double>(attributes.at("Время в игре (минуты)").data), 31.5);
  // A float stays a float even when it has no fraction.
  EXPECT_EQ(std::get<double>(attributes.at("whole minutes").data), 12.0);
  EXPECT_EQ(*attributes.at("quote \"and\" \\ newline\n").string(), "\t");

  const auto second = json::parse(written[1]);
  ASSERT_TRUE(second && second->object());
  EXPECT_EQ(*second->object()->at("name").string(), "Выключение музыки");
  // The clock moved 3600 s, so the hour is one later.
  EXPECT_EQ(*second->object()->at("time").string(), "2024-05-01T21:00:00Z");
  EXPECT_TRUE(second->object()->at("attributes").object()->empty());
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(JsonlAnalyticsSinkTest, EventsAreAppendedToWhatAnEarlierRunWrote) {
  {
    // The first sink is destroyed before the second opens the same file, so appending must survive
    // a reopen.
    JsonlAnalyticsSink sink(folder, clock, collect());
    sink.logEvent("Рассказать друзьям", {});
  }
  JsonlAnalyticsSink sink(folder, clock, collect());
  sink.logEvent("Оценка", {{"Окно", std::string("Из меню")}});
  const auto written = lines(folder / "analytics.jsonl");
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(*json::parse(written[0])->object()->at("name").string(), "Рассказать друзьям");
  EXPECT_EQ(*json::parse(written[1])->object()->at("name").string(), "Оценка");
}

TEST_F(JsonlAnalyticsSinkTest, TheFileTurnsOverAtItsBoundKeepingOneOldFile) {
  clock.seconds = 0;
  // {"time":"1970-01-01T00:00:00Z","name":"eNN","attributes":{}} and a newline: 61 bytes.
  const std::size_t lineBytes = 61;
  // A bound of three lines: three events fill the file exactly.
  JsonlAnalyticsSink sink(folder, clock, collect(), 3 * lineBytes);
  auto name = [](int i) { return "e" + std::to_string(10 + i); };
  for (int i = 0; i < 3; ++i) sink.logEvent(name(i), {});
  // Reaching the bound exactly does not turn the file over; only the next write does.
  ASSERT_EQ(fs::file_size(folder / "analytics.jsonl"), 3 * lineBytes);
  EXPECT_FALSE(fs::exists(folder / "analytics.jsonl.1"));

  for (int i = 3; i < 8; ++i) sink.logEvent(name(i), {});
  // e10-e12 filled the first file, e13-e15 the second; e16, e17 are current,
  // and the first file is gone.
  auto names = [&](const fs::path& file) {
    std::vector<std::string> out;
    for (const auto& line : lines(file))
      out.push_back(*json::parse(line)->object()->at("name").string());
    return out;
  };
  EXPECT_EQ(names(folder / "analytics.jsonl.1"), (std::vector<std::string>{"e13", "e14", "e15"}));
  EXPECT_EQ(names(folder / "analytics.jsonl"), (std::vector<std::string>{"e16", "e17"}));
  // Only one old file is kept: the second turnover replaces .1 instead of adding .2.
  EXPECT_FALSE(fs::exists(folder / "analytics.jsonl.2"));
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(JsonlAnalyticsSinkTest, AnEventLargerThanTheBoundStillGetsItsOwnFile) {
  // The 100-byte bound is smaller than the large event.
  JsonlAnalyticsSink sink(folder, clock, collect(), 100);
  sink.logEvent("small", {});
  sink.logEvent("large", {{"text", std::string(500, 'x')}});
  sink.logEvent("after", {});
  // small is alone until large pushes it into .1. large then overflows its own file and is moved
  // to .1 in turn, replacing small and leaving after as the only current line.
  EXPECT_EQ(lines(folder / "analytics.jsonl").size(), 1u);
  EXPECT_EQ(lines(folder / "analytics.jsonl.1").size(), 1u);
  EXPECT_NE(lines(folder / "analytics.jsonl.1")[0].find("large"), std::string::npos);
}

TEST_F(JsonlAnalyticsSinkTest, AFolderThatCannotBeWrittenGivesOneLinePerStreak) {
  // A regular file where the folder should be: no user, not even root, can
  // create files under it.
  fs::create_directories(folder);
  const auto blocker = folder / "not-a-folder";
  std::ofstream(blocker) << "x";
  // The sink's folder would lie under a regular file, so every write fails.
  JsonlAnalyticsSink sink(blocker / "analytics", clock, collect());
  sink.logEvent("one", {});
  sink.logEvent("two", {});
  sink.logEvent("three", {});
  // Three failures in a row give one diagnostic, naming the path that blocks.
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_NE(diagnostics[0].find("not-a-folder"), std::string::npos) << diagnostics[0];

  // Writable again: events are saved and a new failure is told again.
  fs::remove(blocker);
  // With the file gone, the sink creates the folder on this write and saves the event.
  sink.logEvent("four", {});
  EXPECT_EQ(lines(blocker / "analytics" / "analytics.jsonl").size(), 1u);
  fs::remove_all(blocker);
  std::ofstream(blocker) << "x";
  sink.logEvent("five", {});
  // The success ended the streak, so the new failure is reported again.
  EXPECT_EQ(diagnostics.size(), 2u);
}

TEST_F(JsonlAnalyticsSinkTest, AFifoInPlaceOfTheFileDoesNotStallTheGame) {
  fs::create_directories(folder);
  // A FIFO with no reader would block a plain open for writing; the sink must return at once and
  // report instead.
  ASSERT_EQ(::mkfifo((folder / "analytics.jsonl").c_str(), 0600), 0);
  JsonlAnalyticsSink sink(folder, clock, collect());
  sink.logEvent("Game Over", {});  // returns at once: nobody reads the FIFO
  EXPECT_EQ(diagnostics.size(), 1u);
}

// A link in the file's place, to a file or to nowhere, is never followed:
// nothing is written where it points, and the game is told why.
TEST_F(JsonlAnalyticsSinkTest, ALinkInPlaceOfTheFileIsNotFollowed) {
  fs::create_directories(folder / "elsewhere");
  const auto target = folder / "elsewhere" / "notes.txt";
  std::ofstream(target) << "mine\n";
  // Both a link to an existing file and a dangling link are tried; following the dangling one
  // would create its target.
  for (const auto& pointsAt : {target, folder / "elsewhere" / "nothing-yet.txt"}) {
    SCOPED_TRACE(pointsAt.string());
    diagnostics.clear();
    fs::remove(folder / "analytics.jsonl");
    // The previous link is removed first because create_symlink fails when the name exists.
    fs::create_symlink(pointsAt, folder / "analytics.jsonl");
    JsonlAnalyticsSink sink(folder, clock, collect());
    sink.logEvent("Game Over", {});
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_NE(diagnostics[0].find("symbolic link"), std::string::npos) << diagnostics[0];
    // The link is left in place, not replaced by a regular file.
    EXPECT_TRUE(fs::is_symlink(folder / "analytics.jsonl"));
  }
  // The target still holds only its own line.
  EXPECT_EQ(lines(target), (std::vector<std::string>{"mine"}));
  EXPECT_FALSE(fs::exists(folder / "elsewhere" / "nothing-yet.txt"));
}

}  // namespace
}  // namespace korvale
