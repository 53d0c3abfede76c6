#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "app/Menu.h"

namespace korvale {

class Game;

// The main menu's rows for a ListView, sectioned by the `section` role. It
// adapts the core's Menu, which decides every row; a new Menu is made each
// time the menu opens and the rows are read afresh on every reload.
class MenuModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The chat controller owns the menu.")
  Q_PROPERTY(QString title READ title NOTIFY titleChanged)
  // The tablet idiom: taller rows.
  Q_PROPERTY(bool tablet READ tablet WRITE setTablet NOTIFY tabletChanged)
  // Colour strings of the switches that are on and of a row held down.
  Q_PROPERTY(QString switchOnTint READ switchOnTint CONSTANT)
  Q_PROPERTY(QString selectionColour READ selectionColour CONSTANT)

 public:
  enum Role {
    SectionRole = Qt::UserRole + 1,  // the section's number, as text (ListView sections are texts)
    RowNameRole,     // "companion", "music", "sound", "language", "reminders", "rewind", ...
    KindRole,        // the cell design: "duskwater", "cell", "detail"
    TitleRole,       // the row's title
    DetailRole,      // the text on the right of a detail row
    SwitchTagRole,   // the switch's tag, or -1 for a row without one
    SwitchOnRole,    // the switch's position
    SelectableRole,  // a tap highlights and acts
    TitleWhiteRole,  // the title is drawn white
    RowHeightRole,   // points, by idiom
  };
  Q_ENUM(Role)

  explicit MenuModel(Game& game, QObject* parent = nullptr);
  ~MenuModel() override;

  // A new menu over the game: called when the menu is about to be shown.
  void open(std::function<void()> showEndings, std::function<void()> popToRoot);
  // The menu's screen is gone.
  void close();
  Menu* menu() const { return menu_.get(); }

  QString title() const;
  bool tablet() const { return tablet_; }
  static QString switchOnTint() { return QString::fromLatin1(Menu::kSwitchOnTint); }
  static QString selectionColour() { return QString::fromLatin1(Menu::kSelectionColour); }
  void setTablet(bool tablet);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE void reload();

 signals:
  void titleChanged();
  void tabletChanged();

 private:
  struct Place {
    int section;
    Menu::Row row;
  };
  void rebuild();

  Game& game_;
  std::unique_ptr<Menu> menu_;
  std::vector<Place> places_;
  bool tablet_ = false;
};

}  // namespace korvale
