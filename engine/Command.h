#pragma once

#include "engine/Action.h"

namespace korvale {

// An invisible line of the script: a jump, an item change, a random branch, a
// sequence or an if-else. It decides its type when created; a text that is
// not exactly a command form keeps the type `command` and shows as a message.
class Command : public Action {
 public:
  static std::shared_ptr<Command> create(std::string_view text, std::weak_ptr<Block> block,
                                         std::weak_ptr<Point> point, std::int64_t phraseIndex);

  Command(std::string_view text, std::int64_t phraseIndex);

  void deserializeCondition() override;
  bool makeAction() override;

  virtual void runGoToBlock();
  virtual void runGoToPoint();
  virtual bool runSequence();
  virtual bool runRandom();
  virtual void runPlusItem();
  virtual void runMinusItem();
  virtual void runEqualItem();
  virtual bool runConditionIfElse();

  // Makes a command of one part of a compound command and runs it.
  bool runSubcommand(std::string_view part);

  std::int64_t phraseIndex;

  // The parts of a random command: percentage (0 when unreadable) and command.
  struct RandomPart {
    std::int64_t percentage;
    std::string command;
  };
  std::vector<RandomPart> randomParts() const;
  // The target of a jump command, when its number can be read.
  std::optional<std::int64_t> jumpTarget() const;
};

}  // namespace korvale
