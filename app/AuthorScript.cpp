/*
 * Helpers for playing an author's own script: a store file name that stays the same for the
 * script's path, a check that a parsed script has somewhere to start, and the source line of a
 * jump to a missing block or point. jumpLine finds blocks and points with the parser's own
 * patterns. It then scans each line of the block, with its comment cut off, for a jump written
 * inside the wanted point.
 */
#include "app/AuthorScript.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

#include "engine/Patterns.h"
#include "engine/Script.h"

namespace korvale {

std::string storeFileNameForScript(const std::filesystem::path& script) {
  std::error_code error;
  auto path = std::filesystem::absolute(script, error);
  // If the path cannot be made absolute, the given path is hashed as it is.
  if (error) path = script;
  // FNV-1a: the same name for the same path in every build and run.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // Normalizing first gives "a/./b" and "a/b" the same name.
  for (const unsigned char c : path.lexically_normal().string()) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  // Sixteen zero-padded hex digits plus the terminating null.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return "script-" + std::string(hex) + ".sqlite";
}

std::optional<std::string> whyNotPlayable(Script& script) {
  if (script.actions.empty())
    return std::string("it has no block (a line like \"::block 0 Name\")");
  Action& firstBlock = *script.actions.front();
  // The block's points exist only once it is deserialized.
  firstBlock.deserializeOnce();
  if (firstBlock.actions.empty())
    return std::string("its first block has no point (a line \"::0\")");
  return std::nullopt;
}

namespace {

// Whether the text jumps to `target`: ">> 3", or ">> block 3" for a block.
bool jumpsTo(std::string_view text, bool toBlock, std::int64_t target) {
  auto spaces = [&](std::size_t at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return at;
  };
  for (std::size_t at = text.find(">>"); at != std::string_view::npos;
       at = text.find(">>", at + 2)) {
    std::size_t from = spaces(at + 2);
    if (toBlock) {
      if (text.substr(from, 5) != "block") continue;
      from = spaces(from + 5);
    }
    std::size_t end = from;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    // At most 18 digits always fit an int64, so stoll cannot throw out_of_range.
    if (end > from && end - from < 19 &&
        std::stoll(std::string(text.substr(from, end - from))) == target)
      return true;
  }
  return false;
}

}  // namespace

std::optional<std::size_t> jumpLine(std::string_view text, std::int64_t block, std::int64_t point,
                                    bool toBlock, std::int64_t target) {
  // Blocks and points are found as the parser cuts them: block headers in
  // the whole text, point headers in each line without its comment.
  const auto headers = Patterns::blockRegex().findAll(text);
  if (block < 0 || static_cast<std::size_t>(block) >= headers.size()) return std::nullopt;
  const auto& header = headers[static_cast<std::size_t>(block)];
  const std::size_t end = static_cast<std::size_t>(block) + 1 < headers.size()
                              ? headers[static_cast<std::size_t>(block) + 1].begin
                              : text.size();
  std::size_t line = 1;
  for (std::size_t i = 0; i < header.end && i < text.size(); ++i) line += text[i] == '\n';
  // Text after the block header but before its first point header belongs to no point; each point
  // header found raises the count, so the first one makes it 0.
  std::int64_t at = -1;  // the point the line is in
  for (std::size_t pos = header.end; pos < end; ++line) {
    const std::size_t lineEnd = std::min(text.find('\n', pos), end);
    std::string_view piece = text.substr(pos, lineEnd - pos);
    if (const auto comment = Patterns::commentRegex().findFirst(piece))
      piece = piece.substr(0, comment->begin);
    std::size_t from = 0;
    for (const auto& found : Patterns::pointRegex().findAll(piece)) {
      // The part of the line before this header still belongs to the point counted so far.
      if (at == point && jumpsTo(piece.substr(from, found.begin - from), toBlock, target))
        return line;
      ++at;
      from = found.end;
    }
    if (at == point && jumpsTo(piece.substr(from), toBlock, target)) return line;
    // Past the wanted point, no later line can match.
    if (at > point) break;
    pos = lineEnd + 1;
  }
  return std::nullopt;
}

}  // namespace korvale
