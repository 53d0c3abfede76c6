/*
 * Answers the menu table's questions from the game's live state. While the companion row is
 * visible, every other section moves down by one. rowAt maps a section and row to a Row, and
 * content fills a row's texts and switch from the settings. select and stateChanged carry a tap or
 * a switch into the game, its settings store and its sounds. The constructor chains a language
 * callback onto the game and the destructor puts the previous one back, so reloadTable and retitle
 * must stay callable for the menu's whole life.
 */
#include "app/Menu.h"

#include "app/Game.h"
#include "app/Localization.h"
#include "app/Sound.h"

namespace korvale {
namespace {
constexpr std::string_view kHideDuskwaterKey = "hideDuskwaterFromMenu";
constexpr std::string_view kRussian = "ru";
}  // namespace

Menu::Menu(Game& game) : game_(game), previousOnLanguageChanged_(game.onLanguageChanged) {
  // Captures this, so the game must not call it after the menu is gone; the destructor undoes it.
  // The callback that was there before runs first.
  game_.onLanguageChanged = [this] {
    if (previousOnLanguageChanged_) previousOnLanguageChanged_();
    retitle();
    reloadTable();
  };
}

Menu::~Menu() {
  // Hands the replaced callback back, empty if there was none.
  game_.onLanguageChanged = std::move(previousOnLanguageChanged_);
}

bool Menu::isDuskwaterRowVisible() const {
  // All three conditions are read on each call, so hiding the row takes effect on the next reload.
  return game_.duskwaterPromoEnabled && game_.progress.lang == kRussian &&
         !game_.store.boolValue(kHideDuskwaterKey);
}

int Menu::numberOfSections() const {
  // Rewind and endings share a section, as do share and rate. That gives four sections, or five
  // with the companion row on top.
  return 4 + (isDuskwaterRowVisible() ? 1 : 0);
}

int Menu::numberOfRows(int section) const {
  const int p = isDuskwaterRowVisible() ? 1 : 0;
  // When visible, the companion row alone fills the first section; p shifts the others down.
  if (p == 1 && section == 0) return 1;
  // music, sound, language, and reminders where the platform can remind
  if (section == p) return game_.notificationCenter ? 4 : 3;
  // reading speed, text size, reduce motion, and read aloud where the
  // platform can speak
  if (section == p + 1) return game_.readAloud.canSpeak() ? 4 : 3;
  // The last two sections: rewind and endings, then share and rate.
  return 2;
}

std::optional<Menu::Row> Menu::rowAt(int section, int row) const {
  const int p = isDuskwaterRowVisible() ? 1 : 0;
  // Rejects places outside the current layout before indexing the table. When numberOfRows gives
  // 3, the fourth column (reminders or read aloud) is never reached.
  if (section < 0 || section >= numberOfSections() || row < 0 || row >= numberOfRows(section)) {
    return std::nullopt;
  }
  if (p == 1 && section == 0) return Row::companion;
  static constexpr Row kSections[4][4] = {
      {Row::music, Row::sound, Row::language, Row::reminders},
      {Row::readingSpeed, Row::textSize, Row::reduceMotion, Row::readAloud},
      {Row::rewind, Row::endings},
      {Row::share, Row::rate}};
  // section - p turns a shown section into a table row. With the companion row visible, section 1
  // holds music, sound, language and reminders.
  return kSections[section - p][row];
}

double Menu::rowHeight(Row row, bool tablet) {
  if (row == Row::companion) return tablet ? kCompanionHeightTablet : kCompanionHeightPhone;
  return tablet ? kRowHeightTablet : kRowHeightPhone;
}

std::string Menu::title() const {
  return game_.localization.localizedString("menu");
}

Menu::RowContent Menu::content(Row row) const {
  Localization& strings = game_.localization;
  const Progress& progress = game_.progress;
  RowContent c{row, CellKind::cell, "", "", std::nullopt};
  switch (row) {
    case Row::companion:
      c.kind = CellKind::duskwater;
      // The promotion's message comes from the dialogs rather than the string table, upper-cased
      // for the current language.
      c.title = upperCased(game_.dialogs.duskwaterMenuMessage, progress.lang);
      break;
    case Row::music:
      c.title = strings.localizedString("music");
      c.switchTag = SwitchTag::music;
      c.switchOn = progress.musicOn;
      break;
    case Row::sound:
      c.title = strings.localizedString("sound");
      c.switchTag = SwitchTag::sound;
      c.switchOn = progress.soundOn;
      break;
    case Row::reminders:
      c.title = strings.localizedString("reminders");
      c.switchTag = SwitchTag::reminders;
      c.switchOn = game_.remindersAllowed();
      break;
    case Row::language: {
      c.kind = CellKind::detail;
      c.title = strings.localizedString("language");
      const auto& names = languageNames();
      // No detail is shown when the current language has no name.
      if (const auto it = names.find(progress.lang); it != names.end()) c.detail = it->second;
      break;
    }
    case Row::readingSpeed:
      c.kind = CellKind::detail;
      c.title = strings.localizedString("reading_speed");
      c.detail = strings.localizedString(
          std::string(Accessibility::readingSpeedKey(game_.accessibility.readingSpeed())));
      break;
    case Row::textSize:
      c.kind = CellKind::detail;
      c.title = strings.localizedString("text_size");
      // A text size of 120 shows as 120%.
      c.detail = std::to_string(game_.accessibility.textSize()) + "%";
      break;
    case Row::reduceMotion:
      c.title = strings.localizedString("reduce_motion");
      c.switchTag = SwitchTag::reduceMotion;
      c.switchOn = game_.accessibility.reduceMotion();
      break;
    case Row::readAloud:
      c.title = strings.localizedString("read_aloud");
      c.switchTag = SwitchTag::readAloud;
      c.switchOn = game_.readAloud.isOn();
      break;
    case Row::rewind:
      c.title = strings.localizedString("rewind_story");
      break;
    case Row::endings: {
      c.kind = CellKind::detail;
      c.title = strings.localizedString("open_endings");
      const auto tally = game_.chatScreen.happyEndingsTally();
      // Shows the happy endings found over all of them, as in 3/10.
      c.detail = std::to_string(tally.found) + "/" + std::to_string(tally.all);
      break;
    }
    case Row::share:
      c.title = strings.localizedString("share");
      c.titleWhite = true;
      break;
    case Row::rate:
      c.title = strings.localizedString("rate_game");
      break;
  }
  // Rows with a switch are the only ones that cannot be selected.
  c.selectable = !c.switchTag;
  return c;
}

void Menu::willAppear() {
  // Popups are presented over the menu from here on.
  game_.dialogs.presenter = Dialogs::Screen::menu;
}

void Menu::select(Row row) {
  Dialogs& dialogs = game_.dialogs;
  switch (row) {
    case Row::companion:
      game_.playSound(&Sound::playMenuTap);
      // The table reloads when the promotion calls back, so the row's visibility is read afresh.
      dialogs.showDuskwaterPromo(true, [this] { reloadTable(); });
      break;
    case Row::language:
      game_.playSound(&Sound::playMenuTap);
      dialogs.showLanguageChooser();
      break;
    case Row::rewind:
      game_.playSound(&Sound::playMenuTap);
      dialogs.showRewindMenu(true);
      break;
    case Row::endings:
      game_.playSound(&Sound::playMenuTap);
      // With no ending found yet, an info popup is shown instead.
      if (!game_.progress.endsOpened.empty()) {
        showEndings();
      } else {
        dialogs.showInfo(game_.localization.localizedString("not_complete_game_title"),
                         game_.localization.localizedString("not_complete_game_message"));
      }
      break;
    case Row::share:
      game_.playSound(&Sound::playMenuTap);
      game_.userAnalytics.logShare();
      // The share sheet is posted to run later rather than opened during the tap.
      game_.post([this] { game_.dialogs.shareGame(); });
      break;
    case Row::rate:
      game_.playSound(&Sound::playMenuTap);
      game_.userAnalytics.logRate(true);
      // Marked as rated and saved before the review page opens.
      game_.rateUtils.isRated = true;
      game_.rateUtils.saveRateState();
      game_.openUrl(RateUtils::reviewURL());
      break;
    // Each tap takes the next value, round to the first: one row, no popup.
    case Row::readingSpeed:
      game_.playSound(&Sound::playMenuTap);
      game_.accessibility.nextReadingSpeed();
      // The menu keeps no state, so a reload shows the new value.
      reloadTable();
      break;
    case Row::textSize:
      game_.playSound(&Sound::playMenuTap);
      game_.accessibility.nextTextSize();
      reloadTable();
      break;
    case Row::music:
    case Row::sound:
    case Row::reminders:
    case Row::reduceMotion:
    case Row::readAloud:
      // Switch rows act through stateChanged, not a tap.
      break;
  }
}

// The click comes after the change, so turning sound off is silent and
// turning it on is heard.
void Menu::stateChanged(SwitchTag tag, bool on) {
  Progress& progress = game_.progress;
  switch (tag) {
    case SwitchTag::sound:
      progress.soundOn = on;
      // Each setting is saved as soon as it changes.
      progress.save();
      if (!on) game_.userAnalytics.logSoundOff();
      break;
    case SwitchTag::music:
      progress.musicOn = on;
      progress.save();
      if (!on) game_.userAnalytics.logMusicOff();
      // updateMusic runs once the new setting is saved.
      game_.playSound(&Sound::updateMusic);
      break;
    case SwitchTag::reminders:
      game_.setRemindersAllowed(on);
      break;
    case SwitchTag::reduceMotion:
      game_.accessibility.setReduceMotion(on);
      break;
    case SwitchTag::readAloud:
      game_.readAloud.setOn(on);
      break;
  }
  // Played after every switch, once the new state is in place.
  game_.playSound(&Sound::playSwitch);
}

void Menu::closeButtonPressed() {
  game_.playSound(&Sound::playButtonTap);
  // The tap sound plays first, then the menu returns to the chat.
  popToRoot();
}

}  // namespace korvale
