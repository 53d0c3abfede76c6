#include "cli/PlaySession.h"

#include <set>

#include "app/Game.h"
#include "chat/TableViewPhrases.h"
#include "cli/TerminalChat.h"
#include "engine/Block.h"
#include "engine/Phrase.h"
#include "engine/Script.h"
#include "engine/Text.h"

namespace korvale::cli {

void PlaySession::printHelp() {
  chat_.say(chat_.dim(
      "  Enter: skip the pause   1-9: choose a reply   n: new game   e [N]: episodes\n"
      "  r [K]: change a reply   h: this help   q: quit (progress is kept)"));
}

bool PlaySession::handleLine(std::string_view input) {
  const std::string line(trimSpacesAndLineBreaks(input));
  if (line.empty()) {
    game_.chatScreen.tap();
  } else if (line == "q") {
    return false;
  } else if (line == "h" || line == "?") {
    printHelp();
  } else if (line == "n") {
    chat_.say(chat_.dim("  Starting a new game."));
    game_.chatCell.onNewGame();
  } else if (line[0] == 'e') {
    chooseEpisode(std::string_view(line).substr(1));
  } else if (line[0] == 'r') {
    changeReply(std::string_view(line).substr(1));
  } else if (const auto choice = readInteger(line)) {
    const auto offered = game_.story.offeredButtons();
    if (*choice < 1 || static_cast<std::size_t>(*choice) > offered.size()) {
      chat_.say(chat_.dim("  There is no reply " + line + " to choose."));
    } else {
      game_.chatScreen.chooseButton(*offered[static_cast<std::size_t>(*choice - 1)]->buttonIndex);
    }
  } else {
    printHelp();
  }
  return true;
}

void PlaySession::chooseEpisode(std::string_view argument) {
  const Script& script = *game_.story.script;
  const auto n = readInteger(std::string(trimSpaces(argument)));
  std::set<std::int64_t> reached(script.contents.begin(), script.contents.end());
  if (!n || !reached.count(*n)) {
    for (auto b : reached) {
      if (b < 0 || b >= static_cast<std::int64_t>(script.actions.size())) continue;
      const auto& block = static_cast<const Block&>(*script.actions[static_cast<std::size_t>(b)]);
      chat_.say(chat_.dim("  e " + std::to_string(b) + ": " + block.name));
    }
  } else {
    game_.chatCell.onChooseEpisode(*n);
  }
}

void PlaySession::changeReply(std::string_view argument) {
  auto& transcript = static_cast<TableViewPhrases&>(*game_.story.transcript());
  std::vector<std::shared_ptr<Phrase>> replies;
  for (const auto& p : transcript.phrases) {
    if (p->phraseType == Phrase::Type::player) replies.push_back(p);
  }
  const auto k = readInteger(std::string(trimSpaces(argument)));
  if (!k || *k < 1 || *k > static_cast<std::int64_t>(replies.size())) {
    if (replies.empty()) chat_.say(chat_.dim("  You have not replied yet."));
    for (std::size_t i = 0; i < replies.size(); ++i) {
      chat_.say(chat_.dim("  r " + std::to_string(i + 1) + ": " + replies[i]->text));
    }
  } else {
    game_.chatScreen.beginChangeReply(replies[static_cast<std::size_t>(*k - 1)]);
  }
}

}  // namespace korvale::cli
