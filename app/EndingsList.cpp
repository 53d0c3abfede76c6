/*
 * Reads the happy endings the player found back out of the script, from saved keys of the form
 * "block:point". endingsFound walks the keys in set order, and endingAt parses each key into two
 * decimal indices and checks them against the script. It then parses a copy of that block and
 * takes the point's lines after the first line matching the happy-end pattern. A key that fails
 * any check gives no entry.
 */
#include "app/EndingsList.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "engine/Block.h"
#include "engine/Patterns.h"
#include "engine/Point.h"
#include "engine/Script.h"
#include "engine/Text.h"

namespace korvale {
namespace {

std::optional<std::size_t> decimal(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects empty text, trailing characters, overflow and any sign. Example: "12x" stops at x, and
  // "-1" fails to parse, so both give nullopt.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t from = 0;
  while (true) {
    const auto at = text.find('\n', from);
    lines.push_back(
        text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return lines;
    from = at + 1;
  }
}

std::optional<EndingFound> endingAt(const Script& script, std::string_view key) {
  const auto colon = key.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto b = decimal(key.substr(0, colon));
  const auto p = decimal(key.substr(colon + 1));
  // Only the block index can be checked here; the point index is checked after parsing the copy.
  if (!b || !p || *b >= script.actions.size()) return std::nullopt;
  const auto* played = dynamic_cast<const Block*>(script.actions[*b].get());
  if (!played) return std::nullopt;

  auto copy = Block::create(played->text, played->index, played->name);
  copy->deserializeOnce();
  if (*p >= copy->actions.size()) return std::nullopt;
  const auto& point = copy->actions[*p];
  point->deserializeOnce();

  EndingFound ending{copy->name, ""};
  const auto lines = linesOf(point->text);
  bool afterMarker = false;
  for (const auto line : lines) {
    if (!afterMarker) {
      // The marker line itself is left out. Without a marker, the ending is still returned with
      // empty text.
      afterMarker = isExactMatch(Patterns::happyEndRegex(), line);
      continue;
    }
    // Joins with newlines, but blank lines before the first non-empty one add nothing. Example:
    // lines "", "Hi" and "" give "Hi\n".
    if (!ending.text.empty()) ending.text += '\n';
    ending.text += line;
  }
  return ending;
}

}  // namespace

std::vector<EndingFound> endingsFound(const Script& script,
                                      const std::set<std::string>& endsOpened) {
  std::vector<EndingFound> endings;
  for (const auto& key : endsOpened) {
    if (auto ending = endingAt(script, key)) endings.push_back(std::move(*ending));
  }
  return endings;
}

std::string endingHeader(std::size_t section, const std::string& blockName) {
  // section counts from 0, so section 0 with block "Pier" gives "1. Pier".
  return std::to_string(section + 1) + ". " + blockName;
}

}  // namespace korvale
