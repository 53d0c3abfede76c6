#include "cli/TerminalChat.h"

#include "chat/TableViewPhrases.h"
#include "engine/Phrase.h"
#include "engine/Story.h"

namespace korvale::cli {

const TableViewPhrases& TerminalChat::transcript() const {
  return static_cast<const TableViewPhrases&>(*story->transcript());
}

void TerminalChat::insertRows(const std::vector<int>& rows, RowAnimation) {
  for (int row : rows) printRow(row);
}

void TerminalChat::reloadRows(const std::vector<int>& rows, RowAnimation) {
  // The first button's row now holds the reply.
  for (int row : rows) {
    const auto& phrases = transcript().phrases;
    if (row < static_cast<int>(phrases.size()) &&
        phrases[static_cast<std::size_t>(row)]->phraseType == Phrase::Type::player) {
      printRow(row);
    }
  }
}

void TerminalChat::reloadData() {
  clearTyping();
  const auto& phrases = transcript().phrases;
  if (phrases.empty()) return;
  say(dim("— the story so far —"));
  for (std::size_t i = 0; i < phrases.size(); ++i) printRow(static_cast<int>(i));
}

void TerminalChat::setEditing(bool editing, bool) {
  if (editing) say(dim("  [n] new game   [e] choose an episode   [r] change a reply   [q] quit"));
}

void TerminalChat::showTyping(bool on) {
  if (!colour_ || on == typing_) return;  // only a terminal can take the line back
  if (on) {
    out_ << dim("  ...") << std::flush;
    typing_ = true;
  } else {
    clearTyping();
  }
}

void TerminalChat::say(const std::string& line) {
  clearTyping();
  out_ << line << "\n" << std::flush;
}

void TerminalChat::clearTyping() {
  if (!typing_) return;
  out_ << "\r\033[K";
  typing_ = false;
}

void TerminalChat::printRow(int row) {
  const auto& phrases = transcript().phrases;
  if (row < 0 || row >= static_cast<int>(phrases.size())) return;
  const Phrase& p = *phrases[static_cast<std::size_t>(row)];
  switch (p.phraseType) {
    case Phrase::Type::character: say("  " + p.text); break;
    case Phrase::Type::player: say("                you: " + p.text); break;
    case Phrase::Type::writer:
      say(dim(p.align == Phrase::Align::right ? "            ~ " + p.text + " ~"
                                              : "  ~ " + p.text + " ~"));
      break;
    case Phrase::Type::end: say(bold("  " + p.text)); break;
    case Phrase::Type::newGameButtons:
      say(bold(p.isHappyEnd ? "  *** A happy ending ***" : "  *** The end ***"));
      break;
    case Phrase::Type::button: {
      const auto& button = static_cast<const Button&>(p);
      const int number =
          row - (static_cast<int>(phrases.size()) - transcript().buttonsCount) + 1;
      say(bold("    " + std::to_string(number) + ") " + button.title));
      break;
    }
  }
}

}  // namespace korvale::cli
