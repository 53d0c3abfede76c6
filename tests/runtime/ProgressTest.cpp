/*
 * Tests the saved progress record and the live Progress object. A record is written as a batch:
 * one JSON document under "progress" for single values and one list per growing field;
 * ProgressRecord::read gives back a record or an error. decode reads only the older
 * single-document form and refuses bad, incomplete or foreign-version bytes. An unreadable save is
 * copied under a "progress.unreadable." key and a fresh record is saved over it. Other tests cover
 * how Progress records endings, points, positions and decisions, and how minutes played are stored
 * with a manual clock.
 */
#include "app/UserAnalytics.h"
#include "engine/Resources.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "support/GameHarness.h"

namespace korvale::testing {
namespace {

class ProgressTest : public GameTest {};

TEST_F(ProgressTest, AFreshInstallation) {
  launch("::block 0 A\n::0\nhello");
  const Progress& p = progress();
  EXPECT_TRUE(p.musicOn);
  EXPECT_TRUE(p.soundOn);
  // A fresh record starts with three lives.
  EXPECT_EQ(p.lives, 3);
  EXPECT_TRUE(p.indexDecisionArray.empty());
  EXPECT_EQ(p.lang, defaultLanguage());
  EXPECT_FALSE(p.isLoading());
  // The first message was shown and saved as the position.
  EXPECT_EQ(ProgressRecord::read(store).record->indexLastPhrase, 0);
}

TEST_F(ProgressTest, WritesAndReadsEveryStoredField) {
  // A distinct value in every slot lets a swapped field show up when encodeValues is compared.
  ProgressRecord p({1, 2, 70}, 4, 5, 6, true, false, true, "ru", {"1:2", "3:4"}, 2, {"5:6"}, 7,
                   {"0:1"});
  MemorySettingsStore kept;
  SettingsStore::Batch batch;
  p.writeWhole(batch);
  // apply reports whether the whole batch was stored.
  ASSERT_TRUE(kept.apply(batch));
  const auto read = ProgressRecord::read(kept);
  ASSERT_TRUE(read.record) << read.error;
  // A record written as a document plus lists is not read as a single document.
  EXPECT_FALSE(read.singleDocument);
  EXPECT_EQ(read.record->encodeValues(), p.encodeValues());
  EXPECT_EQ(read.record->indexDecisionArray, (std::vector<std::int64_t>{1, 2, 70}));
  EXPECT_EQ(read.record->endsOpened, (std::set<std::string>{"1:2", "3:4"}));
  EXPECT_EQ(read.record->badEndsOpened, std::set<std::string>{"5:6"});
  EXPECT_EQ(read.record->allPoints, std::set<std::string>{"0:1"});
  EXPECT_EQ(read.record->lang, "ru");
  EXPECT_EQ(read.record->badEndsCount, 7);
  // The nine single values, the checks of the lists and the version in one
  // document under "progress"; the four growing fields as lists of their own.
  const auto document = json::parse(*kept.data("progress"));
  ASSERT_TRUE(document && document->object());
  EXPECT_EQ(document->object()->size(), 11u);
  EXPECT_EQ(*document->object()->at("version").integer(), ProgressRecord::kSaveVersion);
  EXPECT_EQ(kept.listKeys(),
            (std::vector<std::string>{"progress.allPoints", "progress.badEndsOpened",
                                      "progress.endsOpened", "progress.indexDecisionArray"}));
  // Writing it again replaces the items rather than adding to them.
  ASSERT_TRUE(kept.apply(batch));
  EXPECT_EQ(ProgressRecord::read(kept).record->indexDecisionArray,
            (std::vector<std::int64_t>{1, 2, 70}));
  // The second apply leaves two items, not four.
  EXPECT_EQ(kept.list("progress.endsOpened").size(), 2u);
}

// Lists whose items are not what the record keeps make the record unreadable.
TEST_F(ProgressTest, ListItemsOfTheWrongTypeAreUnreadable) {
  // Each case writes a valid fresh record, then appends one item the list does not hold: a string
  // among integers, an integer among strings, a double among strings.
  for (const auto& [list, item] : std::vector<std::pair<std::string, SettingsStore::Value>>{
           {"progress.indexDecisionArray", SettingsStore::Value(std::string("7"))},
           {"progress.endsOpened", SettingsStore::Value(std::int64_t{7})},
           {"progress.allPoints", SettingsStore::Value(1.5)}}) {
    MemorySettingsStore kept;
    SettingsStore::Batch batch;
    ProgressRecord::fresh().writeWhole(batch);
    batch.append(list, item);
    ASSERT_TRUE(kept.apply(batch));
    const auto read = ProgressRecord::read(kept);
    EXPECT_FALSE(read.record) << list;
    EXPECT_FALSE(read.error.empty()) << list;
  }
}

TEST_F(ProgressTest, DecodingRules) {
  struct Case {
    std::string name, bytes;
    bool readable;
  };
  // Every case is built from these fragments, so each differs from a valid document in one
  // respect.
  const std::string objects =
      R"("indexDecisionArray":[],"lang":"en","endsOpened":[],"badEndsOpened":[],"allPoints":[])";
  const std::string place = R"("indexLastBlock":0,"indexLastPoint":0,"indexLastPhrase":0,)"
                            R"("buttonPressed":false,)";
  // Settings and counts may be absent, but the four place keys and the five object keys may not.
  // objects.substr(24) drops the leading empty decision list and its comma, 24 characters, so the
  // bad list takes its place. Five thousand nested arrays must be refused as well.
  const std::vector<Case> cases = {
      {"missing settings and counts read as 0 and false", "{" + place + objects + "}", true},
      // Without its place a replay would stop elsewhere and cut the decisions.
      {"a missing block",
       "{" + objects + R"(,"indexLastPoint":0,"indexLastPhrase":0,"buttonPressed":false})", false},
      {"a missing point",
       "{" + objects + R"(,"indexLastBlock":0,"indexLastPhrase":0,"buttonPressed":false})", false},
      {"a missing phrase",
       "{" + objects + R"(,"indexLastBlock":0,"indexLastPoint":0,"buttonPressed":false})", false},
      {"a missing answered flag",
       "{" + objects + R"(,"indexLastBlock":0,"indexLastPoint":0,"indexLastPhrase":0})", false},
      {"a missing object key is unreadable",
       "{" + place + R"("indexDecisionArray":[],"lang":"en","endsOpened":[],"badEndsOpened":[]})",
       false},
      {"a wrong type is unreadable", "{" + place + objects + R"(,"lives":"three"})", false},
      {"a decision that is not an integer",
       "{" + place + R"("indexDecisionArray":[1.5],)" + objects.substr(24) + "}", false},
      {"not JSON", "\x01\x02garbage", false},
      {"truncated", "{" + objects, false},
      {"deep nesting", std::string(5000, '[') + std::string(5000, ']'), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressRecord::decode(c.bytes).has_value(), c.readable) << c.name;
  }
  // Absent lives and music read as zero and false, not as the defaults of a new install.
  const auto sparse = ProgressRecord::decode("{" + place + objects + "}");
  EXPECT_EQ(sparse->lives, 0);
  EXPECT_FALSE(sparse->musicOn);
}

TEST_F(ProgressTest, OnlyASupportedLanguagePicksAFolder) {
  // Each of these, empty, path-like, unsupported or disguised, falls back to the default language.
  for (const std::string lang : {"", "../../etc", "de", "en/../ru"}) {
    ProgressRecord p({}, 0, 0, 0, false, true, true, lang, {}, 3, {}, 0, {});
    EXPECT_EQ(p.lang, defaultLanguage()) << lang;
  }
  ProgressRecord russian({}, 0, 0, 0, false, true, true, "ru", {}, 3, {}, 0, {});
  EXPECT_EQ(russian.lang, "ru");
}

TEST_F(ProgressTest, AnUnreadableSaveIsKeptAndTheGameStartsFresh) {
  // The document is cut off inside the decision list.
  const std::string broken = "{\"indexDecisionArray\":[0,1";
  store.setData("progress", broken);
  launch("::block 0 A\n::0\nhello");
  EXPECT_TRUE(progress().indexDecisionArray.empty());
  // The fresh record has been saved over it, but the old bytes are kept.
  ASSERT_TRUE(ProgressRecord::read(store).record);
  std::vector<std::string> kept;
  for (const auto& key : store.keys()) {
    // Keys starting with "progress.unreadable." hold set-aside saves; exactly one must exist.
    if (key.rfind("progress.unreadable.", 0) == 0) kept.push_back(key);
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(store.data(kept[0]), broken);
}

TEST_F(ProgressTest, ARecordOfAnotherVersionIsRefusedAndKept) {
  // A version one above the current one must be refused, and the reason must name that version.
  const std::string fromTheFuture = "{\"indexDecisionArray\":[0,1],\"lang\":\"en\",\"version\":" +
                                    std::to_string(ProgressRecord::kSaveVersion + 1) + "}";
  std::string why;
  EXPECT_FALSE(ProgressRecord::decode(fromTheFuture, &why));
  EXPECT_NE(why.find("version " + std::to_string(ProgressRecord::kSaveVersion + 1)),
            std::string::npos)
      << why;
  // Without the key a record is of the first version, and is read.
  const std::string unversioned =
      R"({"indexDecisionArray":[3],"lang":"en","endsOpened":[],"badEndsOpened":[],"allPoints":[],)"
      R"("indexLastBlock":0,"indexLastPoint":1,"indexLastPhrase":0,"buttonPressed":false})";
  EXPECT_EQ(ProgressRecord::decode(unversioned)->indexDecisionArray, std::vector<std::int64_t>{3});
  // A record of the current form is not one document: decode refuses it.
  EXPECT_FALSE(ProgressRecord::decode(ProgressRecord::fresh().encodeValues()));

  store.setData("progress", fromTheFuture);
  RecordingDiagnostics diagnostics;
  // Diagnostics are set before launch; the refusal is reported once and mentions the version.
  options.diagnostics = &diagnostics;
  launch("::block 0 A\n::0\nhello");
  EXPECT_TRUE(progress().indexDecisionArray.empty());
  ASSERT_EQ(diagnostics.messages.size(), 1u);
  EXPECT_NE(diagnostics.messages[0].find("version"), std::string::npos);
  bool kept = false;
  for (const auto& key : store.keys()) {
    kept = kept || (key.rfind("progress.unreadable.", 0) == 0 && store.data(key) == fromTheFuture);
  }
  EXPECT_TRUE(kept);
}

TEST_F(ProgressTest, AStoredValueThatIsNoDataStartsFresh) {
  // An integer stored under the key is not data, so the launch starts fresh with three lives.
  store.setInt("progress", 5);
  launch("::block 0 A\n::0\nhello");
  EXPECT_EQ(progress().lives, 3);
}

TEST_F(ProgressTest, EndingsAndPointsAreRecordedOnceAndCounted) {
  std::vector<std::string> events;
  launch(
      "::block 0 A\n::0\n::buttons\n[good] >> 1\n[bad] >> 2\n::1\n::happy_end\nhome\n"
      "::2\n::end\nlost");
  // The callbacks are set after launch and fire only on the first opening of each ending.
  progress().onHappyEndOpened = [&](auto b, auto p) {
    events.push_back("happy " + Progress::pointKey(b, p));
  };
  progress().onBadEndOpened = [&](auto b, auto p) {
    events.push_back("bad " + Progress::pointKey(b, p));
  };
  Progress& p = progress();
  p.openEnd(0, 1);
  // Opening an ending twice stores it once, but the bad-end count rises on every call to
  // openBadEnd, giving 2.
  p.openEnd(0, 1);
  p.openBadEnd(0, 2);
  p.openBadEnd(0, 2);
  EXPECT_EQ(p.endsOpened, std::set<std::string>{"0:1"});
  EXPECT_EQ(p.badEndsOpened, std::set<std::string>{"0:2"});
  EXPECT_EQ(p.badEndsCount, 2);
  EXPECT_EQ(events, (std::vector<std::string>{"happy 0:1", "bad 0:2"}));
  // Kept with the step that shows the ending.
  p.writeStep();
  EXPECT_EQ(ProgressRecord::read(store).record->badEndsCount, 2);
  // While replaying nothing is recorded.
  p.isLoadingFlag = true;
  p.openEnd(0, 9);
  p.openBadEnd(0, 9);
  p.addPoint(0, 9);
  // The count, the endings and the points are all unchanged.
  EXPECT_EQ(p.badEndsCount, 2);
  EXPECT_EQ(p.endsOpened.size(), 1u);
  EXPECT_EQ(p.allPoints.count("0:9"), 0u);
}

TEST_F(ProgressTest, PositionOfAChoiceIsItsLastButton) {
  launch("::block 0 A\n::0\nq\n::buttons\n[a] >> 1\n[b] >> 1\n[c] >> 1\n::1\nx");
  settle();
  const auto saved = ProgressRecord::read(store).record;
  EXPECT_EQ(saved->indexLastPhrase, 1);
  // While the newest entry is a first or middle button, positions are not saved.
  auto& last = static_cast<Button&>(*chat().phrases.back());
  last.buttonPosition = Button::Position::center;
  progress().savePosition(8, 8, 8);
  // With a center button the save is skipped and the block stays 0.
  EXPECT_EQ(progress().indexLastBlock, 0);
  last.buttonPosition = Button::Position::down;
  progress().savePosition(7, 7, 7);
  // With the last button the save goes through.
  EXPECT_EQ(progress().indexLastBlock, 7);
}

TEST_F(ProgressTest, DropUnusedDecisions) {
  launch("::block 0 A\n::0\nx");
  Progress& p = progress();
  p.indexDecisionArray = {1, 2, 3};
  // With the loaded index past the list, all three are kept; with 1, only the first stays, and the
  // shorter list is written to the store.
  p.loadedIndexDecision = 5;
  p.dropUnusedDecisions();
  EXPECT_EQ(p.indexDecisionArray.size(), 3u);
  p.loadedIndexDecision = 1;
  p.dropUnusedDecisions();
  EXPECT_EQ(p.indexDecisionArray, std::vector<std::int64_t>{1});
  EXPECT_EQ(ProgressRecord::read(store).record->indexDecisionArray, std::vector<std::int64_t>{1});
}

TEST_F(ProgressTest, CountersAreStoredWithTheMinutesPlayed) {
  ManualClock clock;
  options.clock = &clock;
  launch("::block 0 A\n::0\nx");
  UserAnalytics& analytics = core().userAnalytics;
  // Active at 1000 s and saved at 1090 s: 90 seconds, stored as 1.5 minutes.
  clock.seconds = 1000;
  analytics.markActive();
  clock.seconds = 1000 + 90;
  ++analytics.newGameReturnsCount;
  analytics.saveCounters();
  EXPECT_DOUBLE_EQ(store.doubleValue("minutesInGame"), 1.5);
  EXPECT_EQ(store.intValue("newGameReturnsCount"), 1);
  // A second update right after adds nothing.
  EXPECT_DOUBLE_EQ(analytics.updateMinutesInGame(), 1.5);
}

}  // namespace
}  // namespace korvale::testing
