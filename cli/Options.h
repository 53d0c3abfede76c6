#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvale::cli {

// Whether the arguments of a command ask for its usage: it is then printed on
// stdout, and nothing else is done.
bool asksForHelp(const std::vector<std::string>& args);

// Command-line options: `--name value`, `--name=value` and flags.
class Options {
 public:
  Options(const std::vector<std::string>& args, const std::set<std::string>& withValue,
          const std::set<std::string>& flags);

  bool has(const std::string& name) const { return values_.count(name) > 0; }
  bool flag(const std::string& name) const { return flags_.count(name) > 0; }
  std::string value(const std::string& name) const;
  // Nothing when present but not an integer.
  std::optional<std::int64_t> integer(const std::string& name, std::int64_t fallback) const;
  // Outer nothing: not an integer; inner nothing: absent.
  std::optional<std::optional<std::int64_t>> optionalInteger(const std::string& name) const;
  std::optional<std::vector<std::int64_t>> integerList(const std::string& name) const;

  std::vector<std::string> positional;
  std::string error;

 private:
  std::map<std::string, std::string> values_;
  std::set<std::string> flags_;
};

}  // namespace korvale::cli
