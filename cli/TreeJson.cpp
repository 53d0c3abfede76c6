/*
 * Serializes a parsed script into one JSON string, built by hand: blocks contain points, and
 * points contain their children, each written by entryJson. Text goes through json::quote, numbers
 * through json::number. Each block and point is deserialized before its children are read, so the
 * caller's script changes as it is walked.
 */
#include "cli/TreeJson.h"

#include "platform/Json.h"
#include "engine/Block.h"
#include "engine/Command.h"
#include "engine/Phrase.h"
#include "engine/Point.h"
#include "engine/Script.h"

namespace korvale {
namespace {

std::string commandJson(const Command& command) {
  return "{\"type\":" + json::quote(toString(command.type.value_or(Action::Type::command))) +
         ",\"text\":" + json::quote(command.text) + "}";
}

std::string entryJson(const Action& node) {
  // A button is also a phrase, so it must be tested first; the other order would write buttons as
  // plain phrases.
  if (const auto* button = dynamic_cast<const Button*>(&node)) {
    // A button with no index is written with index 0.
    std::string out = "{\"kind\":\"button\",\"index\":" + json::number(button->buttonIndex.value_or(0)) +
                      ",\"text\":" + json::quote(button->text) +
                      ",\"title\":" + json::quote(button->title) +
                      ",\"reply\":" + json::quote(button->phrase) +
                      ",\"condition\":" + json::quote(button->conditionText) +
                      ",\"phrase\":" + json::number(button->phraseIndex) + ",\"command\":";
    // Only the button's first child is written, and only when it is a command; otherwise the
    // command is null.
    const auto* command =
        button->actions.empty() ? nullptr : dynamic_cast<const Command*>(button->actions[0].get());
    out += command ? commandJson(*command) : std::string("null");
    return out + "}";
  }
  if (const auto* phrase = dynamic_cast<const Phrase*>(&node)) {
    std::string out = "{\"kind\":\"phrase\",\"type\":" + json::quote(toString(phrase->phraseType)) +
                      ",\"text\":" + json::quote(phrase->text) +
                      ",\"phrase\":" + json::number(phrase->phraseIndex);
    // The align and happy fields appear only for narration and for an ending's panel.
    if (phrase->phraseType == Phrase::Type::writer) {
      out += ",\"align\":" + json::quote(toString(phrase->align));
    }
    if (phrase->phraseType == Phrase::Type::newGameButtons) {
      out += ",\"happy\":" + json::boolean(phrase->isHappyEnd);
    }
    return out + "}";
  }
  if (const auto* command = dynamic_cast<const Command*>(&node)) {
    return "{\"kind\":\"command\",\"type\":" +
           json::quote(toString(command->type.value_or(Action::Type::command))) +
           ",\"text\":" + json::quote(command->text) +
           ",\"phrase\":" + json::number(command->phraseIndex) + "}";
  }
  // A node of any other kind is written as null, which keeps the array's positions.
  return "null";
}

}  // namespace

std::string treeJson(Script& script) {
  std::string out = "{\"blocks\":[";
  bool firstBlock = true;
  for (const auto& blockNode : script.actions) {
    auto& block = static_cast<Block&>(*blockNode);
    block.deserializeOnce();
    // Commas go before every element but the first, so no array ends with one.
    if (!firstBlock) out += ',';
    firstBlock = false;
    out += "{\"index\":" + json::number(block.index) + ",\"name\":" + json::quote(block.name) +
           ",\"points\":[";
    bool firstPoint = true;
    for (const auto& pointNode : block.actions) {
      auto& point = static_cast<Point&>(*pointNode);
      point.deserializeOnce();
      if (!firstPoint) out += ',';
      firstPoint = false;
      out += "{\"index\":" + json::number(point.index) + ",\"children\":[";
      bool firstChild = true;
      for (const auto& child : point.actions) {
        if (!firstChild) out += ',';
        firstChild = false;
        out += entryJson(*child);
      }
      out += "]}";
    }
    out += "]}";
  }
  return out + "]}";
}

}  // namespace korvale
