#pragma once

#include "engine/Action.h"

namespace korvale {

// A chat entry of the story: a message, narration, an ending line, the entry
// that closes an ending, a player's reply, or (as Button) a reply choice.
class Phrase : public Action {
 public:
  enum class Type { character, player, button, writer, end, newGameButtons };
  enum class Align { left, center, right };

  static std::shared_ptr<Phrase> create(std::string_view text, std::weak_ptr<Block> block,
                                        std::weak_ptr<Point> point, Type phraseType,
                                        std::int64_t phraseIndex);

  Phrase(std::string_view text, Type phraseType, std::int64_t phraseIndex);

  bool makeAction() override;
  // Seconds the chat pauses after this entry before the next step.
  double delay() const;

  // Index of the entry's block and point in the tree, when they still exist.
  std::optional<std::int64_t> blockIndex() const;
  std::optional<std::int64_t> pointIndex() const;

  Type phraseType;
  bool isRoundBubble = false;
  std::int64_t phraseIndex;
  Align align = Align::left;
  bool isHappyEnd = false;
  // A player's reply: how many decisions the game had taken before it, and
  // how many phrases it had shown since the last of them (its choice's
  // buttons included), so that changing it goes back to this very choice,
  // however often play passed here.
  std::optional<std::int64_t> decisionsBefore;
  std::int64_t phrasesBefore = 0;
};

// A reply choice: one line of a buttons section.
class Button final : public Phrase {
 public:
  enum class Position { normal, up, center, down };

  static std::shared_ptr<Button> create(std::string_view text, std::weak_ptr<Block> block,
                                        std::weak_ptr<Point> point, std::int64_t phraseIndex);

  Button(std::string_view text, std::int64_t phraseIndex);

  void deserializeCondition() override;
  bool makeAction() override;
  void extractCondition();
  // Whether the button is offered now: no condition, or a true one.
  bool isVisible() const;
  // The command that runs when the button is chosen.
  std::shared_ptr<class Command> command();

  std::string title;
  std::string phrase;
  std::string conditionText;
  std::optional<std::int64_t> buttonIndex;
  Position buttonPosition = Position::normal;
};

std::string_view toString(Phrase::Type type);
std::string_view toString(Phrase::Align align);
std::string_view toString(Button::Position position);

}  // namespace korvale
