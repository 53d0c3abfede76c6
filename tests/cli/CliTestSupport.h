/*
 * Shared helpers for the command-line tests. They build fixture and bundled-script paths from
 * compile-time macros, read scripts, find the line holding a piece of text, run a command function
 * on string streams, and split its error output into diagnostics. Tests can then compare those
 * diagnostics with lineContaining's numbers.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Resources.h"

namespace korvale::testing {

inline std::string fixturePath(const std::string& name) {
  return std::string(KORVALE_FIXTURES) + "/" + name;
}

inline std::string bundledScriptPath(const std::string& lang) {
  return std::string(KORVALE_BUNDLED_RESOURCES) + "/" + lang + ".lproj/Script.txt";
}

inline std::string readText(const std::string& path) {
  const auto source = readScriptFile(path);
  // The message dereferences the error, but it is streamed only when this check fails, which is
  // when an error is set. The failure is nonfatal, so the test goes on with whatever text was
  // read.
  EXPECT_FALSE(source.error) << *source.error;
  return source.text;
}

// The 1-based number of the first line, at or after line `from`, that
// contains `needle`; 0 when there is none.
inline std::size_t lineContaining(std::string_view text, std::string_view needle,
                                  std::size_t from = 1) {
  std::size_t line = 1;
  for (std::size_t start = 0; start <= text.size(); ++line) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (line >= from && text.substr(start, end - start).find(needle) != std::string_view::npos)
      return line;
    start = end + 1;
  }
  return 0;
}

// What a `chatfic` command printed and returned.
struct CommandResult {
  int status;
  std::string out;
  std::string err;
};

// Runs a command function of the tool (`exploreCommand`, `checkCommand`, ...)
// on in-memory streams.
template <typename Command>
CommandResult runCommand(Command command, const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = command(args, out, err);
  return {status, out.str(), err.str()};
}

// One `file:line: severity: message` line of a tool's diagnostics.
struct Diagnostic {
  std::string file;
  std::size_t line = 0;
  std::string severity;
  std::string message;
};

inline std::vector<Diagnostic> diagnostics(const std::string& err) {
  std::vector<Diagnostic> out;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    const auto severityAt = line.find(": ");
    if (severityAt == std::string::npos) continue;
    const auto location = line.substr(0, severityAt);
    const auto colon = location.rfind(':');
    if (colon == std::string::npos) continue;
    const auto number = location.substr(colon + 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
    Diagnostic d;
    d.file = location.substr(0, colon);
    d.line = static_cast<std::size_t>(std::stoul(location.substr(colon + 1)));
    const auto rest = line.substr(severityAt + 2);
    const auto messageAt = rest.find(": ");
    d.severity = rest.substr(0, messageAt);
    d.message = messageAt == std::string::npos ? "" : rest.substr(messageAt + 2);
    out.push_back(d);
  }
  return out;
}

}  // namespace korvale::testing
