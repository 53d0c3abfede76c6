/*
 * Tests what the game does from launch until the story's first choice: on a first run a question
 * about reminders must be answered before any message is shown, and the answer is kept in the
 * settings store under the AppDelegate keys. Later tests check that the answer decides which
 * reminders are left when the app goes to the background, and in which language. StartupTest wires
 * a manual clock, popup, analytics, notification and URL doubles into the options in SetUp;
 * launch() takes those options, so any test that swaps one does so before calling it. The last
 * test replaces the store and audio with logging doubles to check the order of the launch steps.
 */
#include <algorithm>
#include <set>

#include "app/AppDelegate.h"
#include "platform/RecordingNotificationCenter.h"
#include "support/GameHarness.h"
#include "support/ServiceDoubles.h"

namespace korvale::testing {
namespace {

using Strings = std::vector<std::string>;

// Two messages, then a happy and a bad way out.
const char* kStory =
    "::block 0 A\n::0\none\ntwo\n::buttons\n[Home] >> 1\n[Down] >> 2\n"
    "::1\n::happy_end\nHome at last.\n::2\n::end\nLost.";
// Everything shown() returns once the story reaches its first choice: both message lines, then
// both buttons. No test chooses before comparing, so nothing past the choice appears.
const Strings kStoryUntilTheChoice = {"character: one", "character: two", "button: Home",
                                      "button: Down"};

constexpr double kMoscowMay1At2300 = 1714593600;  // 2024-05-01 23:00 in Moscow (UTC+3)

class StartupTest : public GameTest {
 protected:
  // The clock is fixed at 23:00 local time in the same zone as the game's time zone, so the
  // reminder times checked later are exact.
  void SetUp() override {
    clock.seconds = kMoscowMay1At2300;
    options.clock = &clock;
    options.presenter = &popups;
    options.analytics = &events;
    options.notifications = &center;
    options.urlOpener = &urls;
    options.timeZone = "Europe/Moscow";
  }
  AppDelegate& app() { return core().appDelegate; }
  // The player already answered the question on an earlier run.
  void answeredBefore(bool allowed) {
    // With the answered key set, launch asks nothing, and the allowed key alone decides whether
    // reminders are left.
    store.setBool(AppDelegate::kPermissionAnsweredKey, true);
    store.setBool(AppDelegate::kRemindersAllowedKey, allowed);
  }
  Strings pendingIdentifiers() const {
    Strings out;
    for (const auto& reminder : center.pending) out.push_back(reminder.identifier);
    return out;
  }
  // Counts the view's "insert N fade" operations for one row, so a story started twice shows up as
  // two insertions of the same row.
  std::size_t rowInsertions(int row) const {
    const std::string insert = "insert " + std::to_string(row) + " fade";
    return static_cast<std::size_t>(
        std::count(game->view.operations.begin(), game->view.operations.end(), insert));
  }

  ManualClock clock;
  PopupRecorder popups;
  EventRecorder events;
  RecordingNotificationCenter center;
  UrlRecorder urls;
};

TEST_F(StartupTest, AFirstLaunchAsksFirstAndTheStoryStartsOnceAfterTheAnswer) {
  launch(kStory);
  settle();
  EXPECT_TRUE(chat().phrases.empty());
  EXPECT_FALSE(core().notificationPermissionAnswered);
  ASSERT_EQ(popups.shown.size(), 1u);
  const Popup& question = popups.shown[0];
  EXPECT_EQ(question.kind, Popup::Kind::message);
  EXPECT_EQ(question.title, "REMIND ME TO COME BACK?");
  EXPECT_EQ(popups.buttonTitles(0), (Strings{"NOT NOW", "ALLOW"}));
  EXPECT_EQ(question.buttons[0].style, Popup::Button::Style::cancel);
  EXPECT_EQ(question.appearance, (PopupAppearance{"#546979", "#11756C", "#FFA700", "#546979"}));

  // The window is hidden and shown again while the question is open: the
  // story still waits, and nothing is left for the player yet.
  app().didEnterBackground();
  app().didBecomeActive();
  settle();
  EXPECT_TRUE(chat().phrases.empty());
  EXPECT_TRUE(center.pending.empty());

  // The buttons are ordered {"NOT NOW", "ALLOW"}, so index 1 allows. The repeated didBecomeActive
  // calls then check that the story starts only once: each row is inserted exactly once.
  popups.tap(1);  // allow
  app().didBecomeActive();
  app().didBecomeActive();
  settle();
  EXPECT_TRUE(core().notificationPermissionAnswered);
  EXPECT_EQ(shown(), kStoryUntilTheChoice);
  EXPECT_EQ(rowInsertions(0), 1u);
  EXPECT_EQ(rowInsertions(1), 1u);
  EXPECT_TRUE(core().remindersAllowed());
  EXPECT_TRUE(store.boolValue(AppDelegate::kPermissionAnsweredKey));
}

TEST_F(StartupTest, TheQuestionWaitsForTheChatToBeOnScreen) {
  // Launched, but the menu covers the chat before the question is put.
  GameTest::launch(kStory);
  core().chatScreen.didDisappear();
  // Moving off the chat and onto the menu before settle leaves the question nowhere to appear, so
  // it must wait.
  core().dialogs.presenter = Dialogs::Screen::menu;
  settle();
  EXPECT_TRUE(popups.shown.empty());
  EXPECT_TRUE(chat().phrases.empty());

  // Back on the chat: asked now, once, however often the chat appears.
  core().chatScreen.willAppear();
  core().chatScreen.didAppear();
  // didAppear is called twice to prove the question is still put once.
  core().chatScreen.didAppear();
  settle();
  ASSERT_EQ(popups.shown.size(), 1u);
  popups.tap(0);  // not now
  settle();
  EXPECT_EQ(shown(), kStoryUntilTheChoice);
  // After the answer, the chat appearing again puts up no new question.
  core().chatScreen.didAppear();
  settle();
  EXPECT_TRUE(popups.shown.empty());
}

TEST_F(StartupTest, TheMenuSwitchBeforeTheQuestionAnswersIt) {
  GameTest::launch(kStory);
  core().chatScreen.didDisappear();
  core().dialogs.presenter = Dialogs::Screen::menu;
  settle();
  // Turning the menu switch counts as the answer: the story plays once the chat is back, and no
  // popup is ever shown.
  core().setRemindersAllowed(true);  // the switch in the menu
  settle();
  EXPECT_TRUE(chat().phrases.empty());  // not under the menu
  core().chatScreen.willAppear();
  core().chatScreen.didAppear();
  settle();
  EXPECT_TRUE(popups.shown.empty());
  EXPECT_TRUE(core().notificationPermissionAnswered);
  EXPECT_EQ(shown(), kStoryUntilTheChoice);
  app().didEnterBackground();
  // Reminders were allowed by the switch, so entering the background leaves all four.
  EXPECT_EQ(center.pending.size(), 4u);
}

TEST_F(StartupTest, TheAnswerIsKeptAndDecidesWhetherRemindersAreLeft) {
  struct Case {
    const char* name;
    int button;  // -1: closed without a button
    bool allowed;
  };
  for (const Case c :
       {Case{"allow", 1, true}, Case{"not now", 0, false}, Case{"closed another way", -1, false}}) {
    SCOPED_TRACE(c.name);
    // Fixture members outlive each pass of the loop, so the game, store, reminders and popups are
    // reset before each case runs alone.
    game.reset();
    store = MemorySettingsStore();
    center.pending.clear();
    popups.shown.clear();

    launch(kStory);
    settle();
    ASSERT_EQ(popups.shown.size(), 1u);
    // A negative button stands for closing the popup without a button; the test expects this to be
    // kept as answered, with reminders not allowed.
    if (c.button < 0) {
      popups.dismiss();
    } else {
      popups.tap(static_cast<std::size_t>(c.button));
    }
    settle();
    EXPECT_EQ(shown(), kStoryUntilTheChoice);
    EXPECT_TRUE(store.boolValue(AppDelegate::kPermissionAnsweredKey));
    EXPECT_EQ(core().remindersAllowed(), c.allowed);
    app().didEnterBackground();
    EXPECT_EQ(center.pending.size(), c.allowed ? 4u : 0u);

    // A later launch asks nothing and plays at once; reminders as answered.
    center.pending.clear();
    // The second launch reads the answer from the same store, so no popup is shown and the
    // reminders follow the first answer.
    launch(kStory);
    settle();
    EXPECT_TRUE(popups.shown.empty());
    EXPECT_EQ(shown(), kStoryUntilTheChoice);
    app().didEnterBackground();
    EXPECT_EQ(center.pending.size(), c.allowed ? 4u : 0u);
  }
}

TEST_F(StartupTest, WithNothingToAskTheStoryStartsAtOnce) {
  struct Case {
    const char* name;
    bool reminders;
    bool popups;
  };
  for (const Case c : {Case{"no reminders on this platform", false, true},
                       Case{"no popups (the authors' tool)", true, false}}) {
    SCOPED_TRACE(c.name);
    game.reset();
    store = MemorySettingsStore();
    popups.shown.clear();
    // A null notification center or presenter leaves nothing to ask. The core treats the question
    // as answered so the story can start, but the store gets no key and reminders stay off.
    options.notifications = c.reminders ? &center : nullptr;
    options.presenter = c.popups ? &popups : nullptr;
    launch(kStory);
    settle();
    EXPECT_TRUE(core().notificationPermissionAnswered);
    EXPECT_TRUE(popups.shown.empty());
    EXPECT_EQ(shown(), kStoryUntilTheChoice);
    // Nothing was answered for the player.
    EXPECT_FALSE(store.value(AppDelegate::kPermissionAnsweredKey));
    EXPECT_FALSE(core().remindersAllowed());
  }
}

TEST_F(StartupTest, TheMenuCanChangeTheAnswer) {
  answeredBefore(true);
  launch(kStory);
  settle();
  app().didEnterBackground();
  EXPECT_EQ(center.pending.size(), 4u);
  app().didBecomeActive();
  EXPECT_EQ(center.pending.size(), 4u);  // pending ones survive the return

  core().setRemindersAllowed(false);
  // Turning reminders off takes the pending ones down at once. Turning them on leaves nothing
  // until the next entry into the background.
  EXPECT_EQ(center.calls.back(), "removeAllPending");
  EXPECT_TRUE(center.pending.empty());
  EXPECT_FALSE(store.boolValue(AppDelegate::kRemindersAllowedKey));
  app().didEnterBackground();
  EXPECT_TRUE(center.pending.empty());

  app().didBecomeActive();
  core().setRemindersAllowed(true);
  EXPECT_TRUE(center.pending.empty());  // left at the next entry into the background
  app().didEnterBackground();
  EXPECT_EQ(center.pending.size(), 4u);
}

TEST_F(StartupTest, EnteringTheBackgroundReplacesThePendingReminders) {
  answeredBefore(true);
  launch(kStory);
  settle();
  center.calls.clear();

  // Each entry into the background first clears what is pending, what was delivered and the badge,
  // in that order, and then leaves four new reminders.
  app().didEnterBackground();
  EXPECT_FALSE(center.foreground);
  ASSERT_EQ(center.pending.size(), 4u);
  EXPECT_EQ(center.calls[0], "removeAllPending");
  EXPECT_EQ(center.calls[1], "removeAllDelivered");
  EXPECT_EQ(center.calls[2], "setBadge 0");
  // Each reminder is at 19:30 local time, 1, 4, 10 and 30 days after the clock's day. The first
  // moves from 23:00 to 19:30 of the following day.
  const LocalDateTime expectedTimes[] = {{2024, 5, 2, 19, 30, 0},
                                         {2024, 5, 5, 19, 30, 0},  // 23:00 → 19:30 the next day
                                         {2024, 5, 11, 19, 30, 0},
                                         {2024, 5, 31, 19, 30, 0}};
  std::set<std::string> drawn;
  for (std::size_t i = 0; i < 4; ++i) {
    const Reminder& reminder = center.pending[i];
    SCOPED_TRACE(reminder.identifier);
    EXPECT_EQ(reminder.fireTime, expectedTimes[i]);
    EXPECT_EQ(reminder.sound, "rewind.mp3");
    EXPECT_EQ(reminder.badge, 1);
    // The suffix after "notificationID_" selects the localized body "notification_<n>". The first
    // three are drawn from below 10 and must all differ (the set ends at size 3); the fourth is
    // always 10.
    const std::string n = reminder.identifier.substr(std::string("notificationID_").size());
    EXPECT_EQ(reminder.body, core().localization.localizedString("notification_" + n));
    EXPECT_FALSE(reminder.body.empty());
    if (i < 3) {
      EXPECT_LT(std::stoi(n), 10);
      drawn.insert(n);
    } else {
      EXPECT_EQ(n, "10");
    }
  }
  EXPECT_EQ(drawn.size(), 3u);

  // Twice in a row: one set, drawn afresh.
  app().didEnterBackground();
  EXPECT_EQ(center.pending.size(), 4u);
  EXPECT_EQ(center.pending.back().identifier, "notificationID_10");

  // Back in the game: shown ones are taken down, the badge cleared, the
  // pending ones kept.
  center.calls.clear();
  app().didBecomeActive();
  EXPECT_TRUE(center.foreground);  // a reminder due now is not shown
  EXPECT_EQ(center.calls, (Strings{"removeAllDelivered", "setBadge 0"}));
  EXPECT_EQ(center.pending.size(), 4u);

  // After a happy ending only the two late ones.
  ASSERT_TRUE(game->choose(0));
  settle();
  ASSERT_TRUE(game->atEnding());
  app().didEnterBackground();
  EXPECT_EQ(pendingIdentifiers(), (Strings{"notificationID_11", "notificationID_12"}));
  EXPECT_EQ(center.pending[0].fireTime, (LocalDateTime{2024, 5, 11, 19, 30, 0}));
  EXPECT_EQ(center.pending[1].fireTime, (LocalDateTime{2024, 5, 31, 19, 30, 0}));
}

TEST_F(StartupTest, RemindersSpeakThePlayersLanguage) {
  answeredBefore(true);
  launch(kStory);
  settle();
  // The language is changed after launch, and the reminders left at the next background entry use
  // it.
  core().setLanguage("ru");
  app().didEnterBackground();
  ASSERT_EQ(center.pending.size(), 4u);
  EXPECT_EQ(center.pending.back().body,
            "Давно тебя не было. Перевал всё так же в снегу, а история ждёт тебя на том же "
            "месте.");
}

// A store that writes down each key read, for the order of the launch.
class ReadLoggingStore final : public SettingsStore {
 public:
  explicit ReadLoggingStore(Strings& log) : log_(log) {}
  std::optional<Value> value(std::string_view key) const override {
    log_.push_back("read " + std::string(key));
    return inner_.value(key);
  }
  void setValue(std::string_view key, const Value& value) override { inner_.setValue(key, value); }
  void remove(std::string_view key) override { inner_.remove(key); }
  std::vector<Value> list(std::string_view key) const override {
    log_.push_back("read " + std::string(key));
    return inner_.list(key);
  }
  bool apply(const Batch& batch) override { return inner_.apply(batch); }

 private:
  Strings& log_;
  MemorySettingsStore inner_;
};

class LoadLoggingAudio final : public AudioBackend {
 public:
  explicit LoadLoggingAudio(Strings& log) : log_(log) {}
  std::unique_ptr<AudioPlayer> load(const std::filesystem::path& file, std::string&) override {
    log_.push_back("sound " + file.stem().string());
    return std::make_unique<RecordingAudio::Player>(audio_, file.stem().string());
  }

 private:
  Strings& log_;
  RecordingAudio audio_;
};

TEST(Launch, RunsItsStepsInOrderAndReportsAnEarlierCrashOnce) {
  Strings log;
  ReadLoggingStore store(log);
  CrashReportingDouble crashes;
  crashes.log = &log;
  // A crash report is waiting from an earlier run. Its signal and time must come back as the
  // attributes of the one analytics event.
  crashes.pending = CrashReport{"SIGSEGV", "2024-05-01T19:30:00Z"};
  EventRecorder events;
  events.log = &log;
  LoadLoggingAudio audio(log);
  PopupRecorder popups;
  RecordingNotificationCenter center;
  HeadlessGame::Options options;
  options.crashReporting = &crashes;
  options.analytics = &events;
  options.audio = &audio;
  options.presenter = &popups;
  options.notifications = &center;
  {
    HeadlessGame game(
        store, [](const std::string&) { return std::string(kStory); }, options);
    // The sound is still absent after construction and set by launch. Clearing the log next keeps
    // only the entries written during launch.
    EXPECT_FALSE(game.game.sound);
    log.clear();
    game.game.launch();
    ASSERT_TRUE(game.game.sound);
    EXPECT_EQ(game.game.dialogs.appearance.titleColour, "#546979");
  }
  // Returns the position of a line in the log. A missing line fails the check and yields the log's
  // size.
  const auto at = [&log](const std::string& line) {
    const auto it = std::find(log.begin(), log.end(), line);
    EXPECT_NE(it, log.end()) << line;
    return it - log.begin();
  };
  const auto started = at("crash reporter started");
  const auto taken = at("crash report taken");
  const auto reported = at("event Сбой игры");
  const auto counters = at("read minutesInGame");
  const auto question = at("read notificationPermissionAnswered");
  const auto saved = at("read progress");
  const auto sound = at("sound music_bg");
  // The launch order required: crash reporter started, report taken, event sent, time counter
  // read, question key read, saved progress read, music loaded.
  EXPECT_LT(started, taken);
  EXPECT_LT(taken, reported);
  EXPECT_LT(reported, counters);
  EXPECT_LT(counters, question);
  EXPECT_LT(question, saved);
  EXPECT_LT(saved, sound);
  ASSERT_EQ(events.events.size(), 1u);
  EXPECT_EQ(events.events[0].attributes,
            (AnalyticsSink::Attributes{{"Сигнал", std::string("SIGSEGV")},
                                       {"Время сбоя", std::string("2024-05-01T19:30:00Z")}}));

  // The next start finds no report: nothing more is sent.
  HeadlessGame again(
      store, [](const std::string&) { return std::string(kStory); }, options);
  // The same crash double is launched again. Its start count becomes 2, but the report was already
  // taken, so no second event is sent.
  again.game.launch();
  EXPECT_EQ(crashes.starts, 2);
  EXPECT_EQ(events.events.size(), 1u);
}

}  // namespace
}  // namespace korvale::testing
