#pragma once

#include "engine/Action.h"
#include "engine/Script.h"

namespace korvale {

// An episode. Its text is cleaned and cut into points when play first enters it.
class Block final : public Action {
 public:
  static std::shared_ptr<Block> create(std::string_view text, std::int64_t index,
                                       std::string_view name);

  Block(std::string_view text, std::int64_t index, std::string_view name);

  void deserializeCondition() override;
  Script* owningScript() const override { return script.lock().get(); }

  std::int64_t index;
  std::string name;
  std::weak_ptr<Script> script;
};

}  // namespace korvale
