#pragma once

#include "engine/Action.h"

namespace korvale {

// A point of a block: its lines become messages, commands, an ending or the
// buttons of a choice the first time play enters it.
class Point final : public Action {
 public:
  static std::shared_ptr<Point> create(std::string_view text, std::weak_ptr<Block> block,
                                       std::int64_t index);

  Point(std::string_view text, std::int64_t index);

  void deserializeCondition() override;
  void deserializeButtons(const std::vector<std::string_view>& lines, std::int64_t ordinal);
  // Arranges the group of buttons that starts at the cursor.
  void updateButtonPositions();

  std::int64_t index;
};

}  // namespace korvale
