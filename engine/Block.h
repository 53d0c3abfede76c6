#pragma once

#include "engine/Action.h"

namespace korvale {

// An episode. Its text is cleaned and cut into points when play first enters it.
class Block final : public Action {
 public:
  static std::shared_ptr<Block> create(std::string_view text, std::int64_t index,
                                       std::string_view name);

  Block(std::string_view text, std::int64_t index, std::string_view name);

  void deserializeCondition() override;

  std::int64_t index;
  std::string name;
};

}  // namespace korvale
