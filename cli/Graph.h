#pragma once

#include <iosfwd>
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
  };
  struct Edge {
    Place from;
    Place to;
    bool button = false;             // chosen by the player; else a command's jump
    std::string title;               // the button's title, whole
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
};

StoryMap storyMap(std::string_view scriptText, const GraphOptions& options = {});

// The map as a Graphviz graph, written as DOT (not laid out).
std::string storyMapDot(const StoryMap& map, std::string_view title);
// The map laid out by Graphviz's dot and drawn as SVG; nothing and `error`
// set when Graphviz fails.
std::optional<std::string> storyMapSvg(const StoryMap& map, std::string_view title,
                                       std::string& error);

// An edge's label: the button's title, shortened with an ellipsis to
// `maxCharacters` user-perceived characters, then its route.
std::string edgeLabel(const StoryMap::Edge& edge, std::size_t maxCharacters = 24);

// `chatfic graph` writing to the given streams; returns the exit status.
int graphCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace korvale::cli
