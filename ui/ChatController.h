#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/Game.h"
#include "platform/Diagnostics.h"
#include "platform/Services.h"
#include "ui/MenuModel.h"
#include "ui/Strings.h"
#include "ui/TranscriptModel.h"

namespace korvale {

// The one object QML talks to: it owns the chat list, the menu's rows and
// the game, turns taps into the core's actions, and hands popups to QML to
// draw. The application makes it and hands it to the window; C++ never
// reaches into QML items and QML listens to its signals.
class ChatController : public QObject, public Presenter, public Clipboard, public Diagnostics {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application makes the chat controller.")
  Q_PROPERTY(korvale::TranscriptModel* transcript READ transcript CONSTANT)
  Q_PROPERTY(korvale::MenuModel* menu READ menu CONSTANT)
  // Notified on every change of language: bindings that read a text through
  // it are evaluated again.
  Q_PROPERTY(korvale::Strings* strings READ strings NOTIFY languageChanged)
  Q_PROPERTY(QString language READ language NOTIFY languageChanged)
  Q_PROPERTY(bool typing READ typing NOTIFY typingChanged)
  Q_PROPERTY(bool musicOn READ musicOn NOTIFY settingsChanged)
  Q_PROPERTY(bool soundOn READ soundOn NOTIFY settingsChanged)
  Q_PROPERTY(int endingsFound READ endingsFound NOTIFY settingsChanged)
  // The text size as a factor of the usual one (0.75 to 2), and whether
  // animations become plain fades: both kept in the settings.
  Q_PROPERTY(double textScale READ textScale NOTIFY settingsChanged)
  Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY settingsChanged)
  Q_PROPERTY(QString scriptError READ scriptError CONSTANT)
  // What went wrong at run time and was not yet dismissed, oldest first.
  Q_PROPERTY(QStringList notices READ notices NOTIFY noticesChanged)

 public:
  // What the game runs on; the caller keeps every piece alive.
  struct Setup {
    EventLoop& loop;
    SettingsStore& store;
    Clock& clock;
    // The log: every report, and the details of what the player is told.
    Diagnostics& diagnostics;
    AudioBackend* audio = nullptr;
    AnalyticsSink* analytics = nullptr;
    UrlOpener* urlOpener = nullptr;
    NotificationCenter* notifications = nullptr;  // none: no reminders, no question
    RemoteConfigSource* remoteConfig = nullptr;   // none: no remote configuration
    CrashReporting* crashReporting = nullptr;     // none: no crash reports
    SpeechSynthesizer* speech = nullptr;          // none: no reading aloud
    // The script text of a language; none: the bundled scripts.
    std::function<std::string(const std::string& lang)> scriptSource = nullptr;
    // A language to play in from now on ("en", "ru"); empty: the saved one.
    std::string language = {};
    // The notice shows the log's reports as well: for an author playing a
    // script of theirs, who can act on them; a player is told only what is
    // theirs to know.
    bool showReports = false;
    // The script is an author's draft (--script): see ChatScreen::authorsScript.
    bool authorsScript = false;
  };

  // Makes the game and launches it; the chat screen loads at once.
  explicit ChatController(const Setup& setup, QObject* parent = nullptr);
  ~ChatController() override;

  Game& game() { return *game_; }

  TranscriptModel* transcript() { return &model_; }
  MenuModel* menu() { return menu_.get(); }
  Strings* strings() { return strings_.get(); }
  bool typing() const { return typing_; }
  bool musicOn() const;
  bool soundOn() const;
  QString language() const;
  int endingsFound() const;
  double textScale() const;
  bool reduceMotion() const;
  QString scriptError() const;
  QStringList notices() const { return notices_; }

  // Images and colours for QML.
  Q_INVOKABLE QUrl image(const QString& name) const;
  // The game's icon, for its windows and the desktop's task switcher: the
  // desktop icon's hicolor sizes, each drawn for its size (a window manager
  // is given every one, and the X server refuses a 512-pixel picture).
  static QIcon icon();
  static constexpr std::array<int, 7> kIconSizes{16, 24, 32, 48, 64, 128, 256};
  Q_INVOKABLE QColor colour(const QString& text) const;

  // The chat screen's life and the player's gestures.
  Q_INVOKABLE void willAppear();
  Q_INVOKABLE void didAppear();
  Q_INVOKABLE void didDisappear();
  Q_INVOKABLE void windowVisibilityChanged(bool visible);
  // The application quits: as on a phone, the game goes to the background
  // first (reminders are left, counters saved).
  void applicationWillTerminate();
  Q_INVOKABLE void tapChat();
  Q_INVOKABLE void scrolled(double contentHeight, double contentY, double viewHeight,
                            double footerHeight);
  Q_INVOKABLE void replySwipeChanged(bool open);
  Q_INVOKABLE void chooseReply(int row);
  // What a screen reader says of a new row as it arrives: a message with
  // its speaker, the narrator's line as it is; empty for the player's own
  // replies and the controls.
  Q_INVOKABLE QString announcement(int row) const;
  // The reply with this number (1 for the first on offer), from the keyboard;
  // false when there is none.
  Q_INVOKABLE bool chooseReplyNumber(int number);
  // The text one step larger (+1) or smaller (-1); 0 goes back to 100%.
  Q_INVOKABLE void stepTextSize(int steps);
  Q_INVOKABLE void beginChangeReply(int row);
  Q_INVOKABLE void newGamePressed();
  Q_INVOKABLE void chooseEpisodePressed();
  Q_INVOKABLE void changeReplyInfoPressed();
  Q_INVOKABLE void openMenu();
  // Shows the menu over the chat, as the menu button does (for pictures).
  void showMenu() { emit menuRequested(); }
  Q_INVOKABLE void playButtonTap();

  // The menu: its screen appears, a row is tapped, a switch changed, closed.
  Q_INVOKABLE void menuWillAppear();
  Q_INVOKABLE void menuRowTapped(const QString& rowName);
  Q_INVOKABLE void menuSwitchChanged(int tag, bool on);
  Q_INVOKABLE void closeMenu();
  Q_INVOKABLE void menuGone();

  // The endings list: the endings found, as [{header, text}], read once
  // when the list opens.
  Q_INVOKABLE QVariantList endings() const;
  Q_INVOKABLE void endingsWillAppear();
  Q_INVOKABLE void closeEndings();

  // Popups drawn by QML: a button or a row of its own tapped, or closed
  // another way (a tap outside, a swipe).
  Q_INVOKABLE void popupButtonTapped(int id, int button);
  Q_INVOKABLE void popupChoiceTapped(int id, int choice);
  Q_INVOKABLE void popupDismissed(int id);

  Q_INVOKABLE void dismissNotice(int index);
  // A page the desktop could not open (no browser): the notice says so and
  // shows its address.
  void linkNotOpened(const std::string& url);

  void present(Popup popup) override;
  void copy(const std::string& text) override;
  // To the log only.
  void report(const std::string& message) override;
  void log(const std::string& message) override { diagnostics_.log(message); }
  // The player sees the notice in the game's language; the log gets the rest.
  void tellPlayer(std::string_view notice, const std::string& details) override;

 signals:
  void typingChanged();
  void settingsChanged();
  void languageChanged();
  void noticesChanged();
  void popupRequested(const QVariantMap& popup);
  void popupClosed(int id);
  // Back to the chat, from wherever the window is.
  void returnToChat();
  void menuRequested();
  // From the menu to the endings list, and back.
  void endingsRequested();
  void endingsClosed();
  // A short confirmation to show for a moment ("Copied").
  void confirmed(const QString& text);

 private:
  // Shows a notice; `key` names its text (empty for a plain report).
  void addNotice(const QString& text, const std::string& key = {});
  void closePopup(int id, const std::function<const Popup::Button*(const Popup&)>& tapped);

  Diagnostics& diagnostics_;
  bool showReports_ = false;
  TranscriptModel model_;
  QStringList notices_;
  // The string-table key of each notice shown, in the same order.
  std::vector<std::string> noticeKeys_;
  std::unique_ptr<Game> game_;
  std::unique_ptr<Strings> strings_;
  std::unique_ptr<MenuModel> menu_;
  std::map<int, Popup> popups_;
  int nextPopupId_ = 1;
  bool typing_ = false;
  bool inBackground_ = false;
};

}  // namespace korvale
