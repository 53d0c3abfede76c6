/*
 * Checks analytics from the game side. The rating and promo dialogs send named events and open
 * store pages, and a real play to a happy ending is written by the JSON-lines sink. The chatfic
 * command writes events only when given an analytics path. The fixture wires recorder doubles into
 * the launch options, and the file test swaps in a real sink and clock. The command-line test runs
 * the built binary through a shell, reading its output and exit status.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/RateUtils.h"
#include "platform/JsonlAnalyticsSink.h"
#include "platform/Json.h"
#include "support/GameHarness.h"
#include "support/ServiceDoubles.h"
#include "support/TestFolder.h"

namespace korvale::testing {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// One block: choice 0 reaches the happy ending at point 1, choice 1 the plain ending at point 2.
const char* kStory =
    "::block 0 A\n::0\none\n::buttons\n[Home] >> 1\n[Down] >> 2\n"
    "::1\n::happy_end\nHome at last.\n::2\n::end\nLost.";

std::vector<json::Value> jsonLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<json::Value> out;
  for (std::string line; std::getline(in, line);) {
    auto value = json::parse(line);
    EXPECT_TRUE(value && value->object()) << line;
    // A line that fails to parse fails the test and is left out. A parsed value that is not an
    // object also fails but is kept.
    if (value) out.push_back(std::move(*value));
  }
  return out;
}

// Returns null for a non-object or a missing key, so lookups chain without throwing.
const json::Value* field(const json::Value& value, std::string_view name) {
  const auto* object = value.object();
  if (!object) return nullptr;
  const auto it = object->find(name);
  return it == object->end() ? nullptr : &it->second;
}

std::string stringOf(const json::Value* value) {
  // The placeholder makes a missing or non-string field show plainly in a failure message.
  return value && value->string() ? *value->string() : "<not a string>";
}

class AnalyticsEventsTest : public GameTest {
 protected:
  void SetUp() override {
    // Set in SetUp, before any test calls launch, so the game starts wired to the recorders.
    options.presenter = &popups;
    options.analytics = &events;
    options.urlOpener = &urls;
  }
  PopupRecorder popups;
  EventRecorder events;
  UrlRecorder urls;
};

TEST_F(AnalyticsEventsTest, RatingFromTheDialogAndFromTheMenuOpenTheReviewPage) {
  launch(kStory);
  core().dialogs.rateGame();
  // Tapping the first button rates the game: the two dialog events come first, then the two rating
  // events.
  popups.tap(0);  // rate
  EXPECT_EQ(events.names(),
            (Strings{"Окно оценки", "Окно оценки (Оценить игру)", "Оценка", "Оценка (ВСЕ)"}));
  EXPECT_EQ(events.events[2].attributes,
            (AnalyticsSink::Attributes{{"Окно", std::string("Из диалога")}}));
  // Play time is required to be present, but its value is not pinned here.
  EXPECT_EQ(events.events[3].attributes.count("Время в игре (минуты)"), 1u);
  EXPECT_EQ(urls.opened, (Strings{RateUtils::reviewURL()}));
  EXPECT_TRUE(store.boolValue("isRated"));

  events.events.clear();
  // Resetting isRated lets the test see that the menu path sets it again.
  store.setBool("isRated", false);
  core().rateUtils.rate(true);
  EXPECT_EQ(events.names(), (Strings{"Оценка", "Оценка (ВСЕ)"}));
  EXPECT_EQ(events.events[0].attributes,
            (AnalyticsSink::Attributes{{"Окно", std::string("Из меню")}}));
  EXPECT_EQ(urls.opened.size(), 2u);
  EXPECT_EQ(urls.opened.back(), RateUtils::reviewURL());
  EXPECT_TRUE(store.boolValue("isRated"));
  // The review link must be an https address.
  EXPECT_EQ(RateUtils::reviewURL().rfind("https://", 0), 0u);
}

TEST_F(AnalyticsEventsTest, DownloadingTheCompanionGameOpensItsPage) {
  launch(kStory);
  core().dialogs.showDuskwaterPromo(true);
  popups.tap(0);
  EXPECT_EQ(urls.opened, (Strings{RateUtils::duskwaterStoreURL()}));
  EXPECT_EQ(events.names(), (Strings{"Промо окно (из настроек) Duskwater",
                                     "Промо окно (из настроек) Duskwater (Загрузить)"}));
  EXPECT_EQ(events.events[0].attributes,
            (AnalyticsSink::Attributes{{"Кнопка", std::string("Загрузить")}}));
}

// The file the game writes, from a real play: each line one event.
TEST_F(AnalyticsEventsTest, APlayToAHappyEndingIsWrittenAsJsonLines) {
  const auto folder = freshTestFolder("analytics");
  ManualClock clock;
  clock.seconds = 1714593600;  // 2024-05-01T20:00:00Z
  JsonlAnalyticsSink sink(folder, clock, nullptr);
  options.analytics = &sink;
  options.clock = &clock;
  launch(kStory);
  settle();
  // 90 s pass before the choice, so the happy-end event carries 1.5 minutes and a time 90 s after
  // the start.
  clock.seconds += 90;
  ASSERT_TRUE(game->choose(0));
  settle();
  ASSERT_TRUE(game->atEnding());

  const auto lines = jsonLines(folder / "analytics.jsonl");
  // Exactly two events: the numbered happy ending first, then the general one.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(stringOf(field(lines[0], "name")), "Happy End 1");
  EXPECT_EQ(stringOf(field(lines[1], "name")), "Happy End");
  EXPECT_EQ(stringOf(field(lines[0], "time")), "2024-05-01T20:01:30Z");
  const auto* attributes = field(lines[0], "attributes");
  ASSERT_TRUE(attributes && attributes->object());
  EXPECT_EQ(stringOf(field(*attributes, "Блок и Пункт")), "Блок 0 - Пункт 1");
  const auto* ends = field(*attributes, "Количество открытых концовок");
  ASSERT_TRUE(ends && ends->integer());
  EXPECT_EQ(*ends->integer(), 1);
  const auto* minutes = field(*attributes, "Время в игре (минуты)");
  ASSERT_TRUE(minutes && std::holds_alternative<double>(minutes->data));
  EXPECT_DOUBLE_EQ(std::get<double>(minutes->data), 1.5);
  fs::remove_all(folder);
}

struct Run {
  int status;
  std::string out;
};

// Runs the built binary in folder through the shell with stderr discarded. The status is -1 when
// the process did not exit normally.
Run chatfic(const std::string& arguments, const fs::path& folder) {
  const std::string command =
      "cd '" + folder.string() + "' && " + KORVALE_CHATFIC + " " + arguments + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
    out.append(buffer.data(), n);
  }
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(ChatficAnalytics, RunWritesEventsOnlyWhenAsked) {
  const auto folder = freshTestFolder("chatfic-analytics");
  std::ofstream(folder / "story.txt") << kStory;

  const auto plain = chatfic("run story.txt --choose 0", folder);
  ASSERT_EQ(plain.status, 0);
  // Without --analytics, only the story file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // The out folder does not exist yet, so the run must create it.
  const auto asked = chatfic("run story.txt --choose 0 --analytics out/events.jsonl", folder);
  ASSERT_EQ(asked.status, 0);
  EXPECT_EQ(asked.out, plain.out);  // the transcript is the same either way
  const auto lines = jsonLines(folder / "out" / "events.jsonl");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(stringOf(field(lines[0], "name")), "Happy End 1");
  EXPECT_EQ(stringOf(field(lines[1], "name")), "Happy End");

  // A missing or empty analytics path is a usage error, with exit status 2.
  EXPECT_EQ(chatfic("run story.txt --analytics", folder).status, 2);
  EXPECT_EQ(chatfic("run story.txt --analytics=", folder).status, 2);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace korvale::testing
