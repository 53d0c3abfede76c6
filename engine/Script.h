#pragma once

#include <map>

#include "engine/Action.h"
#include "engine/StoryPorts.h"

namespace korvale {

class Story;

// The root of a story: the blocks of one script text, the story's items and
// its transcript. It plays in the story that loaded it; a script that no
// story has loaded can be parsed and read, but not played.
class Script final : public Action {
 public:
  // Cuts the text into blocks. A text that is not valid UTF-8 counts as empty.
  static std::shared_ptr<Script> create(std::string_view text,
                                        std::unique_ptr<Transcript> tableViewPhrases);

  Script(std::string_view text, std::unique_ptr<Transcript> tableViewPhrases);

  void deserializeCondition() override;
  Script* owningScript() const override { return const_cast<Script*>(this); }
  // Starts or resumes play at the current point of the current block.
  bool makeAction() override;

  // The value of an item; reading creates it with 0.
  std::int64_t itemValue(std::string_view name);
  void setItem(std::string_view name, std::int64_t value);
  void goToBlock(std::int64_t n);
  void goToPoint(std::int64_t n);
  // Tells the story of a jump to a block or point this script does not have.
  void jumpedNowhere(bool toBlock, std::int64_t target);

  std::map<std::string, std::int64_t> items;
  std::unique_ptr<Transcript> tableViewPhrases;
  std::vector<std::int64_t> contents{0};
  // The story playing this script; set by Story::load.
  Story* story = nullptr;
};

}  // namespace korvale
