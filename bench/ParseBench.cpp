// How fast a large story script is read, as a multiple of the time a plain
// scan (counting line feeds) of the same text takes in the same run.
//
//   parse_bench [--blocks=N] [--points=N] [--seed=N] [benchmark flags]
//
// Both ratios are shown as the counter `x_plain_scan` and in summary lines at
// the end. Script creation is left out of the time of the block and point
// parse, and so is the destruction of every tree.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ScriptGenerator.h"
#include "engine/Script.h"

namespace {

using korvale::Script;
using korvale::bench::ScriptShape;

constexpr double kCreationTarget = 20;
constexpr double kParseTarget = 100;
constexpr std::string_view kPlainScanName = "BM_PlainScan";
constexpr std::string_view kCreationName = "BM_ScriptCreate";
constexpr std::string_view kParseName = "BM_ParseBlocksAndPoints";

ScriptShape gShape;
// Set when the engine did not read the script into the shape it was made with.
bool gFaultSeen = false;

const std::string& scriptText() {
  static const std::string text = korvale::bench::generateScript(gShape);
  return text;
}

void fail(benchmark::State& state, const std::string& message) {
  gFaultSeen = true;
  state.SkipWithError(message.c_str());
}

// The script holds one block per generated block.
bool checkBlocks(benchmark::State& state, const Script& script) {
  if (script.actions.size() != static_cast<std::size_t>(gShape.blocks)) {
    fail(state, "script has " + std::to_string(script.actions.size()) + " blocks, generated " +
                    std::to_string(gShape.blocks));
    return false;
  }
  return true;
}

// Every block holds the generated points, and every point ends in a choice,
// an ending or a jump, so none is empty. Returns the number of entries.
std::optional<std::size_t> checkPoints(benchmark::State& state, const Script& script) {
  std::size_t entries = 0;
  for (const auto& block : script.actions) {
    if (block->actions.size() != static_cast<std::size_t>(gShape.pointsPerBlock)) {
      fail(state, "a block has " + std::to_string(block->actions.size()) + " points, generated " +
                      std::to_string(gShape.pointsPerBlock));
      return std::nullopt;
    }
    for (const auto& point : block->actions) {
      if (point->actions.empty()) {
        fail(state, "a point has no entries");
        return std::nullopt;
      }
      entries += point->actions.size();
    }
  }
  return entries;
}

void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(scriptText().size()));
}

void BM_PlainScan(benchmark::State& state) {
  const std::string& text = scriptText();
  for (auto _ : state) {
    auto lineFeeds = std::count(text.begin(), text.end(), '\n');
    // The clobber in DoNotOptimize keeps the count inside the loop.
    benchmark::DoNotOptimize(lineFeeds);
  }
  setBytes(state);
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond);

void BM_ScriptCreate(benchmark::State& state) {
  const std::string& text = scriptText();
  if (!checkBlocks(state, *Script::create(text, nullptr))) return;
  for (auto _ : state) {
    auto script = Script::create(text, nullptr);
    benchmark::DoNotOptimize(script.get());
    state.PauseTiming();
    script.reset();
    state.ResumeTiming();
  }
  setBytes(state);
}
BENCHMARK(BM_ScriptCreate)->Unit(benchmark::kMillisecond);

void parseBlocksAndPoints(Script& script) {
  for (const auto& block : script.actions) {
    block->deserializeOnce();
    for (const auto& point : block->actions) point->deserializeOnce();
  }
}

void BM_ParseBlocksAndPoints(benchmark::State& state) {
  const std::string& text = scriptText();
  std::size_t entries = 0;
  {
    auto script = Script::create(text, nullptr);
    if (!checkBlocks(state, *script)) return;
    parseBlocksAndPoints(*script);
    const auto counted = checkPoints(state, *script);
    if (!counted) return;
    entries = *counted;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto script = Script::create(text, nullptr);
    state.ResumeTiming();
    parseBlocksAndPoints(*script);
    benchmark::DoNotOptimize(script->actions.back()->actions.data());
    state.PauseTiming();
    script.reset();
    state.ResumeTiming();
  }
  setBytes(state);
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ParseBlocksAndPoints)->Unit(benchmark::kMillisecond);

// CPU time: on a busy machine it counts less of the time other programs
// take than wall time does, and the engine runs on one thread.
double seconds(const benchmark::BenchmarkReporter::Run& run) {
  return run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

// The console table, with each run's CPU time as a multiple of the plain
// scan's median CPU time; and a summary per target at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown = runs;
    for (Run& run : shown) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Iteration) times_[name].push_back(seconds(run));
      const auto base = median(kPlainScanName);
      if (!base || *base <= 0) continue;
      // The coefficient of variation of a ratio to a fixed time is the
      // time's own; every other row is a time, divided by the plain scan's.
      run.counters["x_plain_scan"] =
          benchmark::Counter(run.aggregate_unit == benchmark::kPercentage ? run.cpu_accumulated_time
                                                                          : seconds(run) / *base);
    }
    ConsoleReporter::ReportRuns(shown);
  }

  void printSummary(std::ostream& out) const {
    out << '\n';
    printLine(out, "script creation", kCreationName, kCreationTarget);
    printLine(out, "blocks and points parse (Script creation excluded)", kParseName, kParseTarget);
  }

 private:
  std::optional<double> median(std::string_view name) const {
    const auto found = times_.find(std::string(name));
    if (found == times_.end() || found->second.empty()) return std::nullopt;
    std::vector<double> sorted = found->second;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }

  void printLine(std::ostream& out, std::string_view what, std::string_view name,
                 double target) const {
    const auto measured = median(name);
    const auto base = median(kPlainScanName);
    char line[256];
    if (!measured || !base || *base <= 0) {
      std::snprintf(line, sizeof line, "%.*s: not measured (needs %.*s and %.*s without error)\n",
                    static_cast<int>(what.size()), what.data(), static_cast<int>(name.size()),
                    name.data(), static_cast<int>(kPlainScanName.size()), kPlainScanName.data());
    } else {
      const double ratio = *measured / *base;
      std::snprintf(line, sizeof line,
                    "%.*s: %.3f ms, plain scan: %.3f ms, ratio %.1f (target %.0f, CPU time): %s\n",
                    static_cast<int>(what.size()), what.data(), *measured * 1e3, *base * 1e3, ratio,
                    target, ratio <= target ? "met" : "MISSED");
    }
    out << line;
  }

  std::map<std::string, std::vector<double>, std::less<>> times_;
};

// Reads `--name=N` into value; false when the argument is another flag.
template <typename Number>
bool readFlag(std::string_view argument, std::string_view name, Number& value, bool& bad) {
  const std::string prefix = "--" + std::string(name) + "=";
  if (argument.substr(0, prefix.size()) != prefix) return false;
  const std::string_view digits = argument.substr(prefix.size());
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  bad = bad || error != std::errc{} || end != digits.data() + digits.size() || value < 0;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bool bad = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (readFlag(argument, "blocks", gShape.blocks, bad) ||
        readFlag(argument, "points", gShape.pointsPerBlock, bad) ||
        readFlag(argument, "seed", gShape.seed, bad)) {
      continue;
    }
    std::cerr << argv[0] << ": unknown argument " << argument << '\n';
    bad = true;
  }
  if (bad || gShape.blocks < 1 || gShape.pointsPerBlock < 1) {
    std::cerr << "usage: " << argv[0]
              << " [--blocks=N] [--points=N] [--seed=N] [--benchmark_...]\n"
                 "  N of blocks and points at least 1; default 200 blocks of 100 points, seed 1\n";
    return 2;
  }

  const std::string& text = scriptText();
  std::ostringstream shape;
  shape << gShape.blocks << " blocks x " << gShape.pointsPerBlock << " points, seed " << gShape.seed
        << ", " << text.size() << " bytes, " << std::count(text.begin(), text.end(), '\n')
        << " lines";
  benchmark::AddCustomContext("script", shape.str());

  RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                               : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printSummary(std::cout);
  benchmark::Shutdown();
  return gFaultSeen ? 1 : 0;
}
