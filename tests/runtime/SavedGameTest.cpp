#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "app/HeadlessGame.h"
#include "chat/TableViewPhrases.h"
#include "engine/Phrase.h"
#include "platform/Json.h"
#include "progress/Progress.h"
#include "progress/SqliteSettingsStore.h"
#include "support/TestFolder.h"

namespace korvale {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A store in memory that writes down every batch it is given, and can be
// told to refuse the next ones, as a full disk or a locked file would.
class WatchedStore final : public SettingsStore {
 public:
  std::optional<Value> value(std::string_view key) const override { return kept.value(key); }
  void setValue(std::string_view key, const Value& value) override { kept.setValue(key, value); }
  void remove(std::string_view key) override { kept.remove(key); }
  std::vector<Value> list(std::string_view key) const override { return kept.list(key); }
  bool apply(const Batch& batch) override {
    if (full) return false;
    if (refusals > 0) {
      --refusals;
      return false;
    }
    batches.push_back(batch);
    return kept.apply(batch);
  }
  std::string lastError() const override { return full ? "database or disk is full" : ""; }
  // Bytes the batch writes: keys, texts and numbers.
  static std::size_t bytesOf(const Batch& batch) {
    std::size_t bytes = 0;
    for (const auto& change : batch.changes()) {
      bytes += change.key.size() + 8;
      if (const auto* data = std::get_if<Data>(&change.value)) bytes += data->size();
    }
    return bytes;
  }

  MemorySettingsStore kept;
  std::vector<Batch> batches;
  int refusals = 0;
  // Every write fails, as on a full disk, until this is cleared.
  bool full = false;
};

// The keys the store holds that set a record aside.
std::vector<std::string> keptAsideKeys(const MemorySettingsStore& store) {
  std::vector<std::string> out;
  for (const auto& key : store.keys()) {
    if (key.rfind("progress.unreadable.", 0) == 0) out.push_back(key);
  }
  for (const auto& key : store.listKeys()) {
    if (key.rfind("progress.unreadable.", 0) == 0) out.push_back(key);
  }
  return out;
}

// Every round: a message, a draw, a choice of two, and a point entered.
const std::string kLoop = std::string(KORVALE_FIXTURES) + "/endless_loop.txt";

class SavedGameTest : public ::testing::Test {
 protected:
  void launch(SettingsStore& on) {
    game.reset();
    game = std::make_unique<HeadlessGame>(
        on, [this](const std::string&) { return text; }, options);
    game->launch();
  }
  void playRounds(int rounds) {
    for (int i = 0; i < rounds; ++i) {
      ASSERT_TRUE(game->settle(100000));
      ASSERT_TRUE(game->choose(i % 2));
    }
    ASSERT_TRUE(game->settle(100000));
  }
  Progress& progress() { return game->game.progress; }

  std::string text = readFile(kLoop);
  HeadlessGame::Options options;
  RecordingDiagnostics diagnostics;
  std::unique_ptr<HeadlessGame> game;
};

// However long the game, an event writes the same few bytes.
TEST_F(SavedGameTest, AnEventWritesOnlyWhatItChanged) {
  WatchedStore store;
  launch(store);
  playRounds(5);
  store.batches.clear();
  playRounds(1);
  std::vector<std::size_t> early;
  for (const auto& batch : store.batches) early.push_back(WatchedStore::bytesOf(batch));
  playRounds(400);
  store.batches.clear();
  playRounds(1);
  std::vector<std::size_t> late;
  for (const auto& batch : store.batches) late.push_back(WatchedStore::bytesOf(batch));
  ASSERT_FALSE(late.empty());
  EXPECT_EQ(late.size(), early.size());
  // A few bytes more for the longer numbers of a later position, no more.
  for (std::size_t i = 0; i < std::min(early.size(), late.size()); ++i) {
    EXPECT_LE(late[i], early[i] + 8) << "event " << i;
  }
  // A decision is one item appended to its list, with the single values.
  const auto decisionBatch =
      std::find_if(store.batches.begin(), store.batches.end(), [](const SettingsStore::Batch& b) {
        return std::any_of(b.changes().begin(), b.changes().end(),
                           [](const auto& c) { return c.key == ProgressRecord::kDecisionsList; });
      });
  ASSERT_NE(decisionBatch, store.batches.end());
  ASSERT_EQ(decisionBatch->changes().size(), 2u);
  EXPECT_EQ(decisionBatch->changes()[0].kind, SettingsStore::Batch::Kind::append);
  // And what is kept reads back as the record in play.
  const auto stored = ProgressRecord::read(store.kept);
  ASSERT_TRUE(stored.record);
  EXPECT_EQ(stored.record->indexDecisionArray, progress().indexDecisionArray);
  EXPECT_EQ(stored.record->allPoints, progress().allPoints);
  EXPECT_EQ(stored.record->encodeValues(), progress().encodeValues());
}

// Everything one step of the story changes (the reply chosen or the phrase
// shown, with the draw and the point entered that led to it, and the
// position) is one transaction, kept before the player can see the step:
// after every task the stored game ends where the chat does.
TEST_F(SavedGameTest, EachStepIsOneTransactionKeptBeforeItIsSeen) {
  WatchedStore store;
  launch(store);
  playRounds(3);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    store.batches.clear();
    ASSERT_TRUE(game->choose(round % 2));
    for (int task = 0;; ++task) {
      SCOPED_TRACE("task " + std::to_string(task));
      EXPECT_LE(store.batches.size(), 1u);
      const auto kept = ProgressRecord::read(store.kept).record;
      ASSERT_TRUE(kept);
      EXPECT_EQ(kept->indexDecisionArray, progress().indexDecisionArray);
      const auto last = game->transcript().lastPhrase();
      ASSERT_TRUE(last);
      if (last->phraseType == Phrase::Type::player) {
        EXPECT_TRUE(kept->buttonPressed);
      } else {
        EXPECT_FALSE(kept->buttonPressed);
        EXPECT_EQ(kept->indexLastBlock, last->blockIndex());
        EXPECT_EQ(kept->indexLastPoint, last->pointIndex());
        EXPECT_EQ(kept->indexLastPhrase, last->phraseIndex);
      }
      if (game->choiceOffered()) break;
      ASSERT_LT(task, 1000);
      store.batches.clear();
      ASSERT_TRUE(game->loop.runOne());
    }
  }
  // The points entered went with the steps that followed them.
  EXPECT_EQ(ProgressRecord::read(store.kept).record->allPoints, progress().allPoints);
}

// A new game drops every decision: the items go in the same transaction as
// the new target, and a reply changed drops the later ones in one more.
TEST_F(SavedGameTest, ARewindDropsItsDecisionsInOneTransaction) {
  WatchedStore store;
  launch(store);
  playRounds(30);
  store.batches.clear();
  game->screen.startNewGame(false);
  ASSERT_TRUE(game->settle(100000));
  ASSERT_FALSE(store.batches.empty());
  const auto& rewind = store.batches.front();
  bool truncated = false, targetWritten = false;
  for (const auto& change : rewind.changes()) {
    truncated = truncated || (change.kind == SettingsStore::Batch::Kind::truncate &&
                              change.key == ProgressRecord::kDecisionsList && change.size == 0);
    targetWritten = targetWritten || change.key == ProgressRecord::kStoreKey;
  }
  EXPECT_TRUE(truncated);
  EXPECT_TRUE(targetWritten);
  EXPECT_EQ(ProgressRecord::read(store.kept).record->indexDecisionArray,
            progress().indexDecisionArray);

  playRounds(20);
  const std::size_t before = progress().indexDecisionArray.size();
  // Change the fifth reply: the replay drops that choice's decision and all later ones.
  std::shared_ptr<Phrase> fifth;
  int replies = 0;
  for (const auto& p : game->transcript().phrases) {
    if (p->phraseType == Phrase::Type::player && ++replies == 5) fifth = p;
  }
  ASSERT_TRUE(fifth);
  store.batches.clear();
  game->screen.changeReply(fifth);
  ASSERT_TRUE(game->settle(100000));
  const std::size_t after = progress().indexDecisionArray.size();
  EXPECT_LT(after, before);
  std::size_t truncations = 0;
  for (const auto& batch : store.batches) {
    for (const auto& change : batch.changes()) {
      if (change.kind == SettingsStore::Batch::Kind::truncate) {
        ++truncations;
        EXPECT_EQ(change.size, after);
      }
    }
  }
  EXPECT_EQ(truncations, 1u);
  EXPECT_EQ(ProgressRecord::read(store.kept).record->indexDecisionArray,
            progress().indexDecisionArray);
}

// When the store could not keep an event, the next save writes the whole
// record, so that nothing kept is out of step with the game.
TEST_F(SavedGameTest, AnEventTheStoreRefusedIsWrittenWithTheNextSave) {
  WatchedStore store;
  launch(store);
  playRounds(10);
  store.refusals = 3;
  playRounds(3);
  EXPECT_EQ(store.refusals, 0);
  playRounds(2);
  const auto stored = ProgressRecord::read(store.kept);
  ASSERT_TRUE(stored.record);
  EXPECT_EQ(stored.record->indexDecisionArray, progress().indexDecisionArray);
  EXPECT_EQ(stored.record->allPoints, progress().allPoints);
  EXPECT_EQ(stored.record->encodeValues(), progress().encodeValues());
}

// A record kept by an earlier build as one document is carried over whole.
TEST_F(SavedGameTest, ASingleDocumentRecordIsRewrittenInTheCurrentForm) {
  MemorySettingsStore store;
  store.setData("progress",
                R"({"indexDecisionArray":[40,1,60,0],"indexLastBlock":0,"indexLastPoint":1,)"
                R"("indexLastPhrase":0,"buttonPressed":false,"musicOn":false,"soundOn":true,)"
                R"("lang":"ru","endsOpened":["0:9"],"lives":3,"badEndsOpened":["0:8"],)"
                R"("badEndsCount":4,"allPoints":["0:1","0:2"],"version":1})");
  // Items left by a newer build's record that an older build set aside.
  SettingsStore::Batch left;
  left.append(ProgressRecord::kDecisionsList, SettingsStore::Value(std::int64_t{5}));
  ASSERT_TRUE(store.apply(left));
  options.diagnostics = &diagnostics;
  launch(store);
  ASSERT_TRUE(game->settle(100000));
  const auto stored = ProgressRecord::read(store);
  ASSERT_TRUE(stored.record);
  EXPECT_FALSE(stored.singleDocument);
  // All four were replayed, and play went on from there.
  ASSERT_GE(stored.record->indexDecisionArray.size(), 4u);
  EXPECT_EQ(std::vector<std::int64_t>(stored.record->indexDecisionArray.begin(),
                                      stored.record->indexDecisionArray.begin() + 4),
            (std::vector<std::int64_t>{40, 1, 60, 0}));
  EXPECT_EQ(stored.record->endsOpened, std::set<std::string>{"0:9"});
  EXPECT_EQ(stored.record->badEndsOpened, std::set<std::string>{"0:8"});
  EXPECT_EQ(stored.record->badEndsCount, 4);
  EXPECT_EQ(stored.record->lang, "ru");
  EXPECT_FALSE(stored.record->musicOn);
  // The left items were kept, and said so.
  ASSERT_EQ(diagnostics.messages.size(), 1u);
  bool keptAside = false;
  for (const auto& key : store.listKeys()) {
    keptAside =
        keptAside || (key.rfind("progress.unreadable.", 0) == 0 &&
                      store.list(key) == std::vector<SettingsStore::Value>{std::int64_t{5}});
  }
  EXPECT_TRUE(keptAside);
}

// A store written by the previous build, kept as a fixture with the tool's
// output on it from that build: the first open migrates it, and the restored
// game is the same, byte for byte, then and on every later open.
TEST(SavedGameFixture, AStoreOfThePreviousBuildIsMigratedAndLosesNothing) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("korvale-migrate-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto file = folder / "settings.sqlite";
  std::filesystem::copy_file(std::string(KORVALE_FIXTURES) + "/saved_game_v1.sqlite", file);
  const std::string story = std::string(KORVALE_FIXTURES) + "/saved_game_story.txt";
  const std::string expected =
      readFile(std::string(KORVALE_FIXTURES) + "/saved_game_v1.expected.jsonl");
  {
    // What the previous build kept, as it kept it.
    RecordingDiagnostics diagnostics;
    SqliteSettingsStore store(file, diagnostics);
    const auto before = ProgressRecord::read(store);
    ASSERT_TRUE(before.record);
    EXPECT_TRUE(before.singleDocument);
    EXPECT_EQ(before.record->indexDecisionArray, (std::vector<std::int64_t>{14, 1, 1, 1, 1}));
    EXPECT_EQ(store.intValue("newGameReturnsCount"), 3);
  }
  for (int open = 0; open < 2; ++open) {
    const std::string command =
        std::string(KORVALE_CHATFIC) + " run " + story + " --store " + file.string() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
      out.append(buffer.data(), n);
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(out, expected) << "open " << open;
  }
  RecordingDiagnostics diagnostics;
  SqliteSettingsStore store(file, diagnostics);
  const auto after = ProgressRecord::read(store);
  ASSERT_TRUE(after.record);
  EXPECT_FALSE(after.singleDocument);
  const auto document = json::parse(*store.data("progress"));
  EXPECT_EQ(*document->object()->at("version").integer(), ProgressRecord::kSaveVersion);
  // The player had passed the open choice once already ("Sit" led back to
  // it): the replay takes that decision too and asks the choice again at
  // its second pass, where the game was saved.
  EXPECT_EQ(after.record->indexDecisionArray, (std::vector<std::int64_t>{14, 1, 1, 1, 1}));
  EXPECT_EQ(after.record->endsOpened, std::set<std::string>{"1:1"});
  EXPECT_EQ(after.record->badEndsOpened, std::set<std::string>{"0:1"});
  EXPECT_EQ(after.record->badEndsCount, 2);
  EXPECT_EQ(after.record->lang, "ru");
  EXPECT_EQ(after.record->allPoints.size(), 6u);
  EXPECT_EQ(store.intValue("newGameReturnsCount"), 3);
  EXPECT_TRUE(diagnostics.messages.empty());
  std::filesystem::remove_all(folder);
}

// A record without its place would replay to point 0 and cut every
// decision there: it is set aside whole, like any record that cannot be read.
TEST_F(SavedGameTest, ARecordWithoutItsPlaceIsSetAsideNotCut) {
  WatchedStore store;
  launch(store);
  playRounds(8);
  const auto decisions = progress().indexDecisionArray;
  std::string document = *store.kept.data(ProgressRecord::kStoreKey);
  const auto at = document.find("\"indexLastPoint\":");
  ASSERT_NE(at, std::string::npos);
  document.erase(at, document.find(',', at) - at + 1);
  store.kept.setData(ProgressRecord::kStoreKey, document);

  options.diagnostics = &diagnostics;
  launch(store);
  ASSERT_TRUE(game->settle(100000));
  EXPECT_EQ(diagnostics.notices, std::vector<std::string>{"notice_saved_game_set_aside"});
  EXPECT_NE(diagnostics.messages[0].find("indexLastPoint"), std::string::npos)
      << diagnostics.messages[0];
  // Every decision is kept beside the fresh game, none cut.
  bool keptAll = false;
  for (const auto& key : keptAsideKeys(store.kept)) {
    std::vector<std::int64_t> items;
    for (const auto& item : store.kept.list(key)) {
      if (const auto* d = std::get_if<std::int64_t>(&item)) items.push_back(*d);
    }
    keptAll = keptAll || items == decisions;
  }
  EXPECT_TRUE(keptAll);
  EXPECT_LE(progress().indexDecisionArray.size(), 1u);  // a fresh game
}

// A record this build cannot read is set aside before anything replaces
// it; when even that cannot be written (a full disk), the game plays from
// memory and leaves the record alone, for good this run.
TEST_F(SavedGameTest, ARecordThatCannotBeSetAsideIsLeftAloneAndTheGamePlaysFromMemory) {
  WatchedStore store;
  const std::string fromTheFuture =
      R"({"indexLastBlock":0,"indexLastPoint":0,"indexLastPhrase":0,"lang":"en","version":99})";
  store.kept.setData(ProgressRecord::kStoreKey, fromTheFuture);
  SettingsStore::Batch lists;
  lists.append(ProgressRecord::kDecisionsList, SettingsStore::Value(std::int64_t{7}));
  ASSERT_TRUE(store.kept.apply(lists));
  store.full = true;
  options.diagnostics = &diagnostics;
  launch(store);
  EXPECT_EQ(diagnostics.notices, std::vector<std::string>{"notice_saved_game_untouched"});
  EXPECT_FALSE(progress().isSaving());
  store.full = false;  // space comes back: still nothing is written over it
  playRounds(3);
  EXPECT_TRUE(store.batches.empty());
  EXPECT_EQ(store.kept.data(ProgressRecord::kStoreKey), fromTheFuture);
  EXPECT_EQ(store.kept.list(ProgressRecord::kDecisionsList).size(), 1u);
  EXPECT_TRUE(keptAsideKeys(store.kept).empty());
  // The next start, with room to write, sets it aside and starts afresh.
  launch(store);
  ASSERT_TRUE(game->settle(100000));
  EXPECT_TRUE(progress().isSaving());
  EXPECT_FALSE(keptAsideKeys(store.kept).empty());
  EXPECT_TRUE(ProgressRecord::read(store.kept).record);
}

// While saves fail the player is told once, the game keeps trying (also
// when nothing happens), and says when saving works again; what was played
// meanwhile is then all in the store.
TEST_F(SavedGameTest, FailingSavesAreToldOnceTriedAgainAndToldWhenTheyWorkAgain) {
  WatchedStore store;
  options.diagnostics = &diagnostics;
  launch(store);
  playRounds(3);
  store.full = true;
  // Rounds played as the player would: each choice once its buttons show.
  for (int round = 0; round < 4; ++round) {
    while (!game->choiceOffered()) ASSERT_TRUE(game->loop.runOne());
    ASSERT_TRUE(game->choose(round % 2));
  }
  while (!game->choiceOffered()) ASSERT_TRUE(game->loop.runOne());
  EXPECT_EQ(diagnostics.notices, std::vector<std::string>{"notice_saving_failed"});
  EXPECT_NE(diagnostics.messages.back().find("disk is full"), std::string::npos);
  EXPECT_FALSE(progress().isSaving());
  // Space comes back while the player thinks: a later try saves the game.
  store.full = false;
  for (int second = 0; second < 120 && diagnostics.notices.size() < 2; ++second) {
    game->loop.advance(1);
  }
  EXPECT_EQ(diagnostics.notices,
            (std::vector<std::string>{"notice_saving_failed", "notice_saving_works_again"}));
  EXPECT_TRUE(progress().isSaving());
  const auto stored = ProgressRecord::read(store.kept);
  ASSERT_TRUE(stored.record);
  EXPECT_EQ(stored.record->indexDecisionArray, progress().indexDecisionArray);
  EXPECT_EQ(stored.record->encodeValues(), progress().encodeValues());
  // And nothing more is tried or told.
  ASSERT_TRUE(game->settle(100000));
  EXPECT_EQ(diagnostics.notices.size(), 2u);
}

// Counters read from the store may stand at the 64-bit limit; counting on
// keeps them there.
TEST_F(SavedGameTest, CountersReadFromTheStoreStopAtTheLimit) {
  text = "::block 0 A\n::0\nq\n::buttons\n[die] >> 1\n::1\n::end\ngone\n";
  MemorySettingsStore store;
  SettingsStore::Batch batch;
  ProgressRecord full({}, 0, 0, 0, false, true, true, "en", {}, 3, {"0:1"}, kMax, {});
  full.writeWhole(batch);
  ASSERT_TRUE(store.apply(batch));
  for (const char* key : {"newGameReturnsCount", "episodeReturnsCount", "replyReturnsCount"}) {
    store.setInt(key, kMax);
  }
  launch(store);
  ASSERT_TRUE(game->settle(100000));
  ASSERT_TRUE(game->choose(0));  // a bad ending found before: counted again
  ASSERT_TRUE(game->settle(100000));
  EXPECT_EQ(progress().badEndsCount, kMax);
  EXPECT_EQ(ProgressRecord::read(store).record->badEndsCount, kMax);

  game->screen.goToEpisode(0, false);
  ASSERT_TRUE(game->settle(100000));
  game->screen.startNewGame(false);
  ASSERT_TRUE(game->settle(100000));
  ASSERT_TRUE(game->choose(0));
  ASSERT_TRUE(game->settle(100000));
  std::shared_ptr<Phrase> reply;
  for (const auto& p : game->transcript().phrases) {
    if (p->phraseType == Phrase::Type::player) reply = p;
  }
  ASSERT_TRUE(reply);
  game->screen.changeReply(reply);
  ASSERT_TRUE(game->settle(100000));
  const UserAnalytics& counters = game->game.userAnalytics;
  EXPECT_EQ(counters.newGameReturnsCount, kMax);
  EXPECT_EQ(counters.episodeReturnsCount, kMax);
  EXPECT_EQ(counters.replyReturnsCount, kMax);
  for (const char* key : {"newGameReturnsCount", "episodeReturnsCount", "replyReturnsCount"}) {
    EXPECT_EQ(store.intValue(key), kMax) << key;
  }
}

using SqliteListsTest = testing::StoreFileTest;

TEST_F(SqliteListsTest, ListsGrowAndShrinkAtTheirEndAndSurviveReopening) {
  using Value = SettingsStore::Value;
  {
    SqliteSettingsStore store(file, diagnostics);
    EXPECT_TRUE(store.list("a").empty());
    SettingsStore::Batch batch;
    for (std::int64_t i = 0; i < 5; ++i) batch.append("a", Value(i));
    batch.append("b'; DROP TABLE lists; --", Value(std::string("x\0y", 3)));
    batch.setValue("progress", Value(std::string("values")));
    ASSERT_TRUE(store.apply(batch));
    SettingsStore::Batch cut;
    cut.truncate("a", 2);
    cut.append("a", Value(9.5));
    ASSERT_TRUE(store.apply(cut));
  }
  SqliteSettingsStore store(file, diagnostics);
  EXPECT_EQ(store.list("a"), (std::vector<Value>{std::int64_t{0}, std::int64_t{1}, 9.5}));
  EXPECT_EQ(store.list("b'; DROP TABLE lists; --"), std::vector<Value>{std::string("x\0y", 3)});
  EXPECT_EQ(store.data("progress"), "values");
  // A list and a value of the same key are apart.
  EXPECT_TRUE(store.list("progress").empty());
  EXPECT_TRUE(diagnostics.messages.empty());
}

// A database that another program holds locked is in use, not broken: it is
// neither set aside nor changed, and is read as it was once the lock goes.
// A game holds its store for as long as it runs: a second game on the same
// file (another window, say) plays this run from memory and never writes
// into the first one's record.
TEST_F(SqliteListsTest, ASecondGameOnAnOpenStorePlaysFromMemory) {
  enum class First { opensANewFile, opensAStoreWithoutWriting, hasWritten };
  for (const First at :
       {First::opensANewFile, First::opensAStoreWithoutWriting, First::hasWritten}) {
    SCOPED_TRACE(static_cast<int>(at));
    std::filesystem::remove_all(folder);
    if (at != First::opensANewFile) SqliteSettingsStore(file, diagnostics).setInt("shownCount", 1);
    diagnostics.messages.clear();
    {
      SqliteSettingsStore first(file, diagnostics);
      ASSERT_TRUE(first.isOpen());
      if (at == First::hasWritten) first.setInt("shownCount", 2);
      {
        SqliteSettingsStore second(file, diagnostics, std::chrono::milliseconds(50));
        EXPECT_FALSE(second.isOpen());
        EXPECT_FALSE(second.setAside());
        ASSERT_EQ(diagnostics.messages.size(), 1u);
        EXPECT_NE(diagnostics.messages[0].find("locked"), std::string::npos)
            << diagnostics.messages[0];
        second.setInt("shownCount", 9);
        EXPECT_EQ(second.intValue("shownCount"), 9);
      }
      first.setInt("shownCount", 3);
      EXPECT_EQ(first.intValue("shownCount"), 3);
    }
    SqliteSettingsStore reopened(file, diagnostics);
    EXPECT_TRUE(reopened.isOpen());
    EXPECT_EQ(reopened.intValue("shownCount"), 3);
  }
}

TEST_F(SqliteListsTest, ALockedDatabaseIsLeftAlone) {
  {
    SqliteSettingsStore store(file, diagnostics);
    store.setInt("shownCount", 2);
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other,
                         "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                         "UPDATE settings SET value = 3 WHERE key = 'shownCount'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  {
    SqliteSettingsStore locked(file, diagnostics, std::chrono::milliseconds(50));
    EXPECT_FALSE(locked.setAside());
    EXPECT_FALSE(locked.isOpen());
    ASSERT_EQ(diagnostics.messages.size(), 1u);
    EXPECT_NE(diagnostics.messages[0].find("locked"), std::string::npos) << diagnostics.messages[0];
    // Play goes on for this run.
    locked.setInt("shownCount", 7);
    EXPECT_EQ(locked.intValue("shownCount"), 7);
  }
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  SqliteSettingsStore reopened(file, diagnostics);
  EXPECT_TRUE(reopened.isOpen());
  EXPECT_EQ(reopened.intValue("shownCount"), 3);
  EXPECT_FALSE(reopened.setAside());
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().string().find("broken"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace korvale
