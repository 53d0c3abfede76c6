/*
 * Parses a point's text into its actions and sets the display positions of its reply buttons.
 * Lines are read in order with `k` as the running ordinal: a writer section's lines become aligned
 * writer phrases, other lines become commands or character messages, and the first buttons or
 * ending tag hands all remaining lines to buttons or ending entries and stops.
 * `updateButtonPositions` works on the parsed actions, reading from the point's cursor onward.
 */
#include "engine/Point.h"

#include "engine/Command.h"
#include "engine/Patterns.h"
#include "engine/Phrase.h"
#include "engine/Text.h"

namespace korvale {

std::shared_ptr<Point> Point::create(std::string_view text, std::weak_ptr<Block> block,
                                     std::int64_t index) {
  auto point = std::make_shared<Point>(text, index);
  point->block = std::move(block);
  return point;
}

Point::Point(std::string_view text, std::int64_t index) : Action(text, Type::point), index(index) {}

void Point::deserializeCondition() {
  const auto self = std::static_pointer_cast<Point>(shared_from_this());
  const auto lines = cutLines(text);
  std::int64_t k = 0;
  std::size_t e = 0;

  auto addEnding = [&](bool happy) {
    std::int64_t j = 0;
    for (std::size_t i = e + 1; i < lines.size(); ++i, ++j) {
      actions.push_back(Phrase::create(lines[i], block, self, Phrase::Type::end, k + j));
    }
    auto closing = Phrase::create("", block, self, Phrase::Type::newGameButtons, k + j);
    closing->isHappyEnd = happy;
    actions.push_back(closing);
  };

  while (e < lines.size()) {
    const std::string_view line = lines[e];
    // Buttons and ending tags end the parse, so any later tag is read as a button or end line.
    if (isExactMatch(Patterns::buttonsRegex(), line)) {
      deserializeButtons({lines.begin() + static_cast<std::ptrdiff_t>(e) + 1, lines.end()}, k);
      return;
    }
    if (isExactMatch(Patterns::endRegex(), line)) {
      addEnding(false);
      return;
    }
    if (isExactMatch(Patterns::happyEndRegex(), line)) {
      addEnding(true);
      return;
    }
    // The alignment comes from the opening tag alone. The closing tag is skipped by `e = next + 1`
    // and makes no action.
    if (isExactMatch(Patterns::writerRegex(), line)) {
      const auto align =
          isExactMatch(Patterns::alignRightRegex(), line) ? Phrase::Align::right : Phrase::Align::left;
      std::size_t next = e + 1;
      std::int64_t made = 0;
      while (next < lines.size() && !isExactMatch(Patterns::writerRegex(), lines[next])) {
        auto phrase = Phrase::create(lines[next], block, self, Phrase::Type::writer, k + made);
        phrase->align = align;
        actions.push_back(phrase);
        ++made;
        ++next;
      }
      k += made;
      if (next >= lines.size()) return;  // no closing tag: the section ran to the end
      e = next + 1;
      continue;
    }
    // Commands and character phrases share the same ordinal sequence.
    if (Patterns::commandPattern().findFirst(line)) {
      actions.push_back(Command::create(line, block, self, k));
    } else {
      actions.push_back(Phrase::create(line, block, self, Phrase::Type::character, k));
    }
    ++k;
    ++e;
  }
}

void Point::deserializeButtons(const std::vector<std::string_view>& lines, std::int64_t ordinal) {
  const auto self = std::static_pointer_cast<Point>(shared_from_this());
  // Every button of the section gets the same ordinal and is told apart by `buttonIndex`, its
  // position in the list. Hidden buttons are counted too, so the indexes stay fixed whatever is
  // visible.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto button = Button::create(lines[i], block, self, ordinal);
    button->buttonIndex = static_cast<std::int64_t>(i);
    actions.push_back(button);
  }
}

void Point::updateButtonPositions() {
  std::vector<Button*> group;
  // A negative cursor is clamped to 0. Every `Button` from the cursor to the end is gathered.
  for (std::size_t i = static_cast<std::size_t>(std::max<std::int64_t>(currentActionIndex, 0));
       i < actions.size(); ++i) {
    if (auto* button = dynamic_cast<Button*>(actions[i].get())) group.push_back(button);
  }
  // Erasing from the back keeps the indexes of entries not yet checked valid.
  for (std::size_t i = group.size(); i-- > 0;) {
    if (!group[i]->isVisible()) group.erase(group.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // A lone visible button is `normal`. Otherwise the first is `up`, the last `down` and the rest
  // `center`, so three buttons get up, center, down.
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (i == 0) {
      group[i]->buttonPosition = group.size() == 1 ? Button::Position::normal : Button::Position::up;
    } else {
      group[i]->buttonPosition =
          i + 1 == group.size() ? Button::Position::down : Button::Position::center;
    }
  }
}

}  // namespace korvale
