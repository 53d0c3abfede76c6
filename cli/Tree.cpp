/*
 * Runs the `tree` subcommand: checks the arguments, reads and parses one script, and prints the
 * JSON tree on stdout. It exits with 0 for help or success, 2 for a wrong argument count with the
 * usage on stderr, and 1 for a read error. An empty script only warns, and its JSON is still
 * printed.
 */
#include <iostream>

#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/TreeJson.h"
#include "engine/Resources.h"
#include "engine/Script.h"

namespace korvale::cli {

namespace {

constexpr const char* kUsage =
    "usage: chatfic tree FILE\n"
    "  parses every block and point of the script and prints the tree as one JSON\n"
    "  document on stdout\n";

}  // namespace

int tree(const std::vector<std::string>& args) {
  if (asksForHelp(args)) {
    std::cout << kUsage;
    return 0;
  }
  if (args.size() != 1) {
    std::cerr << kUsage;
    return 2;
  }
  const auto source = readScriptFile(args[0]);
  if (source.error) {
    std::cerr << args[0] << ": error: " << *source.error << "\n";
    return 1;
  }
  const auto script = Script::create(source.text, nullptr);
  if (script->actions.empty()) {
    std::cerr << args[0] << ": warning: no block header; the story is empty\n";
  }
  std::cout << treeJson(*script) << "\n";
  return 0;
}

}  // namespace korvale::cli
