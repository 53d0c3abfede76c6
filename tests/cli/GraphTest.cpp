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

CommandResult runGraph(const std::vector<std::string>& args) {
  return testing::runCommand(graphCommand, args);
}

// A DOT graph read back with Graphviz's own parser.
struct ParsedDot {
  struct Cluster {
    std::string label;
    std::set<std::string> nodes;
  };
  std::map<std::string, Cluster> clusters;
  std::map<std::string, std::map<std::string, std::string>> nodes;  // name -> attributes read
  std::multiset<std::tuple<std::string, std::string, std::string, std::string>>
      edges;  // tail, head, label, kind
};

std::string attribute(void* object, const char* name) {
  const char* value = agget(object, const_cast<char*>(name));
  return value ? value : "";
}

std::optional<ParsedDot> parseDot(const std::string& dot) {
  Agraph_t* graph = agmemread(dot.c_str());
  if (!graph) return std::nullopt;
  ParsedDot parsed;
  for (Agraph_t* sub = agfstsubg(graph); sub; sub = agnxtsubg(sub)) {
    auto& cluster = parsed.clusters[agnameof(sub)];
    cluster.label = attribute(sub, "label");
    for (Agnode_t* n = agfstnode(sub); n; n = agnxtnode(sub, n)) cluster.nodes.insert(agnameof(n));
  }
  for (Agnode_t* n = agfstnode(graph); n; n = agnxtnode(graph, n)) {
    auto& attributes = parsed.nodes[agnameof(n)];
    for (const char* name :
         {"label", "id", "ending", "unreached", "missing", "style", "fillcolor", "shape"}) {
      attributes[name] = attribute(n, name);
    }
    for (Agedge_t* e = agfstout(graph, n); e; e = agnxtout(graph, e)) {
      parsed.edges.insert(
          {agnameof(agtail(e)), agnameof(aghead(e)), attribute(e, "label"), attribute(e, "kind")});
    }
  }
  agclose(graph);
  return parsed;
}

// An SVG document read with a real XML parser.
struct ParsedSvg {
  std::string root;
  std::set<std::string> groupIds;
  std::vector<std::string> texts;
};

std::optional<ParsedSvg> parseSvg(const std::string& svg) {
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
        if (s.depth++ == 0) s.parsed.root = name;
        if (std::string_view(name) == "g") {
          for (int i = 0; attributes[i]; i += 2) {
            if (std::string_view(attributes[i]) == "id")
              s.parsed.groupIds.insert(attributes[i + 1]);
          }
        }
        if (std::string_view(name) == "text") {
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
    if (s.inText) s.text.append(text, static_cast<std::size_t>(length));
  });
  const bool ok = XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  if (!ok) return std::nullopt;
  return state.parsed;
}

const std::vector<std::string> kPoints = {"p0_0", "p0_1", "p0_2", "p0_3", "p1_0", "p1_1", "p1_2"};

TEST(Graph, WritesBlocksPointsButtonsJumpsAndMarksAsDot) {
  const auto map = storyMap(readText(fixturePath("graph_story.txt")));
  EXPECT_TRUE(map.explored);
  const auto parsed = parseDot(storyMapDot(map, "graph_story.txt"));
  ASSERT_TRUE(parsed);

  ASSERT_EQ(parsed->clusters.size(), 2u);
  EXPECT_EQ(parsed->clusters.at("cluster_block0").label, "0 · The Road");
  EXPECT_EQ(parsed->clusters.at("cluster_block0").nodes,
            (std::set<std::string>{"p0_0", "p0_1", "p0_2", "p0_3"}));
  EXPECT_EQ(parsed->clusters.at("cluster_block1").label, "1 · The Station");
  EXPECT_EQ(parsed->clusters.at("cluster_block1").nodes,
            (std::set<std::string>{"p1_0", "p1_1", "p1_2"}));

  struct Mark {
    std::string node;
    std::string label;
    std::string ending;
    bool unreached;
  };
  const std::vector<Mark> marks = {
      {"p0_0", "0:0", "", false},    {"p0_1", "0:1", "", false},
      {"p0_2", "0:2", "bad", false}, {"p0_3", "0:3", "", true},
      {"p1_0", "1:0", "", false},    {"p1_1", "1:1", "happy", true},  // warm is never set
      {"p1_2", "1:2", "bad", false},
  };
  ASSERT_EQ(parsed->nodes.size(), marks.size() + 1);
  for (const auto& mark : marks) {
    SCOPED_TRACE(mark.node);
    const auto& node = parsed->nodes.at(mark.node);
    EXPECT_EQ(node.at("id"), mark.node);
    EXPECT_EQ(node.at("label"), mark.label);
    EXPECT_EQ(node.at("ending"), mark.ending);
    const std::string fill = mark.ending == "happy" ? "#c8e6c9"
                             : mark.ending == "bad" ? "#ffcdd2"
                                                    : "";
    EXPECT_EQ(node.at("fillcolor"), fill);
    EXPECT_EQ(node.at("unreached"), mark.unreached ? "true" : "");
    EXPECT_EQ(node.at("style").find("dashed") != std::string::npos, mark.unreached);
  }
  const auto& missing = parsed->nodes.at("missing_p0_9");
  EXPECT_EQ(missing.at("label"), "0:9?");
  EXPECT_EQ(missing.at("missing"), "true");
  EXPECT_EQ(missing.at("shape"), "octagon");

  // Labels keep the author's text: quotes and markup as they are, each
  // backslash doubled so that Graphviz shows it rather than reading an escape.
  const std::multiset<std::tuple<std::string, std::string, std::string, std::string>> edges = {
      {"p0_0", "p0_1", "Up the mountain, where…", "button"},
      {"p0_0", "p0_2", "Say \"hi\" \\\\N <b>&", "button"},
      {"p0_0", "missing_p0_9", "Nowhere", "button"},
      {"p0_1", "p0_2", "40%", "jump"},
      {"p0_1", "p1_0", "60%", "jump"},
      {"p0_3", "p0_2", "", "jump"},
      {"p1_0", "p1_1", "if warm", "jump"},
      {"p1_0", "p1_2", "else", "jump"},
  };
  EXPECT_EQ(parsed->edges, edges);
}

// When exploring stops at its bound, only points no jump from the start
// leads to are marked: the happy ending behind a condition counts as reached.
TEST(Graph, MarksOnlyPointsNoJumpReachesWhenExploringIsCutShort) {
  GraphOptions options;
  options.maxStates = 1;
  const auto map = storyMap(readText(fixturePath("graph_story.txt")), options);
  EXPECT_FALSE(map.explored);
  std::set<std::string> unreached;
  for (const auto& node : map.nodes) {
    if (!node.reached)
      unreached.insert(std::to_string(node.place.block) + ":" + std::to_string(node.place.point));
  }
  EXPECT_EQ(unreached, (std::set<std::string>{"0:3"}));
}

TEST(Graph, DrawsWellFormedSvgWithAGroupPerPointAndBlock) {
  const auto map = storyMap(readText(fixturePath("graph_story.txt")));
  std::string error;
  const auto svg = storyMapSvg(map, "graph_story.txt", error);
  ASSERT_TRUE(svg) << error;
  const auto parsed = parseSvg(*svg);
  ASSERT_TRUE(parsed) << "not well-formed XML";
  EXPECT_EQ(parsed->root, "svg");
  for (const auto& id : kPoints) EXPECT_TRUE(parsed->groupIds.count(id)) << id;
  for (const std::string id : {"block0", "block1", "missing_p0_9"}) {
    EXPECT_TRUE(parsed->groupIds.count(id)) << id;
  }
  auto shows = [&](const std::string& text) {
    return std::find(parsed->texts.begin(), parsed->texts.end(), text) != parsed->texts.end();
  };
  EXPECT_TRUE(shows("Say \"hi\" \\N <b>&"));
  EXPECT_TRUE(shows("Up the mountain, where…"));
  EXPECT_TRUE(shows("1 · The Station"));
  EXPECT_TRUE(shows("1:2"));
}

// The same script gives the same picture, however the heap happens to lie:
// the order of the blocks must not come from where their names were stored.
TEST(Graph, DrawsTheSameMapEveryTime) {
  const auto map = storyMap(readText(fixturePath("graph_story.txt")));
  std::string error;
  const auto first = storyMapSvg(map, "graph_story.txt", error);
  ASSERT_TRUE(first) << error;
  EXPECT_LT(first->find("id=\"block0\""), first->find("id=\"block1\""));
  std::vector<std::unique_ptr<std::string>> kept;
  for (int round = 0; round < 20; ++round) {
    // Leave holes of many sizes in the heap between two drawings.
    std::vector<std::unique_ptr<std::string>> dropped;
    for (int i = 0; i < 50; ++i) {
      auto piece =
          std::make_unique<std::string>(static_cast<std::size_t>(8 + (i * 37 + round) % 300), 'x');
      (i % 3 == 0 ? kept : dropped).push_back(std::move(piece));
    }
    EXPECT_EQ(storyMapSvg(map, "graph_story.txt", error).value_or(""), *first) << "round " << round;
    EXPECT_EQ(storyMapDot(map, "graph_story.txt"), storyMapDot(map, "graph_story.txt"));
  }
}

TEST(Graph, WritesToAFileOrToStdout) {
  const std::string script = fixturePath("graph_story.txt");
  const auto map = storyMap(readText(script));
  const auto output = std::filesystem::path(::testing::TempDir()) / "graph_story.svg";
  std::filesystem::remove(output);

  const auto toFile = runGraph({script, "-o", output.string()});
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_TRUE(toFile.out.empty());
  std::ifstream in(output, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  EXPECT_EQ(written, storyMapSvg(map, "graph_story.txt", error).value_or(""));
  EXPECT_TRUE(parseSvg(written));

  const auto dot = runGraph({"--dot", script});
  EXPECT_EQ(dot.status, 0) << dot.err;
  EXPECT_EQ(dot.out, storyMapDot(map, "graph_story.txt"));
  std::filesystem::remove(output);
}

TEST(Graph, FailsCleanlyOnFilesItCannotReadOrWriteAndOnBadUsage) {
  const std::string script = fixturePath("graph_story.txt");
  const std::string missing = fixturePath("no_such_script.txt");
  const auto unreadable = runGraph({missing});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.err, missing + ": error: cannot read the script " + missing +
                                ": No such file or directory\n");
  EXPECT_TRUE(unreadable.out.empty());

  const std::string nowhere =
      (std::filesystem::path(::testing::TempDir()) / "no_such_folder" / "map.svg").string();
  const auto unwritable = runGraph({script, "-o", nowhere});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, nowhere + ": error: cannot write the map\n");

  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {script, script}, {script, "-o"}, {script, "--max-paths", "0"}, {script, "--svg"}}) {
    const auto result = runGraph(args);
    EXPECT_EQ(result.status, 2) << (args.empty() ? "" : args.back());
    EXPECT_NE(result.err.find("usage: chatfic graph FILE"), std::string::npos);
  }
}

TEST(Graph, ShortensLongTitlesByCharactersWithAnEllipsis) {
  struct Case {
    std::string title;
    std::vector<std::string> route;
    std::string label;
  };
  const std::string accented = "e\xCC\x81";  // e and a combining acute: one character
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += accented;
  std::string kept;
  for (int i = 0; i < 23; ++i) kept += accented;
  const std::vector<Case> cases = {
      {"Short.", {}, "Short."},
      {"Exactly twenty-four char", {}, "Exactly twenty-four char"},
      {"Exactly twenty-five chars", {}, "Exactly twenty-five cha…"},
      {"Up the mountain, where the station stands", {}, "Up the mountain, where…"},
      {thirty, {}, kept + "…"},
      {"Go", {"40%", "if warm"}, "Go (40%, if warm)"},
  };
  for (const auto& c : cases) {
    StoryMap::Edge edge;
    edge.button = true;
    edge.title = c.title;
    edge.route = c.route;
    EXPECT_EQ(edgeLabel(edge), c.label);
  }
  StoryMap::Edge jump;
  jump.route = {"else"};
  EXPECT_EQ(edgeLabel(jump), "else");
}

}  // namespace
}  // namespace korvale::cli
