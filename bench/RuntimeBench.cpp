// Restoring a saved game by replay, against playing the same path live, and
// the cost of one save of a long game.
//
//   runtime_bench [--decisions=10000]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "engine/Story.h"
#include "progress/Progress.h"
#include "progress/SqliteSettingsStore.h"

namespace {

using Clock = std::chrono::steady_clock;
int decisionCount = 10000;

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
      for (std::size_t at; (at = text.find(">> X")) != std::string::npos;) text.replace(at, 4, next);
    }
  }
  return text;
}

const std::string& story() {
  static const std::string text = roadStory(decisionCount);
  return text;
}

korvale::HeadlessGame::ScriptSource source() {
  return [](const std::string&) { return story(); };
}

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

double liveSeconds = 0;
double replaySeconds = 0;

void BM_LivePlay(benchmark::State& state) {
  for (auto _ : state) {
    korvale::MemorySettingsStore store;
    korvale::HeadlessGame game(store, source());
    const auto start = Clock::now();
    playLive(game);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    liveSeconds = liveSeconds == 0 ? seconds : std::min(liveSeconds, seconds);
    state.counters["decisions"] = static_cast<double>(game.game.progress.indexDecisionArray.size());
  }
}
BENCHMARK(BM_LivePlay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RestoreByReplay(benchmark::State& state) {
  for (auto _ : state) {
    korvale::MemorySettingsStore store = savedGame();
    korvale::HeadlessGame game(store, source());
    const auto start = Clock::now();
    game.launch();
    while (game.game.progress.isLoading() && game.loop.runOne()) {
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    replaySeconds = replaySeconds == 0 ? seconds : std::min(replaySeconds, seconds);
    if (game.game.progress.isLoading()) state.SkipWithError("the replay did not finish");
    state.counters["decisions"] = static_cast<double>(game.game.progress.indexDecisionArray.size());
  }
}
BENCHMARK(BM_RestoreByReplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double saveMedian = 0;
double saveP99 = 0;

void BM_SaveLongGame(benchmark::State& state) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("korvale-save-bench-" + std::to_string(::getpid()) + ".sqlite");
  {
    korvale::RecordingDiagnostics diagnostics;
    korvale::SqliteSettingsStore store(file, diagnostics);
    korvale::VirtualEventLoop loop;
    korvale::Story story(loop);
    korvale::Progress record(store, story, diagnostics);
    for (int i = 0; i < decisionCount; ++i) record.indexDecisionArray.push_back(i % 3 ? i % 2 : 57);
    for (int i = 0; i < 200; ++i) record.allPoints.insert(korvale::Progress::pointKey(i / 100, i % 100));
    std::vector<double> micros;
    for (auto _ : state) {
      const auto start = Clock::now();
      record.save();
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    saveMedian = micros[micros.size() / 2];
    saveP99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["median_us"] = saveMedian;
    state.counters["p99_us"] = saveP99;
    state.counters["bytes"] = static_cast<double>(record.encode().size());
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
}
BENCHMARK(BM_SaveLongGame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--decisions=", 12) == 0) {
      decisionCount = std::max(1, std::atoi(argv[i] + 12));
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (liveSeconds > 0 && replaySeconds > 0) {
    std::printf("restore by replay: %.1f ms, live play of the same path: %.1f ms, ratio %.3f "
                "(target 1.2; %d decisions)\n",
                replaySeconds * 1000, liveSeconds * 1000, replaySeconds / liveSeconds, decisionCount);
  }
  if (saveMedian > 0) {
    std::printf("save of a game of %d decisions: median %.1f us, p99 %.1f us\n", decisionCount,
                saveMedian, saveP99);
  }
  return 0;
}
