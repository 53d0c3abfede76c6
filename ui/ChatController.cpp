#include "ui/ChatController.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QVariantList>

#include <set>

#include "app/ChatScreen.h"
#include "app/Dialogs.h"
#include "app/Hooks.h"
#include "app/Localization.h"
#include "app/Sound.h"
#include "app/UserAnalytics.h"
#include "chat/ColourString.h"
#include "chat/TableViewPhrases.h"
#include "engine/Block.h"
#include "engine/Phrase.h"
#include "engine/Resources.h"
#include "engine/Script.h"
#include "engine/Story.h"
#include "platform/VirtualEventLoop.h"
#include "progress/Progress.h"
#include "ui/GameSetup.h"

namespace korvale {

EventLoop* GameSetup::loop = nullptr;
VirtualEventLoop* GameSetup::virtualLoop = nullptr;
std::function<std::string(const std::string&)> GameSetup::scriptSource;

namespace {
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string s(const QString& text) { return text.toStdString(); }

TableViewPhrases* currentTranscript() {
  return Script::shared ? dynamic_cast<TableViewPhrases*>(Script::shared->tableViewPhrases.get())
                        : nullptr;
}
}  // namespace

ChatController::ChatController(QObject* parent) : QObject(parent) {
  Story::loop = GameSetup::loop;
  if (!Progress::shared) Progress::load();
  screen_ = std::make_unique<ChatScreen>(model_);
  if (GameSetup::scriptSource) screen_->scriptSource = GameSetup::scriptSource;
  Story::showTyping = [this](bool on) {
    if (typing_ == on) return;
    typing_ = on;
    emit typingChanged();
  };
  Dialogs::presenterPort = this;
  screen_->popToChat = [this] { emit returnToChat(); };
  AppHooks::onLanguageChanged = [this] { emit settingsChanged(); };
  screen_->load();
}

ChatController::~ChatController() {
  Story::clearStory();
  Story::showTyping = [](bool) {};
  Dialogs::presenterPort = nullptr;
  Script::shared.reset();
}

namespace {
ChatController* madeByMain = nullptr;
}

void ChatController::setInstance(ChatController* controller) { madeByMain = controller; }

ChatController* ChatController::create(QQmlEngine*, QJSEngine*) {
  if (madeByMain) {
    QQmlEngine::setObjectOwnership(madeByMain, QQmlEngine::CppOwnership);
    return madeByMain;
  }
  auto* controller = new ChatController(nullptr);
  QQmlEngine::setObjectOwnership(controller, QQmlEngine::JavaScriptOwnership);
  return controller;
}

bool ChatController::musicOn() const { return Progress::shared && Progress::shared->musicOn; }
bool ChatController::soundOn() const { return Progress::shared && Progress::shared->soundOn; }

void ChatController::setMusicOn(bool on) {
  if (!Progress::shared || Progress::shared->musicOn == on) return;
  Progress::shared->musicOn = on;
  Progress::shared->save();
  if (!on) UserAnalytics::logMusicOff();
  playSound(&Sound::updateMusic);
  emit settingsChanged();
}

void ChatController::setSoundOn(bool on) {
  if (!Progress::shared || Progress::shared->soundOn == on) return;
  Progress::shared->soundOn = on;
  Progress::shared->save();
  if (!on) UserAnalytics::logSoundOff();
  emit settingsChanged();
}

QString ChatController::language() const { return Progress::shared ? q(Progress::shared->lang) : QString(); }
int ChatController::endingsFound() const {
  return Progress::shared ? static_cast<int>(Progress::shared->endsOpened.size()) : 0;
}
QString ChatController::scriptError() const {
  return screen_->scriptError ? q(*screen_->scriptError) : QString();
}

QString ChatController::text(const QString& key) const { return q(localizedString(s(key))); }
QString ChatController::upper(const QString& key) const { return q(localizedUpper(s(key))); }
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
  const Rgba c = colourFromString(s(text));
  return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                          static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

void ChatController::willAppear() { screen_->willAppear(); }
void ChatController::didAppear() { screen_->didAppear(); }
void ChatController::didDisappear() { screen_->didDisappear(); }

void ChatController::windowVisibilityChanged(bool visible) {
  if (!visible && !inBackground_) {
    inBackground_ = true;
    screen_->didEnterBackground();
    if (Sound::shared) Sound::shared->pauseMusic();
    UserAnalytics::saveCounters();
  } else if (visible && inBackground_) {
    inBackground_ = false;
    UserAnalytics::markActive();
    playSound(&Sound::updateMusic);
    screen_->didBecomeActive();
  }
}

void ChatController::tapChat() { screen_->tap(); }

void ChatController::dragged(double contentHeight, double contentY, double viewHeight,
                             double footerHeight) {
  screen_->dragged(contentHeight, contentY, viewHeight, footerHeight);
}

void ChatController::replySwipeChanged(bool open) { screen_->replySwipeChanged(open); }

void ChatController::chooseReply(int row) {
  auto* t = currentTranscript();
  if (!t || row < 0 || row >= static_cast<int>(t->phrases.size())) return;
  // Only a button still on offer can be chosen (a second tap finds the reply).
  const int firstOffered = static_cast<int>(t->phrases.size()) - t->buttonsCount;
  if (row < firstOffered) return;
  auto button = std::dynamic_pointer_cast<Button>(t->phrases[static_cast<std::size_t>(row)]);
  if (!button) return;
  playSound(&Sound::playButtonTap);
  Story::choose(button);
}

void ChatController::beginChangeReply(int row) {
  auto* t = currentTranscript();
  if (!t || row < 0 || row >= static_cast<int>(t->phrases.size())) return;
  screen_->beginChangeReply(t->phrases[static_cast<std::size_t>(row)]);
}

void ChatController::newGamePressed() {
  playSound(&Sound::playButtonTap);
  Dialogs::askNewGame([] { ChatCell::onNewGame(); }, false);
}

void ChatController::chooseEpisodePressed() {
  playSound(&Sound::playButtonTap);
  if (!Script::shared) return;
  // The episodes reached in this game, each once, in the order first reached.
  Popup popup;
  popup.kind = Popup::Kind::screen;
  popup.screen = "ChooseEpisodeController";
  popup.lines = {localizedUpper("choose_episode")};
  popup.buttonsStacked = true;
  popup.closesOnTapOutside = true;
  std::set<std::int64_t> seen;
  for (const auto block : Script::shared->contents) {
    if (block < 0 || block >= static_cast<std::int64_t>(Script::shared->actions.size())) continue;
    if (!seen.insert(block).second) continue;
    const auto& node = static_cast<const Block&>(*Script::shared->actions[static_cast<std::size_t>(block)]);
    popup.buttons.push_back({upperCased(node.name, Progress::shared ? Progress::shared->lang : "en"),
                             Popup::Button::Style::normal,
                             [block] { ChatCell::onChooseEpisode(block); }});
  }
  Dialogs::present(std::move(popup));
}

void ChatController::changeReplyInfoPressed() {
  playSound(&Sound::playButtonTap);
  Popup popup;
  popup.kind = Popup::Kind::screen;
  popup.screen = "ChangeReplyInfoController";
  popup.lines = {localizedUpper("change_reply_title"), localizedString("chandeReplyInfo1"),
                 localizedString("chandeReplyInfo2"), localizedString("change_reply"),
                 localizedString("chandeReplyDescription")};
  popup.closesOnTapOutside = true;
  Dialogs::present(std::move(popup));
}

void ChatController::openMenu() { playSound(&Sound::playButtonTap); }

void ChatController::setLanguage(const QString& code) {
  korvale::setLanguage(s(code));
  emit settingsChanged();
}

void ChatController::playButtonTap() { playSound(&Sound::playButtonTap); }
void ChatController::playMenuTap() { playSound(&Sound::playMenuTap); }
void ChatController::playSwitch() { playSound(&Sound::playSwitch); }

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

QString ChatController::rowKind(int row) const {
  return model_.data(model_.index(row), TranscriptModel::PhraseTypeRole).toString();
}

QString ChatController::rowText(int row) const {
  return model_.data(model_.index(row), TranscriptModel::TextRole).toString();
}

void ChatController::advance(double seconds) {
  if (GameSetup::virtualLoop) GameSetup::virtualLoop->advance(seconds);
}

void ChatController::settle() {
  if (!GameSetup::virtualLoop) return;
  for (int i = 0; i < 100000 && GameSetup::virtualLoop->hasPending(); ++i) GameSetup::virtualLoop->runOne();
}

}  // namespace korvale
