/*
 * Builds a block node and, when it is first parsed, strips its comments, collapses blank lines and
 * cuts the text into point children.
 */
#include "engine/Block.h"

#include "engine/Patterns.h"
#include "engine/Point.h"
#include "engine/Text.h"

namespace korvale {

std::shared_ptr<Block> Block::create(std::string_view text, std::int64_t index,
                                     std::string_view name) {
  return std::make_shared<Block>(text, index, name);
}

Block::Block(std::string_view text, std::int64_t index, std::string_view name)
    : Action(text, Type::block), index(index), name(name) {}

void Block::deserializeCondition() {
  std::string cleaned = regexReplace(text, Patterns::commentRegex(), "");
  cleaned = regexReplace(cleaned, Patterns::emptyStringRegex(), "\n");
  text = std::move(cleaned);
  const auto self = std::static_pointer_cast<Block>(shared_from_this());
  const auto pieces = regexSplit(text, Patterns::pointRegex());
  // The split starts at 1 because piece 0 is whatever precedes the first point marker. Points are
  // indexed by position, not by the number written: "::5 a ::9 b" gives points 0 and 1.
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    actions.push_back(
        Point::create(trimSpacesAndLineBreaks(pieces[i]), self, static_cast<std::int64_t>(i - 1)));
  }
}

}  // namespace korvale
