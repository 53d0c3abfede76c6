#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "app/Accessibility.h"
#include "app/AppDelegate.h"
#include "app/ChatScreen.h"
#include "app/Dialogs.h"
#include "app/Hooks.h"
#include "app/Localization.h"
#include "app/ReadAloud.h"
#include "app/RateUtils.h"
#include "app/RemoteConfig.h"
#include "app/Sound.h"
#include "app/TANotification.h"
#include "app/UserAnalytics.h"
#include "engine/Story.h"
#include "platform/AudioPlayer.h"
#include "platform/ChatView.h"
#include "platform/Clock.h"
#include "platform/CrashReporting.h"
#include "platform/Diagnostics.h"
#include "platform/EventLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/RemoteConfigSource.h"
#include "platform/Services.h"
#include "platform/SettingsStore.h"
#include "platform/SpeechSynthesizer.h"
#include "progress/Progress.h"

namespace korvale {

// What a game runs on. The caller owns every piece and keeps it alive for
// as long as the game.
struct GameServices {
  GameServices(EventLoop& loop, SettingsStore& store, ChatView& view, Clock& clock,
               Diagnostics& diagnostics)
      : loop(loop), store(store), view(view), clock(clock), diagnostics(diagnostics) {}

  EventLoop& loop;
  SettingsStore& store;
  ChatView& view;
  Clock& clock;
  Diagnostics& diagnostics;
  // Where the background services' troubles go (a configuration that could
  // not be fetched): the log, not the player; none: `diagnostics`.
  Diagnostics* serviceLog = nullptr;
  AudioBackend* audio = nullptr;                // none: the game is silent
  Presenter* presenter = nullptr;               // none: popups are not shown
  AnalyticsSink* analytics = nullptr;           // none: events are dropped
  UrlOpener* urlOpener = nullptr;               // none: links are not opened
  NotificationCenter* notifications = nullptr;  // none: no reminders, nothing to ask
  RemoteConfigSource* remoteConfig = nullptr;   // none: no remote configuration
  CrashReporting* crashReporting = nullptr;     // none: crashes leave nothing
  Clipboard* clipboard = nullptr;               // none: nothing is copied
  SpeechSynthesizer* speech = nullptr;          // none: nothing is read aloud
  // Seeds the game's random draws; none: a fresh seed from the system.
  std::optional<std::uint64_t> seed;
  // The time zone reminders are placed in (an ICU zone id such as
  // "Europe/Moscow"); empty: the system's.
  std::string timeZone;
};

// One player's game: the story in play with its progress record, and
// everything around it — strings, sound, analytics counters, rating state,
// dialogs, the chat screen's rules and the hooks between them. Any number of
// games can live in one process; nothing of one reaches another.
class Game {
 public:
  explicit Game(const GameServices& services);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Launch (AppDelegate::didFinishLaunching): the analytics counters and the
  // saved game are read, the reminders question is put. The chat screen
  // loads after this.
  void launch();

  // Runs a task on the game's loop after the current one, or after a delay;
  // a task still queued when the game goes away is dropped.
  void post(std::function<void()> task);
  void postAfter(double seconds, std::function<void()> task);

  // Calls a sound effect when the game has sound.
  void playSound(void (Sound::*effect)());
  // Opens a link through the platform, if it can.
  void openUrl(const std::string& url);
  // Puts a text on the system clipboard, if there is one.
  void copyToClipboard(const std::string& text);
  // Switches the game's language: saves it and tells onLanguageChanged.
  // Choosing the current language, or one without a story, changes nothing.
  void setLanguage(std::string_view code);
  // Whether the player lets the game leave reminders (the answer to the
  // question at first launch, or the menu's switch). Turning them off takes
  // down the pending ones at once.
  bool remindersAllowed() const;
  void setRemindersAllowed(bool allowed);

  // The remote configuration: fetched when the chat screen loads; once the
  // fetch completes (failed or not), the active values are applied.
  void fetchRemoteConfig();
  void applyRemoteConfig();
  // The companion game's popup over the chat, once ever, to Russian players
  // with more than 30 minutes of play.
  void showDuskwaterPromoIfNeeded();
  static constexpr double kDuskwaterPromoMinutes = 30;
  static constexpr std::string_view kDuskwaterPromoDialogShownKey = "duskwaterPromoDialogShown";

  EventLoop& loop;
  SettingsStore& store;
  ChatView& view;
  Clock& clock;
  Diagnostics& diagnostics;
  UrlOpener* urlOpener;
  AudioBackend* audio;
  NotificationCenter* notificationCenter;
  CrashReporting* crashReporting;
  Clipboard* clipboard;

  // Draws that belong to no story step: ending texts, reminder numbers.
  std::mt19937_64 random;
  Story story;
  // Reading speed, text size, motion: applied to the story as they change.
  Accessibility accessibility;
  Progress progress;
  Localization localization;
  // Speaks the chat when the player turns it on and the platform can.
  ReadAloud readAloud;
  UserAnalytics userAnalytics;
  // Made at launch, when the game has audio.
  std::unique_ptr<Sound> sound;
  RateUtils rateUtils;
  Dialogs dialogs;
  // The reminders, when the platform can leave them.
  std::unique_ptr<TANotification> notifications;
  // The remote configuration, when the game has a source for it.
  std::unique_ptr<RemoteConfig> remoteConfig;
  AppDelegate appDelegate;

  // Hooks through which cells, menus and the platform reach the chat screen;
  // each does nothing until the chat screen installs its own.
  ChatCellHooks chatCell;
  RewindControllerHooks rewindController;
  std::function<void()> onNotificationPermissionAnswered = [] {};
  std::function<void()> onLanguageChanged = [] {};
  // Set once the question whether to show reminders was answered, whatever
  // the answer (a platform without the question answers it at launch).
  bool notificationPermissionAnswered = false;
  // The companion game's promotion is on (from the remote configuration).
  bool duskwaterPromoEnabled = false;

  ChatScreen chatScreen;

 private:
  std::shared_ptr<Game*> self_;
};

}  // namespace korvale
