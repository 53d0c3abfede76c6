#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvale {

class Block;
class Point;
class Script;
class Story;

// The root of every story node. A node keeps its source text, parses it into
// its children once (on creation or on the first `currentAction`), performs
// one step of the story in `makeAction`, and keeps a cursor on its children.
class Action : public std::enable_shared_from_this<Action> {
 public:
  enum class Type {
    script,
    block,
    point,
    phrase,
    command,
    nextBlock,
    nextPoint,
    sequence,
    random,
    plusItem,
    minusItem,
    equalItem,
    conditionIfElse,
    condition,
  };

  explicit Action(std::string_view text, std::optional<Type> type = std::nullopt);
  virtual ~Action() = default;
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;

  // Parses `text` into `actions` and the node's own fields.
  virtual void deserializeCondition() {}
  // The child under the cursor, parsing this node first if needed.
  virtual std::shared_ptr<Action> currentAction();
  // One step of the story. True: the caller must stop here (not move its
  // cursor, not schedule the next step). False: this node is done.
  virtual bool makeAction();
  // Runs makeAction now, or after the reading pause of the last chat entry.
  virtual void scheduleMakeAction();
  // When the last chat entry has a reading pause still to wait, starts the
  // story's timer for this node's next step and returns true.
  bool startReadingPause(Story& story);

  // Parses the node unless it was parsed already.
  void deserializeOnce();

  // The script this node belongs to, while it lives.
  virtual Script* owningScript() const;
  // The story playing that script, if one does.
  Story* story() const;

  std::optional<Type> type;
  std::string text;
  std::vector<std::shared_ptr<Action>> actions;
  std::int64_t currentActionIndex = 0;
  bool isDeserialized = false;
  std::weak_ptr<Block> block;
  std::weak_ptr<Point> point;
};

std::string_view toString(Action::Type type);

}  // namespace korvale
