/*
 * Turns a script into a map of its story and draws it through Graphviz as SVG or as DOT text.
 * storyMap reads every block and point, making one node per point (its first line, buttons and
 * kind of ending) and one edge per jump that a command or a button's command makes. It then marks
 * points as reached, either by playing every path with exploreStory or, when that is skipped or
 * stops at its bound, by following jumps from point 0:0. MapDrawer sorts the map's nodes and edges
 * by block and draws either the overview of blocks or one block's map, each in a fresh Graph laid
 * out by a Graphviz context it makes once. graphCommand parses the arguments, builds the map and
 * draws the picture asked for; when it writes an SVG overview to a file, it also writes every
 * block's map beside it, with links between them.
 */
#include "cli/Graph.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>
#include <graphviz/gvplugin.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <cstring>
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
#include "cli/TerminalText.h"
#include "engine/Block.h"
#include "engine/Command.h"
#include "engine/Phrase.h"
#include "engine/Point.h"
#include "engine/Resources.h"
#include "engine/Script.h"
#include "engine/Text.h"

// The layout plugins (dot; neato's for drawings set out as a grid) and the
// SVG plugin are linked in rather than loaded from
// Graphviz's plugin configuration: the drawing then never depends on which
// other plugins (text layout through Pango and the installed fonts) a
// machine has, so the same script gives the same picture everywhere.
extern "C" {
// The plugin libraries' symbols, listed in GraphvizContext's table under these same names so that
// gvContextPlugins can find them.
extern gvplugin_library_t gvplugin_dot_layout_LTX_library;
extern gvplugin_library_t gvplugin_neato_layout_LTX_library;
extern gvplugin_library_t gvplugin_core_LTX_library;
}

#if defined(__SANITIZE_ADDRESS__)
// Graphviz 2.43's dot layout does not free some of its working memory for
// clusters (all of it allocated through libgvc's allocator); our own objects
// are made by cgraph and are still checked.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer ignores leaks reported inside libgvc.so, and print_suppressions=0 keeps it from
  // listing the suppressions it used at exit.
  return "leak:libgvc.so\n";
}
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif

namespace korvale::cli {
namespace {

// Printed to out on a request for help, and to err after any usage error, which exits with 2.
constexpr const char* kUsage =
    "usage: chatfic graph FILE [-o OUT.svg] [--block N] [--dot] [--max-paths N]\n"
    "\n"
    "Draws the story's map in two levels, so that it stays readable at any size.\n"
    "With -o OUT.svg it writes OUT.svg, the overview: one box per block (its number,\n"
    "name, points and endings) and an arrow for the buttons and jumps that lead\n"
    "from one block to another; and beside it OUT-block0.svg, OUT-block1.svg ...,\n"
    "the map of each block, which a click on its box opens. A block's map shows\n"
    "each point as a box: BLOCK:POINT, its first line, and one row per button,\n"
    "numbered from 1 as play numbers them; an arrow leaves each button's row for\n"
    "where it leads, with the button's condition beside it. Jumps of commands are\n"
    "grey arrows (with the random share or the if-else branch they take); jumps to\n"
    "another block end at a box that opens that block's map. Happy endings are\n"
    "green, bad endings red; points no path reaches (playing every path, as explore\n"
    "does, within --max-paths states) are dashed grey; jumps to points or blocks\n"
    "that do not exist end at red octagons.\n"
    "Without -o the overview goes to stdout; --block N draws block N's map alone.\n"
    "--dot writes the graph in the DOT language instead (not laid out). In the SVG\n"
    "each point is the group with the id pBLOCK_POINT, each block of the overview\n"
    "the one with the id blockBLOCK.\n"
    "Exit status: 1 when the file cannot be read or written or Graphviz fails,\n"
    "2 on bad usage, else 0.\n";

// Longest first line, in characters, kept in a point's tooltip on a block's map.
constexpr std::size_t kTooltipCharacters = 80;
// Longer scripts are mapped without playing every path (see graphCommand).
constexpr std::size_t kMostPointsExplored = 5000;
// These limits count characters as shortened counts them: the first line inside a point's box, and
// button titles both in the boxes and on the overview's arrows.
constexpr std::size_t kFirstLineCharacters = 36;
constexpr std::size_t kButtonCharacters = 32;
constexpr std::size_t kOverviewTitles = 2;  // button titles named on an overview arrow
// Beyond this many points or arrows a drawing is not laid out by dot (whose
// layout of a tangle of jumps takes seconds to minutes and is unreadable
// anyway) but set out as a grid in reading order, with straight arrows.
constexpr std::size_t kMostPointsLaidOut = 300;
// Counted per drawing: the overview counts linked pairs of blocks, and a block's map counts the
// edges that start in it.
constexpr std::size_t kMostArrowsLaidOut = 200;
// The grid: the room of one box, in points (a box is at most some 40
// characters wide), and how many boxes make a row at most.
constexpr double kGridWidth = 290;
// The height one label line adds to its row; kGridGap is added once more to each row's height as
// room between rows.
constexpr double kGridLine = 14;
constexpr double kGridGap = 40;
constexpr std::size_t kGridColumns = 12;
// Fill and line colours for happy and bad endings, unreached points, button and jump arrows, and
// block boxes; the same values also colour the legends' words.
constexpr const char* kHappyFill = "#c8e6c9";
constexpr const char* kHappyLine = "#2e7d32";
constexpr const char* kBadFill = "#ffcdd2";
constexpr const char* kBadLine = "#c62828";
constexpr const char* kUnreached = "#9e9e9e";
constexpr const char* kButtonEdge = "#1565c0";
constexpr const char* kJumpEdge = "#757575";
constexpr const char* kBlockFill = "#f5f7fa";
constexpr const char* kBlockLine = "#90a4ae";
constexpr const char* kFont = "Arial";

// For Place{3, 7} this gives "p3_7". It is both the cgraph name and the SVG id, so each point has
// exactly one node.
std::string nodeId(Place place) {
  return "p" + std::to_string(place.block) + "_" + std::to_string(place.point);
}

// A missing block is keyed by its number alone, so every jump to absent block 9 shares the node
// "missing_block9". A missing point gives names such as "missing_p2_5", and agnode then returns
// the same octagon for every edge that ends there.
std::string missingId(const StoryMap::Edge& edge) {
  return edge.toBlock ? "missing_block" + std::to_string(edge.to.block)
                      : "missing_" + nodeId(edge.to);
}

// An empty list gives an empty string, and a single part comes back without a separator.
std::string joined(const std::vector<std::string>& parts, std::string_view with) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += with;
    out += parts[i];
  }
  return out;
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

// agsafeset first declares the attribute with an empty default if the graph does not have it yet,
// so other objects that never set it read it as empty.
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
  // The disciplines hold pointers to this object's own members and to this, so the Graph is never
  // copied or moved; its deleted copy operations also remove the implicit moves.
  Graph() {
    // disc is the first member of Discipline, so the Agdisc_t pointer cgraph passes back is the
    // Discipline's address. The Graph stored beside it becomes the state that map and print
    // receive.
    ids_.open = [](Agraph_t*, Agdisc_t* disc) -> void* {
      return reinterpret_cast<Discipline*>(disc)->graph;
    };
    // Returns 1 when an ID was found or made and 0 when the name is unknown and may not be made.
    ids_.map = [](void* state, int, char* name, IDTYPE* id, int create) -> long {
      return static_cast<Graph*>(state)->mapName(name, id, create != 0);
    };
    ids_.alloc = [](void*, int, IDTYPE) -> long { return 0; };
    ids_.free = [](void*, int, IDTYPE) {};
    // Gives back the name of a named object, and null for the odd IDs of edges, so edges are
    // written without names.
    ids_.print = [](void* state, int, IDTYPE id) -> char* {
      return static_cast<Graph*>(state)->nameOf(id);
    };
    ids_.close = [](void*) {};
    ids_.idregister = [](void*, int, void*) {};
    // Starts from the library's I/O discipline so reading stays as it was. putstr then appends to
    // the std::string that agwrite receives as its channel, and flush has nothing to do.
    io_ = AgIoDisc;
    io_.putstr = [](void* channel, const char* text) {
      static_cast<std::string*>(channel)->append(text);
      return 0;
    };
    io_.flush = [](void*) { return 0; };
    // Memory is managed by cgraph's own allocator; only IDs and output are this class's.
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

  // agwrite gets &out as its channel, which the putstr above appends to, so the whole graph
  // arrives as DOT text in memory.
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
    // A null name means an anonymous object such as an edge. Anonymous IDs run 1, 3, 5 ... and can
    // never collide with the even IDs of names.
    if (!name) {
      *id = nextAnonymous_;
      nextAnonymous_ += 2;
      return 1;
    }
    // The transparent comparator lets the lookup use a string_view without building a std::string.
    if (const auto found = idOfName_.find(std::string_view(name)); found != idOfName_.end()) {
      *id = found->second;
      return 1;
    }
    // An unknown name is only reported as absent when cgraph asks without creating, so lookups
    // never add names.
    if (!create) return 0;
    names_.emplace_back(name);
    *id = 2 * static_cast<IDTYPE>(names_.size());
    idOfName_.emplace(names_.back(), *id);
    return 1;
  }

  // The inverse of mapName: ID 4 gives names_[1]. Zero, odd IDs and IDs past the names made so far
  // give null.
  char* nameOf(IDTYPE id) {
    if (id == 0 || id % 2 != 0 || id / 2 > names_.size()) return nullptr;
    return names_[static_cast<std::size_t>(id / 2 - 1)].data();
  }

  Agiddisc_t ids_{};
  Agiodisc_t io_{};
  Discipline discipline_{};
  std::deque<std::string> names_;  // a deque: names stay where they are
  // std::less<> makes the key comparisons transparent, so string_view lookups work directly.
  std::map<std::string, IDTYPE, std::less<>> idOfName_;
  IDTYPE nextAnonymous_ = 1;
  Agraph_t* graph_ = nullptr;
};

// Graphviz's context with the built-in plugins only.
class GraphvizContext {
 public:
  // The table ends with a null pair. Passing 0 as the second argument turns off demand loading, so
  // Graphviz keeps to these linked-in libraries.
  GraphvizContext() {
    static const lt_symlist_t kPlugins[] = {
        {"gvplugin_dot_layout_LTX_library", &gvplugin_dot_layout_LTX_library},
        {"gvplugin_neato_layout_LTX_library", &gvplugin_neato_layout_LTX_library},
        {"gvplugin_core_LTX_library", &gvplugin_core_LTX_library},
        {nullptr, nullptr},
    };
    context_ = gvContextPlugins(kPlugins, 0);
  }
  ~GraphvizContext() {
    // The context may be null if Graphviz could not start. render checks get() and reports that
    // instead of drawing.
    if (context_) gvFreeContext(context_);
  }
  GraphvizContext(const GraphvizContext&) = delete;
  GraphvizContext& operator=(const GraphvizContext&) = delete;

  GVC_t* get() const { return context_; }

 private:
  GVC_t* context_ = nullptr;
};

// Both numbers must lie in range. With pointCounts {3, 1}, the place {1, 0} exists, while {1, 1},
// {2, 0} and {-1, 0} do not; a block without points has no place at all.
bool exists(Place place, const std::vector<std::size_t>& pointCounts) {
  return place.block >= 0 && place.point >= 0 &&
         place.block < static_cast<std::int64_t>(pointCounts.size()) &&
         place.point <
             static_cast<std::int64_t>(pointCounts[static_cast<std::size_t>(place.block)]);
}

// Text from the script inside an HTML-like label: markup characters become
// entities, backslashes are doubled; control characters, which no label can
// show, become spaces.
std::string htmlText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\\':  // Graphviz's escapes (\N, \G ...) are read in these labels too
        out += "\\\\";
        break;
      default:
        // As in labelText, bytes 0x80 and up pass unchanged and only ASCII control bytes become
        // spaces.
        out += byte < 0x20 || byte == 0x7F ? ' ' : c;
    }
  }
  return out;
}

// An HTML-like label (or other attribute): cgraph tells it from plain text
// by how the string was made.
void setHtml(Agraph_t* graph, void* object, const std::string& name, const std::string& html) {
  // agsafeset takes its own reference to the interned HTML string, so the reference made here is
  // released right after.
  char* value = agstrdup_html(graph, chars(html));
  agsafeset(object, chars(name), value, chars(std::string{}));
  agstrfree(graph, value);
}

// Shared by the overview and by every block's map. Edge defaults are set through agattr, so every
// edge made later inherits the font, its size and the arrow size.
void setCommon(Agraph_t* g) {
  set(g, "fontname", kFont);
  set(g, "rankdir", "TB");
  set(g, "pad", "0.3");
  setDefault(g, AGNODE, "fontname", kFont);
  setDefault(g, AGEDGE, "fontname", kFont);
  setDefault(g, AGEDGE, "fontsize", "9");
  setDefault(g, AGEDGE, "arrowsize", "0.7");
}

// The title and the legend, as a node of the graph: drawn inside the
// picture, above everything else, never cut off.
Agnode_t* addHeader(Agraph_t* g, const std::string& title, const std::vector<std::string>& legend,
                    const std::string& link, const std::string& linkText) {
  std::string name = "legend";
  // The only node named "legend" in a graph. Its id lets the SVG's header be found.
  Agnode_t* header = agnode(g, chars(name), 1);
  set(header, "id", "legend");
  set(header, "shape", "plaintext");
  set(header, "style", "");
  std::string html = "<TABLE BORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"2\">";
  html += "<TR><TD ALIGN=\"LEFT\"><FONT POINT-SIZE=\"16\"><B>" + htmlText(title) +
          "</B></FONT></TD></TR>";
  if (!link.empty()) {
    // The whole header links: a link of a single cell would get an id that
    // counts every drawing made before it.
    set(header, "href", link);
    set(header, "tooltip", linkText);
    html += "<TR><TD ALIGN=\"LEFT\"><FONT COLOR=\"" + std::string(kButtonEdge) +
            "\" POINT-SIZE=\"11\">" + htmlText(linkText) + "</FONT></TD></TR>";
  }
  // Legend lines go in as they are, because they carry their own markup (coloured spans). Only the
  // title and the link text pass through htmlText.
  for (const auto& line : legend) {
    html += "<TR><TD ALIGN=\"LEFT\"><FONT POINT-SIZE=\"10\">" + line + "</FONT></TD></TR>";
  }
  setHtml(g, header, "label", html + "</TABLE>");
  return header;
}

// Keeps the header above the node it is tied to.
void holdAbove(Agraph_t* g, Agnode_t* header, Agnode_t* below) {
  // In dot's ranking, an edge from header to below puts the header on an earlier rank, which is
  // drawn above. Both drawings skip this in the grid, where positions are set by hand.
  Agedge_t* e = agedge(g, header, below, nullptr, 1);
  set(e, "style", "invis");
}

// The text must already be HTML-safe; it is wrapped without escaping.
std::string coloured(const char* colour, const std::string& text) {
  return "<FONT COLOR=\"" + std::string(colour) + "\">" + text + "</FONT>";
}

// The block's number and name. A number outside the map, such as a jump to a block that does not
// exist, shows a question mark in place of the name.
std::string blockTitle(const StoryMap& map, std::int64_t b) {
  const bool known = b >= 0 && static_cast<std::size_t>(b) < map.blockNames.size();
  return std::to_string(b) + " \xC2\xB7 " +
         (known ? map.blockNames[static_cast<std::size_t>(b)] : std::string("?"));
}

// Sets nodes out in rows under the header, in the order given; each node
// with the number of lines of its label, for the height of its row.
void placeInGrid(Agnode_t* header, const std::vector<std::pair<Agnode_t*, std::size_t>>& nodes) {
  // The smallest square that holds the nodes, capped at 12 columns. Ten nodes give 4 columns (9 <
  // 10 ≤ 16), and 200 nodes give 12; with no nodes, columns stays 1 and nothing is placed.
  std::size_t columns = 1;
  while (columns * columns < nodes.size() && columns < kGridColumns) ++columns;
  // Each row is as tall as its tallest label. A row whose largest box has 3 lines is 3 * 14 + 40 =
  // 82 high.
  std::vector<double> rowHeights;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i % columns == 0) rowHeights.push_back(0);
    rowHeights.back() =
        std::max(rowHeights.back(), static_cast<double>(nodes[i].second) * kGridLine + kGridGap);
  }
  // Graphviz y grows upward, so rows start at the total height and step downward. The header sits
  // 160 above the top row's edge, over the middle of the second column.
  double top = 0;
  for (const double h : rowHeights) top += h;
  // The trailing "!" pins the node at the given point, which the nop engine then keeps.
  auto pos = [](double x, double y) {
    return std::to_string(static_cast<long>(x)) + "," + std::to_string(static_cast<long>(y)) + "!";
  };
  set(header, "pos", pos(kGridWidth * 1.5, top + 4 * kGridGap));
  double y = top;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::size_t row = i / columns;
    // Going to a new row moves down by half of each neighbouring row's height. With rows of 82 and
    // 54, the first row's centre is at top - 41 and the second's at top - 41 - 68 = top - 109.
    if (i % columns == 0 && row > 0) y -= (rowHeights[row - 1] + rowHeights[row]) / 2;
    if (i == 0) y -= rowHeights[0] / 2;
    set(nodes[i].first, "pos",
        pos(kGridWidth / 2 + static_cast<double>(i % columns) * kGridWidth, y));
  }
}

}  // namespace

// Counts user-perceived characters with ICU's character break iterator. It returns the text
// unchanged when ICU fails, when limit is 0, or when there are no more than limit characters;
// empty text ends the loop at once.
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
    // Remembers the offset just after the limit-th character. For "abcdefg" with limit 5, cut is
    // 5; at the sixth break, preceding(5) steps back to 4 and keeps "abcd" before the ellipsis.
    if (++count == limit) cut = at;
    if (count > limit) {
      // Keep limit - 1 characters and the ellipsis.
      characters->preceding(cut);
      std::string out;
      // The offsets are UTF-16 positions in the UnicodeString, so the substring is taken from it
      // before it is converted back to UTF-8. trimSpaces is applied before the ellipsis is added.
      icu::UnicodeString(unicode, 0, characters->current()).toUTF8String(out);
      return std::string(trimSpaces(out)) + "\xE2\x80\xA6";
    }
  }
  return std::string(text);
}

// Builds "if CONDITION, step, step": the button's condition (when it is not only spaces) and then
// each step of the route, each shortened on its own. An edge with neither gives an empty string.
std::string edgeLabel(const StoryMap::Edge& edge, std::size_t maxCharacters) {
  std::vector<std::string> parts;
  if (const auto condition = trimSpaces(edge.condition); !condition.empty()) {
    parts.push_back("if " + shortened(condition, maxCharacters));
  }
  for (const auto& step : edge.route) parts.push_back(shortened(step, maxCharacters));
  return joined(parts, ", ");
}

// Holds the Graphviz context, so a drawer makes one at its first drawing and reuses it for every
// drawing after that.
class MapDrawer::Context {
 public:
  GraphvizContext graphviz;
};

// Sorts node and edge indexes by the block they stand in or start from. A node or edge whose block
// is out of range is left out of every drawing.
MapDrawer::MapDrawer(const StoryMap& map, std::string title, MapLinks links)
    : map_(map), title_(std::move(title)), links_(std::move(links)) {
  const std::size_t blocks = map.blockNames.size();
  nodesOf_.resize(blocks);
  edgesOf_.resize(blocks);
  auto inRange = [&](std::int64_t b) { return b >= 0 && static_cast<std::size_t>(b) < blocks; };
  for (std::size_t i = 0; i < map.nodes.size(); ++i) {
    const auto b = map.nodes[i].place.block;
    if (inRange(b)) nodesOf_[static_cast<std::size_t>(b)].push_back(i);
  }
  for (std::size_t i = 0; i < map.edges.size(); ++i) {
    const auto b = map.edges[i].from.block;
    if (inRange(b)) edgesOf_[static_cast<std::size_t>(b)].push_back(i);
  }
}

MapDrawer::~MapDrawer() = default;

namespace {

std::optional<std::string> render(GraphvizContext& context, Graph& graph, MapFormat format,
                                  std::string& error, const char* engine = "dot") {
  const std::string dot = graph.dot();
  // DOT output is the graph as built, returned without any layout.
  if (format == MapFormat::dot) return dot;
  // Laid out as read back from its DOT: in the order the DOT lists nodes and
  // edges, dot lays out a large block many times faster than in the order
  // they were made.
  const std::unique_ptr<Agraph_t, int (*)(Agraph_t*)> read(agmemread(dot.c_str()), agclose);
  if (!context.get() || !read.get()) {
    error = "Graphviz could not start";
    return std::nullopt;
  }
  // engine is "dot" for laid-out drawings and "nop" for grids, which keeps the pinned positions as
  // given.
  if (gvLayout(context.get(), read.get(), engine) != 0) {
    error = "Graphviz could not lay out the map";
    return std::nullopt;
  }
  char* data = nullptr;
  unsigned int length = 0;
  const int rendered = gvRenderData(context.get(), read.get(), "svg", &data, &length);
  std::optional<std::string> svg;
  if (rendered == 0 && data) {
    svg = std::string(data, length);
  } else {
    error = "Graphviz could not draw the map as SVG";
  }
  // gvFreeLayout must run before the read graph is closed, and the unique_ptr only closes it when
  // the function returns.
  if (data) gvFreeRenderData(data);
  gvFreeLayout(context.get(), read.get());
  return svg;
}

}  // namespace

// Made on first use, so drawing DOT alone never starts Graphviz.
MapDrawer::Context& MapDrawer::context() {
  if (!context_) context_ = std::make_unique<Context>();
  return *context_;
}

std::optional<std::string> MapDrawer::overview(MapFormat format, std::string& error) {
  Graph graph;
  Agraph_t* g = graph.get();
  setCommon(g);
  set(g, "nodesep", "0.5");
  set(g, "ranksep", "0.6");
  setDefault(g, AGNODE, "shape", "box");
  setDefault(g, AGNODE, "style", "rounded,filled");
  setDefault(g, AGNODE, "fillcolor", kBlockFill);
  setDefault(g, AGNODE, "color", kBlockLine);
  setDefault(g, AGNODE, "fontsize", "12");
  setDefault(g, AGNODE, "margin", "0.15,0.08");

  // Counts only the points of blocks in range, as sorted by the constructor.
  std::size_t points = 0;
  for (const auto& nodes : nodesOf_) points += nodes.size();
  // One arrow for all the ways from one block to another.
  std::map<std::pair<std::int64_t, std::int64_t>, std::vector<const StoryMap::Edge*>> ways;
  for (const auto& edge : map_.edges) {
    if (edge.toBlock) ways[{edge.from.block, edge.to.block}].push_back(&edge);
  }
  // Compares the number of blocks with the points' limit and the number of linked pairs with the
  // arrows' limit: more than 300 blocks or more than 200 pairs gives the grid.
  const bool grid = map_.blockNames.size() > kMostPointsLaidOut || ways.size() > kMostArrowsLaidOut;
  std::vector<std::string> legend = {
      "Each box is a block (an episode) with its points and endings" +
      std::string(links_.block ? "; click it for the map of its points." : ".")};
  if (grid) {
    legend.push_back(std::to_string(ways.size()) +
                     " pairs of blocks are linked by buttons or jumps: too many arrows to draw. "
                     "The boxes stand in the order of the file; each block's map shows where its "
                     "jumps lead.");
  } else {
    legend.push_back("An arrow is a way from one block to another (" +
                     coloured(kButtonEdge, "blue") + ": the player chooses it; " +
                     coloured(kJumpEdge, "grey") +
                     ": a command jumps); dashed grey: never reached.");
  }
  Agnode_t* header =
      addHeader(g,
                title_ + " \xE2\x80\x94 " + counted(map_.blockNames.size(), "block", "blocks") +
                    ", " + counted(points, "point", "points"),
                legend, "", "");

  std::vector<Agnode_t*> boxes;
  for (std::size_t b = 0; b < map_.blockNames.size(); ++b) {
    std::size_t happy = 0, bad = 0, unreached = 0;
    for (const std::size_t i : nodesOf_[b]) {
      const auto& node = map_.nodes[i];
      // happy is set only for endings; its value picks the happy or the bad count.
      if (node.happy) ++(*node.happy ? happy : bad);
      if (!node.reached) ++unreached;
    }
    const auto count = nodesOf_[b].size();
    const std::string id = "block" + std::to_string(b);
    Agnode_t* n = agnode(g, chars(id), 1);
    boxes.push_back(n);
    set(n, "id", id);
    std::string summary = counted(count, "point", "points");
    if (happy) summary += ", " + std::to_string(happy) + " happy";
    if (bad) summary += ", " + std::to_string(bad) + " bad";
    // Gives, for example, "4 points, 1 happy ending" or "4 points, 2 happy, 1 bad endings".
    if (happy || bad) summary += happy + bad == 1 ? " ending" : " endings";
    // Written as backslash-n, which Graphviz reads as a line break. Any backslash in the block's
    // own name was doubled by labelText, so it cannot form such an escape.
    if (unreached) summary += "\\n" + std::to_string(unreached) + " never reached";
    set(n, "label", labelText(blockTitle(map_, static_cast<std::int64_t>(b))) + "\\n" + summary);
    if (links_.block) {
      set(n, "href", links_.block(static_cast<std::int64_t>(b)));
      set(n, "tooltip", "the map of block " + std::to_string(b));
    }
    // A block is greyed out only when every one of its points is unreached; a block without points
    // never is.
    if (count > 0 && unreached == count) {
      set(n, "style", "rounded,filled,dashed");
      set(n, "color", kUnreached);
      set(n, "fontcolor", kUnreached);
      set(n, "unreached", "true");
    }
  }
  if (grid) {
    std::vector<std::pair<Agnode_t*, std::size_t>> cells;
    // Three lines for each box: the title, the count of points and endings, and the line for
    // points never reached.
    for (Agnode_t* box : boxes) cells.push_back({box, 3});
    placeInGrid(header, cells);
    set(g, "splines", "false");
    // In the grid no arrows are drawn; the number of linked pairs appears only in the legend.
    return render(context().graphviz, graph, format, error, "nop");
  }
  if (!boxes.empty()) holdAbove(g, header, boxes.front());

  for (const auto& [fromTo, edges] : ways) {
    const auto [from, to] = fromTo;
    Agnode_t* head = nullptr;
    // All edges of a pair share the same target block, and whether a block exists depends only on
    // its number, so the first edge speaks for all of them.
    if (edges.front()->toMissing) {
      const std::string id = "missing_block" + std::to_string(to);
      head = agnode(g, chars(id), 1);
      set(head, "id", id);
      set(head, "label", "block " + std::to_string(to) + "?");
      set(head, "shape", "octagon");
      set(head, "style", "");
      set(head, "color", kBadLine);
      set(head, "fontcolor", kBadLine);
      set(head, "missing", "true");
    } else {
      // Not missing means exists() accepted point 0 of this block, so to is a valid index into
      // boxes.
      head = boxes[static_cast<std::size_t>(to)];
    }
    std::vector<std::string> names;
    bool anyButton = false;
    for (const auto* edge : edges) {
      anyButton = anyButton || edge->button;
      names.push_back(edge->button ? shortened(edge->title, kButtonCharacters)
                                   : joined(edge->route, ", "));
    }
    Agedge_t* e = agedge(g, boxes[static_cast<std::size_t>(from)], head, nullptr, 1);
    // Up to two ways are named, by button title or by the jump's route; more are only counted, as
    // in "3 ways".
    std::string label = edges.size() <= kOverviewTitles ? joined(names, "\n")
                                                        : counted(edges.size(), "way", "ways");
    // A label of only spaces, such as a jump with no route, is not set at all.
    if (!trimSpaces(label).empty()) set(e, "label", labelText(label));
    // Red wins over blue, and blue over grey: one button among the ways is enough to make the
    // arrow blue.
    const char* colour = edges.front()->toMissing ? kBadLine : anyButton ? kButtonEdge : kJumpEdge;
    set(e, "color", colour);
    set(e, "fontcolor", colour);
    set(e, "ways", std::to_string(edges.size()));
  }
  return render(context().graphviz, graph, format, error);
}

std::optional<std::string> MapDrawer::block(std::int64_t b, MapFormat format, std::string& error) {
  if (b < 0 || static_cast<std::size_t>(b) >= map_.blockNames.size()) {
    error = "there is no block " + std::to_string(b) + " (the script has " +
            counted(map_.blockNames.size(), "block", "blocks") + ")";
    return std::nullopt;
  }
  const auto& nodes = nodesOf_[static_cast<std::size_t>(b)];
  // The same limits as the overview: more than 300 points or more than 200 edges starting in this
  // block gives the grid.
  const bool grid = nodes.size() > kMostPointsLaidOut ||
                    edgesOf_[static_cast<std::size_t>(b)].size() > kMostArrowsLaidOut;
  Graph graph;
  Agraph_t* g = graph.get();
  setCommon(g);
  set(g, "nodesep", "0.45");
  set(g, "ranksep", "0.55");
  if (grid) set(g, "splines", "false");
  setDefault(g, AGNODE, "shape", "box");
  setDefault(g, AGNODE, "style", "rounded");
  setDefault(g, AGNODE, "fontsize", "10");
  setDefault(g, AGNODE, "margin", "0.06,0.03");

  // The header links back to the overview when a link was given; with an empty link, addHeader
  // adds none.
  Agnode_t* header = addHeader(
      g, title_ + " \xE2\x80\x94 block " + blockTitle(map_, b),
      {"Each box is a point: BLOCK:POINT, its first line, and its buttons, numbered as play "
       "numbers them.",
       coloured(kButtonEdge, "Blue arrows") +
           ": from a button to where it leads, its condition beside them (dashed when there is "
           "one); " +
           coloured(kJumpEdge, "grey arrows") + ": jumps of commands.",
       coloured(kHappyLine, "Green") + ": a happy ending; " + coloured(kBadLine, "red") +
           ": a bad one; dashed grey: never reached; a dashed box opens another block." +
           (grid ? " Too many arrows to lay out: the boxes stand in the order of the file, "
                   "the arrows are straight and their labels are in their tooltips."
                 : "")},
      links_.overview, "\xE2\x86\x91 all blocks");

  std::map<Place, Agnode_t*> points;
  for (const std::size_t i : nodes) {
    const auto& node = map_.nodes[i];
    const std::string id = nodeId(node.place);
    Agnode_t* n = agnode(g, chars(id), 1);
    points.emplace(node.place, n);
    set(n, "id", id);
    // The number and the first line in cells of their own: a space after a
    // change of font would be lost.
    std::string html = "<TABLE BORDER=\"0\" CELLBORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"1\">";
    const std::string first = htmlText(shortened(node.firstLine, kFirstLineCharacters));
    html += "<TR><TD ALIGN=\"LEFT\"><B>" + std::to_string(node.place.block) + ":" +
            std::to_string(node.place.point) + "</B></TD><TD ALIGN=\"LEFT\">" + first +
            "</TD></TR>";
    // Button k's row is the port "bk", which an edge's tailport names to start at that row; play
    // numbers it k + 1.
    for (std::size_t k = 0; k < node.buttons.size(); ++k) {
      html += "<TR><TD ALIGN=\"LEFT\" COLSPAN=\"2\" PORT=\"b" + std::to_string(k) + "\">" +
              coloured(node.reached ? kButtonEdge : kUnreached,
                       std::to_string(k + 1) + " \xC2\xB7 " +
                           htmlText(shortened(node.buttons[k], kButtonCharacters))) +
              "</TD></TR>";
    }
    if (node.happy) {
      html += "<TR><TD ALIGN=\"LEFT\" COLSPAN=\"2\"><I>" +
              std::string(*node.happy ? "happy ending" : "bad ending") + "</I></TD></TR>";
    }
    setHtml(g, n, "label", html + "</TABLE>");
    set(n, "tooltip", labelText(shortened(node.firstLine, kTooltipCharacters)));
    // The style builds up: an ending adds "filled", an unreached point adds "dashed". An unreached
    // ending keeps its fill but takes the grey line and text.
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
    // Left unset when it equals the graph's default.
    if (style != "rounded") set(n, "style", style);
  }
  // The map's order puts the block's lowest point first, so the header is tied to it.
  if (!nodes.empty() && !grid) holdAbove(g, header, points.begin()->second);
  std::vector<std::pair<Agnode_t*, std::size_t>> cells;  // in the grid, with their lines
  for (const std::size_t i : nodes) {
    const auto& node = map_.nodes[i];
    // A box's lines are its number-and-first-line row, one row per button, and one more for an
    // ending.
    cells.push_back({points.at(node.place), 1 + node.buttons.size() + (node.happy ? 1 : 0)});
  }
  std::set<Agnode_t*> elsewhere;  // the boxes of other blocks and missing points

  for (const std::size_t i : edgesOf_[static_cast<std::size_t>(b)]) {
    const auto& edge = map_.edges[i];
    const auto from = points.find(edge.from);
    // An edge whose start has no box in this block is passed over.
    if (from == points.end()) continue;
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
      set(to, "style", "");
      set(to, "color", kBadLine);
      set(to, "fontcolor", kBadLine);
      set(to, "missing", "true");
    } else if (edge.to.block != b) {
      // One shared dashed box per other block, such as "to_block4", however many edges jump there.
      const std::string id = "to_block" + std::to_string(edge.to.block);
      to = agnode(g, chars(id), 1);
      set(to, "id", id);
      set(to, "label", "\xE2\x86\x92 block " + labelText(blockTitle(map_, edge.to.block)));
      set(to, "style", "rounded,dashed");
      set(to, "color", kBlockLine);
      set(to, "block", std::to_string(edge.to.block));
      if (links_.block) set(to, "href", links_.block(edge.to.block));
    } else {
      // Any other target is a point of this block that exists, since the edge is neither missing
      // nor leads elsewhere, so at() finds its node.
      to = points.at(edge.to);
    }
    // Boxes outside this block's points join the grid once each, after the block's own points; the
    // set keeps a shared box from being placed twice.
    if (!points.count(edge.to) && elsewhere.insert(to).second) cells.push_back({to, 1});
    Agedge_t* e = agedge(g, from->second, to, nullptr, 1);
    const std::string label = edgeLabel(edge);
    // In the grid the arrows are straight, so labels go into tooltips rather than beside the
    // arrows.
    if (!label.empty()) set(e, grid ? "tooltip" : "label", labelText(label));
    const char* colour = edge.toMissing ? kBadLine : edge.button ? kButtonEdge : kJumpEdge;
    set(e, "color", colour);
    set(e, "fontcolor", colour);
    if (edge.button) {
      set(e, "kind", "button");
      set(e, "button", std::to_string(edge.buttonIndex));
      set(e, "tailport", "b" + std::to_string(edge.buttonIndex));
      // In the grid the tooltip already holds the edge's label, so the button's title goes there
      // only otherwise.
      if (!grid) set(e, "tooltip", labelText(edge.title));
      // A dashed arrow marks a button that has a condition.
      if (!trimSpaces(edge.condition).empty()) set(e, "style", "dashed");
    } else {
      set(e, "kind", "jump");
    }
  }
  if (grid) {
    placeInGrid(header, cells);
    return render(context().graphviz, graph, format, error, "nop");
  }
  return render(context().graphviz, graph, format, error);
}

StoryMap storyMap(std::string_view scriptText, const GraphOptions& options) {
  StoryMap map;
  const auto script = Script::create(scriptText, nullptr);
  std::vector<std::size_t> pointCounts;
  for (const auto& block : script->actions) {
    // Every block is read and counted before any edges are made, so exists() can judge jumps to
    // later blocks as well as earlier ones.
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
      // A node starts with no first line, no buttons, no ending and marked as reached; reached is
      // decided after all nodes are made.
      StoryMap::Node node{from, {}, std::nullopt, true, {}};
      // Makes one edge per command in text that has a jump target. A block jump goes to point 0 of
      // the target block; any other jump goes to a point of this block.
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
          if (button) {
            edge.title = button->title;
            edge.condition = std::string(trimSpaces(button->conditionText));
            // The button's title is pushed before addJumps runs, so the first button gets 0 and
            // the edge matches its row.
            edge.buttonIndex = static_cast<std::int64_t>(node.buttons.size()) - 1;
          }
          edge.route = route;
          map.edges.push_back(std::move(edge));
        });
      };
      for (const auto& child : point.actions) {
        const auto* phrase = dynamic_cast<const Phrase*>(child.get());
        // The first line is the text of the first phrase that is not a button.
        if (node.firstLine.empty() && phrase && phrase->phraseType != Phrase::Type::button) {
          node.firstLine = phrase->text;
        }
        // A newGameButtons phrase marks the point as an ending, happy or bad as isHappyEnd says.
        if (phrase && phrase->phraseType == Phrase::Type::newGameButtons) {
          node.happy = phrase->isHappyEnd;
        }
        if (const auto* button = dynamic_cast<const Button*>(child.get())) {
          node.buttons.push_back(button->title);
          // Only a button's first child is read for the jumps it makes.
          if (!button->actions.empty()) addJumps(button->actions[0]->text, button);
        } else if (dynamic_cast<const Command*>(child.get())) {
          addJumps(child->text, nullptr);
        }
      }
      map.nodes.push_back(std::move(node));
    }
  }

  std::set<Place> unreached;
  // With more points than allowed, play is skipped and the map falls back to following jumps.
  if (map.nodes.size() > options.exploreUpToPoints) {
    map.explored = false;
  } else {
    ExploreOptions settings;
    settings.maxStates = options.maxStates;
    const auto report = exploreStory(scriptText, settings);
    unreached.insert(report.unreached.begin(), report.unreached.end());
    map.explored = !report.boundHit;
  }
  // Follows every edge from 0:0, buttons and jumps alike, and ignores conditions and random
  // shares. A point behind a button that is always hidden still counts as reached here.
  if (!map.explored) {
    // Exploring did not finish: mark only the points no chain of jumps from the start reaches.
    std::map<Place, std::vector<Place>> next;
    for (const auto& edge : map.edges) {
      if (!edge.toMissing) next[edge.from].push_back(edge.to);
    }
    std::set<Place> reached;
    std::deque<Place> todo;
    // Without a point 0:0, nothing is reached and every point is marked unreached.
    if (exists({0, 0}, pointCounts)) todo.push_back({0, 0});
    while (!todo.empty()) {
      const Place at = todo.front();
      todo.pop_front();
      // A place already reached is skipped, so loops of jumps end.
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

namespace {

// The file of block b's map beside the overview's: "map.svg" gives "map-block3.svg".
std::filesystem::path blockFile(const std::filesystem::path& overview, std::int64_t b) {
  const std::string stem = overview.stem().string();
  // A path without an extension still gets ".svg": "out/map" gives "out/map-block3.svg", in the
  // same folder as the overview.
  const std::string extension = overview.has_extension() ? overview.extension().string() : ".svg";
  return overview.parent_path() / (stem + "-block" + std::to_string(b) + extension);
}

// Why the file could not be written; nothing when it was.
std::optional<std::string> writeFile(const std::filesystem::path& path, const std::string& text) {
  // Reset so an error number left by earlier calls is not reported as this one.
  errno = 0;
  std::ofstream output(path, std::ios::binary | std::ios::trunc);
  if (!output) {
    // Gives the system's reason, plus a hint when the target's folder does not exist.
    return std::string(errno ? std::strerror(errno) : "it cannot be opened") +
           (path.has_parent_path() && !std::filesystem::is_directory(path.parent_path())
                ? " (the folder " + path.parent_path().string() + " does not exist)"
                : std::string{});
  }
  output << text;
  // Closing flushes the stream, so a failure while writing shows only after this.
  output.close();
  if (!output) return std::string(errno ? std::strerror(errno) : "writing failed");
  return std::nullopt;
}

}  // namespace

int graphCommand(const std::vector<std::string>& rawArgs, std::ostream& out, std::ostream& err) {
  if (asksForHelp(rawArgs)) {
    out << kUsage;
    return 0;
  }
  std::vector<std::string> args;
  // "-o" becomes "--output", so Options knows a single name for it.
  for (const auto& arg : rawArgs) args.push_back(arg == "-o" ? "--output" : arg);
  Options options(args, {"--output", "--max-paths", "--block"}, {"--dot"});
  const auto bound = options.integer("--max-paths", ExploreOptions{}.maxStates);
  // The outer optional is empty when the value is bad; the inner one is empty when --block was not
  // given.
  const auto block = options.optionalInteger("--block");
  // Usage errors: a bad option, anything but one file, a bound below 1, a negative or unreadable
  // block, or -o with an empty value.
  if (!options.error.empty() || options.positional.size() != 1 || !bound || *bound < 1 || !block ||
      (*block && **block < 0) || (options.has("--output") && options.value("--output").empty())) {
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
  // Playing every path of a very long script takes minutes: its map is
  // drawn from its jumps alone, unless a bound is asked for.
  if (!options.has("--max-paths")) settings.exploreUpToPoints = kMostPointsExplored;
  const auto map = storyMap(source.text, settings);
  // A script too long to play gets a note, while a bound reached while playing gets a warning;
  // both mean reached points come from jumps alone.
  if (map.nodes.size() > settings.exploreUpToPoints) {
    err << file << ": note: the script has " << map.nodes.size() << " points, more than "
        << kMostPointsExplored
        << ": without exploring its paths, only points that no jump from the start leads to are "
           "marked as never reached (--max-paths N explores them all the same)\n";
  } else if (!map.explored) {
    err << file << ": warning: exploring stopped at " << settings.maxStates
        << " states (--max-paths): only points that no jump from the start leads to are marked "
           "as never reached\n";
  }
  const MapFormat format = options.flag("--dot") ? MapFormat::dot : MapFormat::svg;
  const std::filesystem::path target = options.value("--output");
  const bool toFile = options.has("--output");
  // The overview and the blocks' maps link to each other when they are files side by side.
  MapLinks links;
  // Links are made only when an SVG overview is written to a file. Drawing to stdout, DOT and
  // --block get none.
  if (toFile && format == MapFormat::svg && !*block) {
    links.overview = target.filename().string();
    // Only the file's name is captured, so the links are relative to the overview's own folder,
    // where the block files are written.
    links.block = [name = target.filename()](std::int64_t b) {
      return blockFile(name, b).string();
    };
  }
  MapDrawer drawer(map, std::filesystem::path(file).filename().string(), links);
  std::string error;
  const auto drawing =
      *block ? drawer.block(**block, format, error) : drawer.overview(format, error);
  if (!drawing) {
    err << file << ": error: " << error << "\n";
    return 1;
  }
  if (!toFile) {
    out << *drawing;
    return 0;
  }
  if (const auto why = writeFile(target, *drawing)) {
    err << target.string() << ": error: cannot write the map: " << *why << "\n";
    return 1;
  }
  // A single block's map and DOT output are the whole result; only an SVG overview brings the
  // block files with it.
  if (*block || format == MapFormat::dot) return 0;
  // Stops at the first block that cannot be drawn or written, leaving the files written before it
  // in place.
  for (std::size_t b = 0; b < map.blockNames.size(); ++b) {
    const auto page = drawer.block(static_cast<std::int64_t>(b), format, error);
    const auto path = blockFile(target, static_cast<std::int64_t>(b));
    if (!page) {
      err << file << ": error: block " << b << ": " << error << "\n";
      return 1;
    }
    if (const auto why = writeFile(path, *page)) {
      err << path.string() << ": error: cannot write the map: " << *why << "\n";
      return 1;
    }
  }
  return 0;
}

// The command on the process's standard streams.
int graph(const std::vector<std::string>& args) {
  return graphCommand(args, std::cout, std::cerr);
}

}  // namespace korvale::cli
