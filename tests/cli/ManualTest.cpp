#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Check.h"
#include "cli/CliTestSupport.h"

namespace korvale::cli {
namespace {

// A story example of the authors' manual: a fenced block marked `story`,
// with the checks it is meant to show (`story expect=CHECK,...`), if any.
struct Example {
  std::size_t line;  // of the opening fence
  std::string script;
  std::set<std::string> expected;
};

std::vector<Example> storyExamples(const std::string& manual) {
  std::vector<Example> examples;
  std::istringstream in(manual);
  std::optional<Example> open;
  std::size_t number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (open) {
      if (line == "```") {
        examples.push_back(std::move(*open));
        open.reset();
      } else {
        open->script += line + "\n";
      }
      continue;
    }
    if (line.rfind("```story", 0) != 0) continue;
    open = Example{number, {}, {}};
    const std::string info = line.substr(8);
    const std::string mark = " expect=";
    if (info.rfind(mark, 0) == 0) {
      std::istringstream names(info.substr(mark.size()));
      for (std::string name; std::getline(names, name, ',');) open->expected.insert(name);
    } else {
      EXPECT_EQ(info, "") << "line " << number << ": a story example's fence reads '```story' or "
                          << "'```story expect=CHECK,...'";
    }
  }
  EXPECT_FALSE(open) << "the example at line " << open->line << " is never closed";
  return examples;
}

// Every story example of the manual is read and played by `chatfic check`:
// a plain one has nothing to report, one that shows a mistake gets exactly
// the findings it names. So the manual cannot drift from the game.
TEST(Manual, EveryStoryExampleReadsAsTheManualSays) {
  const std::string manual = testing::readText(KORVALE_MANUAL);
  const auto examples = storyExamples(manual);
  ASSERT_GE(examples.size(), 20u);
  std::size_t clean = 0;
  for (const auto& example : examples) {
    SCOPED_TRACE("example at line " + std::to_string(example.line) + ":\n" + example.script);
    const auto report = checkScript(example.script);
    std::set<std::string> found;
    std::string said;
    for (const auto& d : report.diagnostics) {
      found.insert(d.check);
      said += d.message + " [" + d.check + "]\n";
    }
    EXPECT_EQ(found, example.expected) << said;
    EXPECT_GT(report.blocks, 0u);
    clean += example.expected.empty();
  }
  EXPECT_GE(clean, 10u);  // most examples show how to write, not what goes wrong
}

}  // namespace
}  // namespace korvale::cli
