#include "ui/ChatController.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QVariantList>

#include <set>

#include "chat/ColourString.h"
#include "chat/TableViewPhrases.h"
#include "engine/Block.h"
#include "engine/Phrase.h"
#include "engine/Resources.h"
#include "engine/Script.h"

namespace korvale {

namespace {
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string s(const QString& text) { return text.toStdString(); }
}  // namespace

ChatController::ChatController(const Setup& setup, QObject* parent) : QObject(parent) {
  GameServices services(setup.loop, setup.store, model_, setup.clock, setup.diagnostics);
  services.audio = setup.audio;
  services.presenter = this;
  services.analytics = setup.analytics;
  services.urlOpener = setup.urlOpener;
  services.notifications = setup.notifications;
  services.remoteConfig = setup.remoteConfig;
  services.crashReporting = setup.crashReporting;
  game_ = std::make_unique<Game>(services);
  model_.attach(*game_);
  Game& game = *game_;
  if (setup.scriptSource) game.chatScreen.scriptSource = setup.scriptSource;
  game.story.showTyping = [this](bool on) {
    if (typing_ == on) return;
    typing_ = on;
    emit typingChanged();
  };
  game.chatScreen.popToChat = [this] { emit returnToChat(); };
  game.onLanguageChanged = [this] { emit settingsChanged(); };
  game.launch();
  game.chatScreen.load();
  // The window is active from the start.
  game.appDelegate.didBecomeActive();
}

ChatController::~ChatController() {
  game_->story.showTyping = [](bool) {};
  game_->onLanguageChanged = [] {};
  game_.reset();
}

bool ChatController::musicOn() const { return game_->progress.musicOn; }
bool ChatController::soundOn() const { return game_->progress.soundOn; }

void ChatController::setMusicOn(bool on) {
  Progress& progress = game_->progress;
  if (progress.musicOn == on) return;
  progress.musicOn = on;
  progress.save();
  if (!on) game_->userAnalytics.logMusicOff();
  game_->playSound(&Sound::updateMusic);
  emit settingsChanged();
}

void ChatController::setSoundOn(bool on) {
  Progress& progress = game_->progress;
  if (progress.soundOn == on) return;
  progress.soundOn = on;
  progress.save();
  if (!on) game_->userAnalytics.logSoundOff();
  emit settingsChanged();
}

QString ChatController::language() const { return q(game_->progress.lang); }
int ChatController::endingsFound() const { return static_cast<int>(game_->progress.endsOpened.size()); }
QString ChatController::scriptError() const {
  const auto& error = game_->chatScreen.scriptError;
  return error ? q(*error) : QString();
}

QString ChatController::text(const QString& key) const {
  return q(game_->localization.localizedString(s(key)));
}
QString ChatController::upper(const QString& key) const {
  return q(game_->localization.localizedUpper(s(key)));
}
QString ChatController::languageName(const QString& code) const {
  const auto& names = languageNames();
  const auto it = names.find(s(code));
  return it == names.end() ? code : q(it->second);
}

QUrl ChatController::image(const QString& name) const {
  // Phone images are drawn at three pixels per point; Qt sizes "@3x" files in points.
  const auto folder = resourceRoot() / "images";
  auto file = folder / (s(name) + "@3x.png");
  std::error_code missing;
  if (!std::filesystem::exists(file, missing)) file = folder / (s(name) + ".png");
  return QUrl::fromLocalFile(QFileInfo(QString::fromStdString(file.string())).absoluteFilePath());
}

QColor ChatController::colour(const QString& text) const {
  const Rgba c = colourFromString(s(text), game_->diagnostics);
  return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                          static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

void ChatController::willAppear() { game_->chatScreen.willAppear(); }
void ChatController::didAppear() { game_->chatScreen.didAppear(); }
void ChatController::didDisappear() { game_->chatScreen.didDisappear(); }

void ChatController::windowVisibilityChanged(bool visible) {
  if (!visible && !inBackground_) {
    inBackground_ = true;
    game_->appDelegate.didEnterBackground();
  } else if (visible && inBackground_) {
    inBackground_ = false;
    game_->appDelegate.didBecomeActive();
  }
}

void ChatController::applicationWillTerminate() { windowVisibilityChanged(false); }

void ChatController::tapChat() { game_->chatScreen.tap(); }

void ChatController::dragged(double contentHeight, double contentY, double viewHeight,
                             double footerHeight) {
  game_->chatScreen.dragged(contentHeight, contentY, viewHeight, footerHeight);
}

void ChatController::replySwipeChanged(bool open) { game_->chatScreen.replySwipeChanged(open); }

void ChatController::chooseReply(int row) {
  // Only a button still on offer can be chosen (a second tap finds the reply).
  const auto phrase = model_.phraseAt(row);
  const auto* button = dynamic_cast<const Button*>(phrase.get());
  if (button && button->buttonIndex) game_->chatScreen.chooseButton(*button->buttonIndex);
}

void ChatController::beginChangeReply(int row) {
  if (const auto phrase = model_.phraseAt(row)) game_->chatScreen.beginChangeReply(phrase);
}

void ChatController::newGamePressed() {
  Game& game = *game_;
  game.playSound(&Sound::playButtonTap);
  game.dialogs.askNewGame([&game] { game.chatCell.onNewGame(); }, false);
}

void ChatController::chooseEpisodePressed() {
  Game& game = *game_;
  game.playSound(&Sound::playButtonTap);
  if (!game.story.script) return;
  const Script& script = *game.story.script;
  // The episodes reached in this game, each once, in the order first reached.
  Popup popup;
  popup.kind = Popup::Kind::screen;
  popup.screen = "ChooseEpisodeController";
  popup.lines = {game.localization.localizedUpper("choose_episode")};
  popup.buttonsStacked = true;
  popup.closesOnTapOutside = true;
  std::set<std::int64_t> seen;
  for (const auto block : script.contents) {
    if (block < 0 || block >= static_cast<std::int64_t>(script.actions.size())) continue;
    if (!seen.insert(block).second) continue;
    const auto& node = static_cast<const Block&>(*script.actions[static_cast<std::size_t>(block)]);
    popup.buttons.push_back({upperCased(node.name, game.progress.lang), Popup::Button::Style::normal,
                             [&game, block] { game.chatCell.onChooseEpisode(block); }});
  }
  game.dialogs.present(std::move(popup));
}

void ChatController::changeReplyInfoPressed() {
  Game& game = *game_;
  game.playSound(&Sound::playButtonTap);
  Localization& l = game.localization;
  Popup popup;
  popup.kind = Popup::Kind::screen;
  popup.screen = "ChangeReplyInfoController";
  popup.lines = {l.localizedUpper("change_reply_title"), l.localizedString("chandeReplyInfo1"),
                 l.localizedString("chandeReplyInfo2"), l.localizedString("change_reply"),
                 l.localizedString("chandeReplyDescription")};
  popup.closesOnTapOutside = true;
  game.dialogs.present(std::move(popup));
}

void ChatController::openMenu() { game_->playSound(&Sound::playButtonTap); }

void ChatController::setLanguage(const QString& code) {
  game_->setLanguage(s(code));
  emit settingsChanged();
}

void ChatController::playButtonTap() { game_->playSound(&Sound::playButtonTap); }
void ChatController::playMenuTap() { game_->playSound(&Sound::playMenuTap); }
void ChatController::playSwitch() { game_->playSound(&Sound::playSwitch); }

void ChatController::present(Popup popup) {
  const int id = nextPopupId_++;
  QVariantMap map;
  map["id"] = id;
  map["kind"] = popup.kind == Popup::Kind::message   ? "message"
                : popup.kind == Popup::Kind::promotion ? "promotion"
                                                       : "screen";
  map["title"] = q(popup.title);
  map["message"] = q(popup.message);
  map["screen"] = q(popup.screen);
  QVariantList lines;
  for (const auto& line : popup.lines) lines.append(q(line));
  map["lines"] = lines;
  QVariantList buttons;
  for (const auto& button : popup.buttons) {
    buttons.append(QVariantMap{{"title", q(button.title)},
                               {"cancel", button.style == Popup::Button::Style::cancel}});
  }
  map["buttons"] = buttons;
  map["width"] = popup.width;
  map["stacked"] = popup.buttonsStacked;
  map["closesOnTapOutside"] = popup.closesOnTapOutside;
  // The popups' colours, as the game set them at launch: title, default,
  // destructive and cancel buttons.
  QVariantMap colours;
  const auto put = [&](const char* role, const std::string& text) {
    if (!text.empty()) colours[role] = colour(q(text));
  };
  put("title", popup.appearance.titleColour);
  put("defaultButton", popup.appearance.defaultButtonColour);
  put("destructiveButton", popup.appearance.destructiveButtonColour);
  put("cancelButton", popup.appearance.cancelButtonColour);
  map["colours"] = colours;
  popups_.emplace(id, std::move(popup));
  emit popupRequested(map);
}

void ChatController::popupButtonTapped(int id, int button) {
  const auto it = popups_.find(id);
  if (it == popups_.end()) return;
  Popup popup = std::move(it->second);
  popups_.erase(it);
  emit popupClosed(id);
  if (button >= 0 && button < static_cast<int>(popup.buttons.size()) && popup.buttons[static_cast<std::size_t>(button)].action) {
    popup.buttons[static_cast<std::size_t>(button)].action();
  }
  if (popup.completion) popup.completion();
}

void ChatController::popupDismissed(int id) {
  const auto it = popups_.find(id);
  if (it == popups_.end()) return;
  Popup popup = std::move(it->second);
  popups_.erase(it);
  emit popupClosed(id);
  if (popup.completion) popup.completion();
}

}  // namespace korvale
