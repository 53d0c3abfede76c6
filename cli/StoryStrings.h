#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvale::cli {

// One text of a script that a player sees, with its place: what a
// translator translates. Commands, conditions, item names and jumps are
// never one: they are the story's structure.
struct StoryString {
  enum class Kind {
    blockName,  // an episode's title
    message,    // the other character's message
    writer,     // narration
    ending,     // a line of an ending
    button,     // a reply: "[title] the rest of what the player says"
    part,       // a message inside a command (an if-else branch, a random part...)
  };
  Kind kind = Kind::message;
  // Stable name of its place: "b2.name", "b2.p5.message3", "b2.p5.button1",
  // "b2.p5.command4.then" (block, point, kind and entry or button number).
  std::string key;
  std::string text;
  std::size_t line = 1;  // in the script file
  std::string note;      // who says it and when, for the translator
  // Where `text` stands in the file, when it stands there as it is.
  std::optional<std::size_t> offset;
  // Marks of the commands around a part, which its text may not contain.
  std::vector<std::string> marks;
  bool hadLabels = false;  // a button with its title in square brackets
};

// Every text a player sees in the script, in the order of the file.
std::vector<StoryString> storyStrings(std::string_view fileText);

// Why a translation cannot take the place of `source` without changing what
// the script does (a line break, a comment mark, a command, a tag...);
// nothing when it can.
std::optional<std::string> translationRefusal(const StoryString& source,
                                              std::string_view translation);

// The script with each string whose key is in `translations` replaced.
// Nothing for a key whose string does not stand in the file as it reads.
struct AppliedTranslations {
  std::string text;
  std::vector<std::string> unplaced;  // keys
};
AppliedTranslations applyTranslations(std::string_view fileText,
                                      const std::vector<StoryString>& strings,
                                      const std::map<std::string, std::string>& translations);

}  // namespace korvale::cli
