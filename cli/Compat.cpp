#include "cli/Compat.h"

#include <algorithm>
#include <set>
#include <thread>

#include "app/HeadlessGame.h"
#include "chat/TableViewPhrases.h"
#include "cli/SourceMap.h"
#include "engine/Block.h"
#include "engine/Command.h"
#include "engine/Phrase.h"
#include "engine/Point.h"
#include "engine/Script.h"
#include "engine/Story.h"
#include "engine/Text.h"
#include "platform/Clock.h"
#include "platform/SettingsStore.h"
#include "progress/Progress.h"

namespace korvale::cli {
namespace {

// Tasks a restored game may run before it must have come to rest; only a
// script that goes round for ever without offering anything needs more.
constexpr std::size_t kTaskBudget = 200000;

// The lines of a text, cut at line feeds, as editors number them.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t begin = 0; begin <= text.size();) {
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// One step of a replay, as the two scripts' replays are compared.
struct Step {
  enum class Kind { entered, shown, decided };
  Kind kind = Kind::shown;
  Place place;
  std::int64_t phrase = 0;                      // shown
  Phrase::Type type = Phrase::Type::character;  // shown
  std::optional<std::int64_t> button;           // shown buttons, and the button decided
  std::string condition;                        // shown buttons
  std::string command;                          // shown buttons
  std::int64_t value = 0;                       // decided
  bool pressed = false;                         // decided: a button (else a roll)
  std::optional<std::size_t> entry;             // the child of its point, for a line

  // The wording is left out: a change of words changes no saved game.
  bool operator==(const Step& o) const {
    return kind == o.kind && place == o.place && phrase == o.phrase && type == o.type &&
           button == o.button && condition == o.condition && command == o.command &&
           value == o.value && pressed == o.pressed;
  }
};

std::optional<std::size_t> entryOf(const Phrase& phrase) {
  const auto point = phrase.point.lock();
  if (!point) return std::nullopt;
  for (std::size_t i = 0; i < point->actions.size(); ++i) {
    if (point->actions[i].get() == &phrase) return i;
  }
  return std::nullopt;
}

// Stands between the story and the game's progress record: passes
// everything on, and writes down each step of play.
class StepRecorder final : public StoryRecord {
 public:
  StepRecorder(const Story& story, StoryRecord& record) : story_(story), record_(record) {}

  bool isLoading() const override { return record_.isLoading(); }
  std::optional<std::int64_t> replayedDecision() const override {
    return record_.replayedDecision();
  }
  std::int64_t decisionsTaken() const override { return record_.decisionsTaken(); }
  std::int64_t phrasesSinceDecision() const override { return record_.phrasesSinceDecision(); }
  void replayRanOut() override { record_.replayRanOut(); }
  void addDecision(std::int64_t value, bool pressed) override {
    Step step;
    step.kind = Step::Kind::decided;
    step.value = value;
    step.pressed = pressed;
    if (pressed) {
      for (const auto& offered : offered_) {
        if (offered.button != value) continue;
        step.place = offered.place;
        step.button = offered.button;
        step.entry = offered.entry;
      }
    }
    offered_.clear();
    steps.push_back(std::move(step));
    record_.addDecision(value, pressed);
  }
  void openEnd(std::int64_t block, std::int64_t point) override { record_.openEnd(block, point); }
  void openBadEnd(std::int64_t block, std::int64_t point) override {
    record_.openBadEnd(block, point);
  }
  void addPoint(std::int64_t block, std::int64_t point) override {
    Step step;
    step.kind = Step::Kind::entered;
    step.place = {block, point};
    steps.push_back(step);
    record_.addPoint(block, point);
  }
  void savePosition(std::int64_t block, std::int64_t point, std::int64_t phrase) override {
    Step step;
    step.place = {block, point};
    step.phrase = phrase;
    const Transcript* transcript = story_.transcript();
    if (const auto last = transcript ? transcript->lastPhrase() : nullptr) {
      step.type = last->phraseType;
      step.entry = entryOf(*last);
      if (auto* button = dynamic_cast<Button*>(last.get())) {
        step.button = button->buttonIndex;
        step.condition = button->conditionText;
        if (const auto command = button->command()) step.command = command->text;
      }
    }
    if (step.button) {
      offered_.push_back(step);
    } else {
      offered_.clear();
    }
    steps.push_back(std::move(step));
    record_.savePosition(block, point, phrase);
  }

  std::vector<Step> steps;

 private:
  const Story& story_;
  StoryRecord& record_;
  std::vector<Step> offered_;
};

HeadlessGame::Options gameOptions(ManualClock& clock) {
  HeadlessGame::Options options;
  options.seed = 1;
  options.clock = &clock;
  return options;
}

Rest restOf(HeadlessGame& game, bool settled) {
  Rest rest;
  const auto& phrases = game.transcript().phrases;
  const auto last = phrases.empty() ? nullptr : phrases.back();
  if (last) rest.place = {last->blockIndex().value_or(0), last->pointIndex().value_or(0)};
  const auto offered = game.game.story.offeredButtons();
  if (!settled) {
    rest.kind = Rest::Kind::never;
  } else if (last && last->phraseType == Phrase::Type::newGameButtons) {
    rest.kind = last->isHappyEnd ? Rest::Kind::happyEnding : Rest::Kind::badEnding;
  } else if (!offered.empty()) {
    rest.kind = Rest::Kind::choice;
    for (const auto& button : offered) {
      rest.buttons.push_back(button->buttonIndex.value_or(0));
      rest.titles.push_back(button->title);
    }
  }
  if (!game.diagnostics.messages.empty()) rest.stall = game.diagnostics.messages.front();
  return rest;
}

struct Restored {
  Rest rest;
  std::vector<Step> steps;
  std::vector<std::string> replies;  // the player's, in the chat
  Items items;
};

// Restores the game kept in `saved` under a script: the progress record
// reads it and replays it, as at the start of the game.
Restored restore(std::string_view text, const MemorySettingsStore& saved) {
  MemorySettingsStore store = saved;
  ManualClock clock;
  HeadlessGame game(
      store, [text = std::string(text)](const std::string&) { return text; }, gameOptions(clock));
  StepRecorder recorder(game.game.story, game.game.progress);
  game.game.story.record = &recorder;
  game.launch();
  const bool settled = game.settle(kTaskBudget);
  Restored restored{restOf(game, settled), std::move(recorder.steps), {}, {}};
  for (const auto& phrase : game.transcript().phrases) {
    if (phrase->phraseType == Phrase::Type::player) restored.replies.push_back(phrase->text);
  }
  for (const auto& [name, value] : game.game.story.script->items) {
    if (value != 0) restored.items.emplace(name, value);
  }
  game.game.story.record = &game.game.progress;
  return restored;
}

std::string placeText(Place place) {
  return std::to_string(place.block) + ":" + std::to_string(place.point);
}

// Plays the old script live along the saved game's path, on a virtual
// clock, into `store`, which then holds the saved game; false when the old
// script cannot follow the path.
bool playAlong(std::string_view text, SavedGame& saved, MemorySettingsStore& store) {
  const std::vector<Decision>& path = saved.path;
  auto& steps = saved.steps;
  ManualClock clock;
  HeadlessGame game(
      store, [text = std::string(text)](const std::string&) { return text; }, gameOptions(clock));
  std::size_t next = 0;
  bool off = false;
  game.game.story.drawRoll = [&] {
    if (next < path.size() && !path[next].button) {
      steps.push_back("roll " + std::to_string(path[next].value));
      return path[next++].value;
    }
    off = true;
    return std::int64_t{1};
  };
  game.launch();
  bool settled = game.settle(kTaskBudget);
  while (settled && !off && next < path.size()) {
    const Decision decision = path[next];
    std::shared_ptr<Button> chosen;
    std::size_t number = 0;  // among the replies offered, from 1, as play numbers them
    const auto offered = game.game.story.offeredButtons();
    for (std::size_t i = 0; i < offered.size(); ++i) {
      if (offered[i]->buttonIndex != decision.value) continue;
      chosen = offered[i];
      number = i + 1;
    }
    if (!decision.button || !chosen) break;
    saved.chosen.push_back(chosen->title);
    steps.push_back(
        placeText({chosen->blockIndex().value_or(0), chosen->pointIndex().value_or(0)}) +
        " reply " + std::to_string(number) + " \"" + chosen->title + "\"");
    ++next;
    game.choose(decision.value);
    settled = game.settle(kTaskBudget);
  }
  return settled && !off && next == path.size();
}

bool isFlowCommand(const Action& child) {
  const auto* command = dynamic_cast<const Command*>(&child);
  if (!command || !command->type) return false;
  switch (*command->type) {
    case Action::Type::nextBlock:
    case Action::Type::nextPoint:
    case Action::Type::sequence:
    case Action::Type::random:
    case Action::Type::conditionIfElse:
      return true;
    default:
      return false;
  }
}

// The new script, read once, to name lines.
class NewScript {
 public:
  NewScript(std::string_view oldText, std::string_view text)
      : script_(Script::create(text, nullptr)),
        lines_(text, *script_),
        oldLines_(linesOf(oldText)),
        newLines_(linesOf(text)),
        changes_(lineChanges(oldText, text)) {}

  // What the new script changed on `line`, or above it in its point.
  std::string changeAt(std::size_t line) const {
    if (!changes_) return {};
    std::size_t top = 1;  // the first line of the point that holds `line`
    for (std::size_t l = std::min(line, newLines_.size()); l >= 1; --l) {
      const std::string_view text = trimSpaces(newLines_[l - 1]);
      if (text.substr(0, 2) == "::" && text.size() > 2 &&
          ((text[2] >= '0' && text[2] <= '9') || text.substr(2, 5) == "block")) {
        top = l;
        break;
      }
    }
    const LineChange* found = nullptr;
    for (const auto& change : *changes_) {
      if (change.newBegin > line) break;
      if (line < change.newEnd || (change.newBegin >= top && change.newEnd <= line))
        found = &change;
    }
    if (!found) return {};
    const auto& c = *found;
    auto quoted = [](const std::vector<std::string_view>& lines, std::size_t begin,
                     std::size_t end) {
      std::string out = "'" + std::string(trimSpaces(lines[begin - 1])) + "'";
      if (end - begin > 1) out += " and " + std::to_string(end - begin - 1) + " more";
      return out;
    };
    auto range = [](std::size_t begin, std::size_t end) {
      return (end - begin > 1 ? "lines " : "line ") + std::to_string(begin) +
             (end - begin > 1 ? "\xE2\x80\x93" + std::to_string(end - 1) : std::string{});
    };
    const bool here = c.newBegin <= line && line < c.newEnd;
    if (c.oldBegin == c.oldEnd) {
      return "NEW inserts " + range(c.newBegin, c.newEnd) + " " + (here ? "here" : "above it") +
             ": " + quoted(newLines_, c.newBegin, c.newEnd);
    }
    if (c.newBegin == c.newEnd) {
      return "NEW removes OLD's " + range(c.oldBegin, c.oldEnd) + ", " +
             quoted(oldLines_, c.oldBegin, c.oldEnd) + ", which stood above this line";
    }
    return "NEW changes " + range(c.newBegin, c.newEnd) + " " + (here ? "here" : "above it") +
           ": OLD's " + range(c.oldBegin, c.oldEnd) + " read " +
           quoted(oldLines_, c.oldBegin, c.oldEnd);
  }

  std::string point(Place place) const {
    std::string out = "NEW's point " + placeText(place);
    if (const auto* block = blockAt(place.block)) out += " in block '" + block->name + "'";
    return out;
  }

  // The line and what stands there for the step at `index`, or for the last
  // step when the new replay has none at `index`.
  std::pair<std::size_t, std::string> lineOf(const std::vector<Step>& steps,
                                             std::size_t index) const {
    if (steps.empty()) return {lines_.pointLine(0, 0), point({0, 0})};
    if (index >= steps.size()) index = steps.size() - 1;
    const Step& step = steps[index];
    if (step.kind == Step::Kind::shown || (step.kind == Step::Kind::decided && step.pressed)) {
      return entry(step);
    }
    // A point entered or a roll drawn: what made it is the button just
    // chosen, or a command of the point after what it last showed.
    for (std::size_t j = index; j-- > 0;) {
      const Step& before = steps[j];
      if (before.kind == Step::Kind::decided && before.pressed) return entry(before);
      if (before.kind == Step::Kind::decided) continue;
      const std::size_t from =
          before.kind == Step::Kind::shown && before.entry ? *before.entry + 1 : 0;
      if (const Point* here = pointAt(before.place)) {
        for (std::size_t c = from; c < here->actions.size(); ++c) {
          if (isFlowCommand(*here->actions[c])) {
            return {lines_.entryLine(before.place.block, before.place.point, c),
                    "a command of " + point(before.place)};
          }
        }
      }
      return before.kind == Step::Kind::shown
                 ? entry(before)
                 : std::make_pair(lines_.pointLine(before.place.block, before.place.point),
                                  point(before.place));
    }
    return {lines_.pointLine(step.place.block, step.place.point), point(step.place)};
  }

 private:
  std::pair<std::size_t, std::string> entry(const Step& step) const {
    std::string what =
        step.button ? "button " + std::to_string(*step.button + 1) + " of " + point(step.place)
                    : "the " + std::string(toString(step.type)) + " line of " + point(step.place);
    if (!step.entry) return {lines_.pointLine(step.place.block, step.place.point), what};
    return {lines_.entryLine(step.place.block, step.place.point, *step.entry), what};
  }
  const Block* blockAt(std::int64_t b) const {
    if (b < 0 || b >= static_cast<std::int64_t>(script_->actions.size())) return nullptr;
    return static_cast<const Block*>(script_->actions[static_cast<std::size_t>(b)].get());
  }
  const Point* pointAt(Place place) const {
    const Block* block = blockAt(place.block);
    if (!block || place.point < 0 ||
        place.point >= static_cast<std::int64_t>(block->actions.size()))
      return nullptr;
    return static_cast<const Point*>(block->actions[static_cast<std::size_t>(place.point)].get());
  }

  std::shared_ptr<Script> script_;
  SourceMap lines_;
  std::vector<std::string_view> oldLines_;
  std::vector<std::string_view> newLines_;
  std::optional<std::vector<LineChange>> changes_;
};

// Where the blocks and points of a script start, in the order of the file.
class PointStarts {
 public:
  explicit PointStarts(std::string_view text) {
    const auto script = Script::create(text, nullptr);
    const SourceMap map(text, *script);
    for (std::size_t b = 0; b < script->actions.size(); ++b) {
      const auto block = static_cast<std::int64_t>(b);
      blocks_.emplace_back(map.blockLine(block), block);
      auto& node = *script->actions[b];
      node.deserializeOnce();
      for (std::size_t p = 0; p < node.actions.size(); ++p) {
        const Place place{block, static_cast<std::int64_t>(p)};
        points_.emplace_back(map.pointLine(place.block, place.point), place);
      }
    }
    std::sort(points_.begin(), points_.end());
    std::sort(blocks_.begin(), blocks_.end());
  }

  // The point a line stands in. A block's header, and what stands between
  // it and its first point, count as its first point; what comes before
  // the first block, as the first point of the story.
  Place at(std::size_t line) const {
    const auto point = lastAtOrBefore(points_, line);
    const auto block = lastAtOrBefore(blocks_, line);
    if (!block) return {};
    if (!point || point->first < block->first) return {block->second, 0};
    return point->second;
  }
  // The points whose headers stand on lines [begin, end).
  std::vector<Place> headedIn(std::size_t begin, std::size_t end) const {
    std::vector<Place> out;
    for (const auto& [line, place] : points_) {
      if (line >= begin && line < end) out.push_back(place);
    }
    return out;
  }
  std::size_t blocksIn(std::size_t begin, std::size_t end) const {
    return static_cast<std::size_t>(
        std::count_if(blocks_.begin(), blocks_.end(),
                      [&](const auto& b) { return b.first >= begin && b.first < end; }));
  }
  const std::vector<std::pair<std::size_t, Place>>& points() const { return points_; }

 private:
  template <typename T>
  static const std::pair<std::size_t, T>* lastAtOrBefore(
      const std::vector<std::pair<std::size_t, T>>& starts, std::size_t line) {
    const std::pair<std::size_t, T>* found = nullptr;
    for (const auto& start : starts) {
      if (start.first > line) break;
      found = &start;
    }
    return found;
  }

  std::vector<std::pair<std::size_t, Place>> points_;
  std::vector<std::pair<std::size_t, std::int64_t>> blocks_;
};

// The points of the old script that each change stands in, and the points
// it renumbers, as groups explore follows the ways through.
std::vector<std::vector<Place>> changedPoints(std::string_view oldText, std::string_view newText,
                                              const std::vector<LineChange>& changes,
                                              std::vector<Renumbering>& renumberings) {
  const PointStarts before(oldText);
  const PointStarts after(newText);
  const std::size_t lastLine = linesOf(oldText).size();
  std::vector<std::vector<Place>> groups;
  for (const auto& c : changes) {
    // An insertion stands between two lines: the points of both count.
    const std::size_t first =
        c.oldBegin == c.oldEnd ? std::max<std::size_t>(c.oldBegin, 2) - 1 : c.oldBegin;
    const std::size_t last =
        std::min(std::max(c.oldEnd, first + 1) - 1 + (c.oldBegin == c.oldEnd ? 1 : 0), lastLine);
    std::set<Place> group{before.at(first)};
    for (const auto& place : before.headedIn(first, last + 1)) group.insert(place);
    groups.emplace_back(group.begin(), group.end());

    // Points or blocks inserted or removed renumber those after them.
    const auto removed = before.headedIn(c.oldBegin, c.oldEnd);
    const auto inserted = after.headedIn(c.newBegin, c.newEnd);
    const bool blocks =
        before.blocksIn(c.oldBegin, c.oldEnd) != after.blocksIn(c.newBegin, c.newEnd);
    if (removed.size() == inserted.size() && !blocks) continue;
    Renumbering renumbering;
    renumbering.block = before.at(std::max<std::size_t>(c.oldBegin, 2) - 1).block;
    renumbering.inserted =
        static_cast<std::int64_t>(inserted.size()) - static_cast<std::int64_t>(removed.size());
    renumbering.line = renumbering.inserted > 0 ? c.newBegin : c.oldBegin;
    renumbering.blocks = blocks;
    // Which lines a comparison of lines takes for the point inserted or
    // removed cannot always be told ("::2" is much like "::3"): the point the
    // change begins in counts as moved too.
    const Place from = before.at(first);
    for (const auto& [line, place] : before.points()) {
      if (blocks ? line >= c.oldBegin : place.block == from.block && place.point >= from.point)
        renumbering.moved.insert(place);
    }
    if (renumbering.moved.empty()) continue;  // at the end of its block: nothing moves
    groups.emplace_back(renumbering.moved.begin(), renumbering.moved.end());
    renumberings.push_back(std::move(renumbering));
  }
  return groups;
}

// What one saved game comes to.
struct Outcome {
  std::optional<SavedGame> unplayable;
  std::optional<CompatBreak> broken;
};

Outcome check(std::string_view oldText, std::string_view newText, const NewScript& named,
              const std::vector<Decision>& path) {
  Outcome outcome;
  SavedGame saved;
  saved.path = path;
  MemorySettingsStore store;
  if (!playAlong(oldText, saved, store)) {
    outcome.unplayable = std::move(saved);
    return outcome;
  }
  const Restored before = restore(oldText, store);
  const Restored after = restore(newText, store);
  saved.at = before.rest;
  saved.replies = before.replies;
  saved.items = before.items;
  for (const auto& step : before.steps) {
    if (step.kind == Step::Kind::entered) saved.points.push_back(step.place);
  }

  std::optional<CompatBreak::Kind> kind;
  const bool stalls = after.rest.stall && !before.rest.stall;
  const auto& had = before.rest.buttons;
  const auto& has = after.rest.buttons;
  if (!after.rest.samePlace(before.rest)) {
    kind = stalls ? CompatBreak::Kind::stalls : CompatBreak::Kind::differentPlace;
  } else if (has != had) {
    // The saved decisions name buttons by number: numbers added after the
    // ones the game had change none of them.
    const bool added =
        !stalls && has.size() > had.size() && std::equal(had.begin(), had.end(), has.begin());
    kind = added ? CompatBreak::Kind::moreButtons : CompatBreak::Kind::differentButtons;
  } else if (stalls) {
    kind = CompatBreak::Kind::recovers;
  }
  if (!kind) return outcome;

  std::size_t parted = 0;
  while (parted < before.steps.size() && parted < after.steps.size() &&
         before.steps[parted] == after.steps[parted]) {
    ++parted;
  }
  auto [line, what] = named.lineOf(after.steps, parted);
  outcome.broken =
      CompatBreak{*kind, std::move(saved), after.rest,          after.replies, after.items,
                  line,  std::move(what),  named.changeAt(line)};
  return outcome;
}

}  // namespace

std::optional<std::vector<LineChange>> lineChanges(std::string_view oldText,
                                                   std::string_view newText) {
  // Lines the two texts have in common at their ends are left out; the lines
  // between are compared by their longest common subsequence.
  constexpr std::size_t kMostCells = 4'000'000;
  const auto a = linesOf(oldText);
  const auto b = linesOf(newText);
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  const std::size_t n = a.size() - head - tail;
  const std::size_t m = b.size() - head - tail;
  std::vector<LineChange> changes;
  if (n == 0 && m == 0) return changes;
  if (n > 0 && m > 0 && (n + 1) * (m + 1) > kMostCells) return std::nullopt;
  // common[i][j]: the common subsequence of a's lines from i and b's from j.
  std::vector<std::uint32_t> common((n + 1) * (m + 1), 0);
  auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return common[i * (m + 1) + j]; };
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      at(i, j) =
          a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }
  }
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[head + i] == b[head + j]) {
      ++i;
      ++j;
      continue;
    }
    LineChange change{head + i + 1, head + i + 1, head + j + 1, head + j + 1};
    while ((i < n || j < m) && !(i < n && j < m && a[head + i] == b[head + j])) {
      if (j >= m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
        ++i;
      } else {
        ++j;
      }
    }
    change.oldEnd = head + i + 1;
    change.newEnd = head + j + 1;
    changes.push_back(change);
  }
  return changes;
}

CompatReport compatibility(std::string_view oldText, std::string_view newText,
                           const CompatOptions& options) {
  CompatReport report;
  ExploreOptions exploreOptions = options.explore;
  exploreOptions.choicePaths = options.maxSaves;
  if (const auto changes = lineChanges(oldText, newText)) {
    report.changes = changes->size();
    exploreOptions.throughPoints = changedPoints(oldText, newText, *changes, report.renumberings);
  } else {
    report.linesKnown = false;
  }
  report.explored = exploreStory(oldText, exploreOptions);
  const ExploreReport& explored = report.explored;
  report.throughFound = explored.throughFound;
  report.throughCut = explored.throughCut;

  // The first save at each choice point comes first in `choices`; endings
  // are few and each is a place a player may well have stopped at; then the
  // ways through changes, which the others do not take.
  struct Candidate {
    const std::vector<Decision>* path;
    std::optional<Place> choice;  // nothing: an ending
    bool through = false;
  };
  std::vector<Candidate> candidates;
  std::vector<Candidate> later;
  std::set<Place> choicePoints;
  for (const auto& choice : explored.choices) {
    (choicePoints.insert(choice.place).second ? candidates : later)
        .push_back({&choice.path, choice.place});
  }
  for (const auto& ending : explored.endings) {
    if (ending.reached) candidates.push_back({&ending.path, std::nullopt});
  }
  const std::size_t firstWays = candidates.size();
  std::set<std::vector<std::pair<bool, std::int64_t>>> ways;
  auto wayOf = [](const std::vector<Decision>& path) {
    std::vector<std::pair<bool, std::int64_t>> way;
    for (const auto& d : path) way.emplace_back(d.button, d.value);
    return way;
  };
  for (const auto& candidate : candidates) ways.insert(wayOf(*candidate.path));
  for (const auto& through : explored.through) {
    if (!ways.insert(wayOf(through.path)).second) continue;
    candidates.push_back(
        {&through.path, through.ending ? std::nullopt : std::optional<Place>(through.place), true});
  }
  const std::size_t throughKept = candidates.size() - firstWays;
  candidates.insert(candidates.end(), later.begin(), later.end());
  report.choicePoints = choicePoints.size();
  report.savesFound = explored.choiceStates + (firstWays - choicePoints.size()) +
                      explored.throughFound - (explored.through.size() - throughKept);
  report.savesBoundHit = report.savesFound > options.maxSaves;
  if (candidates.size() > options.maxSaves) candidates.resize(options.maxSaves);
  report.saves = candidates.size();
  std::set<Place> saved;
  for (const auto& candidate : candidates) {
    if (candidate.through) {
      ++report.throughChecked;
    } else if (candidate.choice) {
      saved.insert(*candidate.choice);
    } else {
      ++report.endingsSaved;
    }
  }
  report.choicePointsSaved = saved.size();

  const NewScript named(oldText, newText);
  std::vector<Outcome> outcomes(candidates.size());
  const std::size_t jobs =
      std::max<std::size_t>(1, std::min(options.explore.jobs, candidates.size()));
  auto share = [&](std::size_t w) {
    for (std::size_t i = w; i < candidates.size(); i += jobs) {
      outcomes[i] = check(oldText, newText, named, *candidates[i].path);
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t w = 1; w < jobs; ++w) threads.emplace_back(share, w);
  share(0);
  for (auto& thread : threads) thread.join();

  for (auto& outcome : outcomes) {
    if (outcome.unplayable) report.unplayable.push_back(std::move(*outcome.unplayable));
    if (!outcome.broken) continue;
    const auto kind = outcome.broken->kind;
    auto& list = kind == CompatBreak::Kind::recovers      ? report.recovered
                 : kind == CompatBreak::Kind::moreButtons ? report.notes
                                                          : report.breaks;
    list.push_back(std::move(*outcome.broken));
  }
  return report;
}

}  // namespace korvale::cli
