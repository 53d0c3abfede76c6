/*
 * Keeps a script file's text for the game and reloads it when the file or its folder changes. The
 * constructor reads the file once; watch() links a Game and starts watching. From then on every
 * change restarts a single-shot settle timer, and only when it fires does reload() read the file.
 * The text source() serves changes only once the game has accepted the new script.
 */
#include "ui/LiveScript.h"

#include <QFileInfo>

#include "app/Game.h"
#include "engine/Resources.h"

namespace korvale {

LiveScript::LiveScript(const QString& path, Diagnostics& diagnostics, QObject* parent)
    : QObject(parent), path_(QFileInfo(path).absoluteFilePath()), diagnostics_(diagnostics) {
  auto source = readScriptFile(path_.toStdString());
  text_ = std::move(source.text);
  error_ = std::move(source.error);
  seenText_ = text_;
  seenError_ = error_;
  settle_.setSingleShot(true);
  connect(&settle_, &QTimer::timeout, this, &LiveScript::reload);
}

std::function<std::string(const std::string&)> LiveScript::source() const {
  // The lambda captures this, so it must not outlive the LiveScript; it returns text_ as it stands
  // at each call.
  return [this](const std::string&) { return text_; };
}

void LiveScript::watch(Game& game, int settleMs) {
  game_ = &game;
  settle_.setInterval(settleMs);
  // The folder too: an editor that saves by replacing the file makes the
  // watch on the file itself lapse.
  watcher_.addPath(path_);
  watcher_.addPath(QFileInfo(path_).absolutePath());
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &LiveScript::fileChanged);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &LiveScript::fileChanged);
}

void LiveScript::fileChanged() {
  if (!game_) return;
  // Re-adds the file once an editor's replacement exists, since the watch on the old one has
  // lapsed.
  if (!watcher_.files().contains(path_) && QFileInfo::exists(path_)) watcher_.addPath(path_);
  // Restarting the timer collapses a burst of writes into one reload, settleMs after the last.
  settle_.start();
}

void LiveScript::reload() {
  auto source = readScriptFile(path_.toStdString());
  // The folder changed, not this file, or nothing new since the last look.
  if (source.text == seenText_ && source.error == seenError_) return;
  // Recorded even when the new text fails, so the same broken save is reported only once.
  seenText_ = source.text;
  seenError_ = source.error;
  auto why = source.error;
  // game_ is set here, since only fileChanged() starts the timer and it returns early until
  // watch() runs.
  if (!why) why = game_->chatScreen.reloadScript(source.text);
  if (why) {
    report(QFileInfo(path_).fileName().toStdString() + " cannot be played: " + *why +
           ". The last version that could be played plays on.");
    return;
  }
  text_ = std::move(source.text);
}

void LiveScript::report(const std::string& message) {
  diagnostics_.report(message);
  if (game_) game_->dialogs.showInfo(QFileInfo(path_).fileName().toStdString(), message);
}

}  // namespace korvale
