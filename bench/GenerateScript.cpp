// Writes a generated story script to stdout, for the tools to be measured on
// a script of any size (chatfic graph, check, explore):
//
//   generate_script [--blocks=N] [--points=N] [--seed=N] > story.txt

#include <charconv>
#include <iostream>
#include <string>
#include <string_view>

#include "bench/ScriptGenerator.h"

namespace {

bool readFlag(std::string_view arg, std::string_view name, std::uint64_t& value) {
  if (arg.substr(0, name.size()) != name) return false;
  const std::string_view digits = arg.substr(name.size());
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return result.ec == std::errc{} && result.ptr == digits.data() + digits.size();
}

}  // namespace

int main(int argc, char** argv) {
  korvale::bench::ScriptShape shape;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::uint64_t value = 0;
    if (readFlag(arg, "--blocks=", value) && value > 0 && value < 1000000) {
      shape.blocks = static_cast<int>(value);
    } else if (readFlag(arg, "--points=", value) && value > 0 && value < 1000000) {
      shape.pointsPerBlock = static_cast<int>(value);
    } else if (readFlag(arg, "--seed=", value)) {
      shape.seed = value;
    } else {
      std::cerr << "usage: generate_script [--blocks=N] [--points=N] [--seed=N] > story.txt\n";
      return 2;
    }
  }
  std::cout << korvale::bench::generateScript(shape);
  return std::cout ? 0 : 1;
}
