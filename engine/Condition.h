#pragma once

#include <utility>

#include "engine/Action.h"

namespace korvale {

// A boolean expression over items and integers, made afresh each time it is
// needed. Reading an item creates it with 0.
class Condition final : public Action {
 public:
  // Items are read from the script (none: every item reads as 0).
  Condition(std::string_view text, Script* script);

  bool isTrue() const;
  std::optional<std::pair<std::int64_t, std::int64_t>> operands(std::string_view op) const;

 private:
  std::int64_t operandValue(std::string_view operand) const;

  Script* script_;
};

}  // namespace korvale
