/*
 * Builds a story's blocks from script text and moves play between blocks and points, reporting to
 * the story that loaded it. Blocks are cut at header matches and parsed lazily. `goToBlock` and
 * `goToPoint` record the path, report out-of-range targets through `jumpedNowhere`, reset the
 * target point and schedule it. Item values are kept by lower-cased name.
 */
#include "engine/Script.h"

#include "engine/Block.h"
#include "engine/Patterns.h"
#include "engine/Point.h"
#include "engine/Story.h"
#include "engine/Text.h"

namespace korvale {

std::shared_ptr<Script> Script::create(std::string_view text,
                                       std::unique_ptr<Transcript> tableViewPhrases) {
  auto script = std::make_shared<Script>(isValidUtf8(text) ? text : std::string_view{},
                                         std::move(tableViewPhrases));
  script->deserializeOnce();
  return script;
}

Script::Script(std::string_view text, std::unique_ptr<Transcript> transcript)
    : Action(text, Type::script), tableViewPhrases(std::move(transcript)) {}

void Script::deserializeCondition() {
  // Each body runs from the end of its header to the start of the next header, or to the end of
  // the text. A header with no second part after splitting gets an empty name.
  const auto headers = Patterns::blockRegex().findAll(text);
  const std::string_view all = text;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const std::size_t bodyBegin = headers[i].end;
    const std::size_t bodyEnd = i + 1 < headers.size() ? headers[i + 1].begin : all.size();
    const std::string_view body =
        trimSpacesAndLineBreaks(all.substr(bodyBegin, bodyEnd - bodyBegin));
    const std::string_view header = all.substr(headers[i].begin, headers[i].end - headers[i].begin);
    const auto nameParts = regexSplit(header, Patterns::blockNameRegex());
    const std::string_view name =
        nameParts.size() > 1 ? trimSpacesAndLineBreaks(nameParts[1]) : std::string_view{};
    auto block = Block::create(body, static_cast<std::int64_t>(i), name);
    block->script = std::static_pointer_cast<Script>(shared_from_this());
    actions.push_back(std::move(block));
  }
}

bool Script::makeAction() {
  const auto block = currentAction();
  // Always returns true, even when there is no current block.
  if (!block) return true;
  if (const auto point = block->currentAction()) point->scheduleMakeAction();
  return true;
}

std::int64_t Script::itemValue(std::string_view name) {
  // `try_emplace` keeps an existing value and inserts 0 otherwise. Because keys are lower-cased,
  // "Key" and "key" are the same item.
  return items.try_emplace(lowerCased(name), 0).first->second;
}

void Script::setItem(std::string_view name, std::int64_t value) {
  items[lowerCased(name)] = value;
}

void Script::jumpedNowhere(bool toBlock, std::int64_t target) {
  // Without a story the missing jump goes unreported.
  if (!story) return;
  Story::MissingJump jump;
  jump.fromBlock = currentActionIndex;
  if (const auto block = currentAction()) jump.fromPoint = block->currentActionIndex;
  jump.toBlock = toBlock;
  jump.target = target;
  // Nothing comes next: the chat stops showing that something is typed.
  story->showTyping(false);
  story->jumpedNowhere(jump);
}

void Script::goToBlock(std::int64_t n) {
  // Even an out-of-range target is appended to `contents` after being reported. A negative one
  // stops there.
  if (n < 0 || n >= static_cast<std::int64_t>(actions.size())) jumpedNowhere(true, n);
  contents.push_back(n);
  if (n < 0) return;
  currentActionIndex = n;
  goToPoint(0);
}

void Script::goToPoint(std::int64_t n) {
  // The point is recorded before any range check, so a missing target is recorded as well.
  if (story) story->progress().addPoint(currentActionIndex, n);
  const auto block = currentAction();
  // The block is parsed before its size is checked, so the first jump into it sees its points.
  if (block) block->deserializeOnce();
  if (block && (n < 0 || n >= static_cast<std::int64_t>(block->actions.size())))
    jumpedNowhere(false, n);
  if (n < 0) return;
  if (!block) return;  // a block that is not there, told by goToBlock
  block->currentActionIndex = n;
  const auto point = block->currentAction();
  if (!point) return;
  // The point's cursor is reset, so entering the point again runs it from its first action.
  point->currentActionIndex = 0;
  point->scheduleMakeAction();
}

}  // namespace korvale
