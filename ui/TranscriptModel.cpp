/*
 * Presents the current story's transcript as a QML list and turns the story's row operations into
 * Qt model signals. The row count comes from kinds_, the kind of each row as the view knows it,
 * while data() reads the live transcript through the attached game. Insert, delete and reload keep
 * kinds_ in step one row at a time. Until attach is called, transcript() is null, data() returns
 * nothing and new rows get kind -1. Alpha, editing and busy changes are passed on as properties
 * and signals.
 */
#include "ui/TranscriptModel.h"

#include <algorithm>

#include "app/Game.h"
#include "chat/TableViewPhrases.h"
#include "engine/Phrase.h"

namespace korvale {
namespace {
QString toQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

TranscriptModel::TranscriptModel(QObject* parent) : QAbstractListModel(parent) {}

void TranscriptModel::attach(Game& game) {
  game_ = &game;
}

const TableViewPhrases* TranscriptModel::transcript() const {
  // A transcript of any other type also yields null, so the list then shows no data.
  return game_ ? dynamic_cast<const TableViewPhrases*>(game_->story.transcript()) : nullptr;
}

std::shared_ptr<Phrase> TranscriptModel::phraseAt(int row) const {
  const auto* t = transcript();
  if (!t || row < 0 || row >= static_cast<int>(t->phrases.size())) return nullptr;
  return t->phrases[static_cast<std::size_t>(row)];
}

int TranscriptModel::rowCount(const QModelIndex& parent) const {
  // Counting kinds_ rather than the transcript lets the view lag the transcript within one batch
  // of operations.
  return parent.isValid() ? 0 : static_cast<int>(kinds_.size());
}

int TranscriptModel::kindOf(int row) const {
  const auto* t = transcript();
  if (!t || row < 0 || row >= static_cast<int>(t->phrases.size())) return -1;
  return static_cast<int>(t->phrases[static_cast<std::size_t>(row)]->phraseType);
}

QVariant TranscriptModel::data(const QModelIndex& index, int role) const {
  const auto* t = transcript();
  // The row is checked against the transcript, because kinds_ may hold rows the transcript no
  // longer has.
  if (!t || !index.isValid() || index.row() >= static_cast<int>(t->phrases.size())) return {};
  const Phrase& p = *t->phrases[static_cast<std::size_t>(index.row())];
  const auto* button = dynamic_cast<const Button*>(&p);
  switch (role) {
    case PhraseTypeRole:
      return toQString(toString(p.phraseType));
    case TextRole:
      return toQString(game_->chatScreen.shownText(button ? button->title : p.text));
    case RoundBubbleRole:
      return p.isRoundBubble;
    case AlignRightRole:
      return p.align == Phrase::Align::right;
    case HappyEndRole:
      return p.isHappyEnd;
    case ButtonPositionRole:
      return toQString(toString(button ? button->buttonPosition : Button::Position::normal));
    case EndingTextRole:
      return p.phraseType == Phrase::Type::newGameButtons
                 ? toQString(game_->chatScreen.endingMessage(p))
                 : QString();
    default:
      return {};
  }
}

QHash<int, QByteArray> TranscriptModel::roleNames() const {
  return {{PhraseTypeRole, "phraseType"},   {TextRole, "text"},
          {RoundBubbleRole, "roundBubble"}, {AlignRightRole, "alignRight"},
          {HappyEndRole, "happyEnd"},       {ButtonPositionRole, "buttonPosition"},
          {EndingTextRole, "endingText"}};
}

void TranscriptModel::insertRows(const std::vector<int>& rows, RowAnimation) {
  for (int row : rows) {
    // A row past the end is appended: with 3 rows, row 7 goes in at 3. Rows are applied in the
    // given order, so each index counts the rows inserted before it.
    const int at = std::clamp(row, 0, rowCount());
    beginInsertRows({}, at, at);
    // The kind is read from the transcript at the new index; it is -1 if the transcript has no
    // entry there.
    kinds_.insert(kinds_.begin() + at, kindOf(at));
    endInsertRows();
    emit rowArrived(at);
  }
}

void TranscriptModel::deleteRows(const std::vector<int>& rows, RowAnimation) {
  std::vector<int> sorted = rows;
  std::sort(sorted.rbegin(), sorted.rend());  // from the bottom, so indices stay valid
  for (int row : sorted) {
    // Skipping out-of-range rows also drops duplicates: for [2,2] with 3 rows, the first removes
    // row 2 and the second is then out of range.
    if (row < 0 || row >= rowCount()) continue;
    beginRemoveRows({}, row, row);
    kinds_.erase(kinds_.begin() + row);
    endRemoveRows();
  }
}

void TranscriptModel::reloadRows(const std::vector<int>& rows, RowAnimation) {
  for (int row : rows) {
    if (row < 0 || row >= rowCount()) continue;
    const int kind = kindOf(row);
    // The same kind keeps its cell, so only its data is refreshed.
    if (kind == kinds_[static_cast<std::size_t>(row)]) {
      emit dataChanged(index(row), index(row));
      continue;
    }
    // Another kind of entry needs another cell (a button that became the
    // reply): the row is replaced.
    beginRemoveRows({}, row, row);
    kinds_.erase(kinds_.begin() + row);
    endRemoveRows();
    beginInsertRows({}, row, row);
    kinds_.insert(kinds_.begin() + row, kind);
    endInsertRows();
  }
}

void TranscriptModel::reloadData() {
  beginResetModel();
  kinds_.clear();
  const auto* t = transcript();
  // With no transcript the list is left empty.
  for (std::size_t row = 0; t && row < t->phrases.size(); ++row)
    kinds_.push_back(kindOf(static_cast<int>(row)));
  endResetModel();
}

void TranscriptModel::scrollToRow(int row, bool animated) {
  emit scrollRequested(row, animated);
}

void TranscriptModel::setAlpha(double alpha) {
  alpha_ = alpha;
  emit alphaRequested(alpha, 0);
  emit tableAlphaChanged();
}

void TranscriptModel::animateAlpha(double alpha, double seconds) {
  alpha_ = alpha;
  // Seconds become whole milliseconds, truncated, so 0.25 gives 250. setAlpha sends 0, which means
  // at once.
  emit alphaRequested(alpha, static_cast<int>(seconds * 1000));
  emit tableAlphaChanged();
}

bool TranscriptModel::followsEnd() const {
  const auto* t = transcript();
  // With no transcript the chat counts as following new rows.
  return !t || t->autoScroll;
}

void TranscriptModel::setEditing(bool editing, bool) {
  // Setting the same value emits nothing; the animated flag is not used.
  if (editing_ == editing) return;
  editing_ = editing;
  emit editingChanged();
}

void TranscriptModel::showProgressIndicator() {
  // Showing always notifies, while hiding notifies only when busy was set.
  busy_ = true;
  emit busyChanged();
}

void TranscriptModel::hideProgressIndicator() {
  if (!busy_) return;
  busy_ = false;
  emit busyChanged();
}

}  // namespace korvale
