/*
 * Declares the command-line subcommands as free functions that share one signature, each taking
 * the subcommand's arguments as a list of strings, so a caller can dispatch to any of them the
 * same way.
 */
#pragma once

#include <string>
#include <vector>

namespace korvale::cli {

// Each returns the process exit status.
int tree(const std::vector<std::string>& args);
int run(const std::vector<std::string>& args);
int play(const std::vector<std::string>& args);
int explore(const std::vector<std::string>& args);
int parallel(const std::vector<std::string>& args);
int check(const std::vector<std::string>& args);
int graph(const std::vector<std::string>& args);
int compat(const std::vector<std::string>& args);
int po(const std::vector<std::string>& args);

}  // namespace korvale::cli
