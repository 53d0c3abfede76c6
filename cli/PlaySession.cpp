/*
 * Turns lines typed at the terminal into game actions. An empty line taps, a number chooses an
 * offered reply, "e" and "r" list or pick episodes and earlier replies, "n" starts a new game, and
 * "q" quits. A number typed while the story is still running but offers no buttons yet is kept,
 * then taken through the onButtonsShown hook set up in the constructor. scriptChanged reloads an
 * edited script and reports the outcome in the chat.
 */
#include "cli/PlaySession.h"

#include <algorithm>

#include "app/Game.h"
#include "chat/TableViewPhrases.h"
#include "cli/TerminalChat.h"
#include "engine/Block.h"
#include "engine/Phrase.h"
#include "engine/Resources.h"
#include "engine/Script.h"
#include "engine/Story.h"
#include "engine/Text.h"

namespace korvale::cli {

PlaySession::PlaySession(Game& game, TerminalChat& chat) : game_(game), chat_(chat) {
  chat_.game = &game_;
  game_.story.showTyping = [this](bool on) { chat_.showTyping(on); };
  // Taken once the step that offers the buttons has offered all of them.
  chat_.onButtonsShown = [this] {
    // Posting the choice moves it out of the chat callback and onto a later turn of the game.
    if (keptReply_) game_.post([this] { takeKeptReply(); });
  };
}

bool PlaySession::handleInput(const std::vector<std::string>& lines, bool typedAhead) {
  // typedAhead decides how the chat treats the echo; otherwise the chat is told how many lines
  // were echoed.
  if (typedAhead) {
    chat_.inputEchoedAbove();
  } else {
    chat_.inputEchoed(lines.size());
  }
  for (const auto& line : lines) {
    const std::string_view typed = trimSpacesAndLineBreaks(line);
    // Enter and reply numbers speak for themselves: the chat answers them.
    if (!typed.empty() && !readInteger(typed)) chat_.showTyped(typed);
    // A quit line closes the chat and drops any lines after it from the same read.
    if (!handleLine(typed)) {
      chat_.close();
      return false;
    }
  }
  chat_.inputHandled();
  return true;
}

void PlaySession::scriptChanged(const std::string& file, const ScriptText& source) {
  auto why = source.error;
  // A read error takes precedence, and only readable text is handed to reloadScript; a reason
  // returned by reloadScript is reported the same way.
  if (!why) why = game_.chatScreen.reloadScript(source.text);
  if (why) {
    chat_.note(fillIn(chat_.text("terminal_script_unusable"), {file, *why}));
  } else {
    chat_.note(fillIn(chat_.text("terminal_script_reloaded"), {file}));
  }
}

void PlaySession::printHelp() {
  chat_.note(chat_.text("terminal_help"));
}

bool PlaySession::handleLine(std::string_view input) {
  const std::string line(trimSpacesAndLineBreaks(input));
  if (line.empty()) {
    game_.chatScreen.tap();
    return true;
  }
  if (line == "q" || line == "quit" || line == "exit") return false;
  if (line == "h" || line == "?") {
    printHelp();
    return true;
  }
  const auto number = readInteger(line);
  // Lines that reach this point without being a number, such as "e3" or "n", drop a kept reply.
  if (!number) keptReply_.reset();  // a rewind, or what the game does not know
  if (line == "n") {
    chat_.note(chat_.text("terminal_new_game"));
    game_.chatCell.onNewGame();
  } else if (line[0] == 'e' &&
             (line.size() == 1 || line[1] == ' ' || readInteger(line.substr(1)))) {
    chooseEpisode(std::string_view(line).substr(1));
  } else if (line[0] == 'r' &&
             (line.size() == 1 || line[1] == ' ' || readInteger(line.substr(1)))) {
    changeReply(std::string_view(line).substr(1));
  } else if (number) {
    chooseReply(*number, line);
  } else {
    chat_.note(fillIn(chat_.text("terminal_unknown_command"), {line}));
  }
  return true;
}

void PlaySession::chooseReply(std::int64_t number, const std::string& typed) {
  const auto offered = game_.story.offeredButtons();
  const auto state = game_.story.state();
  // With no buttons yet but the story still pausing or playing, the number is kept rather than
  // refused. A later kept number replaces an earlier one.
  if (offered.empty() && (state == Story::State::pausing || state == Story::State::playing)) {
    keptReply_ = {number, typed};
    chat_.note(fillIn(chat_.text("terminal_reply_kept"), {typed}));
  } else if (offered.empty()) {
    chat_.note(chat_.text("terminal_nothing_to_choose"));
  } else if (number < 1 || static_cast<std::size_t>(number) > offered.size()) {
    std::vector<std::int64_t> numbers;
    for (std::size_t i = 1; i <= offered.size(); ++i)
      numbers.push_back(static_cast<std::int64_t>(i));
    chat_.note(fillIn(chat_.text("terminal_no_reply_to_choose"), {typed, numberRanges(numbers)}));
  } else {
    const auto& button = *offered[static_cast<std::size_t>(number - 1)];
    // The typed position picks a button from the offered list, and the game is given that button's
    // buttonIndex, or 0 when it is unset.
    game_.chatScreen.chooseButton(button.buttonIndex.value_or(0));
  }
}

void PlaySession::takeKeptReply() {
  // While no buttons are offered yet, the reply stays kept for a later call.
  if (!keptReply_ || game_.story.offeredButtons().empty()) return;
  const auto [number, typed] = *keptReply_;
  keptReply_.reset();
  chooseReply(number, typed);
}

void PlaySession::chooseEpisode(std::string_view argument) {
  const Script& script = *game_.story.script;
  const auto episodes = episodeNumbers(script);
  const std::string typed(trimSpaces(argument));
  const auto n = readInteger(typed);
  // binary_search requires episodeNumbers to be sorted ascending. Episode n is chosen as index n -
  // 1 and is listed from block n - 1.
  if (n && std::binary_search(episodes.begin(), episodes.end(), *n)) {
    game_.chatCell.onChooseEpisode(*n - 1);
    return;
  }
  // An empty argument only lists the episodes; a wrong argument is reported first and then the
  // list follows.
  if (!typed.empty()) {
    chat_.note(fillIn(chat_.text("terminal_no_episode"), {typed, numberRanges(episodes)}));
  }
  chat_.note(chat_.text("terminal_episodes"));
  for (const auto number : episodes) {
    const auto& block =
        static_cast<const Block&>(*script.actions[static_cast<std::size_t>(number - 1)]);
    chat_.note("e " + std::to_string(number) + ": " + block.name, 4);
  }
}

void PlaySession::changeReply(std::string_view argument) {
  const auto& transcript = static_cast<const TableViewPhrases&>(*game_.story.transcript());
  std::vector<std::shared_ptr<Phrase>> replies;
  // Only the player's own phrases in the transcript count as replies, numbered from 1 in
  // transcript order.
  for (const auto& p : transcript.phrases) {
    if (p->phraseType == Phrase::Type::player) replies.push_back(p);
  }
  const std::string typed(trimSpaces(argument));
  const auto k = readInteger(typed);
  if (k && *k >= 1 && *k <= static_cast<std::int64_t>(replies.size())) {
    game_.chatScreen.beginChangeReply(replies[static_cast<std::size_t>(*k - 1)]);
    return;
  }
  // With no replies at all, nothing is listed and any typed number is ignored.
  if (replies.empty()) {
    chat_.note(chat_.text("terminal_no_replies_yet"));
    return;
  }
  std::vector<std::int64_t> numbers;
  for (std::size_t i = 1; i <= replies.size(); ++i) numbers.push_back(static_cast<std::int64_t>(i));
  if (!typed.empty()) {
    chat_.note(fillIn(chat_.text("terminal_no_reply_to_change"), {typed, numberRanges(numbers)}));
  }
  chat_.note(chat_.text("terminal_replies"));
  for (std::size_t i = 0; i < replies.size(); ++i) {
    chat_.note("r " + std::to_string(i + 1) + ": " + std::string(trimSpaces(replies[i]->text)), 4);
  }
}

}  // namespace korvale::cli
