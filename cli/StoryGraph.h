#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvale {

class Script;

namespace cli {

// The points of a script as a graph of possible jumps, read without playing,
// and what follows from it for the items: which item values can still change
// what happens from a point on. Two states of play at one point with the same
// key play out the same way, so exploring one of them is enough.
class StoryGraph {
 public:
  // Parses every block and point of the script.
  explicit StoryGraph(Script& script);

  // The items some condition reads, by index; no other item changes anything.
  const std::vector<std::string>& itemNames() const { return itemNames_; }
  std::optional<std::size_t> itemIndex(std::string_view name) const;

  // Appends the key of a state at a point with these item values (by index).
  // An item no condition ahead reads is left out; a value above every number
  // it is compared with, even after all it can still lose, is cut down to one
  // such value (and likewise below, with what it can still gain): every
  // comparison it meets comes out the same either way.
  void appendKey(std::int64_t block, std::int64_t point, const std::vector<std::int64_t>& values,
                 std::string& key) const;

 private:
  // The numbers an item is compared with.
  struct Range {
    std::optional<std::int64_t> lowest;
    std::optional<std::int64_t> highest;
    void add(std::int64_t n) {
      lowest = lowest ? std::min(*lowest, n) : n;
      highest = highest ? std::max(*highest, n) : n;
    }
    void add(const Range& other) {
      if (other.lowest) add(*other.lowest);
      if (other.highest) add(*other.highest);
    }
  };
  // Per live item, the most it can still gain and lose; none: no bound.
  struct Change {
    std::map<std::string, std::optional<std::int64_t>> gained;
    std::map<std::string, std::optional<std::int64_t>> lost;
  };
  struct KeyItem {
    std::size_t index;
    std::optional<std::int64_t> floor;
    std::optional<std::int64_t> ceiling;
  };
  struct Node {
    std::vector<std::size_t> next;
    std::map<std::string, Range> reads;          // by the conditions of this point
    std::map<std::string, std::int64_t> gains;   // what its plus commands can add
    std::map<std::string, std::int64_t> losses;  // what its minus commands can take away
    std::map<std::string, Range> live;           // read here or at a point reachable from here
    Change change;                               // from here on, while still read
    std::vector<KeyItem> keyItems;
  };
  struct Group {
    std::vector<std::size_t> members;
    bool loops = false;  // play can go round inside it
  };

  std::optional<std::size_t> nodeOf(std::int64_t block, std::int64_t point) const;
  void findLoops();
  void findLiveItems();
  void findMostChange();
  void findKeyItems();

  std::vector<std::size_t> firstNode_;  // per block
  std::vector<Node> nodes_;
  std::set<std::string> comparedWithItem_;
  std::vector<std::string> itemNames_;
  std::map<std::string, std::size_t> itemIndex_;
  std::vector<Group> groups_;
  std::vector<std::size_t> group_;  // per node
};

}  // namespace cli
}  // namespace korvale
