#include "app/Game.h"

#include "engine/Resources.h"

namespace korvale {

Game::Game(const GameServices& services)
    : loop(services.loop),
      store(services.store),
      view(services.view),
      clock(services.clock),
      diagnostics(services.diagnostics),
      urlOpener(services.urlOpener),
      clipboard(services.clipboard),
      random(services.seed ? *services.seed : std::random_device{}()),
      story(services.loop),
      progress(services.store, story, services.diagnostics),
      localization(progress, services.diagnostics),
      userAnalytics(services.store, services.clock, progress, services.analytics),
      rateUtils(*this),
      dialogs(*this, services.presenter),
      chatScreen(*this),
      self_(std::make_shared<Game*>(this)) {
  story.record = &progress;
  if (services.seed) story.seedRolls(*services.seed);
  if (services.audio) sound = std::make_unique<Sound>(*services.audio, progress, diagnostics);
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
  userAnalytics.loadCounters();
  progress.load();
}

void Game::post(std::function<void()> task) {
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

namespace {
constexpr std::string_view kRemindersAllowedKey = "remindersAllowed";
}  // namespace

bool Game::remindersAllowed() const {
  const auto stored = store.value(kRemindersAllowedKey);
  return !stored || store.boolValue(kRemindersAllowedKey);
}

void Game::setRemindersAllowed(bool allowed) {
  store.setBool(kRemindersAllowedKey, allowed);
}

void Game::setLanguage(std::string_view code) {
  if (!isSupportedLanguage(code) || progress.lang == code) return;
  progress.lang = std::string(code);
  progress.save();
  onLanguageChanged();
}

}  // namespace korvale
