#pragma once

#include <utility>

#include "engine/Action.h"

namespace korvale {

// A boolean expression over items and integers, made afresh each time it is
// needed. Reading an item creates it with 0.
class Condition final : public Action {
 public:
  explicit Condition(std::string_view text);

  bool isTrue() const;
  std::optional<std::pair<std::int64_t, std::int64_t>> operands(std::string_view op) const;
};

}  // namespace korvale
