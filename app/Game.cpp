/*
 * Assembles one game from the caller's services. It builds the members, links the story to its
 * progress record, and creates reminders and remote configuration only when the platform supplies
 * their sources. Tasks posted through the game carry a weak handle to self_, so any still queued
 * when the game is destroyed are dropped. The remote configuration runs fetch, then apply, then
 * the companion promotion check.
 */
#include "app/Game.h"

#include <unicode/timezone.h>

#include "engine/Resources.h"

namespace korvale {
namespace {

// An empty id gives null, which leaves reminders in the system's zone.
std::unique_ptr<icu::TimeZone> zoneNamed(const std::string& id) {
  if (id.empty()) return nullptr;
  return std::unique_ptr<icu::TimeZone>(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
}

}  // namespace

// Members are built in the order the header declares them, not the order of this list. story comes
// before accessibility and progress, which take it. dialogs, appDelegate and chatScreen receive
// *this before the game is fully built.
Game::Game(const GameServices& services)
    : loop(services.loop),
      store(services.store),
      view(services.view),
      clock(services.clock),
      diagnostics(services.diagnostics),
      urlOpener(services.urlOpener),
      audio(services.audio),
      notificationCenter(services.notifications),
      crashReporting(services.crashReporting),
      clipboard(services.clipboard),
      random(services.seed ? *services.seed : std::random_device{}()),
      story(services.loop),
      accessibility(services.store, story),
      progress(services.store, story, services.diagnostics),
      localization(progress, services.diagnostics),
      readAloud(*this, services.speech),
      userAnalytics(services.store, services.clock, progress, services.analytics),
      rateUtils(*this),
      dialogs(*this, services.presenter),
      appDelegate(*this),
      chatScreen(*this),
      self_(std::make_shared<Game*>(this)) {
  // The story reports into progress through this pointer, so progress must outlive it; both are
  // members of this game.
  story.record = &progress;
  // A given seed drives both the game's own draws and the story's rolls.
  if (services.seed) story.seedRolls(*services.seed);
  if (services.notifications) {
    notifications = std::make_unique<TANotification>(
        *services.notifications, clock,
        [this](int n) { return localization.notificationText(n, random); },
        [this](std::uint64_t bound) {
          // Draws uniformly from 0 to bound - 1; for example, bound 5 gives 0 to 4.
          return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(random);
        },
        zoneNamed(services.timeZone));
  }
  if (services.remoteConfig) {
    remoteConfig = std::make_unique<RemoteConfig>(
        *services.remoteConfig, store, clock, loop,
        [&log = services.serviceLog ? *services.serviceLog : diagnostics](std::string line) {
          log.log(line);
        });
  }
  // Endings that progress opens are forwarded to analytics with their block and point indices.
  progress.onHappyEndOpened = [this](std::int64_t b, std::int64_t p) {
    userAnalytics.logHappyEnd(b, p);
  };
  progress.onBadEndOpened = [this](std::int64_t b, std::int64_t p) {
    userAnalytics.logGameOver(b, p);
  };
}

// The story cancels its pending step as it goes; the hooks are not called,
// since what they reach may be gone already.
Game::~Game() = default;

void Game::launch() {
  appDelegate.didFinishLaunching();
}

void Game::post(std::function<void()> task) {
  // self_ dies with the game, so the weak handle expires and the queued task is skipped. The loop
  // itself must still exist to run the check.
  std::weak_ptr<Game*> alive = self_;
  loop.post([alive, task = std::move(task)] {
    if (!alive.expired()) task();
  });
}

void Game::postAfter(double seconds, std::function<void()> task) {
  std::weak_ptr<Game*> alive = self_;
  loop.postAfter(seconds, [alive, task = std::move(task)] {
    if (!alive.expired()) task();
  });
}

void Game::playSound(void (Sound::*effect)()) {
  if (sound) (sound.get()->*effect)();
}

void Game::openUrl(const std::string& url) {
  if (urlOpener) urlOpener->open(url);
}

void Game::copyToClipboard(const std::string& text) {
  if (clipboard) clipboard->copy(text);
}

void Game::setLanguage(std::string_view code) {
  // An unsupported code or the current language returns before anything is saved or any hook is
  // called.
  if (!isSupportedLanguage(code) || progress.lang == code) return;
  progress.lang = std::string(code);
  progress.save();
  onLanguageChanged();
}

bool Game::remindersAllowed() const {
  return store.boolValue(AppDelegate::kRemindersAllowedKey);
}

void Game::setRemindersAllowed(bool allowed) {
  store.setBool(AppDelegate::kRemindersAllowedKey, allowed);
  // The answered flag is set whatever the answer, so the question is not put again.
  store.setBool(AppDelegate::kPermissionAnsweredKey, true);
  // Pending reminders would still fire; new ones are left at the next
  // entry into the background.
  if (!allowed && notificationCenter) notificationCenter->removeAllPending();
  appDelegate.remindersAnswered();
}

void Game::fetchRemoteConfig() {
  if (!remoteConfig) return;
  remoteConfig->fetchAndActivate([this] { applyRemoteConfig(); });
}

void Game::applyRemoteConfig() {
  if (!remoteConfig) return;
  // The values are read from the remote configuration's active set after each fetch, and then the
  // promotion check runs.
  duskwaterPromoEnabled = remoteConfig->boolValue(RemoteConfig::kDuskwaterPromo);
  dialogs.duskwaterPromoMessage = remoteConfig->stringValue(RemoteConfig::kDuskwaterPromoMessage);
  dialogs.duskwaterMenuMessage =
      remoteConfig->stringValue(RemoteConfig::kDuskwaterPromoMessageMenu);
  showDuskwaterPromoIfNeeded();
}

void Game::showDuskwaterPromoIfNeeded() {
  if (!duskwaterPromoEnabled) return;
  if (progress.lang != "ru") return;
  // updateMinutesInGame is called on every check, and the time must be strictly above 30 minutes.
  if (!(userAnalytics.updateMinutesInGame() > kDuskwaterPromoMinutes)) return;
  if (store.boolValue(kDuskwaterPromoDialogShownKey)) return;
  // Not marked as shown where it cannot be shown.
  if (!dialogs.canPresent()) return;
  dialogs.showDuskwaterPromo(false);
  // The shown flag is set only after the popup was handed to present, so the promotion is shown
  // once at most.
  store.setBool(kDuskwaterPromoDialogShownKey, true);
}

}  // namespace korvale
