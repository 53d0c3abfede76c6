/*
 * Adapts a Menu into a flat list for QML. open makes a fresh Menu, wires its reloadTable and
 * retitle callbacks back into this model, and flattens its sections into places_ through rebuild.
 * data answers the section, row name and height from places_ and tablet_ alone, and asks the menu
 * for the rest of a row's content on every read. reload rebuilds and, when the rows are unchanged,
 * only signals changed data; otherwise it resets the model. close drops the menu and every row.
 */
#include "ui/MenuModel.h"

#include <algorithm>

namespace korvale {
namespace {
QString q(const std::string& text) {
  return QString::fromStdString(text);
}

// The text QML receives in the rowName role; the final empty string is returned for a value that
// matches no case.
const char* rowName(Menu::Row row) {
  switch (row) {
    case Menu::Row::companion:
      return "companion";
    case Menu::Row::music:
      return "music";
    case Menu::Row::sound:
      return "sound";
    case Menu::Row::language:
      return "language";
    case Menu::Row::reminders:
      return "reminders";
    case Menu::Row::readingSpeed:
      return "readingSpeed";
    case Menu::Row::textSize:
      return "textSize";
    case Menu::Row::reduceMotion:
      return "reduceMotion";
    case Menu::Row::readAloud:
      return "readAloud";
    case Menu::Row::rewind:
      return "rewind";
    case Menu::Row::endings:
      return "endings";
    case Menu::Row::share:
      return "share";
    case Menu::Row::rate:
      return "rate";
  }
  return "";
}

const char* kindName(Menu::CellKind kind) {
  switch (kind) {
    case Menu::CellKind::duskwater:
      return "duskwater";
    case Menu::CellKind::cell:
      return "cell";
    case Menu::CellKind::detail:
      return "detail";
  }
  return "";
}
}  // namespace

MenuModel::MenuModel(Game& game, QObject* parent) : QAbstractListModel(parent), game_(game) {}

MenuModel::~MenuModel() = default;

void MenuModel::open(std::function<void()> showEndings, std::function<void()> popToRoot) {
  beginResetModel();
  menu_.reset();  // one menu at a time
  menu_ = std::make_unique<Menu>(game_);
  // These callbacks capture this and are stored in the Menu that menu_ owns.
  menu_->reloadTable = [this] { reload(); };
  menu_->retitle = [this] { emit titleChanged(); };
  menu_->showEndings = std::move(showEndings);
  menu_->popToRoot = std::move(popToRoot);
  // Rebuilding between begin and endResetModel means views only see the new rows once the reset
  // ends.
  rebuild();
  endResetModel();
  emit titleChanged();
}

void MenuModel::close() {
  beginResetModel();
  menu_.reset();
  places_.clear();
  endResetModel();
}

QString MenuModel::title() const {
  return menu_ ? q(menu_->title()) : QString();
}

void MenuModel::setTablet(bool tablet) {
  if (tablet_ == tablet) return;
  tablet_ = tablet;
  emit tabletChanged();
  // Row height depends only on the row and tablet_, so only RowHeightRole is signalled. The guard
  // avoids a range from index(0) to index(-1) when there are no rows.
  if (!places_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {RowHeightRole});
}

void MenuModel::rebuild() {
  places_.clear();
  if (!menu_) return;
  for (int s = 0; s < menu_->numberOfSections(); ++s) {
    for (int r = 0; r < menu_->numberOfRows(s); ++r) {
      // Positions for which rowAt yields nothing are skipped, so places_ can be shorter than the
      // menu's row total. For example, a section of three rows where rowAt(0, 1) is empty gives
      // two places.
      if (const auto row = menu_->rowAt(s, r)) places_.push_back({s, *row});
    }
  }
}

void MenuModel::reload() {
  // The same rows with new contents keep their delegates, so the row a
  // keyboard player just pressed keeps its focus.
  std::vector<Place> before = places_;
  rebuild();
  // The four-iterator form of std::equal also compares lengths, so an added or removed row counts
  // as a change.
  const bool sameRows = std::equal(
      before.begin(), before.end(), places_.begin(), places_.end(),
      [](const Place& a, const Place& b) { return a.section == b.section && a.row == b.row; });
  if (sameRows) {
    if (!places_.empty()) emit dataChanged(index(0), index(rowCount() - 1));
    return;
  }
  // The old rows are put back before beginResetModel, so views still read the old data while the
  // reset begins; the new rows go in only after that.
  std::vector<Place> after = std::move(places_);
  places_ = std::move(before);
  beginResetModel();
  places_ = std::move(after);
  endResetModel();
}

int MenuModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(places_.size());
}

QVariant MenuModel::data(const QModelIndex& index, int role) const {
  // Guards against a stale index, and against no open menu, which has no rows.
  if (!menu_ || !index.isValid() || index.row() >= rowCount()) return {};
  const Place& place = places_[static_cast<std::size_t>(index.row())];
  // The section number as text: section 2 gives "2".
  if (role == SectionRole) return QString::number(place.section);
  if (role == RowNameRole) return QString::fromLatin1(rowName(place.row));
  if (role == RowHeightRole) return Menu::rowHeight(place.row, tablet_);
  const Menu::RowContent c = menu_->content(place.row);
  switch (role) {
    case KindRole:
      return QString::fromLatin1(kindName(c.kind));
    case TitleRole:
      return q(c.title);
    case DetailRole:
      return q(c.detail);
    case SwitchTagRole:
      // A row without a switch tag gives -1.
      return c.switchTag ? static_cast<int>(*c.switchTag) : -1;
    case SwitchOnRole:
      return c.switchOn;
    case SelectableRole:
      return c.selectable;
    case TitleWhiteRole:
      return c.titleWhite;
    default:
      return {};
  }
}

// These names are the properties that QML delegates read for each role.
QHash<int, QByteArray> MenuModel::roleNames() const {
  return {
      {SectionRole, "section"},    {RowNameRole, "rowName"},       {KindRole, "kind"},
      {TitleRole, "title"},        {DetailRole, "detail"},         {SwitchTagRole, "switchTag"},
      {SwitchOnRole, "switchOn"},  {SelectableRole, "selectable"}, {TitleWhiteRole, "titleWhite"},
      {RowHeightRole, "rowHeight"}};
}

}  // namespace korvale
