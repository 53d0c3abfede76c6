#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/TANotification.h"
#include "engine/Phrase.h"
#include "engine/StoryPorts.h"
#include "platform/Clock.h"
#include "platform/RecordingNotificationCenter.h"

namespace korvale {
namespace {

// A transcript that only answers what the reminders ask: its last entry.
class LastEntryTranscript final : public Transcript {
 public:
  // The stored entry may be null, which is how the "empty transcript" case is built.
  explicit LastEntryTranscript(std::shared_ptr<Phrase> last) : last_(std::move(last)) {}
  // Every other override does nothing or returns a fixed value, so only lastPhrase differs from
  // one case to the next.
  void addPhrase(const std::shared_ptr<Phrase>&) override {}
  void chooseButton(const std::shared_ptr<Button>&) override {}
  std::shared_ptr<Phrase> lastPhrase() const override { return last_; }
  std::vector<std::shared_ptr<Button>> offeredButtons() const override { return {}; }
  bool lastPhraseWasRead() const override { return true; }
  void setLastPhraseWasRead(bool) override {}
  void setEditing(bool, bool) override {}
  void clear() override {}
  void reloadAll() override {}

 private:
  std::shared_ptr<Phrase> last_;
};

// Builds a last entry whose type and isHappyEnd flag are the only inputs the ending cases vary;
// its text and the third argument stay fixed.
std::shared_ptr<Phrase> entry(Phrase::Type type, bool happy) {
  auto phrase = std::make_shared<Phrase>("The end", type, 0);
  phrase->isHappyEnd = happy;
  return phrase;
}

// Hands out the scripted draws in order and writes down the bound of each.
struct ScriptedRandom {
  ScriptedRandom() = default;
  // The draws are handed out front to back, one per call of the source.
  explicit ScriptedRandom(std::vector<std::uint64_t> scripted) : draws(std::move(scripted)) {}
  std::vector<std::uint64_t> draws;
  // Each bound the scheduler asked for, in order, so a test can check how many draws were made and
  // over what range.
  std::vector<std::uint64_t> bounds;
  std::size_t next = 0;
  // The lambda captures this, so the ScriptedRandom must outlive any scheduler holding the source.
  // Each test declares it before the scheduler, so it is destroyed after it.
  TANotification::RandomBelow source() {
    return [this](std::uint64_t bound) {
      bounds.push_back(bound);
      // Once the script runs out every draw is 0, so a default-built ScriptedRandom answers 0 to
      // every bound.
      return next < draws.size() ? draws[next++] : 0;
    };
  }
};

// Maps a reminder number to its body. expectReminders rebuilds the same string from the
// identifier's number, so a body attached to the wrong reminder is caught.
std::string text(int n) {
  return "reminder text " + std::to_string(n);
}

// ICU's createTimeZone returns a new zone that the caller owns; wrapping it at once gives it a
// single owner.
std::unique_ptr<icu::TimeZone> zone(const char* id) {
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(id));
}

constexpr double kMoscowMay1At2300 = 1714593600;  // 2024-05-01 23:00 in Moscow (UTC+3)

// One expected reminder: its identifier and the local wall time it should fire at.
struct Expected {
  std::string identifier;
  LocalDateTime fireTime;
};

// Order matters: pending reminders are compared index by index with the expected list. The size is
// checked with ASSERT first, so the loop never indexes past the end of pending.
void expectReminders(const std::vector<Reminder>& pending, const std::vector<Expected>& expected) {
  ASSERT_EQ(pending.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].identifier);
    // The number is the suffix after the prefix, e.g. "notificationID_10" gives 10, whose body
    // must be "reminder text 10".
    const auto n = std::stoi(expected[i].identifier.substr(std::string("notificationID_").size()));
    EXPECT_EQ(pending[i].identifier, expected[i].identifier);
    EXPECT_EQ(pending[i].body, text(n));
    EXPECT_EQ(pending[i].sound, "rewind.mp3");
    EXPECT_EQ(pending[i].badge, 1);
    EXPECT_EQ(pending[i].fireTime, expected[i].fireTime);
    // Read in the player's zone, not the service manager's.
    EXPECT_EQ(pending[i].timeZone, "Europe/Moscow");
  }
}

// The first three shuffled numbers give the first three reminders; the fourth is always number 10.
// They fire one, four, ten and thirty days after now, each at 19:30.
TEST(TANotification, LeavesFourRemindersAtHalfPastSevenOnTheirDays) {
  RecordingNotificationCenter center;
  ManualClock clock;
  clock.seconds = kMoscowMay1At2300;
  // Nine draws, one for each bound from 10 down to 2, in the order the shuffle asks for them.
  ScriptedRandom random({3, 0, 7, 1, 2, 0, 3, 1, 1});
  TANotification notifications(center, clock, text, random.source(), zone("Europe/Moscow"));
  // A non-zero badge beforehand shows that scheduling clears it, rather than merely leaving it at
  // 0.
  center.badge = 5;

  notifications.scheduleNotifications(nullptr);

  // A Fisher-Yates pass over 0-9 draws from 10 choices down to 2; these draws
  // turn 0-9 into 4 5 6 9 8 2 1 7 0 3.
  EXPECT_EQ(random.bounds, (std::vector<std::uint64_t>{10, 9, 8, 7, 6, 5, 4, 3, 2}));
  // 23:00 plus a day is 23:00 the next day: the reminder moves back to 19:30.
  expectReminders(center.pending, {{"notificationID_4", {2024, 5, 2, 19, 30, 0}},
                                   {"notificationID_5", {2024, 5, 5, 19, 30, 0}},
                                   {"notificationID_6", {2024, 5, 11, 19, 30, 0}},
                                   {"notificationID_10", {2024, 5, 31, 19, 30, 0}}});
  EXPECT_EQ(center.badge, 0);
  // The clearing calls must come before any reminder is added, so no reminder left over from an
  // older set survives.
  const std::vector<std::string> first(center.calls.begin(), center.calls.begin() + 3);
  EXPECT_EQ(first,
            (std::vector<std::string>{"removeAllPending", "removeAllDelivered", "setBadge 0"}));
}

// A second call starts again from the numbers 0-9 with fresh draws; it does not go on from the
// first call's result.
TEST(TANotification, ASecondCallReplacesTheSetWithNewDraws) {
  RecordingNotificationCenter center;
  ManualClock clock;
  clock.seconds = kMoscowMay1At2300;
  // The first nine draws repeat the previous test; the nine zeros drive the second call.
  ScriptedRandom random({3, 0, 7, 1, 2, 0, 3, 1, 1, /* second call: */ 0, 0, 0, 0, 0, 0, 0, 0, 0});
  TANotification notifications(center, clock, text, random.source(), zone("Europe/Moscow"));

  notifications.scheduleNotifications(nullptr);
  // One minute later it is 23:01, still the same local day, so the fire days and the 19:30 times
  // are unchanged.
  clock.seconds += 60;
  notifications.scheduleNotifications(nullptr);

  // Nine draws per call, 9 + 9 = 18.
  EXPECT_EQ(random.bounds.size(), 18u);
  // Swapping each place with the first turns 0-9 into 1 2 3 ... 9 0.
  expectReminders(center.pending, {{"notificationID_1", {2024, 5, 2, 19, 30, 0}},
                                   {"notificationID_2", {2024, 5, 5, 19, 30, 0}},
                                   {"notificationID_3", {2024, 5, 11, 19, 30, 0}},
                                   {"notificationID_10", {2024, 5, 31, 19, 30, 0}}});
  // The old set was cancelled before the new one was added.
  EXPECT_EQ(center.calls[7], "removeAllPending");
}

// The last entry of the transcript picks the set. A happy ending leaves only reminders 11 and 12.
// A bad ending keeps only the odd drawn numbers: from 4 5 6 9 8 2 1 7 0 3 it takes 5 9 1, then 10.
// Any other ending, or no last entry at all, gives the normal 4 5 6 10.
TEST(TANotification, TheEndingDecidesTheSchedule) {
  struct Case {
    const char* name;
    std::shared_ptr<Phrase> last;
    // False passes no transcript at all, which is a different case from a transcript whose last
    // entry is null.
    bool transcript;
    std::vector<std::string> identifiers;
  };
  const std::vector<Case> cases = {
      {"happy ending",
       entry(Phrase::Type::newGameButtons, true),
       true,
       {"notificationID_11", "notificationID_12"}},
      // The shuffle gives 4 5 6 9 8 2 1 7 0 3; after a bad ending Nika's even
      // numbers are passed over.
      {"bad ending",
       entry(Phrase::Type::newGameButtons, false),
       true,
       {"notificationID_5", "notificationID_9", "notificationID_1", "notificationID_10"}},
      {"a narration line",
       entry(Phrase::Type::writer, false),
       true,
       {"notificationID_4", "notificationID_5", "notificationID_6", "notificationID_10"}},
      {"a message",
       entry(Phrase::Type::character, false),
       true,
       {"notificationID_4", "notificationID_5", "notificationID_6", "notificationID_10"}},
      {"empty transcript",
       nullptr,
       true,
       {"notificationID_4", "notificationID_5", "notificationID_6", "notificationID_10"}},
      {"no transcript yet",
       nullptr,
       false,
       {"notificationID_4", "notificationID_5", "notificationID_6", "notificationID_10"}},
  };
  // Each case gets a fresh center, clock and random source, so no case sees another's reminders or
  // draws.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingNotificationCenter center;
    ManualClock clock;
    clock.seconds = kMoscowMay1At2300;
    ScriptedRandom random({3, 0, 7, 1, 2, 0, 3, 1, 1});
    TANotification notifications(center, clock, text, random.source(), zone("Europe/Moscow"));
    LastEntryTranscript transcript(c.last);

    notifications.scheduleNotifications(c.transcript ? &transcript : nullptr);

    std::vector<std::string> identifiers;
    for (const auto& reminder : center.pending) identifiers.push_back(reminder.identifier);
    EXPECT_EQ(identifiers, c.identifiers);
    // The random source advances the same way for every case, even when the happy-ending set uses
    // none of the draws.
    EXPECT_EQ(random.bounds.size(), 9u);  // drawn whatever the ending
  }

  // With a default ScriptedRandom every draw is 0, which cannot affect the happy-ending pair, and
  // the full check then covers their bodies and fire times.
  RecordingNotificationCenter center;
  ManualClock clock;
  clock.seconds = kMoscowMay1At2300;
  ScriptedRandom random;
  TANotification notifications(center, clock, text, random.source(), zone("Europe/Moscow"));
  LastEntryTranscript happy(entry(Phrase::Type::newGameButtons, true));
  notifications.scheduleNotifications(&happy);
  // Reminder 11 fires ten days on and reminder 12 thirty days on, both at 19:30.
  expectReminders(center.pending, {{"notificationID_11", {2024, 5, 11, 19, 30, 0}},
                                   {"notificationID_12", {2024, 5, 31, 19, 30, 0}}});
}

// With real random draws, the three shuffled reminders must be three different numbers from 0 to 9
// in every round, and each number must lead about equally often.
TEST(TANotification, ThreeDifferentNumbersFromZeroToNineEveryTime) {
  RecordingNotificationCenter center;
  ManualClock clock;
  // A fixed seed makes the 3000 rounds the same on every run.
  std::mt19937_64 engine(7);
  TANotification notifications(
      center, clock, text,
      [&engine](std::uint64_t bound) {
        // The source must answer within [0, bound). uniform_int_distribution includes both of its
        // ends, hence bound - 1.
        return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(engine);
      },
      zone("UTC"));
  std::vector<int> firstCounts(10, 0);
  // Each round replaces the previous set, so pending always holds that round's four reminders
  // only.
  for (int round = 0; round < 3000; ++round) {
    notifications.scheduleNotifications(nullptr);
    ASSERT_EQ(center.pending.size(), 4u);
    std::set<int> drawn;
    for (std::size_t i = 0; i < 3; ++i) {
      // 15 is the length of "notificationID_", so the substring is the number alone.
      const int n = std::stoi(center.pending[i].identifier.substr(15));
      ASSERT_GE(n, 0);
      ASSERT_LE(n, 9);
      drawn.insert(n);
    }
    // A set of three elements shows that no number was drawn twice.
    ASSERT_EQ(drawn.size(), 3u);
    ++firstCounts[std::stoi(center.pending[0].identifier.substr(15))];
  }
  // Each number leads about a tenth of the time (300 expected).
  for (int n = 0; n < 10; ++n) {
    // The window 220 to 380 around the expected 300 leaves room for chance while catching a
    // shuffle that favours some positions.
    EXPECT_GT(firstCounts[n], 220) << n;
    EXPECT_LT(firstCounts[n], 380) << n;
  }
}

// After a bad ending the three drawn reminders are the narrator's (odd
// numbers), still three different ones, each as likely to come first.
TEST(TANotification, AfterABadEndingOnlyTheNarratorReminds) {
  RecordingNotificationCenter center;
  ManualClock clock;
  std::mt19937_64 engine(11);
  TANotification notifications(
      center, clock, text,
      [&engine](std::uint64_t bound) {
        return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(engine);
      },
      zone("UTC"));
  // The same bad-ending transcript is reused in every round; its last entry never changes.
  LastEntryTranscript badEnd(entry(Phrase::Type::newGameButtons, false));
  std::vector<int> firstCounts(10, 0);
  for (int round = 0; round < 3000; ++round) {
    notifications.scheduleNotifications(&badEnd);
    ASSERT_EQ(center.pending.size(), 4u);
    std::set<int> drawn;
    for (std::size_t i = 0; i < 3; ++i) {
      const int n = std::stoi(center.pending[i].identifier.substr(15));
      // Only the odd numbers are ever drawn: 1, 3, 5, 7 and 9.
      ASSERT_TRUE(n == 1 || n == 3 || n == 5 || n == 7 || n == 9) << n;
      drawn.insert(n);
    }
    ASSERT_EQ(drawn.size(), 3u);
    // Reminder 10 stays fourth even after a bad ending.
    EXPECT_EQ(center.pending[3].identifier, "notificationID_10");
    ++firstCounts[std::stoi(center.pending[0].identifier.substr(15))];
  }
  // Each of the five leads about a fifth of the time (600 expected).
  for (const int n : {1, 3, 5, 7, 9}) {
    // With five candidates, each should lead about 600 of the 3000 rounds; the window is 500 to
    // 700.
    EXPECT_GT(firstCounts[n], 500) << n;
    EXPECT_LT(firstCounts[n], 700) << n;
  }
}

// The offsets are elapsed seconds, so a day with a clock change moves the
// reminder's day with it: 23:00 before the spring change plus 86400 seconds
// is already 00:00 two days on.
TEST(TANotification, FireDayFollowsElapsedSecondsAcrossClockChanges) {
  // now is in epoch seconds, seconds is the offset to add, and expected is the local wall time the
  // reminder should fire at.
  struct Case {
    const char* zone;
    double now;
    double seconds;
    LocalDateTime expected;
  };
  // Autumn: 23:00 plus 86400 s with an hour gained is 22:00 the next day, so it fires at 19:30
  // that day. New York: 00:10 plus a day is 00:10 the next day, and the reminder fires at 19:30 of
  // that day, later than the moment reached. 345600 s is four days, 2592000 s thirty days.
  const std::vector<Case> cases = {
      {"Europe/Berlin", 1711836000, 86400, {2024, 4, 1, 19, 30, 0}},  // 2024-03-30 23:00 CET
      {"Europe/Berlin", 1711836000, 345600, {2024, 4, 4, 19, 30, 0}},
      {"Europe/Berlin", 1729976400, 86400, {2024, 10, 27, 19, 30, 0}},   // 2024-10-26 23:00 CEST
      {"America/New_York", 1735621800, 86400, {2025, 1, 1, 19, 30, 0}},  // 2024-12-31 00:10
      {"Pacific/Auckland", 1714521600, 2592000, {2024, 5, 31, 19, 30, 0}},
      {"UTC", 0, 86400, {1970, 1, 2, 19, 30, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.now));
    RecordingNotificationCenter center;
    ManualClock clock;
    clock.seconds = c.now;
    TANotification notifications(
        center, clock, text, [](std::uint64_t) { return 0; }, zone(c.zone));
    notifications.scheduleNotification(3, c.seconds);
    ASSERT_EQ(center.pending.size(), 1u);
    // A single call leaves exactly one reminder, named after the number passed in.
    EXPECT_EQ(center.pending[0].identifier, "notificationID_3");
    // The time of day is always replaced by 19:30 on whatever local day the offset lands on.
    EXPECT_EQ(center.pending[0].fireTime, c.expected);
  }
}

}  // namespace
}  // namespace korvale
