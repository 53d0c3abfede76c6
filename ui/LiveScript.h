#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>

#include "platform/Diagnostics.h"

namespace korvale {

class Game;

// A story script played from a file instead of the bundled one, for its
// author: with `watch`, every save of the file reloads the story and replays
// the player to where they were. What goes wrong meanwhile (a file that
// cannot be read or played, a place the new text no longer leads to) is
// passed on to the diagnostics it wraps and, while watching, shown in a
// popup over the chat; the last version that could be played plays on.
class LiveScript final : public QObject, public Diagnostics {
  Q_OBJECT

 public:
  // Reads the file; `error` says why when it cannot.
  LiveScript(const QString& path, Diagnostics& diagnostics, QObject* parent = nullptr);

  std::optional<std::string> error() const { return error_; }
  // The script text for the game: the file's, whatever the language.
  std::function<std::string(const std::string& lang)> source() const;

  // Reloads `game` each time the file has been saved and has settled for
  // `settleMs` (an editor may write it in several steps).
  void watch(Game& game, int settleMs = 150);
  QStringList watchedPaths() const { return watcher_.files() + watcher_.directories(); }

  void report(const std::string& message) override;
  void log(const std::string& message) override { diagnostics_.log(message); }

  // The file, or its folder, changed on disk.
  void fileChanged();

 private:
  void reload();

  QString path_;
  Diagnostics& diagnostics_;
  std::string text_;  // the text in play
  std::optional<std::string> error_;
  // What the file held at the last look.
  std::string seenText_;
  std::optional<std::string> seenError_;
  Game* game_ = nullptr;
  QFileSystemWatcher watcher_;
  QTimer settle_;
};

}  // namespace korvale
