#pragma once

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/Game.h"
#include "platform/Services.h"
#include "ui/TranscriptModel.h"

namespace korvale {

// The one object QML talks to: it owns the chat list and the game, turns
// taps into story actions, and hands popups to QML to draw. The application
// makes it and hands it to the window; C++ never reaches into QML items and
// QML listens to its signals.
class ChatController : public QObject, public Presenter {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application makes the chat controller.")
  Q_PROPERTY(korvale::TranscriptModel* transcript READ transcript CONSTANT)
  Q_PROPERTY(bool typing READ typing NOTIFY typingChanged)
  Q_PROPERTY(bool musicOn READ musicOn WRITE setMusicOn NOTIFY settingsChanged)
  Q_PROPERTY(bool soundOn READ soundOn WRITE setSoundOn NOTIFY settingsChanged)
  Q_PROPERTY(QString language READ language NOTIFY settingsChanged)
  Q_PROPERTY(int endingsFound READ endingsFound NOTIFY settingsChanged)
  Q_PROPERTY(QString scriptError READ scriptError CONSTANT)

 public:
  // What the game runs on; the caller keeps every piece alive.
  struct Setup {
    EventLoop& loop;
    SettingsStore& store;
    Clock& clock;
    Diagnostics& diagnostics;
    AudioBackend* audio = nullptr;
    AnalyticsSink* analytics = nullptr;
    UrlOpener* urlOpener = nullptr;
    NotificationCenter* notifications = nullptr;  // none: no reminders, no question
    RemoteConfigSource* remoteConfig = nullptr;   // none: no remote configuration
    CrashReporting* crashReporting = nullptr;     // none: no crash reports
    // The script text of a language; none: the bundled scripts.
    std::function<std::string(const std::string& lang)> scriptSource = nullptr;
  };

  // Makes the game and launches it; the chat screen loads at once.
  explicit ChatController(const Setup& setup, QObject* parent = nullptr);
  ~ChatController() override;

  Game& game() { return *game_; }

  TranscriptModel* transcript() { return &model_; }
  bool typing() const { return typing_; }
  bool musicOn() const;
  bool soundOn() const;
  void setMusicOn(bool on);
  void setSoundOn(bool on);
  QString language() const;
  int endingsFound() const;
  QString scriptError() const;

  // Texts, images and colours for QML.
  Q_INVOKABLE QString text(const QString& key) const;
  Q_INVOKABLE QString upper(const QString& key) const;
  Q_INVOKABLE QUrl image(const QString& name) const;
  Q_INVOKABLE QColor colour(const QString& text) const;
  Q_INVOKABLE QString languageName(const QString& code) const;

  // The chat screen's life and the player's gestures.
  Q_INVOKABLE void willAppear();
  Q_INVOKABLE void didAppear();
  Q_INVOKABLE void didDisappear();
  Q_INVOKABLE void windowVisibilityChanged(bool visible);
  // The application quits: as on a phone, the game goes to the background
  // first (reminders are left, counters saved).
  void applicationWillTerminate();
  Q_INVOKABLE void tapChat();
  Q_INVOKABLE void dragged(double contentHeight, double contentY, double viewHeight, double footerHeight);
  Q_INVOKABLE void replySwipeChanged(bool open);
  Q_INVOKABLE void chooseReply(int row);
  Q_INVOKABLE void beginChangeReply(int row);
  Q_INVOKABLE void newGamePressed();
  Q_INVOKABLE void chooseEpisodePressed();
  Q_INVOKABLE void changeReplyInfoPressed();
  Q_INVOKABLE void openMenu();
  Q_INVOKABLE void setLanguage(const QString& code);
  Q_INVOKABLE void playButtonTap();
  Q_INVOKABLE void playMenuTap();
  Q_INVOKABLE void playSwitch();

  // Popups drawn by QML: a button tapped, or closed another way.
  Q_INVOKABLE void popupButtonTapped(int id, int button);
  Q_INVOKABLE void popupDismissed(int id);

  void present(Popup popup) override;

 signals:
  void typingChanged();
  void settingsChanged();
  void popupRequested(const QVariantMap& popup);
  void popupClosed(int id);
  void returnToChat();

 private:
  TranscriptModel model_;
  std::unique_ptr<Game> game_;
  std::map<int, Popup> popups_;
  int nextPopupId_ = 1;
  bool typing_ = false;
  bool inBackground_ = false;
};

}  // namespace korvale
