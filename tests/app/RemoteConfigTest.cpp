/*
 * Tests RemoteConfig over in-memory fakes: a settings store that outlives each simulated run, a
 * manual clock, a virtual event loop and a remote source whose fetches the test answers by hand. A
 * GameRun builds a fresh RemoteConfig over the shared store, so what one run saves is what the
 * next run loads. fetchAndActivate either asks the source or, when the cached document is under an
 * hour old, finishes through the loop; either way the completion runs only after the source
 * answers or the loop runs. A rejected or failed answer leaves the stored and active values as
 * they were.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/RemoteConfig.h"
#include "platform/Clock.h"
#include "platform/RemoteConfigSource.h"
#include "platform/SettingsStore.h"
#include "platform/VirtualEventLoop.h"

namespace korvale {
namespace {

const std::string kPromoOn =
    R"({"duskwater_promo":true,"duskwater_promo_message":"Новая игра!","duskwater_promo_message_menu":"Duskwater"})";

// One run of the game: a fresh RemoteConfig over the store that persists.
struct GameRun {
  explicit GameRun(MemorySettingsStore& store, double now) : store(store) {
    clock.seconds = now;
    // Built in the body, once the clock holds the run's time; its diagnostics sink appends to this
    // run's list.
    config = std::make_unique<RemoteConfig>(
        source, store, clock, loop, [this](std::string line) { diagnostics.push_back(line); });
  }
  // Starts a fetch and counts the completions it brings.
  void fetch() {
    config->fetchAndActivate([this] { ++completions; });
  }
  bool promo() const { return config->boolValue(RemoteConfig::kDuskwaterPromo); }
  std::string message() const { return config->stringValue(RemoteConfig::kDuskwaterPromoMessage); }
  std::string menu() const { return config->stringValue(RemoteConfig::kDuskwaterPromoMessageMenu); }

  MemorySettingsStore& store;
  ManualClock clock;
  VirtualEventLoop loop;
  ManualRemoteConfigSource source;
  std::vector<std::string> diagnostics;
  // Declared after the fakes it is given, so it is destroyed before them.
  std::unique_ptr<RemoteConfig> config;
  int completions = 0;
};

TEST(RemoteConfig, AFailedFetchOnAFirstRunLeavesEveryKeyAbsent) {
  MemorySettingsStore store;
  GameRun run(store, 1000);
  run.fetch();
  // The fetch stays pending on the source until the test answers it.
  ASSERT_TRUE(run.source.isFetching());
  run.source.fail("host not found");
  EXPECT_EQ(run.completions, 1);
  EXPECT_FALSE(run.promo());
  EXPECT_EQ(run.message(), "");
  EXPECT_EQ(run.menu(), "");
  ASSERT_EQ(run.diagnostics.size(), 1u);
  EXPECT_NE(run.diagnostics[0].find("host not found"), std::string::npos);
  // A failure on a first run writes nothing to the store.
  EXPECT_TRUE(store.keys().empty());
}

TEST(RemoteConfig, FetchedValuesAreActiveWhenTheCompletionRuns) {
  MemorySettingsStore store;
  GameRun run(store, 1000);
  bool promoSeenByCompletion = false;
  run.config->fetchAndActivate([&] { promoSeenByCompletion = run.promo(); });
  EXPECT_FALSE(run.promo());  // nothing active before the answer
  run.source.succeed(kPromoOn);
  // The completion already saw the fetched value, so the values are activated before it runs.
  EXPECT_TRUE(promoSeenByCompletion);
  EXPECT_EQ(run.message(), "Новая игра!");
  EXPECT_EQ(run.menu(), "Duskwater");
  EXPECT_TRUE(run.diagnostics.empty());
}

TEST(RemoteConfig, CachedValuesYoungerThanAnHourAreUsedWithoutFetching) {
  MemorySettingsStore store;
  {
    GameRun first(store, 10000);
    first.fetch();
    first.source.succeed(kPromoOn);
  }
  // Later runs, by the age of the cache: under an hour no request is made.
  struct Case {
    double age;
    bool fetches;
  };
  // Ages of 3600 seconds and more fetch again; a negative age, from a clock that went back, also
  // fetches instead of using the cache.
  for (const Case c : {Case{0, false}, Case{3599, false}, Case{3600, true}, Case{90000, true},
                       Case{-5, true} /* the clock went back */}) {
    SCOPED_TRACE(c.age);
    GameRun run(store, 10000 + c.age);
    run.fetch();
    EXPECT_EQ(run.source.fetchCount, c.fetches ? 1 : 0);
    EXPECT_EQ(run.completions, 0);  // never before fetchAndActivate returns
    if (c.fetches) {
      run.source.succeed(R"({"duskwater_promo":false})");
      // Put the first document back for the next case.
      store.setData(RemoteConfig::kFetchedKey, kPromoOn);
      // The fetch time goes back to 10000 as well, so the next case's age is measured from the
      // same point.
      store.setDouble(RemoteConfig::kFetchTimeKey, 10000);
      EXPECT_FALSE(run.promo());
    } else {
      // A cached answer completes only when the loop runs what is due.
      run.loop.runDue();
      EXPECT_TRUE(run.promo());
      EXPECT_EQ(run.message(), "Новая игра!");
    }
    EXPECT_EQ(run.completions, 1);
  }
}

TEST(RemoteConfig, AFailedRefetchKeepsTheValuesLastActivated) {
  MemorySettingsStore store;
  {
    GameRun first(store, 0);
    first.fetch();
    first.source.succeed(kPromoOn);
  }
  GameRun later(store, 7200);
  later.fetch();
  // 7200 seconds is two hours, so the cache is too old and a request goes out.
  ASSERT_EQ(later.source.fetchCount, 1);
  later.source.fail("timed out");
  EXPECT_EQ(later.completions, 1);
  EXPECT_TRUE(later.promo());
  EXPECT_EQ(later.menu(), "Duskwater");
}

TEST(RemoteConfig, RejectedDocumentsChangeNothing) {
  // Builds a document of exactly kMaxDocumentBytes: the prefix, then x's filling all but the two
  // bytes of the closing "\"}".
  const std::string atTheBound = [] {
    std::string doc = R"({"duskwater_promo":true,"pad":")";
    doc += std::string(RemoteConfig::kMaxDocumentBytes - doc.size() - 2, 'x');
    return doc + "\"}";
  }();
  ASSERT_EQ(atTheBound.size(), RemoteConfig::kMaxDocumentBytes);
  // The same document with one more x, one byte over the bound; the diagnostic is expected to name
  // that size.
  const std::string overTheBound = atTheBound.substr(0, atTheBound.size() - 2) + "x\"}";

  struct Case {
    const char* name;
    std::string body;
    const char* reason;
  };
  // Each reason is a piece of text the single diagnostic line must contain.
  const std::vector<Case> cases = {
      {"not JSON", "duskwater_promo=true", "not a JSON object"},
      {"cut short", R"({"duskwater_promo":tr)", "not a JSON object"},
      {"an array", R"([{"duskwater_promo":false}])", "not a JSON object"},
      {"empty", "", "not a JSON object"},
      {"boolean as text", R"({"duskwater_promo":"false"})", "duskwater_promo"},
      {"message as number", R"({"duskwater_promo_message":5})", "duskwater_promo_message"},
      {"menu text as null", R"({"duskwater_promo_message_menu":null})",
       "duskwater_promo_message_menu"},
      {"too large", overTheBound, "65537 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySettingsStore store;
    {
      GameRun first(store, 0);
      first.fetch();
      first.source.succeed(kPromoOn);
    }
    // Each case starts from a store that holds kPromoOn fetched at time 0.
    const auto fetchedBefore = store.data(RemoteConfig::kFetchedKey);
    GameRun run(store, 5000);
    run.fetch();
    run.source.succeed(c.body);
    EXPECT_EQ(run.completions, 1);
    ASSERT_EQ(run.diagnostics.size(), 1u);
    EXPECT_NE(run.diagnostics[0].find(c.reason), std::string::npos) << run.diagnostics[0];
    EXPECT_TRUE(run.promo());
    EXPECT_EQ(run.message(), "Новая игра!");
    EXPECT_EQ(store.data(RemoteConfig::kFetchedKey), fetchedBefore);
    // The fetch time stays 0, so a rejected answer does not make the cache look fresh.
    EXPECT_EQ(store.doubleValue(RemoteConfig::kFetchTimeKey), 0);
  }

  // A document of exactly the bound is accepted.
  MemorySettingsStore store;
  GameRun run(store, 0);
  run.fetch();
  run.source.succeed(atTheBound);
  EXPECT_TRUE(run.diagnostics.empty());
  EXPECT_TRUE(run.promo());
}

TEST(RemoteConfig, UnknownKeysAreIgnoredAndMissingOnesReadAsAbsent) {
  MemorySettingsStore store;
  GameRun run(store, 0);
  run.fetch();
  run.source.succeed(R"({"duskwater_promo":true,"another_game":{"x":[1,2]},"min_version":3})");
  EXPECT_TRUE(run.diagnostics.empty());
  EXPECT_TRUE(run.promo());
  EXPECT_EQ(run.message(), "");
  EXPECT_EQ(run.menu(), "");
  // A key of another type reads as absent through the other getter.
  EXPECT_EQ(run.config->stringValue(RemoteConfig::kDuskwaterPromo), "");
  EXPECT_FALSE(run.config->boolValue(RemoteConfig::kDuskwaterPromoMessage));
}

TEST(RemoteConfig, SavedValuesThatCannotBeReadAreDroppedWithOneLine) {
  MemorySettingsStore store;
  // Unreadable saved values are dropped when the config is built, with one diagnostic and no
  // active promo.
  store.setData(RemoteConfig::kActiveKey, "{not json");
  GameRun run(store, 0);
  EXPECT_EQ(run.diagnostics.size(), 1u);
  EXPECT_FALSE(run.promo());
}

TEST(RemoteConfig, AnAnswerAfterTheConfigIsGoneDoesNothing) {
  MemorySettingsStore store;
  GameRun run(store, 0);
  run.fetch();
  // The config is destroyed while its fetch is pending; the answer that follows must reach no
  // completion and store nothing.
  run.config.reset();
  run.source.succeed(kPromoOn);
  EXPECT_EQ(run.completions, 0);
  EXPECT_FALSE(store.data(RemoteConfig::kFetchedKey));

  // The same for an answer from the cache, waiting on the loop.
  store.setData(RemoteConfig::kFetchedKey, kPromoOn);
  store.setDouble(RemoteConfig::kFetchTimeKey, 0);
  // Fetched at 0 with the clock at 10, so the cache is young and the answer waits on the loop.
  GameRun cached(store, 10);
  cached.fetch();
  cached.config.reset();
  cached.loop.runDue();
  EXPECT_EQ(cached.completions, 0);
}

}  // namespace
}  // namespace korvale
