/*
 * Keeps the chat's entries in `phrases`, one per table row, and mirrors each change onto the
 * ChatView. addPhrase appends and inserts a row; chooseButton replaces the trailing offered
 * buttons with the player's reply; reloadAll redraws everything with a fade-in. After each view
 * update, finishUpdate plays a sound, sets the story's typing indicator, scrolls and tells the
 * reader, except while a group of buttons is still incomplete. While the story's progress is
 * loading, row operations are skipped and the entries only collect.
 */
#include "chat/TableViewPhrases.h"

#include "engine/Phrase.h"
#include "engine/Story.h"

namespace korvale {
namespace {
constexpr double kRevealSeconds = 0.25;
}  // namespace

TableViewPhrases::TableViewPhrases(ChatView* tableView, Story& story, ChatSounds* sounds,
                                   ChatReader* reader)
    : tableView(tableView), story(story), sounds(sounds), reader(reader) {}

bool TableViewPhrases::loading() const {
  return story.progress().isLoading();
}

std::vector<std::shared_ptr<Button>> TableViewPhrases::offeredButtons() const {
  std::vector<std::shared_ptr<Button>> out;
  // The last buttonsCount entries, clamped to the transcript's size; entries among them that are
  // not Buttons are skipped.
  const auto count = std::min(static_cast<std::size_t>(std::max(buttonsCount, 0)), phrases.size());
  for (std::size_t i = phrases.size() - count; i < phrases.size(); ++i) {
    if (auto button = std::dynamic_pointer_cast<Button>(phrases[i]))
      out.push_back(std::move(button));
  }
  return out;
}

std::shared_ptr<Phrase> TableViewPhrases::lastPhrase() const {
  return phrases.empty() ? nullptr : phrases.back();
}

bool TableViewPhrases::lastTwoAreCharacterPhrases() const {
  return phrases.size() >= 2 && phrases.back()->phraseType == Phrase::Type::character &&
         phrases[phrases.size() - 2]->phraseType == Phrase::Type::character;
}

void TableViewPhrases::addPhrase(const std::shared_ptr<Phrase>& phrase) {
  if (phrase->phraseType == Phrase::Type::button) ++buttonsCount;
  // The new entry starts square; when it is the second of two character messages in a row, the
  // earlier one becomes round, and insertLastRow redraws that earlier row by reloading it.
  phrase->isRoundBubble = false;
  phrases.push_back(phrase);
  lastPhraseWasReadFlag = false;
  if (lastTwoAreCharacterPhrases()) phrases[phrases.size() - 2]->isRoundBubble = true;
  insertLastRow();
  // The saved position is the entry's own block, point and phrase index, with 0 standing in for a
  // missing block or point.
  story.progress().savePosition(phrase->blockIndex().value_or(0), phrase->pointIndex().value_or(0),
                                phrase->phraseIndex);
}

void TableViewPhrases::insertLastRow() {
  if (loading() || !tableView) return;
  const int count = static_cast<int>(phrases.size());
  tableView->beginUpdates();
  // The reload and the insert form one batch, so their row indices refer to the rows as they are
  // counted after the append: with 5 entries, row 3 is reloaded and row 4 inserted.
  if (lastTwoAreCharacterPhrases()) tableView->reloadRows({count - 2}, RowAnimation::none);
  tableView->insertRows({count - 1}, RowAnimation::fade);
  tableView->endUpdates();
  finishUpdate(true, false);
  tableView->hideProgressIndicator();
}

void TableViewPhrases::chooseButton(const std::shared_ptr<Button>& button) {
  const auto k = static_cast<std::size_t>(std::max(buttonsCount, 0));
  // The offered buttons are the last buttonsCount entries, so cutting that many from the end
  // removes them; the reply then takes their place.
  phrases.resize(phrases.size() - std::min(k, phrases.size()));
  auto reply = std::make_shared<Phrase>(button->phrase, Phrase::Type::player, button->phraseIndex);
  reply->block = button->block;
  reply->point = button->point;
  reply->decisionsBefore = story.progress().decisionsTaken();
  reply->phrasesBefore = story.progress().phrasesSinceDecision();
  phrases.push_back(reply);
  lastPhraseWasReadFlag = false;
  // collapseButtonRows must run before buttonsCount is reset, as it reads the old count to find
  // the button rows.
  collapseButtonRows();
  buttonsCount = 0;
}

void TableViewPhrases::collapseButtonRows() {
  if (loading() || !tableView) return;
  const int n = static_cast<int>(phrases.size());
  const int k = buttonsCount;
  std::vector<int> rows;
  // With n entries after the reply and k former buttons, the button rows were n-1 to n+k-2: the
  // first becomes the reply by a reload, and the others are deleted. For k = 3 and n = 6, row 5 is
  // reloaded and rows 7 and 6 are deleted.
  for (int i = 2; i <= k; ++i) rows.push_back(n - i + k);
  tableView->beginUpdates();
  if (!rows.empty()) tableView->deleteRows(rows, RowAnimation::fade);
  if (k > 0) {
    tableView->reloadRows({n - 1}, RowAnimation::fade);
  } else {
    // No button row to turn into the reply (the choice was never shown).
    tableView->insertRows({n - 1}, RowAnimation::fade);
  }
  tableView->endUpdates();
  finishUpdate(true, false);
  tableView->hideProgressIndicator();
}

void TableViewPhrases::reloadAll() {
  if (!tableView) return;
  tableView->reloadData();
  // The table is made transparent and faded in over kRevealSeconds; finishUpdate runs silent here,
  // so no sound plays and the reader hears chatRebuilt instead of entryShown.
  tableView->setAlpha(0);
  finishUpdate(false, true);
  tableView->animateAlpha(1, kRevealSeconds);
  tableView->hideProgressIndicator();
}

void TableViewPhrases::finishUpdate(bool animated, bool silent) {
  const auto last = lastPhrase();
  if (const auto* button = dynamic_cast<const Button*>(last.get())) {
    // A group of buttons is still arriving: wait for its last one.
    if (button->buttonPosition == Button::Position::up ||
        button->buttonPosition == Button::Position::center) {
      // This return also skips the typing indicator, the scroll and the reader until the group's
      // closing button arrives.
      return;
    }
  }
  if (!silent && last && sounds) {
    switch (last->phraseType) {
      case Phrase::Type::character:
      case Phrase::Type::writer:
      case Phrase::Type::end:
        sounds->playHeroMessage();
        break;
      case Phrase::Type::player:
        sounds->playPlayerMessage();
        break;
      case Phrase::Type::button:
      case Phrase::Type::newGameButtons:
        sounds->playShowButtons();
        break;
    }
  }
  // The indicator shows only after a character's or the player's message; it is off after
  // narration, endings, buttons or in an empty chat.
  const bool typing = last && (last->phraseType == Phrase::Type::character ||
                               last->phraseType == Phrase::Type::player);
  story.showTyping(typing);
  scrollToBottom(animated);
  if (reader) {
    if (silent)
      reader->chatRebuilt();
    else if (last)
      reader->entryShown(*last);
  }
}

void TableViewPhrases::scrollToBottom(bool animated) {
  // With autoScroll off, the scroll position is left to the user.
  if (!autoScroll || phrases.empty() || !tableView) return;
  tableView->scrollToRow(static_cast<int>(phrases.size()) - 1, animated);
}

void TableViewPhrases::setEditing(bool editing, bool animated) {
  if (tableView) tableView->setEditing(editing, animated);
}

void TableViewPhrases::clear() {
  // buttonsCount is reset even without a view, so offeredButtons is empty afterwards.
  phrases.clear();
  buttonsCount = 0;
  if (!tableView) return;
  tableView->reloadData();
  tableView->setEditing(false, false);
}

}  // namespace korvale
