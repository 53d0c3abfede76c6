// Restoring a saved game by replay, against playing the same path live, and
// the cost of saving one event of a long game.
//
//   runtime_bench [--decisions=10000] [--save-events=10000] [--mark-saves]
//
// Saves are measured on a SQLite store in a temporary file at 100, 1,000 and
// 10,000 decisions; live play and restore on the path of --decisions choices,
// both over an in-memory store and over a SQLite file. Live play over the
// file also counts the commits per decision and times the store's share of
// it against one commit of one row, timed in the same run.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/HeadlessGame.h"
#include "chat/TableViewPhrases.h"
#include "engine/Phrase.h"
#include "engine/Story.h"
#include "progress/Progress.h"
#include "progress/SqliteSettingsStore.h"

namespace {

using Clock = std::chrono::steady_clock;
int decisionCount = 10000;
// With --mark-saves, each timed save is bracketed by a write to no file
// (it fails at once), so that a syscall trace tells what a save does from
// what the game does while the player reads.
bool markSaves = false;

void mark(const char* what) {
  if (!markSaves) return;
  const ssize_t failed = ::write(-1, what, std::strlen(what));
  (void)failed;
}

// The machine is shared: time on this thread's processor is given beside the
// time on the wall, as the figure that other programs disturb least.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A long road of choices: each point shows two messages and offers two
// replies that both lead on; every tenth point also rolls a random branch.
std::string roadStory(int choices) {
  const int pointsPerBlock = 100;
  const int blocks = (choices + pointsPerBlock - 1) / pointsPerBlock + 1;
  std::string text;
  for (int b = 0; b < blocks; ++b) {
    text += "::block " + std::to_string(b) + " Stage " + std::to_string(b) + "\n";
    for (int p = 0; p < pointsPerBlock; ++p) {
      const std::string next = p + 1 < pointsPerBlock ? ">> " + std::to_string(p + 1)
                                                      : ">> block " + std::to_string(b + 1);
      text += "::" + std::to_string(p) + "\nThe path climbs on, step " + std::to_string(p) +
              ".\nThe wind is cold here.\n";
      if (p % 10 == 0) text += "|| 50% ++luck || 50% --luck ||\n";
      text += "::buttons\n[Left] we go >> X\n[Right] we go >> X\n";
      for (std::size_t at; (at = text.find(">> X")) != std::string::npos;)
        text.replace(at, 4, next);
    }
  }
  return text;
}

const std::string& story() {
  static const std::string text = roadStory(decisionCount);
  return text;
}

// The text is made on the first call, which no timed interval may include:
// each benchmark asks for it before it starts timing.
korvale::HeadlessGame::ScriptSource source() {
  story();
  return [](const std::string&) { return story(); };
}

// A store file in the temporary folder, removed with its log when done.
struct TemporaryStoreFile {
  explicit TemporaryStoreFile(const std::string& name)
      : path(std::filesystem::temp_directory_path() /
             ("korvale-bench-" + std::to_string(::getpid()) + "-" + name + ".sqlite")) {
    remove();
  }
  ~TemporaryStoreFile() { remove(); }
  void remove() const {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  }
  std::filesystem::path path;
};

// Plays live until the record holds the wanted number of decisions.
void playLive(korvale::HeadlessGame& game) {
  game.launch();
  int choice = 0;
  while (static_cast<int>(game.game.progress.indexDecisionArray.size()) < decisionCount) {
    game.settle();
    if (!game.choose(choice++ % 2)) break;
  }
  game.settle();
}

korvale::MemorySettingsStore& savedGame() {
  static korvale::MemorySettingsStore store = [] {
    korvale::MemorySettingsStore s;
    korvale::HeadlessGame game(s, source());
    playLive(game);
    return s;
  }();
  return store;
}

// The shortest of a benchmark's timed runs, on the wall and on the thread's
// processor; zero until one has run.
struct Best {
  double seconds = 0;
  double cpuSeconds = 0;

  // Times `work`, keeps the figures if they are the best so far, and
  // returns the wall-clock seconds of this run.
  template <typename Work>
  double time(Work&& work) {
    const auto start = Clock::now();
    const double cpuStart = ::cpuSeconds();
    work();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ::cpuSeconds() - cpuStart;
    seconds = seconds == 0 ? wall : std::min(seconds, wall);
    cpuSeconds = cpuSeconds == 0 ? cpu : std::min(cpuSeconds, cpu);
    return wall;
  }
};

Best live, replay, liveSqlite, replaySqlite;
std::size_t liveDecisions = 0;

// A store in front of the SQLite file that counts and times what reaches
// it: the commits of saves, and the folding of the log while the game waits.
class TimedStore final : public korvale::SettingsStore {
 public:
  explicit TimedStore(korvale::SqliteSettingsStore& store) : store_(store) {}
  std::optional<Value> value(std::string_view key) const override { return store_.value(key); }
  std::vector<Value> list(std::string_view key) const override { return store_.list(key); }
  void setValue(std::string_view key, const Value& value) override {
    timed(saveSeconds, [&] { store_.setValue(key, value); });
    ++commits;
  }
  void remove(std::string_view key) override {
    timed(saveSeconds, [&] { store_.remove(key); });
    ++commits;
  }
  bool apply(const Batch& batch) override {
    bool ok = false;
    timed(saveSeconds, [&] { ok = store_.apply(batch); });
    if (!batch.empty()) ++commits;
    return ok;
  }
  std::string lastError() const override { return store_.lastError(); }
  std::uint64_t generation() const override { return store_.generation(); }
  void maintain() override {
    timed(maintainSeconds, [&] { store_.maintain(); });
  }

  std::size_t commits = 0;
  double saveSeconds = 0;
  double saveCpuSeconds = 0;
  double maintainSeconds = 0;

 private:
  template <typename Work>
  void timed(double& total, Work&& work) {
    const double cpuStart = cpuSeconds();
    const auto start = Clock::now();
    work();
    total += std::chrono::duration<double>(Clock::now() - start).count();
    if (&total == &saveSeconds) saveCpuSeconds += cpuSeconds() - cpuStart;
  }
  korvale::SqliteSettingsStore& store_;
};

// The store's share of live play over the file, per decision (the best run).
struct StoreShare {
  double commitsPerDecision = 0;
  double saveMicros = 0;
  double saveCpuMicros = 0;
  double maintainMicros = 0;
};
std::optional<StoreShare> storeShare;
// One commit of one row, in microseconds: the mean of many, on the wall
// and on the thread's processor.
double oneRowCommitMicros = 0;
double oneRowCommitCpuMicros = 0;

// Launches a game over its saved record and runs the replay to its end.
void restore(korvale::HeadlessGame& game) {
  game.launch();
  while (game.game.progress.isLoading() && game.loop.runOne()) {
  }
}

void BM_LivePlay(benchmark::State& state) {
  for (auto _ : state) {
    korvale::MemorySettingsStore store;
    korvale::HeadlessGame game(store, source());
    state.SetIterationTime(live.time([&] { playLive(game); }));
    liveDecisions = game.game.progress.indexDecisionArray.size();
    state.counters["decisions"] = static_cast<double>(liveDecisions);
  }
}
BENCHMARK(BM_LivePlay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RestoreByReplay(benchmark::State& state) {
  for (auto _ : state) {
    korvale::MemorySettingsStore store = savedGame();
    korvale::HeadlessGame game(store, source());
    state.SetIterationTime(replay.time([&] { restore(game); }));
    if (game.game.progress.isLoading()) state.SkipWithError("the replay did not finish");
    state.counters["decisions"] = static_cast<double>(game.game.progress.indexDecisionArray.size());
  }
}
BENCHMARK(BM_RestoreByReplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same live play and restore with every event saved to a SQLite file,
// as the game and the tool do.
TemporaryStoreFile& sqliteGameFile() {
  static TemporaryStoreFile file("game");
  return file;
}

void BM_LivePlaySqlite(benchmark::State& state) {
  for (auto _ : state) {
    sqliteGameFile().remove();
    korvale::RecordingDiagnostics diagnostics;
    korvale::SqliteSettingsStore file(sqliteGameFile().path, diagnostics);
    TimedStore store(file);
    korvale::HeadlessGame game(store, source());
    const double seconds = liveSqlite.time([&] { playLive(game); });
    state.SetIterationTime(seconds);
    const double decisions =
        static_cast<double>(std::max<std::size_t>(1, game.game.progress.indexDecisionArray.size()));
    const StoreShare share{
        static_cast<double>(store.commits) / decisions, store.saveSeconds * 1e6 / decisions,
        store.saveCpuSeconds * 1e6 / decisions, store.maintainSeconds * 1e6 / decisions};
    if (!storeShare || share.saveMicros < storeShare->saveMicros) storeShare = share;
    state.counters["commits_per_decision"] = share.commitsPerDecision;
    state.counters["store_us_per_decision"] = share.saveMicros;
    liveDecisions = game.game.progress.indexDecisionArray.size();
    state.counters["decisions"] = static_cast<double>(game.game.progress.indexDecisionArray.size());
    state.counters["us_per_decision"] =
        seconds * 1e6 /
        static_cast<double>(std::max<std::size_t>(1, game.game.progress.indexDecisionArray.size()));
  }
}
BENCHMARK(BM_LivePlaySqlite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RestoreByReplaySqlite(benchmark::State& state) {
  for (auto _ : state) {
    korvale::RecordingDiagnostics diagnostics;
    auto script = source();
    // Opening the store is part of restoring from it.
    std::optional<korvale::SqliteSettingsStore> store;
    std::optional<korvale::HeadlessGame> game;
    state.SetIterationTime(replaySqlite.time([&] {
      store.emplace(sqliteGameFile().path, diagnostics);
      game.emplace(*store, std::move(script));
      restore(*game);
    }));
    if (game->game.progress.isLoading()) state.SkipWithError("the replay did not finish");
    state.counters["decisions"] =
        static_cast<double>(game->game.progress.indexDecisionArray.size());
  }
}
BENCHMARK(BM_RestoreByReplaySqlite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One commit of one row (an integer setting), as a save's yardstick: a
// store of its own on the same disk, its log folded in between rounds as
// the game does while the player reads.
void BM_OneRowCommit(benchmark::State& state) {
  TemporaryStoreFile file("one-row");
  korvale::RecordingDiagnostics diagnostics;
  korvale::SqliteSettingsStore store(file.path, diagnostics);
  std::int64_t value = 0;
  double seconds = 0, cpu = 0;
  std::size_t commits = 0;
  for (auto _ : state) {
    const double cpuStart = cpuSeconds();
    const auto start = Clock::now();
    for (int i = 0; i < 4; ++i) store.setInt("shownCount", ++value);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    cpu += cpuSeconds() - cpuStart;
    seconds += wall;
    commits += 4;
    state.SetIterationTime(wall);
    state.PauseTiming();
    store.maintain();
    state.ResumeTiming();
  }
  oneRowCommitMicros = seconds * 1e6 / static_cast<double>(std::max<std::size_t>(1, commits));
  oneRowCommitCpuMicros = cpu * 1e6 / static_cast<double>(std::max<std::size_t>(1, commits));
  state.counters["commit_us"] = oneRowCommitMicros;
}

struct SaveFigures {
  double median = 0;
  double p99 = 0;
  double p999 = 0;
};
std::map<int, SaveFigures> decisionSaves;
std::map<int, SaveFigures> positionSaves;
std::map<int, SaveFigures> decisionCpu;
std::map<int, SaveFigures> positionCpu;

SaveFigures figures(std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  const auto at = [&micros](std::size_t perThousand) {
    return micros[std::min(micros.size() - 1, micros.size() * perThousand / 1000)];
  };
  return {at(500), at(990), at(999)};
}

// One recorded event of a game of `decisions` decisions (and as many points
// entered): a decision taken, and the position of a new message. The game is
// put back to its length after each decision, untimed.
void BM_SaveEvent(benchmark::State& state) {
  const int decisions = static_cast<int>(state.range(0));
  TemporaryStoreFile file("save-" + std::to_string(decisions));
  {
    korvale::RecordingDiagnostics diagnostics;
    korvale::SqliteSettingsStore store(file.path, diagnostics);
    korvale::VirtualEventLoop loop;
    korvale::Story story(loop);
    korvale::Progress record(store, story, diagnostics);
    for (int i = 0; i < decisions; ++i) {
      record.indexDecisionArray.push_back(i % 3 ? i % 2 : 57);
      record.allPoints.insert(korvale::Progress::pointKey(i / 100, i % 100));
    }
    record.save();
    std::vector<double> decisionMicros, positionMicros, decisionCpuMicros, positionCpuMicros;
    std::int64_t phrase = 0;
    for (auto _ : state) {
      // The processor clock is read outside the wall clock's interval: it
      // is a system call of its own.
      double cpuStart = cpuSeconds();
      mark("save begins");
      auto start = Clock::now();
      record.addDecision(phrase % 2, true);
      decisionMicros.push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      mark("save ends");
      decisionCpuMicros.push_back((cpuSeconds() - cpuStart) * 1e6);
      cpuStart = cpuSeconds();
      mark("save begins");
      start = Clock::now();
      record.savePosition(decisions / 100, decisions % 100, ++phrase);
      positionMicros.push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      mark("save ends");
      positionCpuMicros.push_back((cpuSeconds() - cpuStart) * 1e6);
      state.PauseTiming();
      record.loadedIndexDecision = decisions;
      record.dropUnusedDecisions();
      // The player reads and chooses: what the game does meanwhile.
      store.maintain();
      state.ResumeTiming();
    }
    if (static_cast<int>(record.indexDecisionArray.size()) != decisions) {
      state.SkipWithError("the game did not keep its length");
    }
    decisionSaves[decisions] = figures(decisionMicros);
    positionSaves[decisions] = figures(positionMicros);
    decisionCpu[decisions] = figures(decisionCpuMicros);
    positionCpu[decisions] = figures(positionCpuMicros);
    state.counters["decision_median_us"] = decisionSaves[decisions].median;
    state.counters["decision_p99_us"] = decisionSaves[decisions].p99;
    state.counters["decision_p999_us"] = decisionSaves[decisions].p999;
    state.counters["position_median_us"] = positionSaves[decisions].median;
    state.counters["position_p99_us"] = positionSaves[decisions].p99;
    state.counters["position_p999_us"] = positionSaves[decisions].p999;
  }
}
// Ten events beyond the 99.9th percentile; each folds the log in after it,
// a few syncs of the disk, so a smoke run asks for fewer (--save-events).
int saveEvents = 10000;

// One message of N megabytes (an author's slip: a pasted file): the story
// is read, played to the choice after it, and the row's text made as the
// window shows it. The bytes per second stay flat as N grows: linear.
void BM_LongMessage(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
  std::string line;
  line.reserve(bytes);
  while (line.size() < bytes) line += "The snow keeps falling on the pass. ";
  const std::string text =
      "::block 0 Long\n::0\n" + line + "\n::buttons\n[On] >> 1\n::1\n::happy_end\nEnd.\n";
  for (auto _ : state) {
    korvale::MemorySettingsStore store;
    korvale::HeadlessGame game(store, [&text](const std::string&) { return text; });
    game.launch();
    game.settle(1000);
    const auto shown = game.game.chatScreen.shownText(game.transcript().phrases.front()->text);
    benchmark::DoNotOptimize(shown);
    if (!game.choiceOffered()) state.SkipWithError("the choice was not reached");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LongMessage)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--decisions=", 12) == 0) {
      decisionCount = std::max(1, std::atoi(argv[i] + 12));
    } else if (std::strcmp(argv[i], "--mark-saves") == 0) {
      markSaves = true;
    } else if (std::strncmp(argv[i], "--save-events=", 14) == 0) {
      saveEvents = std::max(1, std::atoi(argv[i] + 14));
    } else {
      args.push_back(argv[i]);
    }
  }
  // Four commits a round, the log folded in after each, as many as the saves.
  benchmark::RegisterBenchmark("BM_OneRowCommit", BM_OneRowCommit)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(std::max(1, saveEvents / 2));
  benchmark::RegisterBenchmark("BM_SaveEvent", BM_SaveEvent)
      ->Arg(100)
      ->Arg(1000)
      ->Arg(10000)
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(saveEvents);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double perDecision = static_cast<double>(std::max<std::size_t>(1, liveDecisions));
  std::printf("figures: wall clock (processor time of the thread)\n");
  if (live.seconds > 0) {
    std::printf("live play, in-memory store: %.1f us (%.1f us) per decision\n",
                live.seconds * 1e6 / perDecision, live.cpuSeconds * 1e6 / perDecision);
  }
  if (liveSqlite.seconds > 0) {
    std::printf("live play, SQLite store: %.1f us (%.1f us) per decision (target 100)\n",
                liveSqlite.seconds * 1e6 / perDecision, liveSqlite.cpuSeconds * 1e6 / perDecision);
  }
  if (storeShare && oneRowCommitMicros > 0) {
    std::printf(
        "live play, SQLite store: %.2f commits per decision; saves %.1f us (%.1f us) per "
        "decision, folding the log while the player reads %.1f us; one commit of one row "
        "%.1f us (%.1f us)\n",
        storeShare->commitsPerDecision, storeShare->saveMicros, storeShare->saveCpuMicros,
        storeShare->maintainMicros, oneRowCommitMicros, oneRowCommitCpuMicros);
    std::printf(
        "ratio: the store's saves per decision / one commit of one row = %.2f (%.2f) (target "
        "3)\n",
        storeShare->saveMicros / oneRowCommitMicros,
        storeShare->saveCpuMicros / oneRowCommitCpuMicros);
    if (live.seconds > 0 && liveSqlite.seconds > 0) {
      std::printf(
          "ratio: live play over SQLite minus in memory, per decision / one commit of one row = "
          "%.2f\n",
          (liveSqlite.seconds - live.seconds) * 1e6 / perDecision / oneRowCommitMicros);
    }
  }
  if (replay.seconds > 0) {
    std::printf("restore of %d decisions, in-memory store: %.1f ms (%.1f ms)\n", decisionCount,
                replay.seconds * 1000, replay.cpuSeconds * 1000);
  }
  if (replaySqlite.seconds > 0) {
    std::printf("restore of %d decisions from a SQLite store: %.1f ms (%.1f ms) (target 50)\n",
                decisionCount, replaySqlite.seconds * 1000, replaySqlite.cpuSeconds * 1000);
  }
  for (const auto& [decisions, f] : decisionSaves) {
    const auto& p = positionSaves[decisions];
    const auto& fc = decisionCpu[decisions];
    const auto& pc = positionCpu[decisions];
    std::printf(
        "save at %5d decisions (target median 20 us, p99 200 us, p99.9 500 us): a decision "
        "median %.1f us (%.1f), p99 %.1f us (%.1f), p99.9 %.1f us (%.1f); a position median "
        "%.1f us (%.1f), p99 %.1f us (%.1f), p99.9 %.1f us (%.1f)\n",
        decisions, f.median, fc.median, f.p99, fc.p99, f.p999, fc.p999, p.median, pc.median, p.p99,
        pc.p99, p.p999, pc.p999);
  }
  return 0;
}
