#pragma once

#include <string>

namespace korvale {

class Script;

// Parses every block and point of the script and prints the tree as one JSON
// document (the `chatfic tree` format).
std::string treeJson(Script& script);

}  // namespace korvale
