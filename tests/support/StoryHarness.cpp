/*
 * Turns a parsed script into one text line per node, so parser tests can compare the tree with a
 * table of expected lines. It walks each block, then each of its points, then each point's
 * children, and deserializes every block and point before reading its fields. The indent shows the
 * depth: none for a block, one space for a point, two for a child. Buttons, phrases and commands
 * each get their own line format.
 */
#include "support/StoryHarness.h"

namespace korvale::testing {

std::vector<std::string> describe(Script& script) {
  std::vector<std::string> out;
  for (const auto& blockNode : script.actions) {
    // Every top-level action is taken to be a Block, and every action of a block a Point; the
    // static casts do not check this.
    auto& block = static_cast<Block&>(*blockNode);
    block.deserializeOnce();
    out.push_back("block " + std::to_string(block.index) + " " + block.name);
    for (const auto& pointNode : block.actions) {
      auto& point = static_cast<Point&>(*pointNode);
      point.deserializeOnce();
      out.push_back(" point " + std::to_string(point.index));
      for (const auto& child : point.actions) {
        // Buttons are matched before the Phrase branch, so a node that is both is printed as a
        // button, with its title and command.
        if (const auto* button = dynamic_cast<const Button*>(child.get())) {
          // A button's first action is read as its Command; at(0) throws if the button has none.
          const auto* command = static_cast<const Command*>(button->actions.at(0).get());
          // buttonIndex is dereferenced without a check, so every parsed button is expected to
          // carry one.
          std::string line = "  button#" + std::to_string(button->phraseIndex) + " " +
                             std::to_string(*button->buttonIndex) + " [" + button->title + "] \"" +
                             button->phrase + "\" ";
          if (!button->conditionText.empty()) line += "if(" + button->conditionText + ") ";
          line += std::string(toString(*command->type)) + "(" + command->text + ")";
          out.push_back(line);
        } else if (const auto* phrase = dynamic_cast<const Phrase*>(child.get())) {
          std::string line = "  " + std::string(toString(phrase->phraseType)) + "#" +
                             std::to_string(phrase->phraseIndex) + " " + phrase->text;
          // Only right-aligned writer lines are marked, so the default alignment adds nothing.
          if (phrase->phraseType == Phrase::Type::writer && phrase->align == Phrase::Align::right) {
            line += " (right)";
          }
          if (phrase->phraseType == Phrase::Type::newGameButtons) {
            // The word is appended with no space, so an ending whose text is "Home." reads
            // "Home.happy".
            line += phrase->isHappyEnd ? "happy" : "bad";
          }
          out.push_back(line);
        } else if (const auto* command = dynamic_cast<const Command*>(child.get())) {
          out.push_back("  " + std::string(toString(*command->type)) + "#" +
                        std::to_string(command->phraseIndex) + " " + command->text);
        }
      }
    }
  }
  return out;
}

}  // namespace korvale::testing
