/*
 * Turns every point of a script into a node of a jump graph, numbered block by block. Each node
 * records its jumps, the items its conditions compare, and what its plus and minus commands add or
 * take away. The constructor then runs four passes, each relying on the ones before: strongly
 * connected groups, each listed after every group it reaches; the items still read from each node;
 * the most each such item can still change; and, per node, the items and clamping bounds that
 * appendKey uses to build the key of a play state.
 */
#include "cli/StoryGraph.h"

#include <algorithm>

#include "cli/CommandParts.h"
#include "engine/Command.h"
#include "engine/Patterns.h"
#include "engine/Phrase.h"
#include "engine/Script.h"
#include "engine/Text.h"

namespace korvale::cli {

// All nodes are allotted before any jump is read, because nodeOf needs the start of every block
// and a jump may go to a later block.
StoryGraph::StoryGraph(Script& script) {
  for (const auto& block : script.actions) {
    block->deserializeOnce();
    firstNode_.push_back(nodes_.size());
    nodes_.resize(nodes_.size() + block->actions.size());
  }
  auto readCondition = [&](Node& node, std::string_view condition) {
    for (const auto& read : conditionReads(condition)) {
      for (const auto& item : read.items) {
        // An item read with no constant still becomes live, but its range stays empty and it never
        // gets a bound.
        auto& range = node.reads.try_emplace(item, Range{}).first->second;
        if (read.constant) range.add(*read.constant);
        // An item compared with another item is never clamped, since the number it meets depends
        // on play.
        if (read.items.size() > 1) comparedWithItem_.insert(item);
      }
    }
  };
  // What an item command adds or takes away; commands that set a value need no bound.
  auto change = [&](Node& node, const Command& c, const Pattern& mark, bool gain) {
    const std::string rest(trimSpaces(regexReplace(c.text, mark, "")));
    const auto words = regexSplit(rest, Patterns::whiteSpace());
    // Only the form item-and-amount counts: a mark-stripped rest of "gold 5" makes gains["gold"]
    // grow by 5. Anything else, or an amount of zero or less, adds nothing.
    const auto amount = words.size() == 2 ? readClampedInteger(words[1]) : std::nullopt;
    if (amount && *amount > 0) {
      auto& total = (gain ? node.gains : node.losses)[lowerCased(words[0])];
      total = saturatingAdd(total, *amount);
    }
  };
  for (std::size_t b = 0; b < script.actions.size(); ++b) {
    const auto& block = *script.actions[b];
    for (std::size_t p = 0; p < block.actions.size(); ++p) {
      auto& point = *block.actions[p];
      point.deserializeOnce();
      Node& node = nodes_[firstNode_[b] + p];
      auto readCommand = [&](std::string_view text) {
        visitCommands(text, [&](const Command& c) {
          const auto type = c.type.value_or(Action::Type::command);
          if (const auto target = c.jumpTarget()) {
            // A next-block jump lands on the first point of the target block, and any other jump
            // on a point of this block. A target outside the script adds no edge.
            const auto to = type == Action::Type::nextBlock
                                ? nodeOf(*target, 0)
                                : nodeOf(static_cast<std::int64_t>(b), *target);
            if (to) node.next.push_back(*to);
          } else if (type == Action::Type::conditionIfElse) {
            const auto parts = regexSplit(c.text, Patterns::questionMarks());
            // The condition is the second of the parts that the question marks cut the text into.
            if (parts.size() >= 3) readCondition(node, parts[1]);
          } else if (type == Action::Type::minusItem) {
            change(node, c, Patterns::minusMark(), false);
          } else if (type == Action::Type::plusItem) {
            change(node, c, Patterns::plusMark(), true);
          }
        });
      };
      for (const auto& child : point.actions) {
        if (const auto* button = dynamic_cast<const Button*>(child.get())) {
          if (!button->conditionText.empty()) readCondition(node, button->conditionText);
          // Only a button's first action is read for its commands.
          if (!button->actions.empty()) readCommand(button->actions[0]->text);
        } else if (dynamic_cast<const Command*>(child.get())) {
          readCommand(child->text);
        }
      }
    }
  }
  findLoops();
  findLiveItems();
  findMostChange();
  findKeyItems();
}

std::optional<std::size_t> StoryGraph::nodeOf(std::int64_t block, std::int64_t point) const {
  if (block < 0 || point < 0 || block >= static_cast<std::int64_t>(firstNode_.size()))
    return std::nullopt;
  const std::size_t b = static_cast<std::size_t>(block);
  // Example: with firstNode_ {0, 3, 5} and seven nodes, block 1 ends at 5, so point 2 of block 1
  // (index 5) gives nothing.
  const std::size_t end = b + 1 < firstNode_.size() ? firstNode_[b + 1] : nodes_.size();
  const std::size_t at = firstNode_[b] + static_cast<std::size_t>(point);
  if (at >= end) return std::nullopt;
  return at;
}

// Points of one group reach each other, so they share what is read from them on.
void StoryGraph::findLiveItems() {
  // Groups come after every group they jump to, so a target group's live items are already final
  // when merged here. Inner jumps need no merge, as every member's reads are taken directly.
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    std::map<std::string, Range> live;
    auto merge = [&](const std::map<std::string, Range>& reads) {
      for (const auto& [item, range] : reads) live[item].add(range);
    };
    for (const std::size_t n : groups_[g].members) {
      merge(nodes_[n].reads);
      for (const std::size_t next : nodes_[n].next) {
        if (group_[next] != g) merge(nodes_[next].live);
      }
    }
    for (const std::size_t n : groups_[g].members) nodes_[n].live = live;
  }
}

// Strongly connected groups of points (Tarjan's algorithm, without recursion:
// scripts may be long chains), each group listed after every group it can jump to.
void StoryGraph::findLoops() {
  const std::size_t count = nodes_.size();
  constexpr std::size_t kUnvisited = SIZE_MAX;
  std::vector<std::size_t> order(count, kUnvisited), low(count, 0);
  std::vector<bool> onStack(count, false);
  std::vector<std::size_t> stack;
  group_.assign(count, 0);
  std::size_t counter = 0;
  for (std::size_t root = 0; root < count; ++root) {
    if (order[root] != kUnvisited) continue;
    // Stands in for the recursion's call stack: each entry is a node and the index of its next
    // jump to follow.
    std::vector<std::pair<std::size_t, std::size_t>> calls{{root, 0}};
    order[root] = low[root] = counter++;
    stack.push_back(root);
    onStack[root] = true;
    while (!calls.empty()) {
      auto& [n, edge] = calls.back();
      if (edge < nodes_[n].next.size()) {
        const std::size_t next = nodes_[n].next[edge++];
        if (order[next] == kUnvisited) {
          order[next] = low[next] = counter++;
          stack.push_back(next);
          onStack[next] = true;
          calls.push_back({next, 0});
        } else if (onStack[next]) {
          // A jump to a node still on the stack belongs to the current search and lowers this
          // node's low value. A jump to a node already grouped is ignored.
          low[n] = std::min(low[n], order[next]);
        }
        continue;
      }
      const std::size_t done = n;
      calls.pop_back();
      // A finished node passes its low value to the node that reached it.
      if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
      // Only a node whose low value equals its own order heads a group; the others stay on the
      // stack for it.
      if (low[done] != order[done]) continue;
      Group group;
      for (std::size_t member = SIZE_MAX; member != done;) {
        member = stack.back();
        stack.pop_back();
        onStack[member] = false;
        // The group's index is the one it gets when pushed below.
        group_[member] = groups_.size();
        group.members.push_back(member);
      }
      for (const std::size_t member : group.members) {
        for (const std::size_t next : nodes_[member].next) {
          // Any jump between members, including a point jumping to itself, marks a loop. A single
          // point with no such jump is not one.
          if (group_[next] == groups_.size()) group.loops = true;
        }
      }
      groups_.push_back(std::move(group));
    }
  }
}

// The most a live item can gain and lose from each point on, over every way
// the jumps can go, counting only while some condition ahead still reads it;
// a loop that changes it leaves no bound.
void StoryGraph::findMostChange() {
  std::vector<Change> groupChange(groups_.size());
  // Groups come after those they jump to, so every later group is final.
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const Group& group = groups_[g];
    Change& change = groupChange[g];
    // Every member has the same live map, so the first member's map is the group's.
    for (const auto& [item, range] : nodes_[group.members.front()].live) {
      for (const bool gain : {false, true}) {
        auto& most = gain ? change.gained : change.lost;
        std::int64_t inside = 0;
        std::int64_t after = 0;
        bool successorsBounded = true;
        for (const std::size_t n : group.members) {
          const auto& amounts = gain ? nodes_[n].gains : nodes_[n].losses;
          if (const auto found = amounts.find(item); found != amounts.end()) {
            inside = saturatingAdd(inside, found->second);
          }
          for (const std::size_t next : nodes_[n].next) {
            if (group_[next] == g) continue;
            const auto& there =
                gain ? groupChange[group_[next]].gained : groupChange[group_[next]].lost;
            const auto found = there.find(item);
            // Not live there: what happens to it there no longer matters.
            if (found == there.end()) continue;
            if (found->second) {
              after = std::max(after, *found->second);
            } else {
              successorsBounded = false;
            }
          }
        }
        // Gains inside add up once per member, and the exits add the most that any one of them
        // allows: inside 3 with exits of 2 and 5 gives 8. A loop that changes the item can repeat
        // without limit, so it leaves no bound.
        const bool bounded = successorsBounded && !(group.loops && inside > 0);
        most[item] = bounded ? std::optional(saturatingAdd(inside, after)) : std::nullopt;
      }
    }
    for (const std::size_t n : group.members) nodes_[n].change = change;
  }
}

// Each live item with the values beyond which it no longer matters.
void StoryGraph::findKeyItems() {
  // Item indices follow the sorted order of every name some condition reads.
  std::set<std::string> read;
  for (const auto& node : nodes_) {
    for (const auto& [item, range] : node.reads) read.insert(item);
  }
  itemNames_.assign(read.begin(), read.end());
  for (std::size_t i = 0; i < itemNames_.size(); ++i) itemIndex_.emplace(itemNames_[i], i);
  for (auto& node : nodes_) {
    for (const auto& [name, range] : node.live) {
      KeyItem key{itemIndex_.at(name), std::nullopt, std::nullopt};
      if (!comparedWithItem_.count(name) && range.lowest) {
        // Above every number it meets, even after all it can still lose: one value will do.
        if (const auto lost = node.change.lost.at(name)) {
          key.ceiling = saturatingAdd(saturatingAdd(*range.highest, *lost), 1);
        }
        // Below every number it meets, even after all it can still gain: likewise.
        if (const auto gained = node.change.gained.at(name)) {
          // Example: a lowest value of 2 and at most 4 gained give a floor of -3. Any value up to
          // -3 stays below 2 after every gain.
          key.floor = saturatingSubtract(saturatingSubtract(*range.lowest, *gained), 1);
        }
      }
      node.keyItems.push_back(key);
    }
  }
}

std::optional<std::size_t> StoryGraph::itemIndex(std::string_view name) const {
  const auto found = itemIndex_.find(std::string(name));
  if (found == itemIndex_.end()) return std::nullopt;
  return found->second;
}

// Block and point go in first, so states at different points never share a key. Each number is
// appended as its raw in-memory bytes.
void StoryGraph::appendKey(std::int64_t block, std::int64_t point,
                           const std::vector<std::int64_t>& values, std::string& key) const {
  auto append = [&key](std::int64_t n) { key.append(reinterpret_cast<const char*>(&n), sizeof n); };
  append(block);
  append(point);
  const auto at = nodeOf(block, point);
  if (!at) return;
  for (const auto& item : nodes_[*at].keyItems) {
    // A value missing from the list counts as 0.
    std::int64_t value = item.index < values.size() ? values[item.index] : 0;
    // Only values of zero or more are clamped; a negative value goes in unchanged.
    if (value >= 0) {
      if (item.ceiling) value = std::min(value, *item.ceiling);
      if (item.floor) value = std::max(value, *item.floor);
    }
    // Items not live at this point add nothing, so their values never split keys.
    append(value);
  }
}

}  // namespace korvale::cli
