/*
 * Draws the game's transcript as terminal lines. The view keeps the transcript's phrase pointers
 * in onScreen_. Row inserts, row reloads and full reloads print only entries that changed, each
 * through printRow, which picks indent, prefix and style by phrase type and wraps the text through
 * print. print always takes the typing indicator back first. The indicator is drawn only through a
 * task posted to the game, once the story is pausing and messageAhead sees a message coming.
 * shownBlock_ links printRow and printEpisodeTitle, so an episode's title appears once, when the
 * block changes. The free functions at the end build the ending panel's choices.
 */
#include "cli/TerminalChat.h"

#include <algorithm>
#include <set>

#include "app/Game.h"
#include "chat/TableViewPhrases.h"
#include "cli/TerminalText.h"
#include "engine/Block.h"
#include "engine/Command.h"
#include "engine/Phrase.h"
#include "engine/Point.h"
#include "engine/Script.h"
#include "engine/Story.h"

namespace korvale::cli {
namespace {
// Narrower than this, indents and prefixes leave no room for the text.
constexpr std::size_t kNarrowest = 20;
// Printed with no line feed, so that hideTyping's carriage return and erase-line can take it back.
constexpr const char* kTypingIndicator = "  ...";
// Jumps followed to see what the story shows next.
constexpr int kJumpsAhead = 8;

bool isType(const Action& node, Phrase::Type type) {
  const auto* phrase = dynamic_cast<const Phrase*>(&node);
  return phrase && phrase->phraseType == type;
}

// Whether the story, stepping on from the child `at` of `point`, shows a
// message before anything else: not when only item changes stand before
// buttons, an ending's panel or the end of the point. A jump is followed
// while it goes to one place; a random or a condition may show anything.
bool messageAhead(std::shared_ptr<Action> point, std::int64_t at) {
  // At most kJumpsAhead points are entered; when the limit is reached with no answer, the result
  // is true, so a long chain of jumps still shows the indicator.
  for (int jumps = 0; point && jumps < kJumpsAhead; ++jumps) {
    // The point's children are filled in before the scan reads them; the same holds for a block
    // reached by nextBlock below.
    point->deserializeOnce();
    std::shared_ptr<Action> next;
    // A negative or out-of-range `at` skips the scan: `next` stays empty and the answer is false.
    // A jump sets `next`, which ends the scan; `at` is reset to 0 for the point jumped to.
    for (; at >= 0 && at < static_cast<std::int64_t>(point->actions.size()) && !next; ++at) {
      const Action& child = *point->actions[static_cast<std::size_t>(at)];
      // The first phrase decides: reply buttons or an ending's panel mean no message, and any
      // other phrase type counts as one.
      if (const auto* phrase = dynamic_cast<const Phrase*>(&child)) {
        return phrase->phraseType != Phrase::Type::button &&
               phrase->phraseType != Phrase::Type::newGameButtons;
      }
      // A child that is neither a phrase nor a command, or a command with no type, is taken as a
      // plain command and so as "may show anything".
      const auto* command = dynamic_cast<const Command*>(&child);
      const auto type =
          command ? command->type.value_or(Action::Type::command) : Action::Type::command;
      // Item changes show nothing on the screen, so the scan steps past them. For example,
      // [plusItem, jump to point 3] skips the plusItem and follows the jump.
      if (type == Action::Type::plusItem || type == Action::Type::minusItem ||
          type == Action::Type::equalItem) {
        continue;
      }
      const auto target = command ? command->jumpTarget() : std::nullopt;
      // Any other child with no jump target of 0 or more (a condition, a random, a command that
      // does not jump) ends the search with true.
      if (!target || *target < 0) return true;
      auto block = point->block.lock();
      // For nextBlock the target is a block of the script, entered at its first point; for other
      // jumps it is a point of the same block.
      if (type == Action::Type::nextBlock) {
        const Script* script = block ? block->owningScript() : nullptr;
        // A target past the end, or a block with no points, shows nothing.
        if (!script || *target >= static_cast<std::int64_t>(script->actions.size())) return false;
        block = std::static_pointer_cast<Block>(script->actions[static_cast<std::size_t>(*target)]);
        block->deserializeOnce();
        if (block->actions.empty()) return false;
        next = block->actions[0];
      } else {
        if (!block || *target >= static_cast<std::int64_t>(block->actions.size())) return false;
        next = block->actions[static_cast<std::size_t>(*target)];
      }
    }
    if (!next) return false;  // the point runs out
    point = std::move(next);
    at = 0;
  }
  return true;
}

}  // namespace

TerminalChat::TerminalChat(std::ostream& out, TerminalSettings settings)
    : out_(out), settings_(std::move(settings)) {}

const TableViewPhrases& TerminalChat::transcript() const {
  return static_cast<const TableViewPhrases&>(*game->story.transcript());
}

std::string TerminalChat::text(std::string_view key) const {
  return game->localization.localizedString(key);
}

// A missing width function means 80 columns; a width under kNarrowest is raised to it, so 12
// becomes 20.
std::size_t TerminalChat::width() const {
  return std::max(settings_.width ? settings_.width() : 80, kNarrowest);
}

// Rows are printed in the order given. A negative row counts as 0, and a row past the transcript
// is skipped. A row past onScreen_ is appended at its end.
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

// Erasing from the highest row down keeps the rows still to erase in place: for {1, 3}, row 3 goes
// first. Nothing is printed, because lines already on the terminal stay there.
void TerminalChat::deleteRows(const std::vector<int>& rows, RowAnimation) {
  std::vector<int> descending(rows);
  std::sort(descending.rbegin(), descending.rend());
  for (const int row : descending) {
    if (row >= 0 && static_cast<std::size_t>(row) < onScreen_.size()) {
      onScreen_.erase(onScreen_.begin() + row);
    }
  }
}

// Rows are compared by entry pointer, so a row whose entry is unchanged prints nothing, and only a
// replaced entry is printed again.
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

// Any difference from onScreen_ reprints the whole transcript under a heading. shownBlock_ is
// reset so that the first row prints its episode title again. An empty transcript clears onScreen_
// and prints nothing.
void TerminalChat::reloadData() {
  const auto& phrases = transcript().phrases;
  std::vector<const Phrase*> now;
  for (const auto& phrase : phrases) now.push_back(phrase.get());
  if (now == onScreen_) return;  // every row is on the screen already
  onScreen_ = std::move(now);
  shownBlock_.reset();
  if (phrases.empty()) return;
  print(text("terminal_story_so_far"), 0, "", Style::dim);
  for (std::size_t i = 0; i < phrases.size(); ++i) printRow(i);
}

// The wish is kept even without ANSI, because typingDue reads it. The check is posted instead of
// made now, because the story has not yet scheduled its next step.
void TerminalChat::showTyping(bool on) {
  typingWanted_ = on;
  if (!settings_.ansi) return;  // only a terminal can take the line back
  if (!on) {
    hideTyping();
  } else if (game) {
    // What comes after the pause is known once the step has scheduled it.
    game->post([this] { drawTypingIfDue(); });
  }
}

// The scan starts at the scheduled point's current child, which is what the pause will run next.
bool TerminalChat::typingDue() const {
  if (!typingWanted_ || !game) return false;
  const Story& story = game->story;
  if (story.state() != Story::State::pausing || !story.scheduledTarget) return false;
  return messageAhead(story.scheduledTarget, story.scheduledTarget->currentActionIndex);
}

// typingShown_ keeps the indicator from being drawn twice on one line.
void TerminalChat::drawTypingIfDue() {
  if (!settings_.ansi || typingShown_ || !game) return;
  // The check posts itself again for as long as jumps are pending; once none are, it decides.
  if (typingWanted_ && game->story.pendingJumps > 0) {
    // A reply's jump is still to come: look again once it has run.
    game->post([this] { drawTypingIfDue(); });
    return;
  }
  if (!typingDue()) return;
  out_ << styled(kTypingIndicator, Style::dim) << std::flush;
  typingShown_ = true;
}

void TerminalChat::close() {
  typingWanted_ = false;
  hideTyping();
}

void TerminalChat::hideTyping() {
  if (!typingShown_) return;
  out_ << "\r\033[K" << std::flush;
  typingShown_ = false;
}

// ESC[nA moves the cursor n lines up, CR goes to the line's start, and ESC[J erases to the end of
// the screen. For 2 lines this writes "\033[2A\r\033[J". That also erases the indicator, so only
// the flag is reset.
void TerminalChat::inputEchoed(std::size_t lines) {
  if (!settings_.ansi || !settings_.echoesInput || lines == 0) return;
  // The echo began where the cursor stood: on the typing indicator's line, or
  // on the empty line after the last row.
  out_ << "\033[" << lines << "A\r\033[J" << std::flush;
  typingShown_ = false;
}

void TerminalChat::inputEchoedAbove() {
  // The cursor is past the echo, on a line of play's own: the indicator, if
  // shown, was drawn after the echo and is on this line.
  hideTyping();
}

// The command is shown only where inputEchoed can erase the terminal's own echo. Elsewhere the
// echo stays, and printing it again would double it.
void TerminalChat::showTyped(std::string_view line) {
  if (settings_.ansi && settings_.echoesInput) note("> " + std::string(line));
}

void TerminalChat::inputHandled() {
  drawTypingIfDue();
}

void TerminalChat::note(std::string_view text, std::size_t indent) {
  print(text, indent, "", Style::dim);
}

// An empty line gets no escape codes, so blank lines stay truly empty.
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
  // Reached only by a Style value outside the three enumerators.
  return line;
}

void TerminalChat::print(std::string_view text, std::size_t indent, std::string_view prefix,
                         Style style) {
  hideTyping();
  const std::size_t total = width();
  // The indent is capped at half the width: at 80 columns an indent of 50 becomes 40.
  indent = std::min(indent, total / 2);
  // Continuation lines start where the text of the first line starts, after the indent and the
  // prefix.
  const std::size_t hanging = indent + displayWidth(prefix);
  const std::size_t room = total > hanging ? total - hanging : 1;
  // Controls are made visible before wrapping, so a script's text cannot send escape codes; styled
  // adds its own codes afterwards. The wrap width never drops below 10. For example, at width 20
  // an indent of 16 is capped to 10, the prefix "You " brings the hanging indent to 14, and room
  // is 6, so the text wraps at 10 and overflows the line.
  const auto lines = wrapText(visibleControls(text), std::max<std::size_t>(room, kNarrowest / 2));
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
  // An empty shownBlock_ differs from any block, so the first row printed always brings a title.
  if (p.blockIndex() != shownBlock_) printEpisodeTitle(p);
  // An end line directly after another end line belongs to the same ending, whose kind is already
  // printed.
  const bool afterEndingLine = row > 0 && phrases[row - 1]->phraseType == Phrase::Type::end;
  // 16 columns at a width of 80, 10 at a width of 40.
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
      // Only the first line of a run of ending lines is preceded by the ending's kind.
      if (!afterEndingLine) printEndingKind(p);
      print(shown, 2, "", Style::bold);
      break;
    case Phrase::Type::newGameButtons:
      printEndingPanel(p, afterEndingLine);
      break;
    case Phrase::Type::button: {
      const auto& button = static_cast<const Button&>(p);
      // Buttons are taken to be the last buttonsCount entries and are numbered from the first of
      // them. With 10 entries and 3 buttons, firstButton is 7 and row 8 is numbered 2. A negative
      // count means 0, and then every row is numbered 1.
      const auto firstButton =
          phrases.size() - std::min(phrases.size(), static_cast<std::size_t>(
                                                        std::max(transcript().buttonsCount, 0)));
      const std::size_t number = row >= firstButton ? row - firstButton + 1 : 1;
      print(button.title, 4, std::to_string(number) + ") ", Style::bold);
      // Called once for each button printed, not once for each list.
      if (onButtonsShown) onButtonsShown();
      break;
    }
  }
}

void TerminalChat::printEpisodeTitle(const Phrase& p) {
  // Set before the range check, so an out-of-range block prints no title and is not tried again on
  // its next row.
  shownBlock_ = p.blockIndex();
  const Script& script = *game->story.script;
  if (!shownBlock_ || *shownBlock_ < 0 ||
      *shownBlock_ >= static_cast<std::int64_t>(script.actions.size())) {
    return;
  }
  const auto& block =
      static_cast<const Block&>(*script.actions[static_cast<std::size_t>(*shownBlock_)]);
  // The first "%@" takes the block number counted from 1, the second the block's name.
  print(fillIn(text("terminal_episode"), {std::to_string(*shownBlock_ + 1), block.name}), 0, "",
        Style::bold);
}

// Said before the ending's first line, so that its epilogue reads as one.
void TerminalChat::printEndingKind(const Phrase& p) {
  // An ending panel among the point's children overrides the phrase's own flag; when there are
  // several, the last one wins.
  bool happy = p.isHappyEnd;
  if (const auto point = p.point.lock()) {
    for (const auto& child : point->actions) {
      if (isType(*child, Phrase::Type::newGameButtons)) {
        happy = static_cast<const Phrase&>(*child).isHappyEnd;
      }
    }
  }
  print("*** " + text(happy ? "terminal_happy_ending" : "terminal_bad_ending") + " ***", 2, "",
        Style::bold);
}

void TerminalChat::printEndingPanel(const Phrase& ending, bool kindShown) {
  if (!kindShown) printEndingKind(ending);
  print(game->chatScreen.endingMessage(ending), 2, "", Style::bold);
  print(text("terminal_what_next"), 2, "", Style::dim);
  note("n — " + text("start_new_game"), 4);
  const auto episodes = episodeNumbers(*game->story.script);
  // The episode and reply choices are listed only when there is something to choose: episodes
  // reached, or replies given.
  if (!episodes.empty()) note("e " + numberRanges(episodes) + " — " + text("choose_episode"), 4);
  if (const auto replies = replyCount(transcript())) {
    std::vector<std::int64_t> numbers;
    for (std::size_t k = 1; k <= replies; ++k) numbers.push_back(static_cast<std::int64_t>(k));
    note("r " + numberRanges(numbers) + " — " + text("change_reply_title"), 4);
  }
  note("q — " + text("terminal_quit"), 4);
}

// Block indexes in script.contents that fall in range are kept, shifted to count from 1; the set
// drops duplicates and sorts them. With 5 blocks, contents {2, 0, 2, 9} gives {1, 3}.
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

// Consecutive runs collapse to "first–last": {1, 2, 3, 5} gives "1–3, 5". Input is expected in
// ascending order; a duplicate breaks a run, so {1, 1, 2} gives "1, 1–2". An empty list gives "".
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

// Each search resumes after the inserted argument, so a "%@" inside an argument is left alone.
// Extra arguments are ignored, and an unmatched "%@" stays: "Episode %@: %@" with {"3"} gives
// "Episode 3: %@".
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
