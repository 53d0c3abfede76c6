#pragma once

#include <cstdint>
#include <string>

namespace korvale::bench {

// The size and variety of a generated story script.
struct ScriptShape {
  int blocks = 200;
  int pointsPerBlock = 100;
  std::uint64_t seed = 1;
};

// A large story script in the story format, the same text for the same shape
// on every machine: blocks `::block N Name` of points `::N`, each point a mix
// of character messages (some Cyrillic and emoji), writer sections, comments,
// blank and indented lines, item commands, if-else, sequences and random
// branches, closed by a buttons section, an ending or a jump. Every jump
// names a block and point that exist. The default shape gives about 10 MB.
std::string generateScript(const ScriptShape& shape);

}  // namespace korvale::bench
