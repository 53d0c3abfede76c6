/*
 * Tests the graph command and the maps behind it: storyMap turns a script into a StoryMap of nodes
 * and edges, exploring it to mark which points are reached, MapDrawer draws one block's map or an
 * overview of the blocks as DOT or SVG, and graphCommand writes them to stdout or to linked files.
 * DOT output is read back with Graphviz's cgraph parser and SVG with expat, so the checks fall on
 * parsed node attributes, edges, group ids and text rather than on raw strings. Further tests
 * cover the grid set out for dense tangles, identical output across heap layouts, the linked files
 * written with -o, exits on bad files and usage, and how edge labels are shortened.
 */
#include <expat.h>
#include <graphviz/cgraph.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>

#include "cli/CliTestSupport.h"
#include "cli/Graph.h"

namespace korvale::cli {
namespace {

using testing::fixturePath;
using testing::readText;

using testing::CommandResult;

// Runs graphCommand with these arguments and captures status, stdout and stderr.
CommandResult runGraph(const std::vector<std::string>& args) {
  return testing::runCommand(graphCommand, args);
}

// A DOT graph read back with Graphviz's own parser.
struct ParsedDot {
  // Every node gets an entry for each attribute parseDot asks for, empty where the graph leaves it
  // unset.
  std::map<std::string, std::map<std::string, std::string>> nodes;  // name -> attributes read
  // A multiset because two edges may share tail and head, as the two buttons from p1_0 to p1_1 do,
  // and differ only in label.
  std::multiset<std::tuple<std::string, std::string, std::string, std::string>>
      edges;  // tail, head, label, kind
  // Only edges that set a tailport add to this.
  std::multiset<std::string> tailPorts;
};

std::string attribute(void* object, const char* name) {
  // agget gives null when the attribute is not declared for this kind of object; both that and an
  // empty value come back as an empty string.
  const char* value = agget(object, const_cast<char*>(name));
  return value ? value : "";
}

std::optional<ParsedDot> parseDot(const std::string& dot) {
  // agmemread returns null when the text is not valid DOT, which becomes nullopt.
  Agraph_t* graph = agmemread(dot.c_str());
  if (!graph) return std::nullopt;
  ParsedDot parsed;
  for (Agnode_t* n = agfstnode(graph); n; n = agnxtnode(graph, n)) {
    auto& attributes = parsed.nodes[agnameof(n)];
    for (const char* name :
         {"label", "id", "ending", "unreached", "missing", "style", "fillcolor", "shape", "pos"}) {
      attributes[name] = attribute(n, name);
    }
    // Walking each node's out-edges visits every edge once, from its tail.
    for (Agedge_t* e = agfstout(graph, n); e; e = agnxtout(graph, e)) {
      parsed.edges.insert(
          {agnameof(agtail(e)), agnameof(aghead(e)), attribute(e, "label"), attribute(e, "kind")});
      if (const auto port = attribute(e, "tailport"); !port.empty()) parsed.tailPorts.insert(port);
    }
  }
  // Names and attributes are already copied into std::string, so the graph can be closed before
  // returning.
  agclose(graph);
  return parsed;
}

// An SVG document read with a real XML parser.
struct ParsedSvg {
  std::string root;
  std::set<std::string> groupIds;
  std::vector<std::string> texts;
};

// Collects the root element's name, the id of every g element and the text inside each text
// element.
std::optional<ParsedSvg> parseSvg(const std::string& svg) {
  // Shared with the expat callbacks through the parser's user data.
  struct State {
    ParsedSvg parsed;
    int depth = 0;
    bool inText = false;
    std::string text;
  } state;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& s = *static_cast<State*>(data);
        // The first element opened is the root.
        if (s.depth++ == 0) s.parsed.root = name;
        if (std::string_view(name) == "g") {
          // expat passes attributes as a null-terminated array of name and value pairs, hence the
          // step of two.
          for (int i = 0; attributes[i]; i += 2) {
            if (std::string_view(attributes[i]) == "id")
              s.parsed.groupIds.insert(attributes[i + 1]);
          }
        }
        if (std::string_view(name) == "text") {
          // Text is gathered across calls because expat may split one run of character data into
          // several callbacks.
          s.inText = true;
          s.text.clear();
        }
      },
      [](void* data, const XML_Char* name) {
        auto& s = *static_cast<State*>(data);
        --s.depth;
        if (std::string_view(name) == "text") {
          s.parsed.texts.push_back(s.text);
          s.inText = false;
        }
      });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
    auto& s = *static_cast<State*>(data);
    // Character data outside text elements is ignored.
    if (s.inText) s.text.append(text, static_cast<std::size_t>(length));
  });
  // The whole document is parsed as one final chunk; malformed XML gives nullopt.
  const bool ok = XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  if (!ok) return std::nullopt;
  return state.parsed;
}

const std::string kTitle = "graph_story.txt";

// Draws the given block's map, or the overview when no block is given; a failed drawing fails the
// test with the drawer's error and returns an empty string.
std::string draw(MapDrawer& drawer, std::optional<std::int64_t> block, MapFormat format) {
  std::string error;
  const auto drawing = block ? drawer.block(*block, format, error) : drawer.overview(format, error);
  EXPECT_TRUE(drawing) << error;
  return drawing.value_or("");
}

// A block's map: each point a box with its buttons as rows, an arrow from
// each button's row, the button's condition or the command's branch beside
// it, jumps to another block ending at a box for that block.
TEST(Graph, DrawsEachBlocksPointsButtonsJumpsAndMarks) {
  const auto map = storyMap(readText(fixturePath("graph_story.txt")));
  // explored is true when exploration finished, so the reached marks come from it.
  EXPECT_TRUE(map.explored);
  MapDrawer drawer(map, kTitle);
  const auto road = parseDot(draw(drawer, 0, MapFormat::dot));
  ASSERT_TRUE(road);

  struct Mark {
    std::string node;
    std::string ending;
    bool unreached;
    std::vector<std::string> rows;  // in the label, in order
  };
  // rows must appear in this order in the label; the second row shows long button text cut with an
  // ellipsis, the third shows quotes, angle brackets and the ampersand written as entities and the
  // backslash written twice.
  const std::vector<Mark> marks = {
      {"p0_0",
       "",
       false,
       {"<B>0:0</B></TD><TD ALIGN=\"LEFT\">Where to?", "1 · Up the mountain, where the old…",
        "2 · Say &quot;hi&quot; \\\\N &lt;b&gt;&amp;", "3 · Nowhere"}},
      {"p0_1", "", false, {"<B>0:1</B></TD>"}},
      {"p0_2", "bad", false, {"You fell.", "bad ending"}},
      {"p0_3", "", true, {"Nobody comes here."}},
  };
  for (const auto& mark : marks) {
    SCOPED_TRACE(mark.node);
    const auto& node = road->nodes.at(mark.node);
    EXPECT_EQ(node.at("id"), mark.node);
    EXPECT_EQ(node.at("ending"), mark.ending);
    // Only a bad ending gets the fill colour; others leave fillcolor unset.
    EXPECT_EQ(node.at("fillcolor"), mark.ending == "bad" ? "#ffcdd2" : "");
    EXPECT_EQ(node.at("unreached"), mark.unreached ? "true" : "");
    // An unreached point is drawn dashed, and only then.
    EXPECT_EQ(node.at("style").find("dashed") != std::string::npos, mark.unreached);
    std::size_t at = 0;
    for (const auto& row : mark.rows) {
      // Each search starts at the previous match, which enforces the order of rows.
      at = node.at("label").find(row, at);
      EXPECT_NE(at, std::string::npos) << row << " in " << node.at("label");
    }
  }
  // A jump to a point that does not exist gets its own octagon labelled with the place and a
  // question mark.
  EXPECT_EQ(road->nodes.at("missing_p0_9").at("label"), "0:9?");
  EXPECT_EQ(road->nodes.at("missing_p0_9").at("shape"), "octagon");
  EXPECT_EQ(road->nodes.at("to_block1").at("label"), "→ block 1 · The Station");
  EXPECT_TRUE(road->nodes.count("legend"));
  // Four points plus the missing point, the link to block 1 and the legend.
  EXPECT_EQ(road->nodes.size(), marks.size() + 3);

  using Edges = std::multiset<std::tuple<std::string, std::string, std::string, std::string>>;
  // Three button arrows leave p0_0, the random jump from p0_1 splits 40% and 60%, and the plain
  // jump from p0_3 has no label.
  EXPECT_EQ(road->edges, (Edges{
                             {"legend", "p0_0", "", ""},  // holds the title above the map
                             {"p0_0", "p0_1", "", "button"},
                             {"p0_0", "p0_2", "", "button"},
                             {"p0_0", "missing_p0_9", "", "button"},
                             {"p0_1", "p0_2", "40%", "jump"},
                             {"p0_1", "to_block1", "60%", "jump"},
                             {"p0_3", "p0_2", "", "jump"},
                         }));
  // One port per button row of p0_0; jump arrows leave from no port.
  EXPECT_EQ(road->tailPorts, (std::multiset<std::string>{"b0", "b1", "b2"}));

  // Conditions stand on the arrows of the buttons they hide.
  const auto station = parseDot(draw(drawer, 1, MapFormat::dot));
  ASSERT_TRUE(station);
  // Two buttons under different conditions lead to p1_1, and the else branch to p1_2.
  EXPECT_EQ(station->edges, (Edges{
                                {"legend", "p1_0", "", ""},
                                {"p1_0", "p1_1", "if key > 0", "button"},
                                {"p1_0", "p1_1", "if warm", "button"},
                                {"p1_0", "p1_2", "else", "button"},
                            }));
  EXPECT_EQ(station->nodes.at("p1_1").at("ending"), "happy");
  // The happy ending is unreached because the condition 'warm' tests an item nothing sets.
  EXPECT_EQ(station->nodes.at("p1_1").at("unreached"), "true");  // warm is never set
}

// When exploring stops at its bound, only points no jump from the start
// leads to are marked: the happy ending behind a condition counts as reached.
TEST(Graph, MarksOnlyPointsNoJumpReachesWhenExploringIsCutShort) {
  GraphOptions options;
  // A bound of 1 stops exploration at once, so explored is false and reached falls back to what
  // jumps from the start can reach.
  options.maxStates = 1;
  const auto map = storyMap(readText(fixturePath("graph_story.txt")), options);
  EXPECT_FALSE(map.explored);
  std::set<std::string> unreached;
  for (const auto& node : map.nodes) {
    if (!node.reached)
      unreached.insert(std::to_string(node.place.block) + ":" + std::to_string(node.place.point));
  }
  // Only 0:3 is unreached; p1_1, unreached when exploration finishes, now counts as reached.
  EXPECT_EQ(unreached, (std::set<std::string>{"0:3"}));

  // A script longer than the map explores is marked the same way.
  GraphOptions unexplored;
  // A limit of 6 points, below the fixture's seven, skips exploring, and the marks are the same as
  // when it is cut short.
  unexplored.exploreUpToPoints = 6;
  const auto longMap = storyMap(readText(fixturePath("graph_story.txt")), unexplored);
  EXPECT_FALSE(longMap.explored);
  for (const auto& node : longMap.nodes) {
    const bool unreachedByJumps = node.place == Place{0, 3};
    EXPECT_EQ(node.reached, !unreachedByJumps) << node.place.block << ":" << node.place.point;
  }
}

// A tangle of jumps too dense to lay out readably (here a block of 120 points
// whose buttons jump far back and forth, and 30 blocks that all lead to each
// other) is set out as a grid in the order of the file, with straight arrows.
TEST(Graph, SetsOutATangleAsAGrid) {
  std::string script;
  // Block 0 has 120 points whose two buttons jump to (p*37+11)%120 and (p*53+7)%120, so point 1
  // leads to 48 and 60; block 0's first point and the single point of blocks 1 to 29 each jump to
  // every other block.
  for (int b = 0; b < 30; ++b) {
    script += "::block " + std::to_string(b) + " Room " + std::to_string(b) + "\n";
    const int points = b == 0 ? 120 : 1;
    for (int p = 0; p < points; ++p) {
      script += "::" + std::to_string(p) + "\nA line.\n::buttons\n";
      if (b == 0) {
        script += "[On] >> " + std::to_string((p * 37 + 11) % 120) + "\n";
        script += "[Back] >> " + std::to_string((p * 53 + 7) % 120) + "\n";
      }
      for (int to = 0; to < 30; ++to) {
        if (to != b && (b > 0 || p == 0)) script += "[Go] >> block " + std::to_string(to) + "\n";
      }
    }
  }
  const auto map = storyMap(script, GraphOptions{1, SIZE_MAX});
  MapDrawer drawer(map, "tangle.txt");
  for (const std::optional<std::int64_t> block :
       {std::optional<std::int64_t>{0}, std::optional<std::int64_t>{}}) {
    SCOPED_TRACE(block ? "block 0" : "the overview");
    const auto dot = parseDot(draw(drawer, block, MapFormat::dot));
    ASSERT_TRUE(dot);
    const std::string first = block ? "p0_0" : "block0";
    const std::string last = block ? "p0_119" : "block29";
    // Placed by the grid: reading order, left to right, then down.
    EXPECT_NE(dot->nodes.at(first).at("pos"), "");
    EXPECT_NE(dot->nodes.at(last).at("pos"), "");
    const auto svg = parseSvg(draw(drawer, block, MapFormat::svg));
    ASSERT_TRUE(svg) << "not well-formed XML";
    // The first and last nodes must be present in the SVG as groups of their own.
    EXPECT_TRUE(svg->groupIds.count(first));
    EXPECT_TRUE(svg->groupIds.count(last));
  }
  const auto road = parseDot(draw(drawer, 0, MapFormat::dot));
  std::size_t labelled = 0;
  for (const auto& edge : road->edges) labelled += !std::get<2>(edge).empty();
  EXPECT_EQ(labelled, 0u);  // the arrows' words are in their tooltips
  // The 240 button arrows of the 120 points alone pass this; the jumps from p0_0 to the other
  // blocks add more.
  EXPECT_GT(road->edges.size(), 240u);
  // The overview draws no arrow at all, and says why.
  const auto overview = parseDot(draw(drawer, std::nullopt, MapFormat::dot));
  EXPECT_TRUE(overview->edges.empty());
  // 870 is 30 blocks times 29 others, every ordered pair linked.
  EXPECT_NE(overview->nodes.at("legend").at("label").find("870 pairs of blocks are linked"),
            std::string::npos);
}

// The overview: a box per block with its points and endings, and one arrow
// for all the ways from a block to another.
TEST(Graph, DrawsAnOverviewOfTheBlocks) {
  const auto map = storyMap(readText(fixturePath("graph_story.txt")));
  MapDrawer drawer(map, kTitle);
  const auto overview = parseDot(draw(drawer, std::nullopt, MapFormat::dot));
  ASSERT_TRUE(overview);
  // The label's lines are joined by the DOT escape \n; counts use 'ending' for one kind and
  // 'endings' for several.
  EXPECT_EQ(overview->nodes.at("block0").at("label"),
            "0 · The Road\\n4 points, 1 bad ending\\n1 never reached");
  EXPECT_EQ(overview->nodes.at("block1").at("label"),
            "1 · The Station\\n3 points, 1 happy, 1 bad endings\\n1 never reached");
  EXPECT_EQ(overview->nodes.size(), 3u);  // and the legend
  using Edges = std::multiset<std::tuple<std::string, std::string, std::string, std::string>>;
  // Block 0 reaches block 1 only through the 60% branch, so its one arrow carries that label.
  EXPECT_EQ(overview->edges,
            (Edges{{"legend", "block0", "", ""}, {"block0", "block1", "60%", ""}}));
}

TEST(Graph, DrawsWellFormedSvgWithAGroupPerPointAndBlock) {
  const auto map = storyMap(readText(fixturePath("graph_story.txt")));
  MapDrawer drawer(map, kTitle);
  const auto road = parseSvg(draw(drawer, 0, MapFormat::svg));
  ASSERT_TRUE(road) << "not well-formed XML";
  EXPECT_EQ(road->root, "svg");
  for (const std::string id :
       {"p0_0", "p0_1", "p0_2", "p0_3", "missing_p0_9", "to_block1", "legend"}) {
    EXPECT_TRUE(road->groupIds.count(id)) << id;
  }
  auto shows = [](const ParsedSvg& svg, const std::string& text) {
    return std::find(svg.texts.begin(), svg.texts.end(), text) != svg.texts.end();
  };
  // expat decodes the entities, so the text reads back as the button's own characters.
  EXPECT_TRUE(shows(*road, "2 · Say \"hi\" \\N <b>&"));
  EXPECT_TRUE(shows(*road, "1 · Up the mountain, where the old…"));
  // The legend's title joins the file title, the block number and its name.
  EXPECT_TRUE(shows(*road, "graph_story.txt — block 0 · The Road"));

  const auto overview = parseSvg(draw(drawer, std::nullopt, MapFormat::svg));
  ASSERT_TRUE(overview) << "not well-formed XML";
  for (const std::string id : {"block0", "block1", "legend"}) {
    EXPECT_TRUE(overview->groupIds.count(id)) << id;
  }
  EXPECT_TRUE(shows(*overview, "1 · The Station"));
}

// The same script gives the same picture, however the heap happens to lie.
TEST(Graph, DrawsTheSameMapEveryTime) {
  const auto map = storyMap(readText(fixturePath("graph_story.txt")));
  MapDrawer drawer(map, kTitle);
  const auto first = draw(drawer, 0, MapFormat::svg);
  const auto overview = draw(drawer, std::nullopt, MapFormat::svg);
  // Blocks appear in the overview in their order in the script.
  EXPECT_LT(overview.find("id=\"block0\""), overview.find("id=\"block1\""));
  std::vector<std::unique_ptr<std::string>> kept;
  // Each round keeps a third of 50 allocations of varied sizes and frees the rest, so every new
  // drawer works over a different heap; its output must still match the first drawing byte for
  // byte.
  for (int round = 0; round < 20; ++round) {
    // Leave holes of many sizes in the heap between two drawings.
    std::vector<std::unique_ptr<std::string>> dropped;
    for (int i = 0; i < 50; ++i) {
      auto piece =
          std::make_unique<std::string>(static_cast<std::size_t>(8 + (i * 37 + round) % 300), 'x');
      (i % 3 == 0 ? kept : dropped).push_back(std::move(piece));
    }
    MapDrawer again(map, kTitle);
    EXPECT_EQ(draw(again, 0, MapFormat::svg), first) << "round " << round;
    EXPECT_EQ(draw(again, std::nullopt, MapFormat::svg), overview) << "round " << round;
  }
}

std::string fileText(const std::filesystem::path& path) {
  // Binary mode so the file is compared byte for byte with the drawing.
  std::ifstream in(path, std::ios::binary);
  return {(std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()};
}

// With -o the overview and every block's map are written side by side and
// link to each other; --block draws one block's map alone.
TEST(Graph, WritesTheOverviewAndEachBlocksMapThatLinkToEachOther) {
  const std::string script = fixturePath("graph_story.txt");
  const auto map = storyMap(readText(script));
  // A fresh folder under the test's temporary directory, so files from an earlier run cannot be
  // counted.
  const auto folder = std::filesystem::path(::testing::TempDir()) / "graph_maps";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto output = folder / "map.svg";

  // With -o nothing goes to stdout; each block's map is named by adding -block and its number
  // before the extension.
  const auto toFiles = runGraph({script, "-o", output.string()});
  EXPECT_EQ(toFiles.status, 0) << toFiles.err;
  EXPECT_TRUE(toFiles.out.empty());
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    written.insert(entry.path().filename().string());
  EXPECT_EQ(written, (std::set<std::string>{"map.svg", "map-block0.svg", "map-block1.svg"}));

  // These links name the same files the command writes, so a drawer given them must reproduce the
  // files exactly.
  MapLinks links;
  links.overview = "map.svg";
  links.block = [](std::int64_t b) { return "map-block" + std::to_string(b) + ".svg"; };
  MapDrawer linked(map, kTitle, links);
  EXPECT_EQ(fileText(output), draw(linked, std::nullopt, MapFormat::svg));
  EXPECT_EQ(fileText(folder / "map-block1.svg"), draw(linked, 1, MapFormat::svg));
  EXPECT_NE(fileText(output).find("href=\"map-block1.svg\""), std::string::npos);
  const std::string road = fileText(folder / "map-block0.svg");
  EXPECT_TRUE(parseSvg(road));
  EXPECT_NE(road.find("href=\"map.svg\""), std::string::npos);
  EXPECT_NE(road.find("href=\"map-block1.svg\""), std::string::npos);

  MapDrawer plain(map, kTitle);
  // --dot writes the overview to stdout without links, and --block 1 writes that block's SVG
  // alone.
  const auto dot = runGraph({"--dot", script});
  EXPECT_EQ(dot.status, 0) << dot.err;
  EXPECT_EQ(dot.out, draw(plain, std::nullopt, MapFormat::dot));
  const auto one = runGraph({script, "--block", "1"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, draw(plain, 1, MapFormat::svg));
  std::filesystem::remove_all(folder);
}

TEST(Graph, FailsCleanlyOnFilesItCannotReadOrWriteAndOnBadUsage) {
  const std::string script = fixturePath("graph_story.txt");
  const std::string missing = fixturePath("no_such_script.txt");
  // A missing script exits with 1 and an error prefixed with its path.
  const auto unreadable = runGraph({missing});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.err, missing + ": error: cannot read the script " + missing +
                                ": No such file or directory\n");
  EXPECT_TRUE(unreadable.out.empty());

  const std::string nowhere =
      (std::filesystem::path(::testing::TempDir()) / "no_such_folder" / "map.svg").string();
  // Writing into a folder that does not exist exits with 1, and the message names that folder.
  const auto unwritable = runGraph({script, "-o", nowhere});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err,
            nowhere + ": error: cannot write the map: No such file or directory (the folder " +
                std::filesystem::path(nowhere).parent_path().string() + " does not exist)\n");

  // The script has blocks 0 and 1, so block 2 is an error, not a usage error.
  const auto noSuchBlock = runGraph({script, "--block", "2"});
  EXPECT_EQ(noSuchBlock.status, 1);
  EXPECT_EQ(noSuchBlock.err, script + ": error: there is no block 2 (the script has 2 blocks)\n");

  // Each of these is a usage error with status 2: no file, two files, -o without a path, a zero
  // bound, a negative or non-numeric block, and an unknown flag.
  for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                {script, script},
                                                                {script, "-o"},
                                                                {script, "--max-paths", "0"},
                                                                {script, "--block", "-1"},
                                                                {script, "--block", "one"},
                                                                {script, "--svg"}}) {
    const auto result = runGraph(args);
    EXPECT_EQ(result.status, 2) << (args.empty() ? "" : args.back());
    EXPECT_NE(result.err.find("usage: chatfic graph FILE"), std::string::npos);
  }
}

TEST(Graph, LabelsArrowsWithConditionsAndBranchesShortenedByCharacters) {
  struct Case {
    std::string condition;
    std::vector<std::string> route;
    std::string label;
  };
  // Two code points, three bytes, but one character, so cutting must count characters, not bytes
  // or code points.
  const std::string accented = "e\xCC\x81";  // e and a combining acute: one character
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += accented;
  std::string kept;
  for (int i = 0; i < 23; ++i) kept += accented;
  // Surrounding spaces are trimmed; up to 24 characters are kept whole, while 25 are cut to 23 and
  // an ellipsis; route parts follow the condition, joined by commas.
  const std::vector<Case> cases = {
      {"", {}, ""},
      {" trust > 2 ", {}, "if trust > 2"},
      {"Exactly twenty-four char", {}, "if Exactly twenty-four char"},
      {"Exactly twenty-five chars", {}, "if Exactly twenty-five cha…"},
      {thirty, {}, "if " + kept + "…"},
      {"warm", {"40%", "else"}, "if warm, 40%, else"},
      {"", {"if cold || wet", "60%"}, "if cold || wet, 60%"},
  };
  for (const auto& c : cases) {
    StoryMap::Edge edge;
    edge.condition = c.condition;
    edge.route = c.route;
    EXPECT_EQ(edgeLabel(edge), c.label);
  }
  // Shortened to 24, this text stops after the whole word 'where' with an ellipsis, 19 characters
  // in all, while the conditions above are cut mid-word.
  EXPECT_EQ(shortened("Up the mountain, where the station stands", 24), "Up the mountain, where…");
}

}  // namespace
}  // namespace korvale::cli
