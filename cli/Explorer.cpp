#include "cli/Explorer.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "cli/CommandParts.h"
#include "cli/StoryGraph.h"
#include "engine/Block.h"
#include "engine/Command.h"
#include "engine/Phrase.h"
#include "engine/Point.h"
#include "engine/Script.h"
#include "engine/Story.h"
#include "platform/VirtualEventLoop.h"

namespace korvale::cli {
namespace {

// A point runs a bounded number of steps; this only guards against a fault.
constexpr std::size_t kTasksPerRun = 1000000;

// Steps of the walks that follow the ways through groups of points, in all:
// past it, the groups left are not followed (and the report says so).
constexpr std::size_t kThroughSteps = 20'000'000;

// Item values by the graph's item index: only items some condition reads.
using Values = std::vector<std::int64_t>;

// A transcript that never asks for a reading pause (it reports no last
// entry): pauses change when things happen, never what happens.
class ExploreTranscript final : public Transcript {
 public:
  void addPhrase(const std::shared_ptr<Phrase>& phrase) override {
    if (auto button = std::dynamic_pointer_cast<Button>(phrase))
      offered.push_back(std::move(button));
  }
  void chooseButton(const std::shared_ptr<Button>&) override { offered.clear(); }
  std::shared_ptr<Phrase> lastPhrase() const override { return nullptr; }
  std::vector<std::shared_ptr<Button>> offeredButtons() const override { return offered; }
  bool lastPhraseWasRead() const override { return true; }
  void setLastPhraseWasRead(bool) override {}
  void setEditing(bool, bool) override {}
  void clear() override { offered.clear(); }
  void reloadAll() override {}

  std::vector<std::shared_ptr<Button>> offered;
};

// Catches where play goes: an entered point stops play, so that every run
// covers exactly one point (and the button chosen in it).
class ExploreRecord final : public StoryRecord {
 public:
  bool isLoading() const override { return false; }
  std::optional<std::int64_t> replayedDecision() const override { return std::nullopt; }
  std::int64_t decisionsTaken() const override { return 0; }
  void addDecision(std::int64_t, bool) override {}
  void openEnd(std::int64_t b, std::int64_t p) override { ending = Place{b, p}; }
  void openBadEnd(std::int64_t b, std::int64_t p) override { ending = Place{b, p}; }
  void addPoint(std::int64_t b, std::int64_t p) override {
    if (restoring) {
      restoring = false;
      return;
    }
    entered = Place{b, p};
    if (story) story->pause();
  }

  Story* story = nullptr;
  bool restoring = false;
  std::optional<Place> entered;
  std::optional<Place> ending;
};

// A piece of play: enter a point with these items, or choose a button at a
// choice there; `rolls` are the draws fixed in advance.
struct Piece {
  Place from;
  Values items;
  std::optional<std::int64_t> button;
  std::vector<std::int64_t> rolls;
};

// What a piece of play came to.
struct PieceResult {
  std::optional<Place> entered;
  std::optional<Place> ending;
  std::vector<std::int64_t> offered;
  Values items;
  std::vector<std::int64_t> rollsTaken;
  // Other first draws of a random command: each is played again as a piece.
  std::vector<std::vector<std::int64_t>> siblings;
};

// A script read whole, with the transcript its plays write to.
struct ParsedScript {
  std::shared_ptr<Script> script;
  ExploreTranscript* transcript = nullptr;
};

ParsedScript parseWhole(std::string_view text) {
  auto transcript = std::make_unique<ExploreTranscript>();
  ParsedScript out{nullptr, transcript.get()};
  out.script = Script::create(text, std::move(transcript));
  for (const auto& block : out.script->actions) {
    block->deserializeOnce();
    for (const auto& point : block->actions) point->deserializeOnce();
  }
  return out;
}

// A script read by readForExploring; any other is read again.
ParsedScript parsedFrom(std::shared_ptr<Script> script, std::string_view text) {
  auto* transcript =
      script ? dynamic_cast<ExploreTranscript*>(script->tableViewPhrases.get()) : nullptr;
  if (!transcript) return parseWhole(text);
  return {std::move(script), transcript};
}

// Plays pieces on a parsed copy of the script of its own, so that workers on
// several threads never share a node.
class Worker {
 public:
  Worker(const ParsedScript& parsed, const StoryGraph& graph)
      : graph_(graph), script_(parsed.script), transcript_(parsed.transcript) {}

  PieceResult run(const Piece& piece) {
    PieceResult result;
    result_ = &result;
    rollsGiven_ = &piece.rolls;
    VirtualEventLoop loop;
    Story story(loop);
    story.load(script_);
    story.record = &record_;
    story.drawRoll = [this] { return drawRoll(); };
    record_.story = &story;
    record_.entered.reset();
    record_.ending.reset();
    transcript_->offered.clear();
    script_->items.clear();
    for (std::size_t i = 0; i < piece.items.size(); ++i) {
      if (piece.items[i] != 0) script_->items.emplace(graph_.itemNames()[i], piece.items[i]);
    }
    script_->contents = {piece.from.block};
    script_->currentActionIndex = piece.from.block;
    story.isPlaying = true;

    auto& here = static_cast<Point&>(*script_->actions[static_cast<std::size_t>(piece.from.block)]
                                          ->actions[static_cast<std::size_t>(piece.from.point)]);
    if (piece.button) {
      // The state of a choice: the point has run out and its button is on offer.
      here.block.lock()->currentActionIndex = piece.from.point;
      here.currentActionIndex = static_cast<std::int64_t>(here.actions.size());
      for (const auto& child : here.actions) {
        auto button = std::dynamic_pointer_cast<Button>(child);
        if (button && button->buttonIndex == *piece.button) transcript_->offered.push_back(button);
      }
      choosing_ = transcript_->offered.empty() ? nullptr : transcript_->offered.front().get();
      story.choose(*piece.button);
      choosing_ = nullptr;
    } else {
      record_.restoring = true;
      script_->goToPoint(piece.from.point);
      record_.restoring = false;
    }
    loop.runUntilIdle(kTasksPerRun);
    story.pause();
    record_.story = nullptr;

    result.entered = record_.entered;
    result.ending = record_.ending;
    for (const auto& button : transcript_->offered)
      result.offered.push_back(button->buttonIndex.value_or(0));
    result.items.assign(graph_.itemNames().size(), 0);
    for (const auto& [name, value] : script_->items) {
      if (const auto index = graph_.itemIndex(name)) result.items[*index] = value;
    }
    result_ = nullptr;
    return result;
  }

 private:
  // The command whose random part is drawing now: the chosen button's, or the
  // point's child under its cursor.
  std::string drawingCommand() const {
    if (choosing_) return choosing_->actions.empty() ? std::string{} : choosing_->actions[0]->text;
    const auto block = script_->currentAction();
    const auto current = block ? block->currentAction() : nullptr;
    const auto child = current ? current->currentAction() : nullptr;
    return child && dynamic_cast<const Command*>(child.get()) ? child->text : std::string{};
  }

  std::int64_t drawRoll() {
    auto& taken = result_->rollsTaken;
    if (taken.size() < rollsGiven_->size()) {
      taken.push_back((*rollsGiven_)[taken.size()]);
      return taken.back();
    }
    // A new draw: this piece goes on with the first distinct roll, the others
    // are played again from the same state.
    const auto rolls = distinctRolls(drawingCommand());
    for (std::size_t i = 1; i < rolls.size(); ++i) {
      auto branch = taken;
      branch.push_back(rolls[i]);
      result_->siblings.push_back(std::move(branch));
    }
    taken.push_back(rolls.front());
    return rolls.front();
  }

  const StoryGraph& graph_;
  std::shared_ptr<Script> script_;
  ExploreTranscript* transcript_ = nullptr;
  ExploreRecord record_;
  const Button* choosing_ = nullptr;
  const std::vector<std::int64_t>* rollsGiven_ = nullptr;
  PieceResult* result_ = nullptr;
};

// Workers that play the pieces of a batch at once: the first on the calling
// thread, the others on threads kept for the whole exploration. Pieces are
// taken one at a time from a shared counter; each result goes to its piece's
// place, so the order of results never depends on the threads.
class Crew {
 public:
  explicit Crew(std::vector<std::unique_ptr<Worker>>& workers) : workers_(workers) {
    for (std::size_t w = 1; w < workers_.size(); ++w)
      threads_.emplace_back([this, w] { serve(w); });
  }
  ~Crew() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    start_.notify_all();
    for (auto& thread : threads_) thread.join();
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  void playAll(const std::vector<Piece>& pieces, std::vector<PieceResult>& results) {
    if (threads_.empty() || pieces.size() == 1) {
      for (std::size_t i = 0; i < pieces.size(); ++i) results[i] = workers_[0]->run(pieces[i]);
      return;
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      pieces_ = &pieces;
      results_ = &results;
      next_ = 0;
      busy_ = threads_.size();
      ++round_;
    }
    start_.notify_all();
    play(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
  }

 private:
  void serve(std::size_t w) {
    std::uint64_t seen = 0;
    while (true) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        start_.wait(lock, [&] { return stopping_ || round_ != seen; });
        if (stopping_) return;
        seen = round_;
      }
      play(w);
      const std::lock_guard<std::mutex> lock(mutex_);
      if (--busy_ == 0) done_.notify_one();
    }
  }

  void play(std::size_t w) {
    for (std::size_t i = next_.fetch_add(1); i < pieces_->size(); i = next_.fetch_add(1)) {
      (*results_)[i] = workers_[w]->run((*pieces_)[i]);
    }
  }

  std::vector<std::unique_ptr<Worker>>& workers_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  bool stopping_ = false;
  std::uint64_t round_ = 0;
  std::size_t busy_ = 0;
  std::atomic<std::size_t> next_{0};
  const std::vector<Piece>* pieces_ = nullptr;
  std::vector<PieceResult>* results_ = nullptr;
};

class Explorer {
 public:
  Explorer(std::string_view text, ParsedScript parsed, const ExploreOptions& options)
      : options_(options), text_(text), parsed_(std::move(parsed)) {
    script_ = parsed_.script;
    for (const auto& blockNode : script_->actions) {
      const auto& block = static_cast<const Block&>(*blockNode);
      report_.blockNames.push_back(block.name);
      report_.pointCounts.push_back(block.actions.size());
      report_.points += block.actions.size();
    }
    graph_ = std::make_unique<StoryGraph>(*script_);
  }
  Explorer(const Explorer&) = delete;
  Explorer& operator=(const Explorer&) = delete;

  ExploreReport run() {
    if (!exists({0, 0})) {
      Finding finding{Finding::Kind::noStart, {0, 0}};
      report_.findings.push_back(finding);
    } else {
      addState(false, {0, 0}, Values(graph_->itemNames().size(), 0), -1, {});
    }
    const std::size_t jobs = std::max<std::size_t>(options_.jobs, 1);
    // The first worker plays on the explorer's own copy: between batches,
    // when the explorer reads it, no worker plays (a script of 33,000 points
    // takes some 200 MB once read whole).
    for (std::size_t i = 0; i < jobs; ++i)
      workers_.push_back(std::make_unique<Worker>(i == 0 ? parsed_ : parseWhole(text_), *graph_));
    Crew crew(workers_);
    // The queue is taken in batches: the pieces of a batch are played at once,
    // on as many threads as there are workers, and their results are then
    // taken in queue order, exactly as one after another would take them.
    const std::size_t batchSize = jobs == 1 ? 1 : jobs * 256;
    std::vector<Work> batch;
    std::vector<PieceResult> results;
    while (!queue_.empty()) {
      batch.clear();
      while (!queue_.empty() && batch.size() < batchSize) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
      std::vector<Piece> pieces;
      pieces.reserve(batch.size());
      for (const auto& work : batch) {
        const State& state = states_[static_cast<std::size_t>(work.state)];
        pieces.push_back({state.place, state.items, work.button, work.rolls});
      }
      results.assign(batch.size(), {});
      crew.playAll(pieces, results);
      for (std::size_t i = 0; i < batch.size(); ++i)
        finishPiece(batch[i], pieces[i], std::move(results[i]));
    }
    report_.states = states_.size();
    keepChoicePaths();
    followThroughPoints();
    findEndlessLoops();
    readScript();
    return std::move(report_);
  }

 private:
  struct State {
    bool choice;
    Place place;
    Values items;
    int parent;
    std::vector<Decision> via;  // from the parent's state to this one
    std::vector<int> next;
    bool stops = false;  // play stops here: ending, dead end or a jump to nowhere
    // Kept only to follow ways through points (ExploreOptions::throughPoints):
    // the decisions of each way to `next`, and the endings reached from here.
    std::vector<std::vector<Decision>> nextVia;
    std::vector<std::pair<Place, std::vector<Decision>>> endings;
  };
  // A piece of play from a state: enter its point, or choose a button at its
  // choice; `rolls` are the draws fixed in advance.
  struct Work {
    int state;
    std::optional<std::int64_t> button;
    std::vector<std::int64_t> rolls;
  };

  bool exists(Place place) const {
    return place.block >= 0 && place.point >= 0 &&
           place.block < static_cast<std::int64_t>(report_.pointCounts.size()) &&
           place.point < static_cast<std::int64_t>(
                             report_.pointCounts[static_cast<std::size_t>(place.block)]);
  }

  Point& point(Place place) const {
    auto& block = *script_->actions[static_cast<std::size_t>(place.block)];
    return static_cast<Point&>(*block.actions[static_cast<std::size_t>(place.point)]);
  }

  // The id of a new state; nothing for a state seen before, or one past the bound.
  std::optional<int> addState(bool choice, Place place, Values items, int parent,
                              std::vector<Decision> via) {
    std::string key(1, choice ? 'c' : 'e');
    if (options_.exactItems) {
      key += std::to_string(place.block) + ":" + std::to_string(place.point);
      for (const auto value : items) key += "," + std::to_string(value);
    } else {
      graph_->appendKey(place.block, place.point, items, key);
    }
    if (const auto found = ids_.find(key); found != ids_.end()) {
      if (parent >= 0) addWay(parent, found->second, via);
      return std::nullopt;
    }
    if (states_.size() >= options_.maxStates) {
      report_.boundHit = true;
      return std::nullopt;
    }
    const int id = static_cast<int>(states_.size());
    ids_.emplace(key, id);
    if (parent >= 0) addWay(parent, id, via);
    states_.push_back({choice, place, std::move(items), parent, std::move(via), {}, false, {}, {}});
    if (!choice) {
      report_.reached.insert(place);
      queue_.push_back({id, std::nullopt, {}});
    }
    return id;
  }

  void addWay(int from, int to, const std::vector<Decision>& via) {
    auto& state = states_[static_cast<std::size_t>(from)];
    state.next.push_back(to);
    if (!options_.throughPoints.empty()) state.nextVia.push_back(via);
  }

  std::vector<Decision> pathTo(int state) const {
    std::vector<std::vector<Decision>> pieces;
    for (int s = state; s >= 0; s = states_[static_cast<std::size_t>(s)].parent) {
      pieces.push_back(states_[static_cast<std::size_t>(s)].via);
    }
    std::vector<Decision> path;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
      path.insert(path.end(), it->begin(), it->end());
    return path;
  }

  // Takes what a piece came to into the exploration.
  void finishPiece(const Work& work, const Piece& piece, PieceResult result) {
    ++report_.runs;
    for (auto& rolls : result.siblings)
      queue_.push_back({work.state, work.button, std::move(rolls)});
    std::vector<Decision> via;
    if (work.button) via.push_back({true, *work.button});
    for (const auto roll : result.rollsTaken) via.push_back({false, roll});
    std::shared_ptr<Button> chosen;
    if (work.button) {
      for (const auto& child : point(piece.from).actions) {
        auto button = std::dynamic_pointer_cast<Button>(child);
        if (button && button->buttonIndex == *work.button) chosen = button;
      }
    }
    settlePiece(work, piece.from, chosen, result, std::move(via));
  }

  void settlePiece(const Work& work, Place from, const std::shared_ptr<Button>& chosen,
                   const PieceResult& result, std::vector<Decision> via) {
    auto stops = [&] { states_[static_cast<std::size_t>(work.state)].stops = true; };
    if (result.entered) {
      const Place to = *result.entered;
      if (exists(to)) {
        addState(false, to, result.items, work.state, std::move(via));
      } else {
        stops();
        addJumpFinding(work, from, chosen, to, std::move(via));
      }
      return;
    }
    if (!result.offered.empty()) {
      for (const auto index : result.offered) offered_.insert({from, index});
      const auto id = addState(true, from, result.items, work.state, std::move(via));
      if (id) {
        for (const auto index : result.offered) queue_.push_back({*id, index, {}});
      }
      return;
    }
    stops();
    if (result.ending) {
      if (!options_.throughPoints.empty())
        states_[static_cast<std::size_t>(work.state)].endings.emplace_back(*result.ending, via);
      if (!endingsReached_.count(*result.ending)) {
        endingFirstState_.emplace(*result.ending, work.state);
        auto path = pathTo(work.state);
        path.insert(path.end(), via.begin(), via.end());
        endingsReached_.emplace(*result.ending, std::move(path));
      }
      return;
    }
    Finding finding{Finding::Kind::pointRunsOut, from};
    const Point& here = point(from);
    if (chosen) {
      finding.kind = chosen->command() ? Finding::Kind::buttonLeadsNowhere
                                       : Finding::Kind::buttonWithoutCommand;
      finding.button = chosen->buttonIndex;
      finding.entry = entryOf(here, chosen.get());
      finding.command = chosen->actions.empty() ? std::string{} : chosen->actions[0]->text;
    } else {
      for (std::size_t i = 0; i < here.actions.size() && !finding.entry; ++i) {
        if (dynamic_cast<const Button*>(here.actions[i].get())) {
          finding.kind = Finding::Kind::allButtonsHidden;
          finding.entry = i;
        }
      }
      if (!finding.entry && !here.actions.empty()) finding.entry = here.actions.size() - 1;
    }
    addFinding(std::move(finding), work.state, std::move(via));
  }

  static std::optional<std::size_t> entryOf(const Point& here, const Action* child) {
    for (std::size_t i = 0; i < here.actions.size(); ++i) {
      if (here.actions[i].get() == child) return i;
    }
    return std::nullopt;
  }

  // The jump command that can lead from `from` to `to`, in the chosen button
  // or else among the point's commands.
  void addJumpFinding(const Work& work, Place from, const std::shared_ptr<Button>& chosen, Place to,
                      std::vector<Decision> via) {
    const bool toBlock = to.block != from.block;
    Finding finding{toBlock && to.block >= static_cast<std::int64_t>(report_.pointCounts.size())
                        ? Finding::Kind::jumpToMissingBlock
                        : Finding::Kind::jumpToMissingPoint,
                    from};
    finding.target = to;
    const Point& here = point(from);
    for (std::size_t i = 0; i < here.actions.size() && finding.command.empty(); ++i) {
      const Action& child = *here.actions[i];
      const auto* button = dynamic_cast<const Button*>(&child);
      if (chosen ? button != chosen.get() : !dynamic_cast<const Command*>(&child)) continue;
      const std::string text =
          button ? (button->actions.empty() ? "" : button->actions[0]->text) : child.text;
      visitCommands(text, [&](const Command& c) {
        const auto target = c.jumpTarget();
        const bool matches = toBlock ? c.type == Action::Type::nextBlock && target == to.block
                                     : c.type == Action::Type::nextPoint && target == to.point;
        if (matches && finding.command.empty()) {
          finding.command = c.text;
          finding.entry = i;
          if (button) finding.button = button->buttonIndex;
        }
      });
    }
    addFinding(std::move(finding), work.state, std::move(via));
  }

  void addFinding(Finding finding, int state, std::vector<Decision> via) {
    const auto key = std::make_tuple(finding.kind, finding.place, finding.entry.value_or(SIZE_MAX),
                                     finding.target);
    if (const auto found = findingIndex_.find(key); found != findingIndex_.end()) {
      ++report_.findings[found->second].states;
      return;
    }
    const auto& values = states_[static_cast<std::size_t>(state)].items;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i] != 0) finding.items.emplace(graph_->itemNames()[i], values[i]);
    }
    finding.path = pathTo(state);
    finding.path.insert(finding.path.end(), via.begin(), via.end());
    findingIndex_.emplace(key, report_.findings.size());
    report_.findings.push_back(std::move(finding));
  }

  void keepChoicePaths() {
    std::vector<int> first;
    std::vector<int> others;
    std::set<Place> places;
    for (std::size_t s = 0; s < states_.size(); ++s) {
      if (!states_[s].choice) continue;
      ++report_.choiceStates;
      (places.insert(states_[s].place).second ? first : others).push_back(static_cast<int>(s));
    }
    first.insert(first.end(), others.begin(), others.end());
    first.resize(std::min(first.size(), options_.choicePaths));
    for (const int s : first) {
      report_.choices.push_back({states_[static_cast<std::size_t>(s)].place, pathTo(s)});
    }
  }

  // For each group of points: a walk from every state at its points at once,
  // shortest way first, to every choice state and ending reachable from
  // them; each one whose first way does not pass through the group gets the
  // way the walk found.
  void followThroughPoints() {
    const std::size_t count = states_.size();
    std::size_t steps = 0;
    for (std::size_t g = 0; g < options_.throughPoints.size(); ++g) {
      const std::set<Place> group(options_.throughPoints[g].begin(),
                                  options_.throughPoints[g].end());
      // Whether the first way to a state (its parent's, always an earlier
      // state) passes through the group.
      std::vector<bool> first(count, false);
      // How the walk came to a state: from which state, by which way; -1 for
      // a state at the group's points, -2 for one not reached.
      std::vector<int> from(count, -2);
      std::vector<std::size_t> way(count, 0);
      std::deque<int> walk;
      for (std::size_t s = 0; s < count; ++s) {
        const State& state = states_[s];
        first[s] = group.count(state.place) > 0 ||
                   (state.parent >= 0 && first[static_cast<std::size_t>(state.parent)]);
        if (group.count(state.place)) {
          from[s] = -1;
          walk.push_back(static_cast<int>(s));
        }
      }
      // Counts a way through the group, and keeps it while there is room:
      // the first way to the state at the group's points it left from, then
      // the walk's ways from there.
      auto keep = [&](int s, Place place, bool ending, const std::vector<Decision>* last) {
        ++report_.throughFound;
        if (report_.through.size() >= options_.choicePaths) {
          // No room left: more would be counted, not checked.
          report_.throughCut = true;
          return;
        }
        std::vector<const std::vector<Decision>*> ways;
        if (last) ways.push_back(last);
        int at = s;
        for (; from[static_cast<std::size_t>(at)] >= 0; at = from[static_cast<std::size_t>(at)]) {
          const auto before = static_cast<std::size_t>(from[static_cast<std::size_t>(at)]);
          ways.push_back(&states_[before].nextVia[way[static_cast<std::size_t>(at)]]);
        }
        auto path = pathTo(at);
        for (auto it = ways.rbegin(); it != ways.rend(); ++it)
          path.insert(path.end(), (*it)->begin(), (*it)->end());
        report_.through.push_back({g, place, ending, std::move(path)});
      };
      std::set<Place> endingsFound;
      while (!walk.empty()) {
        const int s = walk.front();
        walk.pop_front();
        const State& state = states_[static_cast<std::size_t>(s)];
        steps += 1 + state.next.size();
        if (steps > kThroughSteps || report_.throughCut) {
          report_.throughCut = true;
          return;
        }
        if (state.choice && !first[static_cast<std::size_t>(s)])
          keep(s, state.place, false, nullptr);
        for (const auto& [place, via] : state.endings) {
          if (!endingsFound.insert(place).second) continue;
          const auto firstState = endingFirstState_.find(place);
          if (firstState != endingFirstState_.end() &&
              first[static_cast<std::size_t>(firstState->second)])
            continue;
          keep(s, place, true, &via);
        }
        for (std::size_t k = 0; k < state.next.size(); ++k) {
          const auto n = static_cast<std::size_t>(state.next[k]);
          if (from[n] != -2) continue;
          from[n] = s;
          way[n] = k;
          walk.push_back(state.next[k]);
        }
      }
    }
  }

  // States from which play goes round for ever: no choice, ending or stop
  // can be reached from them. Only meaningful when every state was explored.
  void findEndlessLoops() {
    if (report_.boundHit) return;
    std::vector<std::vector<int>> previous(states_.size());
    std::vector<bool> settles(states_.size(), false);
    std::deque<int> todo;
    for (std::size_t s = 0; s < states_.size(); ++s) {
      for (const int n : states_[s].next)
        previous[static_cast<std::size_t>(n)].push_back(static_cast<int>(s));
      if (states_[s].choice || states_[s].stops) {
        settles[s] = true;
        todo.push_back(static_cast<int>(s));
      }
    }
    while (!todo.empty()) {
      const int s = todo.front();
      todo.pop_front();
      for (const int p : previous[static_cast<std::size_t>(s)]) {
        if (!settles[static_cast<std::size_t>(p)]) {
          settles[static_cast<std::size_t>(p)] = true;
          todo.push_back(p);
        }
      }
    }
    std::vector<bool> covered(states_.size(), false);
    for (std::size_t s = 0; s < states_.size(); ++s) {
      if (settles[s] || covered[s]) continue;
      // Follow the first way on until it comes round: that is the loop.
      std::vector<int> walk;
      std::set<int> seen;
      for (int at = static_cast<int>(s); seen.insert(at).second;
           at = states_[static_cast<std::size_t>(at)].next.front()) {
        walk.push_back(at);
        if (states_[static_cast<std::size_t>(at)].next.empty()) break;
      }
      Finding finding{Finding::Kind::endlessLoop, states_[s].place};
      std::set<Place> listed;
      for (const int at : walk) {
        const Place place = states_[static_cast<std::size_t>(at)].place;
        if (listed.insert(place).second) finding.loop.push_back(place);
      }
      addFinding(std::move(finding), static_cast<int>(s), {});
      // Everything this loop can reach is part of the same report.
      std::deque<int> spread{static_cast<int>(s)};
      covered[s] = true;
      while (!spread.empty()) {
        const int at = spread.front();
        spread.pop_front();
        for (const int n : states_[static_cast<std::size_t>(at)].next) {
          if (!covered[static_cast<std::size_t>(n)]) {
            covered[static_cast<std::size_t>(n)] = true;
            spread.push_back(n);
          }
        }
      }
    }
  }

  // What reading the whole script adds: unreached points, every ending,
  // buttons never offered, items never set, jumps nowhere on unexplored paths.
  void readScript() {
    for (std::size_t b = 0; b < script_->actions.size(); ++b) {
      const auto& block = *script_->actions[b];
      for (std::size_t p = 0; p < block.actions.size(); ++p) {
        const Place place{static_cast<std::int64_t>(b), static_cast<std::int64_t>(p)};
        const bool reached = report_.reached.count(place) > 0;
        if (!reached) report_.unreached.push_back(place);
        const auto& here = static_cast<const Point&>(*block.actions[p]);
        for (std::size_t i = 0; i < here.actions.size(); ++i) {
          const Action& child = *here.actions[i];
          const auto* phrase = dynamic_cast<const Phrase*>(&child);
          if (phrase && phrase->phraseType == Phrase::Type::newGameButtons) {
            const auto reachedBy = endingsReached_.find(place);
            const bool reachedEnding = reachedBy != endingsReached_.end();
            report_.endings.push_back(
                {place, phrase->isHappyEnd, i, reachedEnding,
                 reachedEnding ? reachedBy->second : std::vector<Decision>{}});
          }
          const auto* button = dynamic_cast<const Button*>(&child);
          if (button && reached && !offered_.count({place, button->buttonIndex.value_or(0)})) {
            report_.neverOffered.push_back(
                {place, i, button->buttonIndex.value_or(0), button->conditionText});
          }
          if (button && !button->actions.empty()) {
            checkJumps(place, i, button->buttonIndex, button->actions[0]->text);
          } else if (dynamic_cast<const Command*>(&child)) {
            checkJumps(place, i, std::nullopt, child.text);
          }
        }
      }
    }
    const auto use = itemUse(*script_);
    std::set<std::tuple<std::string, Place, std::size_t>> listed;
    for (const auto& read : use.reads) {
      const Place place{read.block, read.point};
      if (!use.set.count(read.item) && listed.insert({read.item, place, read.child}).second) {
        report_.unsetItems.push_back({read.item, place, read.child});
      }
    }
  }

  void checkJumps(Place place, std::size_t entry, std::optional<std::int64_t> button,
                  const std::string& text) {
    visitCommands(text, [&](const Command& c) {
      const auto target = c.jumpTarget();
      if (!target) return;
      Finding finding{Finding::Kind::jumpToMissingPoint, place};
      if (c.type == Action::Type::nextBlock) {
        finding.target = {*target, 0};
        if (*target >= static_cast<std::int64_t>(report_.pointCounts.size())) {
          finding.kind = Finding::Kind::jumpToMissingBlock;
        }
      } else {
        finding.target = {place.block, *target};
      }
      if (exists(finding.target)) return;
      const auto key = std::make_tuple(finding.kind, place, entry, finding.target);
      if (findingIndex_.count(key)) return;
      finding.entry = entry;
      finding.button = button;
      finding.command = c.text;
      finding.reached = false;
      finding.states = 0;
      findingIndex_.emplace(key, report_.findings.size());
      report_.findings.push_back(std::move(finding));
    });
  }

  ExploreOptions options_;
  std::string_view text_;
  ExploreReport report_;
  ParsedScript parsed_;
  std::shared_ptr<Script> script_;
  std::unique_ptr<StoryGraph> graph_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<State> states_;
  std::unordered_map<std::string, int> ids_;
  std::deque<Work> queue_;
  std::map<Place, std::vector<Decision>> endingsReached_;
  std::map<Place, int> endingFirstState_;  // the state the first way to each ending left from
  std::set<std::pair<Place, std::int64_t>> offered_;
  std::map<std::tuple<Finding::Kind, Place, std::size_t, Place>, std::size_t> findingIndex_;
};

}  // namespace

std::shared_ptr<Script> readForExploring(std::string_view scriptText) {
  return parseWhole(scriptText).script;
}

ExploreReport exploreStory(std::string_view scriptText, const ExploreOptions& options) {
  Explorer explorer(scriptText, parseWhole(scriptText), options);
  return explorer.run();
}

ExploreReport exploreStory(std::string_view scriptText, std::shared_ptr<Script> script,
                           const ExploreOptions& options) {
  Explorer explorer(scriptText, parsedFrom(std::move(script), scriptText), options);
  return explorer.run();
}

}  // namespace korvale::cli
