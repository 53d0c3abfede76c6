#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvale {

class Game;

// The main menu's rules, without drawing: its sections and rows, what each
// row shows, and what a tap or a switch does. It keeps no state of its own;
// every answer is read afresh from the game, so a reload shows the current
// settings. A new menu is made each time the chat opens it.
class Menu {
 public:
  enum class Row {
    companion,
    music,
    sound,
    language,
    reminders,
    readingSpeed,
    textSize,
    reduceMotion,
    readAloud,
    rewind,
    endings,
    share,
    rate
  };
  // The three cell designs: "Duskwater", "Cell" and "Detail".
  enum class CellKind { duskwater, cell, detail };
  // The switches are told apart by their tag alone.
  enum class SwitchTag { music = 0, sound = 1, reminders = 2, reduceMotion = 3, readAloud = 4 };

  struct RowContent {
    Row row;
    CellKind kind;
    std::string title;
    std::string detail;
    std::optional<SwitchTag> switchTag;
    bool switchOn = false;
    // Rows with a switch have no selection highlight.
    bool selectable = true;
    bool titleWhite = false;
  };

  static constexpr double kRowHeightPhone = 44;
  static constexpr double kRowHeightTablet = 60;
  static constexpr double kCompanionHeightPhone = 80;
  static constexpr double kCompanionHeightTablet = 100;
  static constexpr const char* kSelectionColour = "#313234";
  static constexpr const char* kSwitchOnTint = "#FFA700";

  // Installs the menu's language callback: a change of language retitles
  // the menu and reloads its rows while it is open. One menu lives at a
  // time: the next is made after this one is gone.
  explicit Menu(Game& game);
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // The companion game's row shows while the promotion is on, the game is in
  // Russian, and the player has not removed it.
  bool isDuskwaterRowVisible() const;
  int numberOfSections() const;
  int numberOfRows(int section) const;
  // Nothing for a place that holds no row.
  std::optional<Row> rowAt(int section, int row) const;
  static double rowHeight(Row row, bool tablet);
  RowContent content(Row row) const;
  std::string title() const;

  // The menu comes on screen: popups are presented over it from now on.
  void willAppear();
  // A tap on a row.
  void select(Row row);
  // A switch changed to `on`.
  void stateChanged(SwitchTag tag, bool on);
  // The close button: back to the chat.
  void closeButtonPressed();

  // Supplied by the window.
  std::function<void()> reloadTable = [] {};
  std::function<void()> retitle = [] {};
  std::function<void()> showEndings = [] {};
  std::function<void()> popToRoot = [] {};

 private:
  Game& game_;
  // The language callback this menu replaced, called first and put back
  // when the menu goes.
  std::function<void()> previousOnLanguageChanged_;
};

}  // namespace korvale
