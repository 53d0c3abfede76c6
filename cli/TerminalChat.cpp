#include "cli/TerminalChat.h"

#include <algorithm>
#include <set>

#include "app/Game.h"
#include "chat/TableViewPhrases.h"
#include "cli/TerminalText.h"
#include "engine/Phrase.h"
#include "engine/Script.h"
#include "engine/Story.h"

namespace korvale::cli {
namespace {
// Narrower than this, indents and prefixes leave no room for the text.
constexpr std::size_t kNarrowest = 20;
constexpr const char* kTypingIndicator = "  ...";
}  // namespace

TerminalChat::TerminalChat(std::ostream& out, TerminalSettings settings)
    : out_(out), settings_(std::move(settings)) {}

const TableViewPhrases& TerminalChat::transcript() const {
  return static_cast<const TableViewPhrases&>(*game->story.transcript());
}

std::string TerminalChat::text(std::string_view key) const {
  return game->localization.localizedString(key);
}

std::size_t TerminalChat::width() const {
  return std::max(settings_.width ? settings_.width() : 80, kNarrowest);
}

void TerminalChat::insertRows(const std::vector<int>& rows, RowAnimation) {
  for (const int row : rows) {
    const auto at = static_cast<std::size_t>(std::max(row, 0));
    const auto& phrases = transcript().phrases;
    if (at >= phrases.size()) continue;
    onScreen_.insert(
        onScreen_.begin() + static_cast<std::ptrdiff_t>(std::min(at, onScreen_.size())),
        phrases[at].get());
    printRow(at);
  }
}

void TerminalChat::deleteRows(const std::vector<int>& rows, RowAnimation) {
  std::vector<int> descending(rows);
  std::sort(descending.rbegin(), descending.rend());
  for (const int row : descending) {
    if (row >= 0 && static_cast<std::size_t>(row) < onScreen_.size()) {
      onScreen_.erase(onScreen_.begin() + row);
    }
  }
}

void TerminalChat::reloadRows(const std::vector<int>& rows, RowAnimation) {
  const auto& phrases = transcript().phrases;
  for (const int row : rows) {
    const auto at = static_cast<std::size_t>(std::max(row, 0));
    if (at >= phrases.size() || at >= onScreen_.size()) continue;
    const Phrase* now = phrases[at].get();
    if (onScreen_[at] == now) continue;  // the same entry drawn anew: nothing to print
    // The first button's row now holds the player's reply.
    onScreen_[at] = now;
    printRow(at);
  }
}

void TerminalChat::reloadData() {
  const auto& phrases = transcript().phrases;
  std::vector<const Phrase*> now;
  for (const auto& phrase : phrases) now.push_back(phrase.get());
  if (now == onScreen_) return;  // every row is on the screen already
  onScreen_ = std::move(now);
  if (phrases.empty()) return;
  print(text("terminal_story_so_far"), 0, "", Style::dim);
  for (std::size_t i = 0; i < phrases.size(); ++i) printRow(i);
}

void TerminalChat::showTyping(bool on) {
  typingWanted_ = on;
  if (!settings_.ansi) return;  // only a terminal can take the line back
  if (on && !typingShown_) {
    out_ << styled(kTypingIndicator, Style::dim) << std::flush;
    typingShown_ = true;
  } else if (!on) {
    hideTyping();
  }
}

void TerminalChat::hideTyping() {
  if (!typingShown_) return;
  out_ << "\r\033[K" << std::flush;
  typingShown_ = false;
}

void TerminalChat::inputEchoed(std::size_t lines) {
  if (!settings_.ansi || !settings_.echoesInput || lines == 0) return;
  // The echo began where the cursor stood: on the typing indicator's line, or
  // on the empty line after the last row.
  out_ << "\033[" << lines << "A\r\033[J" << std::flush;
  typingShown_ = false;
}

void TerminalChat::showTyped(std::string_view line) {
  if (settings_.ansi && settings_.echoesInput) note("> " + std::string(line));
}

void TerminalChat::inputHandled() {
  if (typingWanted_) showTyping(true);
}

void TerminalChat::note(std::string_view text, std::size_t indent) {
  print(text, indent, "", Style::dim);
}

std::string TerminalChat::styled(const std::string& line, Style style) const {
  if (!settings_.ansi || line.empty()) return line;
  switch (style) {
    case Style::plain:
      return line;
    case Style::dim:
      return "\033[2m" + line + "\033[0m";
    case Style::bold:
      return "\033[1m" + line + "\033[0m";
  }
  return line;
}

void TerminalChat::print(std::string_view text, std::size_t indent, std::string_view prefix,
                         Style style) {
  hideTyping();
  const std::size_t total = width();
  indent = std::min(indent, total / 2);
  const std::size_t hanging = indent + displayWidth(prefix);
  const std::size_t room = total > hanging ? total - hanging : 1;
  const auto lines = wrapText(text, std::max<std::size_t>(room, kNarrowest / 2));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line =
        i == 0 ? std::string(indent, ' ') + std::string(prefix) : std::string(hanging, ' ');
    line += lines[i];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out_ << styled(line, style) << "\n";
  }
  out_ << std::flush;
}

void TerminalChat::printRow(std::size_t row) {
  const auto& phrases = transcript().phrases;
  if (row >= phrases.size()) return;
  const Phrase& p = *phrases[row];
  const std::size_t farIndent = std::min<std::size_t>(16, width() / 4);
  const std::string shown = game ? game->chatScreen.shownText(p.text) : p.text;
  switch (p.phraseType) {
    case Phrase::Type::character:
      print(shown, 2, "", Style::plain);
      break;
    case Phrase::Type::player:
      print(shown, farIndent, text("terminal_you") + " ", Style::plain);
      break;
    case Phrase::Type::writer:
      print("~ " + shown + " ~", p.align == Phrase::Align::right ? farIndent : 2, "", Style::dim);
      break;
    case Phrase::Type::end:
      print(shown, 2, "", Style::bold);
      break;
    case Phrase::Type::newGameButtons:
      printEndingPanel(p);
      break;
    case Phrase::Type::button: {
      const auto& button = static_cast<const Button&>(p);
      const auto firstButton =
          phrases.size() - std::min(phrases.size(), static_cast<std::size_t>(
                                                        std::max(transcript().buttonsCount, 0)));
      const std::size_t number = row >= firstButton ? row - firstButton + 1 : 1;
      print(button.title, 4, std::to_string(number) + ") ", Style::bold);
      break;
    }
  }
}

void TerminalChat::printEndingPanel(const Phrase& ending) {
  const std::string kind =
      text(ending.isHappyEnd ? "terminal_happy_ending" : "terminal_bad_ending");
  print("*** " + kind + " ***", 2, "", Style::bold);
  print(game->chatScreen.endingMessage(ending), 2, "", Style::bold);
  print(text("terminal_what_next"), 2, "", Style::dim);
  note("n — " + text("start_new_game"), 4);
  const auto episodes = episodeNumbers(*game->story.script);
  if (!episodes.empty()) note("e " + numberRanges(episodes) + " — " + text("choose_episode"), 4);
  if (const auto replies = replyCount(transcript())) {
    std::vector<std::int64_t> numbers;
    for (std::size_t k = 1; k <= replies; ++k) numbers.push_back(static_cast<std::int64_t>(k));
    note("r " + numberRanges(numbers) + " — " + text("change_reply_title"), 4);
  }
  note("q — " + text("terminal_quit"), 4);
}

std::vector<std::int64_t> episodeNumbers(const Script& script) {
  const auto blocks = static_cast<std::int64_t>(script.actions.size());
  std::set<std::int64_t> reached;
  for (const auto block : script.contents) {
    if (block >= 0 && block < blocks) reached.insert(block + 1);
  }
  return {reached.begin(), reached.end()};
}

std::size_t replyCount(const TableViewPhrases& transcript) {
  return static_cast<std::size_t>(
      std::count_if(transcript.phrases.begin(), transcript.phrases.end(),
                    [](const auto& p) { return p->phraseType == Phrase::Type::player; }));
}

std::string numberRanges(const std::vector<std::int64_t>& sortedNumbers) {
  std::string out;
  for (std::size_t i = 0; i < sortedNumbers.size();) {
    std::size_t j = i;
    while (j + 1 < sortedNumbers.size() && sortedNumbers[j + 1] == sortedNumbers[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(sortedNumbers[i]);
    if (j > i) out += "–" + std::to_string(sortedNumbers[j]);
    i = j + 1;
  }
  return out;
}

std::string fillIn(std::string text, const std::vector<std::string>& arguments) {
  std::size_t at = 0;
  for (const auto& argument : arguments) {
    at = text.find("%@", at);
    if (at == std::string::npos) break;
    text.replace(at, 2, argument);
    at += argument.size();
  }
  return text;
}

}  // namespace korvale::cli
