/*
 * Checks when the promotion dialog appears: the remote configuration must switch it on, the
 * language must be Russian, and play time must be over thirty minutes. The fixture points the game
 * options at a manual clock, a popup recorder, an event recorder and a remote-configuration source
 * that the test answers by hand. start() stores the minutes played and relaunches a HeadlessGame
 * over the same store. Each test then settles the launch, answers the pending fetch with succeed
 * or fail, and checks the core's flags, the recorded popups and the stored "shown" flag.
 */
#include "app/RemoteConfig.h"
#include "platform/RemoteConfigSource.h"
#include "support/GameHarness.h"
#include "support/ServiceDoubles.h"

namespace korvale::testing {
namespace {

// A short two-message story, so the game has something to play while the fetch is still pending.
const char* kStory = "::block 0 A\n::0\none\ntwo";
const std::string kPromoOn =
    R"({"duskwater_promo":true,"duskwater_promo_message":"Новая игра от авторов!",)"
    R"("duskwater_promo_message_menu":"Duskwater — загрузить"})";
// Carries no message keys, so the menu message is expected to stay empty when the promotion is
// off.
const std::string kPromoOff = R"({"duskwater_promo":false})";

// The promotion's rules, with a remote configuration the test answers by hand.
class PromotionTest : public GameTest {
 protected:
  // The options are read when start() builds the game, so tests that swap the presenter or the
  // source do it before calling start().
  void SetUp() override {
    options.clock = &clock;
    options.presenter = &popups;
    options.analytics = &events;
    options.remoteConfig = &source;
    text = kStory;
  }
  // A launch with this much play behind it, in this language.
  void start(const std::string& lang, double minutes) {
    // Stored before the game is built, so this launch reads it as the play time already behind the
    // player.
    store.setDouble("minutesInGame", minutes);
    // The earlier game is destroyed first. The relaunch then sees whatever the earlier launch left
    // in the store, such as cached values or the shown flag.
    game.reset();
    game = std::make_unique<HeadlessGame>(
        store, [this](const std::string&) { return text; }, options);
    game->launch(lang);
  }
  std::size_t promotionsShown() const {
    std::size_t count = 0;
    // The bool adds 0 or 1, so only promotion popups are counted.
    for (const auto& popup : popups.shown) count += popup.kind == Popup::Kind::promotion;
    return count;
  }

  ManualClock clock;
  PopupRecorder popups;
  EventRecorder events;
  ManualRemoteConfigSource source;
};

TEST_F(PromotionTest, TheDialogNeedsThePromotionRussianAndMoreThanThirtyMinutes) {
  struct Case {
    const char* name;
    std::optional<std::string> document;  // none: the fetch fails
    const char* lang;
    double minutes;
    bool enabled;
    bool dialog;
  };
  // The threshold is strict: 31 minutes shows the dialog and exactly 30 does not. English keeps
  // the promotion enabled but shows no dialog.
  const Case cases[] = {
      {"on, Russian, 31 minutes", kPromoOn, "ru", 31, true, true},
      {"on, Russian, 12 minutes", kPromoOn, "ru", 12, true, false},
      {"on, Russian, exactly 30 minutes", kPromoOn, "ru", 30, true, false},
      {"on, English, 31 minutes", kPromoOn, "en", 31, true, false},
      {"off, Russian, 31 minutes", kPromoOff, "ru", 31, false, false},
      {"failed fetch, Russian, 31 minutes", std::nullopt, "ru", 31, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with a fresh game, store and popup list, so one case's shown flag or cache
    // cannot leak into the next.
    game.reset();
    store = MemorySettingsStore();
    popups.shown.clear();
    start(c.lang, c.minutes);
    settle();
    // Asserted rather than expected, because succeed() and fail() below need a pending fetch to
    // answer.
    ASSERT_TRUE(source.isFetching());
    EXPECT_FALSE(core().duskwaterPromoEnabled);  // off until the fetch completes
    if (c.document) {
      source.succeed(*c.document);
    } else {
      source.fail("no address");
    }
    EXPECT_EQ(core().duskwaterPromoEnabled, c.enabled);
    EXPECT_EQ(core().dialogs.duskwaterMenuMessage, c.enabled ? "Duskwater — загрузить" : "");
    EXPECT_EQ(promotionsShown(), c.dialog ? 1u : 0u);
    // The flag is stored only when the dialog is actually shown.
    EXPECT_EQ(store.boolValue("duskwaterPromoDialogShown"), c.dialog);
    if (c.dialog) {
      const Popup& promo = popups.shown.back();
      EXPECT_EQ(promo.message, "Новая игра от авторов!");
      EXPECT_EQ(promo.buttons.size(), 2u);   // not from the menu: no removal
      EXPECT_FALSE(core().story.isPlaying);  // over the chat, the story waits
    }
  }
}

TEST_F(PromotionTest, ShownOnceEverAfterTheThresholdOnALaterLaunch) {
  start("ru", 12);
  settle();
  source.succeed(kPromoOn);
  EXPECT_TRUE(core().duskwaterPromoEnabled);
  EXPECT_EQ(promotionsShown(), 0u);

  // A later launch within the hour: the cached values, and 31 minutes played.
  start("ru", 31);
  // fetchCount stays 1 after the settle, so the cached values turn the promotion on without a
  // second fetch.
  EXPECT_FALSE(core().duskwaterPromoEnabled);
  settle();
  EXPECT_EQ(source.fetchCount, 1);
  EXPECT_TRUE(core().duskwaterPromoEnabled);
  EXPECT_EQ(promotionsShown(), 1u);
  popups.tap(0);  // download
  popups.shown.clear();

  // At 45 minutes the thresholds all pass, yet the stored shown flag keeps the dialog from
  // appearing a second time.
  clock.seconds += 7200;  // the cache is old: fetched again
  start("ru", 45);
  settle();
  source.succeed(kPromoOn);
  EXPECT_EQ(source.fetchCount, 2);
  EXPECT_TRUE(core().duskwaterPromoEnabled);
  EXPECT_EQ(promotionsShown(), 0u);
}

TEST_F(PromotionTest, NotCountedAsShownWhereNoPopupCanBeShown) {
  // Without a presenter the promotion is still enabled, but it is not marked as shown, so a later
  // launch can still show it.
  options.presenter = nullptr;
  start("ru", 31);
  settle();
  source.succeed(kPromoOn);
  EXPECT_TRUE(core().duskwaterPromoEnabled);
  EXPECT_FALSE(store.boolValue("duskwaterPromoDialogShown"));
}

TEST_F(PromotionTest, PlayTimeCountsTowardsTheThresholdWhileTheFetchRuns) {
  // Here 29.5 minutes plus the minute played while waiting makes 30.5, which crosses the threshold
  // only because active time keeps counting until the answer arrives.
  start("ru", 29.5);
  settle();
  core().appDelegate.didBecomeActive();
  clock.seconds += 60;  // a minute of play before the answer arrives
  source.succeed(kPromoOn);
  EXPECT_EQ(promotionsShown(), 1u);
}

TEST_F(PromotionTest, WithoutAnAddressTheFetchFailsAndNothingIsOn) {
  VirtualEventLoop sourceLoop;
  // This source answers on its own loop, so the failure arrives as the single task that
  // runUntilIdle reports.
  UnavailableRemoteConfigSource nowhere(sourceLoop, "no address");
  options.remoteConfig = &nowhere;
  RecordingDiagnostics diagnostics;
  options.diagnostics = &diagnostics;
  start("ru", 31);
  settle();
  EXPECT_EQ(sourceLoop.runUntilIdle(), 1u);  // the answer comes later, never at once
  EXPECT_FALSE(core().duskwaterPromoEnabled);
  EXPECT_EQ(promotionsShown(), 0u);
  // Exactly one diagnostic is expected, and it carries the failure's reason.
  ASSERT_EQ(diagnostics.messages.size(), 1u);
  EXPECT_NE(diagnostics.messages[0].find("no address"), std::string::npos);
}

}  // namespace
}  // namespace korvale::testing
