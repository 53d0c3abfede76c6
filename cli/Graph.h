#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Explorer.h"

namespace korvale::cli {

// The story's map: its points grouped by block, and every way from one point
// to another that a button or a command can jump.
struct StoryMap {
  struct Node {
    Place place;
    std::string firstLine;      // the point's first line, to tell points apart
    std::optional<bool> happy;  // set for a point that ends the story
    bool reached = true;
    std::vector<std::string> buttons;  // the titles of its buttons, in order
  };
  struct Edge {
    Place from;
    Place to;
    bool button = false;             // chosen by the player; else a command's jump
    std::int64_t buttonIndex = 0;    // which of the point's buttons
    std::string title;               // the button's title, whole
    std::string condition;           // the button's condition, when it has one
    std::vector<std::string> route;  // random parts and if-else branches on the way
    bool toMissing = false;          // the target does not exist
    bool toBlock = false;            // a goto-block command
  };

  std::vector<std::string> blockNames;
  std::vector<Node> nodes;  // in script order
  std::vector<Edge> edges;  // in script order
  // Whether reaching was decided by playing every path (else only by whether
  // any jump leads to the point, when exploring stopped at its bound).
  bool explored = true;
};

struct GraphOptions {
  std::size_t maxStates = ExploreOptions{}.maxStates;
  // A script of more points is not explored: points are marked as never
  // reached when no jump from the start leads to them.
  std::size_t exploreUpToPoints = SIZE_MAX;
};

StoryMap storyMap(std::string_view scriptText, const GraphOptions& options = {});

// Where the drawings link to each other (SVG links); empty: no links.
struct MapLinks {
  std::string overview;
  std::function<std::string(std::int64_t block)> block;
};

enum class MapFormat {
  dot,  // the Graphviz graph in the DOT language, not laid out
  svg,  // laid out by Graphviz's dot and drawn
};

// Draws a map in two levels that stay readable at any size: an overview with
// one box per block and the jumps between blocks, and for each block its
// points, each with its buttons, and the arrows from them.
class MapDrawer {
 public:
  MapDrawer(const StoryMap& map, std::string title, MapLinks links = {});
  ~MapDrawer();
  MapDrawer(const MapDrawer&) = delete;
  MapDrawer& operator=(const MapDrawer&) = delete;

  // Nothing, and `error` set, when Graphviz fails.
  std::optional<std::string> overview(MapFormat format, std::string& error);
  std::optional<std::string> block(std::int64_t block, MapFormat format, std::string& error);

 private:
  class Context;
  Context& context();
  const StoryMap& map_;
  std::string title_;
  MapLinks links_;
  std::unique_ptr<Context> context_;
  std::vector<std::vector<std::size_t>> nodesOf_;  // per block, indices of map_.nodes
  std::vector<std::vector<std::size_t>> edgesOf_;  // per block, indices of map_.edges
};

// An edge's label: the button's condition, its random share or if-else
// branch, each shortened with an ellipsis to `maxCharacters` user-perceived
// characters.
std::string edgeLabel(const StoryMap::Edge& edge, std::size_t maxCharacters = 24);
// At most `limit` user-perceived characters: a longer text is cut and ends
// in an ellipsis.
std::string shortened(std::string_view text, std::size_t limit);

// `chatfic graph` writing to the given streams; returns the exit status.
int graphCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace korvale::cli
