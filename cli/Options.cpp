/*
 * Splits command-line arguments into positional words, flags and named values, then reads those
 * values as integers or comma-separated integer lists. The constructor does all the parsing once;
 * the getters only look in the stored maps. A parse problem does not stop parsing and is left in
 * error for the caller to check.
 */
#include "cli/Options.h"

#include "engine/Text.h"

namespace korvale::cli {

bool asksForHelp(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg == "--") return false;  // what follows is a file name
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

Options::Options(const std::vector<std::string>& args, const std::set<std::string>& withValue,
                 const std::set<std::string>& flags) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Anything that does not start with "--", and a bare "--", is positional, so a single-dash
    // word such as "-h" is positional here.
    if (arg.rfind("--", 0) != 0 || arg == "--") {
      positional.push_back(arg);
      continue;
    }
    const auto equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    // A flag written as --flag=x is not taken as a flag: it falls through to the value check, and
    // unless the name is also a value option it is reported as unknown.
    if (flags.count(name) && equals == std::string::npos) {
      flags_.insert(name);
    } else if (withValue.count(name)) {
      if (equals != std::string::npos) {
        values_[name] = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        values_[name] = args[++i];
      } else {
        // Only the last problem is kept, because each one overwrites error.
        error = name + " needs a value";
      }
    } else {
      error = "unknown option " + name;
    }
  }
}

std::string Options::value(const std::string& name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? std::string{} : it->second;
}

std::optional<std::int64_t> Options::integer(const std::string& name, std::int64_t fallback) const {
  if (!has(name)) return fallback;
  return readInteger(value(name));
}

std::optional<std::optional<std::int64_t>> Options::optionalInteger(const std::string& name) const {
  if (!has(name)) return std::optional<std::int64_t>{};
  const auto n = readInteger(value(name));
  if (!n) return std::nullopt;
  return std::optional<std::int64_t>{*n};
}

std::optional<std::vector<std::int64_t>> Options::integerList(const std::string& name) const {
  std::vector<std::int64_t> out;
  // An absent option or an empty value gives an empty list rather than a failure, while one piece
  // that is not an integer fails the whole list.
  if (!has(name) || value(name).empty()) return out;
  for (const auto& piece : regexSplit(value(name), Pattern(","))) {
    const auto n = readInteger(std::string(trimSpaces(piece)));
    if (!n) return std::nullopt;
    out.push_back(*n);
  }
  return out;
}

}  // namespace korvale::cli
