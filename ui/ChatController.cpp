/*
 * Builds the Game from a Setup and links its callbacks to Qt signals. QML gestures are passed on
 * to the chat screen, the menu and the dialogs. Each popup the game presents becomes a QVariantMap
 * with a new id, and the Popup is kept until QML reports a tap or a dismissal; closePopup then
 * runs the button's action and the popup's completion. Notices are kept in two parallel lists,
 * texts and string keys, which addNotice and dismissNotice keep aligned by index. The destructor
 * silences the game's callbacks before it releases the menu and then the game.
 */
#include "ui/ChatController.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

#include "app/EndingsList.h"
#include "chat/ColourString.h"
#include "engine/Phrase.h"
#include "engine/Resources.h"
#include "engine/Script.h"

namespace korvale {

namespace {
// Passes the explicit length, so a string_view that is not null-terminated converts correctly.
QString q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string s(const QString& text) {
  return text.toStdString();
}

// An empty name is returned only for a value outside the three enumerators.
const char* kindName(Popup::Kind kind) {
  switch (kind) {
    case Popup::Kind::message:
      return "message";
    case Popup::Kind::promotion:
      return "promotion";
    case Popup::Kind::screen:
      return "screen";
  }
  return "";
}

// The default chosen of -1 marks no entry. With chosen 1 over three buttons, only the second map
// has "chosen" true.
QVariantList buttonList(const std::vector<Popup::Button>& buttons, int chosen = -1) {
  QVariantList list;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    list.append(QVariantMap{{"title", q(buttons[i].title)},
                            {"cancel", buttons[i].style == Popup::Button::Style::cancel},
                            {"chosen", static_cast<int>(i) == chosen}});
  }
  return list;
}
}  // namespace

ChatController::ChatController(const Setup& setup, QObject* parent)
    : QObject(parent), diagnostics_(setup.diagnostics), showReports_(setup.showReports) {
  // model_ is declared before game_, so it is fully built when it is handed to the services here.
  GameServices services(setup.loop, setup.store, model_, setup.clock, *this);
  services.serviceLog = &setup.diagnostics;
  services.audio = setup.audio;
  services.presenter = this;
  services.analytics = setup.analytics;
  services.urlOpener = setup.urlOpener;
  services.notifications = setup.notifications;
  services.remoteConfig = setup.remoteConfig;
  services.crashReporting = setup.crashReporting;
  services.speech = setup.speech;
  services.clipboard = this;
  game_ = std::make_unique<Game>(services);
  // Strings and MenuModel are built from the live game, and the transcript model is attached only
  // once the game exists.
  strings_ = std::make_unique<Strings>(game_->localization);
  menu_ = std::make_unique<MenuModel>(*game_);
  model_.attach(*game_);
  Game& game = *game_;
  if (setup.scriptSource) game.chatScreen.scriptSource = setup.scriptSource;
  game.chatScreen.authorsScript = setup.authorsScript;
  // The signal fires only on a real change, so repeated calls with the same state do not
  // re-evaluate QML bindings.
  game.story.showTyping = [this](bool on) {
    if (typing_ == on) return;
    typing_ = on;
    emit typingChanged();
  };
  game.chatScreen.popToChat = [this] { emit returnToChat(); };
  game.onLanguageChanged = [this] {
    emit languageChanged();
    emit settingsChanged();
  };
  game.launch();
  // The language override comes after launch and replaces what launch left in progress. It is
  // saved only when it is supported and differs, so the chat screen loads after the language is
  // settled.
  if (!setup.language.empty() && isSupportedLanguage(setup.language) &&
      game.progress.lang != setup.language) {
    game.progress.lang = setup.language;
    game.progress.save();
  }
  game.chatScreen.load();
  // The window is active from the start.
  game.appDelegate.didBecomeActive();
}

// The menu is closed while the game still exists. The no-op callbacks keep game teardown from
// emitting signals on a half-destroyed controller. menu_ is released before game_ because it holds
// a reference to the game.
ChatController::~ChatController() {
  menu_->close();
  game_->story.showTyping = [](bool) {};
  game_->onLanguageChanged = [] {};
  menu_.reset();
  game_.reset();
}

bool ChatController::musicOn() const {
  return game_->progress.musicOn;
}
bool ChatController::soundOn() const {
  return game_->progress.soundOn;
}
QString ChatController::language() const {
  return q(game_->progress.lang);
}
int ChatController::endingsFound() const {
  return static_cast<int>(game_->progress.endsOpened.size());
}
double ChatController::textScale() const {
  // The setting is a percentage, so 150 becomes a factor of 1.5.
  return game_->accessibility.textSize() / 100.0;
}
bool ChatController::reduceMotion() const {
  return game_->accessibility.reduceMotion();
}
QString ChatController::scriptError() const {
  // The whole error, with the path, is in the log.
  return game_->chatScreen.scriptError
             ? q(game_->localization.localizedString("notice_story_unreadable"))
             : QString();
}

QUrl ChatController::image(const QString& name) const {
  // Phone images are drawn at three pixels per point; Qt sizes "@3x" files in points.
  const auto folder = resourceRoot() / "images";
  auto file = folder / (s(name) + "@3x.png");
  std::error_code missing;
  // The error_code overload turns a filesystem error into "missing" instead of throwing. The plain
  // file's URL is returned even if that file does not exist either.
  if (!std::filesystem::exists(file, missing)) file = folder / (s(name) + ".png");
  return QUrl::fromLocalFile(QFileInfo(QString::fromStdString(file.string())).absoluteFilePath());
}

QIcon ChatController::icon() {
  QIcon icon;
  // One resource per size. For example, 48 gives ":/icons/48x48/apps/org.korvale.Korvale.png",
  // registered at 48 by 48.
  for (const int size : kIconSizes) {
    icon.addFile(QStringLiteral(":/icons/%1x%1/apps/org.korvale.Korvale.png").arg(size),
                 QSize(size, size));
  }
  return icon;
}

QColor ChatController::colour(const QString& text) const {
  // Parse problems are reported through the game's diagnostics; the double components are narrowed
  // to float for fromRgbF.
  const Rgba c = colourFromString(s(text), game_->diagnostics);
  return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                          static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

void ChatController::willAppear() {
  game_->chatScreen.willAppear();
}
void ChatController::didAppear() {
  game_->chatScreen.didAppear();
}
void ChatController::didDisappear() {
  game_->chatScreen.didDisappear();
}

void ChatController::windowVisibilityChanged(bool visible) {
  // inBackground_ makes the delegate see one call per transition: repeated hides, or shows while
  // already active, do nothing.
  if (!visible && !inBackground_) {
    inBackground_ = true;
    game_->appDelegate.didEnterBackground();
  } else if (visible && inBackground_) {
    inBackground_ = false;
    game_->appDelegate.didBecomeActive();
  }
}

void ChatController::applicationWillTerminate() {
  // Quitting takes the same path as hiding the window; if it is already in the background, nothing
  // more runs.
  windowVisibilityChanged(false);
}

void ChatController::tapChat() {
  game_->chatScreen.tap();
}

void ChatController::scrolled(double contentHeight, double contentY, double viewHeight,
                              double footerHeight) {
  game_->chatScreen.scrolled(contentHeight, contentY, viewHeight, footerHeight);
}

void ChatController::replySwipeChanged(bool open) {
  game_->chatScreen.replySwipeChanged(open);
}

void ChatController::chooseReply(int row) {
  // Only a button still on offer can be chosen (a second tap finds the reply).
  const auto phrase = model_.phraseAt(row);
  // The cast filters out rows that are not reply buttons, such as messages or a row index with no
  // phrase.
  const auto* button = dynamic_cast<const Button*>(phrase.get());
  if (button && button->buttonIndex) game_->chatScreen.chooseButton(*button->buttonIndex);
}

QString ChatController::announcement(int row) const {
  const auto phrase = model_.phraseAt(row);
  // Out-of-range rows have no phrase and give an empty announcement.
  if (!phrase) return {};
  const QString text = model_.data(model_.index(row), TranscriptModel::TextRole).toString();
  switch (phrase->phraseType) {
    case Phrase::Type::character:
      return q(game_->localization.localizedString("a11y_character")) + QStringLiteral(": ") + text;
    case Phrase::Type::writer:
    case Phrase::Type::end:
      return text;
    default:
      return {};
  }
}

bool ChatController::chooseReplyNumber(int number) {
  const auto offered = game_->story.offeredButtons();
  // The number is 1-based. With three replies offered, 2 picks offered[1], while 0 or 4 return
  // false. The result is also false when chooseButton declines.
  if (number < 1 || number > static_cast<int>(offered.size())) return false;
  const auto& button = offered[static_cast<std::size_t>(number - 1)];
  return button->buttonIndex && game_->chatScreen.chooseButton(*button->buttonIndex);
}

void ChatController::stepTextSize(int steps) {
  auto& settings = game_->accessibility;
  if (steps == 0)
    settings.setTextSize(100);
  else
    settings.stepTextSize(steps);
  // The menu is reloaded so its text-size row shows the new value.
  menu_->reload();
  emit settingsChanged();
}

void ChatController::beginChangeReply(int row) {
  if (const auto phrase = model_.phraseAt(row)) game_->chatScreen.beginChangeReply(phrase);
}

void ChatController::newGamePressed() {
  Game& game = *game_;
  game.playSound(&Sound::playButtonTap);
  // The callback captures the game by reference, so it must not outlive game_.
  game.dialogs.askNewGame([&game] { game.chatCell.onNewGame(); }, false);
}

void ChatController::chooseEpisodePressed() {
  Game& game = *game_;
  game.playSound(&Sound::playButtonTap);
  game.dialogs.chooseEpisode([&game](std::int64_t block) { game.chatCell.onChooseEpisode(block); });
}

void ChatController::changeReplyInfoPressed() {
  game_->playSound(&Sound::playButtonTap);
  game_->dialogs.showChangeReplyInfo();
}

void ChatController::openMenu() {
  game_->playSound(&Sound::playButtonTap);
}

void ChatController::playButtonTap() {
  game_->playSound(&Sound::playButtonTap);
}

void ChatController::menuWillAppear() {
  // The menu is opened once; later appearances reuse it until menuGone closes it.
  if (!menu_->menu()) {
    menu_->open([this] { emit endingsRequested(); }, [this] { emit returnToChat(); });
  }
  menu_->menu()->willAppear();
}

void ChatController::menuRowTapped(const QString& rowName) {
  Menu* menu = menu_->menu();
  if (!menu) return;
  static constexpr std::pair<const char*, Menu::Row> kRows[] = {
      {"companion", Menu::Row::companion},
      {"language", Menu::Row::language},
      {"rewind", Menu::Row::rewind},
      {"endings", Menu::Row::endings},
      {"share", Menu::Row::share},
      {"rate", Menu::Row::rate},
      {"readingSpeed", Menu::Row::readingSpeed},
      {"textSize", Menu::Row::textSize},
  };
  for (const auto& [name, row] : kRows) {
    // An unknown row name selects nothing, but settingsChanged is still emitted below.
    if (rowName == QLatin1String(name)) menu->select(row);
  }
  // The text size and the reading speed change with a tap, not a switch.
  emit settingsChanged();
}

void ChatController::menuSwitchChanged(int tag, bool on) {
  Menu* menu = menu_->menu();
  // The tag is range-checked against the last switch before the cast, so any int from QML maps to
  // a valid SwitchTag.
  if (!menu || tag < 0 || tag > static_cast<int>(Menu::SwitchTag::readAloud)) return;
  menu->stateChanged(static_cast<Menu::SwitchTag>(tag), on);
  emit settingsChanged();
  // Every row's switch state is refreshed, not just the changed row. The guard avoids index(-1)
  // when the menu model is empty.
  if (menu_->rowCount() > 0) {
    emit menu_->dataChanged(menu_->index(0), menu_->index(menu_->rowCount() - 1),
                            {MenuModel::SwitchOnRole});
  }
}

void ChatController::closeMenu() {
  if (Menu* menu = menu_->menu()) menu->closeButtonPressed();
}

void ChatController::menuGone() {
  menu_->close();
}

QVariantList ChatController::endings() const {
  QVariantList list;
  // Without a loaded script, the list is empty.
  if (!game_->story.script) return list;
  const auto found = korvale::endingsFound(*game_->story.script, game_->progress.endsOpened);
  for (std::size_t i = 0; i < found.size(); ++i) {
    list.append(QVariantMap{{"header", q(endingHeader(i, found[i].blockName))},
                            {"text", q(found[i].text)}});
  }
  return list;
}

void ChatController::endingsWillAppear() {
  game_->dialogs.presenter = Dialogs::Screen::endings;
}

void ChatController::closeEndings() {
  game_->playSound(&Sound::playButtonTap);
  emit endingsClosed();
}

void ChatController::present(Popup popup) {
  // Ids start at 1 and only increase, so an id from a closed popup is never reused.
  const int id = nextPopupId_++;
  QVariantMap map;
  map["id"] = id;
  map["kind"] = kindName(popup.kind);
  map["title"] = q(popup.title);
  map["message"] = q(popup.message);
  map["screen"] = q(popup.screen);
  QVariantList lines;
  for (const auto& line : popup.lines) lines.append(q(line));
  map["lines"] = lines;
  map["buttons"] = buttonList(popup.buttons);
  map["choices"] = buttonList(popup.choices, popup.chosen);
  map["image"] = popup.image.empty() ? QUrl() : image(q(popup.image));
  map["width"] = popup.width;
  map["screenWidthShare"] = popup.screenWidthShare;
  map["stacked"] = popup.buttonsStacked;
  map["closesOnTapOutside"] = popup.closesOnTapOutside;
  // The popups' colours, as the game set them at launch: title, default,
  // destructive and cancel buttons.
  QVariantMap colours;
  // Empty colour strings are left out of the map instead of being parsed.
  const auto put = [&](const char* role, const std::string& text) {
    if (!text.empty()) colours[role] = colour(q(text));
  };
  put("title", popup.appearance.titleColour);
  put("defaultButton", popup.appearance.defaultButtonColour);
  put("destructiveButton", popup.appearance.destructiveButtonColour);
  put("cancelButton", popup.appearance.cancelButtonColour);
  map["colours"] = colours;
  // The popup is stored before the signal, so a handler that answers synchronously still finds it
  // by id.
  popups_.emplace(id, std::move(popup));
  emit popupRequested(map);
}

// The popup is gone from the controller before anything runs: an action may
// open the next popup, and a popup closes only once.
void ChatController::closePopup(int id,
                                const std::function<const Popup::Button*(const Popup&)>& tapped) {
  const auto it = popups_.find(id);
  if (it == popups_.end()) return;
  Popup popup = std::move(it->second);
  popups_.erase(it);
  emit popupClosed(id);
  // The button's action runs before the completion; a null button or one without an action skips
  // straight to the completion.
  if (const Popup::Button* button = tapped(popup); button && button->action) button->action();
  if (popup.completion) popup.completion();
}

void ChatController::popupButtonTapped(int id, int button) {
  closePopup(id, [button](const Popup& popup) -> const Popup::Button* {
    const auto i = static_cast<std::size_t>(button);
    // An out-of-range index gives no action, but the popup still closes and its completion runs.
    return button >= 0 && i < popup.buttons.size() ? &popup.buttons[i] : nullptr;
  });
}

void ChatController::popupChoiceTapped(int id, int choice) {
  closePopup(id, [choice](const Popup& popup) -> const Popup::Button* {
    const auto i = static_cast<std::size_t>(choice);
    return choice >= 0 && i < popup.choices.size() ? &popup.choices[i] : nullptr;
  });
}

void ChatController::popupDismissed(int id) {
  closePopup(id, [](const Popup&) -> const Popup::Button* { return nullptr; });
}

void ChatController::copy(const std::string& text) {
  auto* clipboard = QGuiApplication::clipboard();
  // Without a clipboard, nothing is copied and no confirmation is shown.
  if (!clipboard) return;
  clipboard->setText(q(text));
  emit confirmed(strings_->text(QStringLiteral("copied")));
}

void ChatController::linkNotOpened(const std::string& url) {
  // The address is the player's to know: they can open it themselves.
  const std::string text = game_->localization.localizedString("link_not_opened") + "\n" + url;
  diagnostics_.report(text);
  addNotice(q(text));
}

void ChatController::addNotice(const QString& text, const std::string& key) {
  // A notice that settles an earlier one takes its place: "saving works
  // again" is the news, not a second notice behind "saving failed".
  static const std::map<std::string_view, std::string_view> kSettles = {
      {"notice_saving_works_again", "notice_saving_failed"}};
  // Only keys listed here replace anything; all others, including the empty key of plain reports,
  // are appended.
  const auto settles = kSettles.find(key);
  if (settles != kSettles.end()) {
    // The search runs newest first, so only the latest matching notice is replaced. For example,
    // notices [saving_failed, other] followed by saving_works_again become [works-again text,
    // other]. With no match, the notice is appended.
    for (std::size_t i = noticeKeys_.size(); i-- > 0;) {
      if (noticeKeys_[i] != settles->second) continue;
      notices_[static_cast<qsizetype>(i)] = text;
      noticeKeys_[i] = key;
      emit noticesChanged();
      return;
    }
  }
  notices_.append(text);
  noticeKeys_.push_back(key);
  emit noticesChanged();
}

void ChatController::report(const std::string& message) {
  // Paths, numbers, English: for the log (and an author). What the player
  // must know comes through tellPlayer.
  diagnostics_.report(message);
  // Reports reach the notice list only when showReports_ was set in the Setup.
  if (showReports_) addNotice(q(message));
}

void ChatController::tellPlayer(std::string_view notice, const std::string& details) {
  diagnostics_.report(details);
  // When game_ is unset, the key itself is shown instead of a localized text; the key is kept so a
  // later notice can replace this one.
  addNotice(q(game_ ? game_->localization.localizedString(notice) : std::string(notice)),
            std::string(notice));
}

void ChatController::dismissNotice(int index) {
  // Negative and past-the-end indices are ignored. Both lists are erased at the same index so they
  // stay aligned.
  if (index < 0 || index >= notices_.size()) return;
  notices_.removeAt(index);
  noticeKeys_.erase(noticeKeys_.begin() + index);
  emit noticesChanged();
}

}  // namespace korvale
