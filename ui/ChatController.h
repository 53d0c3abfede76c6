#pragma once

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>

#include "platform/Services.h"
#include "ui/TranscriptModel.h"

class QQmlEngine;
class QJSEngine;

namespace korvale {

class ChatScreen;

// The one object QML talks to: it owns the chat screen's rules and the chat
// list, turns taps into story actions, and hands popups to QML to draw.
// C++ never reaches into QML items; QML listens to its signals.
class ChatController : public QObject, public Presenter {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(korvale::TranscriptModel* transcript READ transcript CONSTANT)
  Q_PROPERTY(bool typing READ typing NOTIFY typingChanged)
  Q_PROPERTY(bool musicOn READ musicOn WRITE setMusicOn NOTIFY settingsChanged)
  Q_PROPERTY(bool soundOn READ soundOn WRITE setSoundOn NOTIFY settingsChanged)
  Q_PROPERTY(QString language READ language NOTIFY settingsChanged)
  Q_PROPERTY(int endingsFound READ endingsFound NOTIFY settingsChanged)
  Q_PROPERTY(QString scriptError READ scriptError CONSTANT)

 public:
  // No default constructor: QML must take the instance through create().
  explicit ChatController(QObject* parent);
  ~ChatController() override;
  // QML's singleton: the one main made, or a new one (tests).
  static ChatController* create(QQmlEngine*, QJSEngine*);
  static void setInstance(ChatController* controller);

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

  // The kind and text of a row, for tests and tools.
  Q_INVOKABLE QString rowKind(int row) const;
  Q_INVOKABLE QString rowText(int row) const;

  // Tests only: moves the virtual clock on (nothing happens without one).
  Q_INVOKABLE void advance(double seconds);
  // Tests only: lets every pending pause and jump happen.
  Q_INVOKABLE void settle();

  void present(Popup popup) override;

 signals:
  void typingChanged();
  void settingsChanged();
  void popupRequested(const QVariantMap& popup);
  void popupClosed(int id);
  void returnToChat();

 private:
  TranscriptModel model_;
  std::unique_ptr<ChatScreen> screen_;
  std::map<int, Popup> popups_;
  int nextPopupId_ = 1;
  bool typing_ = false;
  bool inBackground_ = false;
};

}  // namespace korvale
