#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <memory>
#include <vector>

#include "platform/ChatView.h"

namespace korvale {

class Game;
class Phrase;
class TableViewPhrases;

// The chat list: adapts the transcript of the current story to a ListView.
// It owns no story logic; the transcript's row operations become the list's
// row signals, so the view can fade rows in and out.
class TranscriptModel : public QAbstractListModel, public ChatView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The chat controller owns the transcript model.")
  // The alpha the chat shows or is fading to.
  Q_PROPERTY(double tableAlpha READ tableAlpha NOTIFY tableAlphaChanged)
  Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  enum Role {
    PhraseTypeRole =
        Qt::UserRole + 1,  // "character", "player", "button", "writer", "end", "newGameButtons"
    TextRole,              // the entry's text; a button's title
    RoundBubbleRole,       // a character message followed by another one
    AlignRightRole,        // a writer line aligned right
    HappyEndRole,          // an ending panel of a happy ending
    ButtonPositionRole,    // "normal", "up", "center", "down"
    EndingTextRole,        // the ending panel's message
  };
  Q_ENUM(Role)

  explicit TranscriptModel(QObject* parent = nullptr);
  // The game whose transcript the list shows (made after the list, which is
  // its chat view).
  void attach(Game& game);
  // The transcript entry of a row, if there is one.
  std::shared_ptr<Phrase> phraseAt(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void beginUpdates() override {}
  void endUpdates() override {}
  void insertRows(const std::vector<int>& rows, RowAnimation animation) override;
  void deleteRows(const std::vector<int>& rows, RowAnimation animation) override;
  void reloadRows(const std::vector<int>& rows, RowAnimation animation) override;
  void reloadData() override;
  void scrollToRow(int row, bool animated) override;
  void setAlpha(double alpha) override;
  void animateAlpha(double alpha, double seconds) override;
  void setEditing(bool editing, bool animated) override;
  void showProgressIndicator() override;
  void hideProgressIndicator() override;

  double tableAlpha() const { return alpha_; }
  // Whether the chat follows new rows (the player has not scrolled up).
  Q_INVOKABLE bool followsEnd() const;
  bool editing() const { return editing_; }
  bool busy() const { return busy_; }

 signals:
  void tableAlphaChanged();
  // Each change of alpha with its own duration (0: at once), in order, so
  // a jump to 0 followed by a fade to 1 is drawn as a fade.
  void alphaRequested(double alpha, int milliseconds);
  void editingChanged();
  void busyChanged();
  void scrollRequested(int row, bool animated);
  // An entry the story has just added (not one a reload or replay shows).
  void rowArrived(int row);

 private:
  const TableViewPhrases* transcript() const;

  Game* game_ = nullptr;

  // The kind of each row as the view knows it; the transcript may already be
  // ahead within one batch of operations.
  std::vector<int> kinds_;
  int kindOf(int row) const;
  double alpha_ = 1;
  bool editing_ = false;
  bool busy_ = false;
};

}  // namespace korvale
