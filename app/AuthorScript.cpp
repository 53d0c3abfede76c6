#include "app/AuthorScript.h"

#include <cstdint>
#include <cstdio>

#include "engine/Script.h"

namespace korvale {

std::string storeFileNameForScript(const std::filesystem::path& script) {
  std::error_code error;
  auto path = std::filesystem::absolute(script, error);
  if (error) path = script;
  // FNV-1a: the same name for the same path in every build and run.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : path.lexically_normal().string()) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return "script-" + std::string(hex) + ".sqlite";
}

std::optional<std::string> whyNotPlayable(Script& script) {
  if (script.actions.empty())
    return std::string("it has no block (a line like \"::block 0 Name\")");
  Action& firstBlock = *script.actions.front();
  firstBlock.deserializeOnce();
  if (firstBlock.actions.empty())
    return std::string("its first block has no point (a line \"::0\")");
  return std::nullopt;
}

}  // namespace korvale
