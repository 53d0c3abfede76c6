/*
 * Entry point of the chatfic command-line tool: the first argument names a command, and the
 * remaining arguments go to the matching function in korvale::cli, whose return value becomes the
 * exit status. With no arguments it prints usage to standard error and exits with 2. With -h,
 * --help or help it prints usage to standard output and exits with 0. An unknown command name gets
 * an error message, the usage text and exit status 2.
 */
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Commands.h"

namespace {

void printUsage(std::ostream& out) {
  out << "usage: chatfic <command> [arguments]\n"
         "\n"
         "commands:\n"
         "  tree FILE      parse every block and point and print the tree as JSON\n"
         "  run FILE ...   play on a virtual clock and print the transcript as JSON Lines\n"
         "  play [FILE]    play in the terminal, with reading pauses; progress is kept\n"
         "  explore FILE   follow every choice and random branch; report endings, dead ends,\n"
         "                 jumps out of range and points never reached\n"
         "  parallel A B   check that two language versions of a script have the same structure\n"
         "  check FILE...  lint scripts: FILE:LINE:COLUMN: error/warning lines, a summary,\n"
         "                 exit 1 on errors (--werror: on warnings too)\n"
         "  graph FILE     draw the story's map with Graphviz: SVG, or DOT with --dot\n"
         "  compat OLD NEW what shipping NEW does to games saved under OLD: saves that would\n"
         "                 no longer replay, be restored elsewhere or be offered other buttons\n"
         "  po export|import  a script or string table as a gettext PO file for translators,\n"
         "                 and a translated PO back into a script or string table\n";
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0] is skipped, so an empty vector means no command was given at all.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
    printUsage(args.empty() ? std::cerr : std::cout);
    return args.empty() ? 2 : 0;
  }
  // The command name is copied before the erase, and each handler then receives only the arguments
  // that follow it.
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "tree") return korvale::cli::tree(args);
  if (command == "run") return korvale::cli::run(args);
  if (command == "play") return korvale::cli::play(args);
  if (command == "explore") return korvale::cli::explore(args);
  if (command == "parallel") return korvale::cli::parallel(args);
  if (command == "check") return korvale::cli::check(args);
  if (command == "graph") return korvale::cli::graph(args);
  if (command == "compat") return korvale::cli::compat(args);
  if (command == "po") return korvale::cli::po(args);
  std::cerr << "chatfic: unknown command '" << command << "'\n";
  printUsage(std::cerr);
  return 2;
}
