#include "cli/Graph.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>
#include <graphviz/gvplugin.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "cli/CommandParts.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "engine/Block.h"
#include "engine/Command.h"
#include "engine/Phrase.h"
#include "engine/Point.h"
#include "engine/Resources.h"
#include "engine/Script.h"
#include "engine/Text.h"

// The layout and SVG plugins are linked in rather than loaded from
// Graphviz's plugin configuration: the drawing then never depends on which
// other plugins (text layout through Pango and the installed fonts) a
// machine has, so the same script gives the same picture everywhere.
extern "C" {
extern gvplugin_library_t gvplugin_dot_layout_LTX_library;
extern gvplugin_library_t gvplugin_core_LTX_library;
}

#if defined(__SANITIZE_ADDRESS__)
// Graphviz 2.43's dot layout does not free some of its working memory for
// clusters (all of it allocated through libgvc's allocator); our own objects
// are made by cgraph and are still checked.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgvc.so\n";
}
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif

namespace korvale::cli {
namespace {

constexpr const char* kUsage =
    "usage: chatfic graph FILE [-o OUT] [--dot] [--max-paths N]\n"
    "\n"
    "Draws the story's map: each block a box, each point a node labelled\n"
    "BLOCK:POINT, each button an arrow labelled with its title (shortened with\n"
    "an ellipsis), each jump of a command an unlabelled grey arrow (or one\n"
    "labelled with the random percentage or if-else branch it takes). Happy\n"
    "endings are green, bad endings red; points no path reaches (playing every\n"
    "path, as explore does, within --max-paths states) are dashed grey; jumps\n"
    "to points or blocks that do not exist end at red octagons.\n"
    "Laid out by Graphviz's dot and written as SVG, or with --dot the graph\n"
    "itself in the DOT language (not laid out). Output goes to OUT, or to\n"
    "stdout. In the SVG each point is the group with the id pBLOCK_POINT and\n"
    "each block the one with the id blockBLOCK.\n"
    "Exit status: 1 when the file cannot be read or written or Graphviz\n"
    "fails, 2 on bad usage, else 0.\n";

constexpr std::size_t kTooltipCharacters = 80;
constexpr const char* kHappyFill = "#c8e6c9";
constexpr const char* kHappyLine = "#2e7d32";
constexpr const char* kBadFill = "#ffcdd2";
constexpr const char* kBadLine = "#c62828";
constexpr const char* kUnreached = "#9e9e9e";
constexpr const char* kButtonEdge = "#1565c0";
constexpr const char* kJumpEdge = "#757575";
constexpr const char* kClusterFill = "#f5f7fa";
constexpr const char* kClusterLine = "#b0bec5";

std::string nodeId(Place place) {
  return "p" + std::to_string(place.block) + "_" + std::to_string(place.point);
}

std::string missingId(const StoryMap::Edge& edge) {
  return edge.toBlock ? "missing_block" + std::to_string(edge.to.block)
                      : "missing_" + nodeId(edge.to);
}

std::string joined(const std::vector<std::string>& parts, std::string_view with) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += with;
    out += parts[i];
  }
  return out;
}

// At most `limit` user-perceived characters: longer text is cut and ends in an ellipsis.
std::string shortened(std::string_view text, std::size_t limit) {
  const auto unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || limit == 0) return std::string(text);
  characters->setText(unicode);
  std::size_t count = 0;
  int32_t cut = 0;
  for (int32_t at = characters->next(); at != icu::BreakIterator::DONE; at = characters->next()) {
    if (++count == limit) cut = at;
    if (count > limit) {
      // Keep limit - 1 characters and the ellipsis.
      characters->preceding(cut);
      std::string out;
      icu::UnicodeString(unicode, 0, characters->current()).toUTF8String(out);
      return std::string(trimSpaces(out)) + "\xE2\x80\xA6";
    }
  }
  return std::string(text);
}

// Text from the script made safe as a Graphviz label: its escapes (\N, \n,
// \l and the like) start with a backslash, so each backslash is doubled;
// control characters, which no label can show, become spaces.
std::string labelText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// cgraph takes names and values as char* but only reads them.
char* chars(const std::string& text) {
  return const_cast<char*>(text.c_str());
}

void set(void* object, const std::string& name, const std::string& value) {
  agsafeset(object, chars(name), chars(value), chars(std::string{}));
}

// A default for every node or edge of the graph (kind AGNODE or AGEDGE).
void setDefault(Agraph_t* graph, int kind, const std::string& name, const std::string& value) {
  agattr(graph, kind, chars(name), chars(value));
}

// A cgraph graph with disciplines of its own: names get IDs in the order
// they are made (cgraph keeps subgraphs in ID order, and its default IDs are
// the addresses of the names, which would let the heap decide the order of
// the blocks and so the layout), and it writes into a string.
class Graph {
 public:
  Graph() {
    ids_.open = [](Agraph_t*, Agdisc_t* disc) -> void* {
      return reinterpret_cast<Discipline*>(disc)->graph;
    };
    ids_.map = [](void* state, int, char* name, IDTYPE* id, int create) -> long {
      return static_cast<Graph*>(state)->mapName(name, id, create != 0);
    };
    ids_.alloc = [](void*, int, IDTYPE) -> long { return 0; };
    ids_.free = [](void*, int, IDTYPE) {};
    ids_.print = [](void* state, int, IDTYPE id) -> char* {
      return static_cast<Graph*>(state)->nameOf(id);
    };
    ids_.close = [](void*) {};
    ids_.idregister = [](void*, int, void*) {};
    io_ = AgIoDisc;
    io_.putstr = [](void* channel, const char* text) {
      static_cast<std::string*>(channel)->append(text);
      return 0;
    };
    io_.flush = [](void*) { return 0; };
    discipline_ = {{&AgMemDisc, &ids_, &io_}, this};
    std::string name = "story";
    graph_ = agopen(chars(name), Agdirected, &discipline_.disc);
  }
  ~Graph() {
    if (graph_) agclose(graph_);
  }
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  Agraph_t* get() const { return graph_; }

  std::string dot() const {
    std::string out;
    agwrite(graph_, &out);
    return out;
  }

 private:
  // cgraph hands the discipline back to `open`, which finds the graph through it.
  struct Discipline {
    Agdisc_t disc;
    Graph* graph;
  };

  // Named objects get even IDs in order, anonymous ones (edges) odd IDs.
  long mapName(const char* name, IDTYPE* id, bool create) {
    if (!name) {
      *id = nextAnonymous_;
      nextAnonymous_ += 2;
      return 1;
    }
    if (const auto found = idOfName_.find(std::string_view(name)); found != idOfName_.end()) {
      *id = found->second;
      return 1;
    }
    if (!create) return 0;
    names_.emplace_back(name);
    *id = 2 * static_cast<IDTYPE>(names_.size());
    idOfName_.emplace(names_.back(), *id);
    return 1;
  }

  char* nameOf(IDTYPE id) {
    if (id == 0 || id % 2 != 0 || id / 2 > names_.size()) return nullptr;
    return names_[static_cast<std::size_t>(id / 2 - 1)].data();
  }

  Agiddisc_t ids_{};
  Agiodisc_t io_{};
  Discipline discipline_{};
  std::deque<std::string> names_;  // a deque: names stay where they are
  std::map<std::string, IDTYPE, std::less<>> idOfName_;
  IDTYPE nextAnonymous_ = 1;
  Agraph_t* graph_ = nullptr;
};

void build(Graph& graph, const StoryMap& map, std::string_view title) {
  Agraph_t* g = graph.get();
  set(g, "label",
      labelText(title) +
          " \xE2\x80\x94 green: happy ending, red: bad ending, dashed grey: never reached");
  set(g, "labelloc", "t");
  set(g, "fontname", "Arial");
  set(g, "fontsize", "16");
  set(g, "rankdir", "TB");
  set(g, "newrank", "true");
  set(g, "nodesep", "0.35");
  set(g, "ranksep", "0.35");
  setDefault(g, AGNODE, "shape", "box");
  setDefault(g, AGNODE, "style", "rounded");
  setDefault(g, AGNODE, "fontname", "Arial");
  setDefault(g, AGNODE, "fontsize", "10");
  setDefault(g, AGNODE, "height", "0.25");
  setDefault(g, AGNODE, "width", "0.4");
  setDefault(g, AGNODE, "margin", "0.05,0.02");
  setDefault(g, AGEDGE, "fontname", "Arial");
  setDefault(g, AGEDGE, "fontsize", "8");
  setDefault(g, AGEDGE, "arrowsize", "0.6");

  std::vector<Agraph_t*> clusters;
  for (std::size_t b = 0; b < map.blockNames.size(); ++b) {
    std::string name = "cluster_block" + std::to_string(b);
    Agraph_t* cluster = agsubg(g, chars(name), 1);
    set(cluster, "id", "block" + std::to_string(b));
    set(cluster, "label", std::to_string(b) + " \xC2\xB7 " + labelText(map.blockNames[b]));
    set(cluster, "style", "rounded,filled");
    set(cluster, "fillcolor", kClusterFill);
    set(cluster, "color", kClusterLine);
    set(cluster, "fontname", "Helvetica-Bold");
    set(cluster, "fontsize", "14");
    clusters.push_back(cluster);
  }

  std::map<Place, Agnode_t*> nodes;
  for (const auto& node : map.nodes) {
    const std::string id = nodeId(node.place);
    Agnode_t* n = agnode(clusters[static_cast<std::size_t>(node.place.block)], chars(id), 1);
    nodes.emplace(node.place, n);
    set(n, "id", id);
    set(n, "label", std::to_string(node.place.block) + ":" + std::to_string(node.place.point));
    set(n, "tooltip", labelText(shortened(node.firstLine, kTooltipCharacters)));
    std::string style = "rounded";
    if (node.happy) {
      style += ",filled";
      set(n, "fillcolor", *node.happy ? kHappyFill : kBadFill);
      set(n, "color", *node.happy ? kHappyLine : kBadLine);
      set(n, "penwidth", "2");
      set(n, "ending", *node.happy ? "happy" : "bad");
    }
    if (!node.reached) {
      style += ",dashed";
      set(n, "color", kUnreached);
      set(n, "fontcolor", kUnreached);
      set(n, "unreached", "true");
    }
    if (style != "rounded") set(n, "style", style);
  }

  for (const auto& edge : map.edges) {
    Agnode_t* to = nullptr;
    if (edge.toMissing) {
      const std::string id = missingId(edge);
      to = agnode(g, chars(id), 1);
      set(to, "id", id);
      set(to, "label",
          (edge.toBlock ? "block " + std::to_string(edge.to.block)
                        : std::to_string(edge.to.block) + ":" + std::to_string(edge.to.point)) +
              "?");
      set(to, "shape", "octagon");
      set(to, "color", kBadLine);
      set(to, "fontcolor", kBadLine);
      set(to, "missing", "true");
    } else {
      to = nodes.at(edge.to);
    }
    Agedge_t* e = agedge(g, nodes.at(edge.from), to, nullptr, 1);
    const std::string label = edgeLabel(edge);
    if (!label.empty()) set(e, "label", labelText(label));
    const char* colour = edge.toMissing ? kBadLine : edge.button ? kButtonEdge : kJumpEdge;
    set(e, "color", colour);
    set(e, "fontcolor", colour);
    if (edge.button) {
      set(e, "kind", "button");
      set(e, "tooltip", labelText(edge.title));
    } else {
      set(e, "kind", "jump");
    }
  }
}

// Graphviz's context with the built-in plugins only.
class GraphvizContext {
 public:
  GraphvizContext() {
    static const lt_symlist_t kPlugins[] = {
        {"gvplugin_dot_layout_LTX_library", &gvplugin_dot_layout_LTX_library},
        {"gvplugin_core_LTX_library", &gvplugin_core_LTX_library},
        {nullptr, nullptr},
    };
    context_ = gvContextPlugins(kPlugins, 0);
  }
  ~GraphvizContext() {
    if (context_) gvFreeContext(context_);
  }
  GraphvizContext(const GraphvizContext&) = delete;
  GraphvizContext& operator=(const GraphvizContext&) = delete;

  GVC_t* get() const { return context_; }

 private:
  GVC_t* context_ = nullptr;
};

bool exists(Place place, const std::vector<std::size_t>& pointCounts) {
  return place.block >= 0 && place.point >= 0 &&
         place.block < static_cast<std::int64_t>(pointCounts.size()) &&
         place.point <
             static_cast<std::int64_t>(pointCounts[static_cast<std::size_t>(place.block)]);
}

}  // namespace

std::string edgeLabel(const StoryMap::Edge& edge, std::size_t maxCharacters) {
  std::vector<std::string> route;
  for (const auto& step : edge.route) route.push_back(shortened(step, maxCharacters));
  if (!edge.button) return joined(route, ", ");
  std::string label = shortened(edge.title, maxCharacters);
  if (!route.empty()) label += " (" + joined(route, ", ") + ")";
  return label;
}

StoryMap storyMap(std::string_view scriptText, const GraphOptions& options) {
  StoryMap map;
  const auto script = Script::create(scriptText, nullptr);
  std::vector<std::size_t> pointCounts;
  for (const auto& block : script->actions) {
    block->deserializeOnce();
    map.blockNames.push_back(static_cast<const Block&>(*block).name);
    pointCounts.push_back(block->actions.size());
  }
  for (std::size_t b = 0; b < script->actions.size(); ++b) {
    const auto& block = *script->actions[b];
    for (std::size_t p = 0; p < block.actions.size(); ++p) {
      const Place from{static_cast<std::int64_t>(b), static_cast<std::int64_t>(p)};
      auto& point = *block.actions[p];
      point.deserializeOnce();
      StoryMap::Node node{from, {}, std::nullopt, true};
      auto addJumps = [&](std::string_view text, const Button* button) {
        visitCommandRoutes(text, [&](const Command& c, const std::vector<std::string>& route) {
          const auto target = c.jumpTarget();
          if (!target) return;
          StoryMap::Edge edge;
          edge.from = from;
          edge.toBlock = c.type == Action::Type::nextBlock;
          edge.to = edge.toBlock ? Place{*target, 0} : Place{from.block, *target};
          edge.toMissing = !exists(edge.to, pointCounts);
          edge.button = button != nullptr;
          if (button) edge.title = button->title;
          edge.route = route;
          map.edges.push_back(std::move(edge));
        });
      };
      for (const auto& child : point.actions) {
        const auto* phrase = dynamic_cast<const Phrase*>(child.get());
        if (node.firstLine.empty() && phrase && phrase->phraseType != Phrase::Type::button) {
          node.firstLine = phrase->text;
        }
        if (phrase && phrase->phraseType == Phrase::Type::newGameButtons) {
          node.happy = phrase->isHappyEnd;
        }
        if (const auto* button = dynamic_cast<const Button*>(child.get())) {
          if (!button->actions.empty()) addJumps(button->actions[0]->text, button);
        } else if (dynamic_cast<const Command*>(child.get())) {
          addJumps(child->text, nullptr);
        }
      }
      map.nodes.push_back(std::move(node));
    }
  }

  ExploreOptions settings;
  settings.maxStates = options.maxStates;
  const auto report = exploreStory(scriptText, settings);
  std::set<Place> unreached(report.unreached.begin(), report.unreached.end());
  if (report.boundHit) {
    // Exploring did not finish: mark only the points no chain of jumps from the start reaches.
    map.explored = false;
    std::map<Place, std::vector<Place>> next;
    for (const auto& edge : map.edges) {
      if (!edge.toMissing) next[edge.from].push_back(edge.to);
    }
    std::set<Place> reached;
    std::deque<Place> todo;
    if (exists({0, 0}, pointCounts)) todo.push_back({0, 0});
    while (!todo.empty()) {
      const Place at = todo.front();
      todo.pop_front();
      if (!reached.insert(at).second) continue;
      if (const auto found = next.find(at); found != next.end()) {
        todo.insert(todo.end(), found->second.begin(), found->second.end());
      }
    }
    unreached.clear();
    for (const auto& node : map.nodes) {
      if (!reached.count(node.place)) unreached.insert(node.place);
    }
  }
  for (auto& node : map.nodes) node.reached = !unreached.count(node.place);
  return map;
}

std::string storyMapDot(const StoryMap& map, std::string_view title) {
  Graph graph;
  build(graph, map, title);
  return graph.dot();
}

std::optional<std::string> storyMapSvg(const StoryMap& map, std::string_view title,
                                       std::string& error) {
  GraphvizContext context;
  if (!context.get()) {
    error = "Graphviz could not start";
    return std::nullopt;
  }
  Graph graph;
  build(graph, map, title);
  if (gvLayout(context.get(), graph.get(), "dot") != 0) {
    error = "Graphviz could not lay out the map";
    return std::nullopt;
  }
  char* data = nullptr;
  unsigned int length = 0;
  const int rendered = gvRenderData(context.get(), graph.get(), "svg", &data, &length);
  std::optional<std::string> svg;
  if (rendered == 0 && data) {
    svg = std::string(data, length);
  } else {
    error = "Graphviz could not draw the map as SVG";
  }
  if (data) gvFreeRenderData(data);
  gvFreeLayout(context.get(), graph.get());
  return svg;
}

int graphCommand(const std::vector<std::string>& rawArgs, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args;
  for (const auto& arg : rawArgs) args.push_back(arg == "-o" ? "--output" : arg);
  Options options(args, {"--output", "--max-paths"}, {"--dot"});
  const auto bound = options.integer("--max-paths", ExploreOptions{}.maxStates);
  if (!options.error.empty() || options.positional.size() != 1 || !bound || *bound < 1 ||
      (options.has("--output") && options.value("--output").empty())) {
    err << (options.error.empty() ? "" : "chatfic graph: " + options.error + "\n") << kUsage;
    return 2;
  }
  const std::string file = options.positional[0];
  const auto source = readScriptFile(file);
  if (source.error) {
    err << file << ": error: " << *source.error << "\n";
    return 1;
  }
  GraphOptions settings;
  settings.maxStates = static_cast<std::size_t>(*bound);
  const auto map = storyMap(source.text, settings);
  if (!map.explored) {
    err << file << ": warning: exploring stopped at " << settings.maxStates
        << " states (--max-paths): only points that no jump from the start leads to are marked "
           "as never reached\n";
  }
  const std::string title = std::filesystem::path(file).filename().string();
  std::string drawing;
  if (options.flag("--dot")) {
    drawing = storyMapDot(map, title);
  } else {
    std::string error;
    const auto svg = storyMapSvg(map, title, error);
    if (!svg) {
      err << file << ": error: " << error << "\n";
      return 1;
    }
    drawing = *svg;
  }
  if (!options.has("--output")) {
    out << drawing;
    return 0;
  }
  const std::string target = options.value("--output");
  std::ofstream output(target, std::ios::binary | std::ios::trunc);
  output << drawing;
  output.close();
  if (!output) {
    err << target << ": error: cannot write the map\n";
    return 1;
  }
  return 0;
}

int graph(const std::vector<std::string>& args) {
  return graphCommand(args, std::cout, std::cerr);
}

}  // namespace korvale::cli
