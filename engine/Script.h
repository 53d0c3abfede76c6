#pragma once

#include <map>

#include "engine/Action.h"
#include "engine/StoryPorts.h"

namespace korvale {

// The root of a story: the blocks of one script text, the story's items and
// its transcript. `Script::shared` is the story being played; it is replaced,
// never changed into another story, on every rewind and change of language.
class Script final : public Action {
 public:
  // Cuts the text into blocks. A text that is not valid UTF-8 counts as empty.
  static std::shared_ptr<Script> create(std::string_view text,
                                        std::unique_ptr<Transcript> tableViewPhrases);

  Script(std::string_view text, std::unique_ptr<Transcript> tableViewPhrases);

  void deserializeCondition() override;
  // Starts or resumes play at the current point of the current block.
  bool makeAction() override;

  // The value of an item; reading creates it with 0.
  std::int64_t itemValue(std::string_view name);
  void setItem(std::string_view name, std::int64_t value);
  void goToBlock(std::int64_t n);
  void goToPoint(std::int64_t n);

  static std::shared_ptr<Script> shared;

  std::map<std::string, std::int64_t> items;
  std::unique_ptr<Transcript> tableViewPhrases;
  std::vector<std::int64_t> contents{0};
};

}  // namespace korvale
