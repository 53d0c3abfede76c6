#include "app/EpisodeChooser.h"

#include "engine/Block.h"
#include "engine/Script.h"

namespace korvale {

std::vector<EpisodeRow> episodeRows(const Script* script) {
  std::vector<EpisodeRow> rows;
  if (!script) return rows;
  const auto blocks = static_cast<std::int64_t>(script->actions.size());
  for (const std::int64_t n : script->contents) {
    // Every number in contents is a block of this script; a stray one is
    // left out rather than read past the end.
    if (n < 0 || n >= blocks) continue;
    const auto* block =
        dynamic_cast<const Block*>(script->actions[static_cast<std::size_t>(n)].get());
    if (block) rows.push_back({n, block->name});
  }
  return rows;
}

std::string episodeRowTitle(std::size_t row, std::string_view name, std::string_view separator) {
  std::string title = std::to_string(row + 1) + ".";
  title += separator;
  title += name;
  return title;
}

}  // namespace korvale
