#include "app/HeadlessGame.h"

#include "chat/TableViewPhrases.h"
#include "engine/Phrase.h"
#include "engine/Script.h"

namespace korvale {

HeadlessGame::HeadlessGame(SettingsStore& store, ScriptSource source)
    : HeadlessGame(store, std::move(source), Options{}) {}

HeadlessGame::HeadlessGame(SettingsStore& store, ScriptSource source, const Options& options)
    : game([&] {
        GameServices services(loop, store, view, options.clock ? *options.clock : loopClock,
                              options.diagnostics ? *options.diagnostics : diagnostics);
        services.audio = options.audio;
        services.presenter = options.presenter;
        services.analytics = options.analytics;
        services.urlOpener = options.urlOpener;
        services.notifications = options.notifications;
        services.remoteConfig = options.remoteConfig;
        services.crashReporting = options.crashReporting;
        services.timeZone = options.timeZone;
        services.clipboard = options.clipboard;
        services.seed = options.seed;
        return services;
      }()) {
  screen.scriptSource = std::move(source);
}

void HeadlessGame::launch(const std::string& languageOverride) {
  game.launch();
  // Play time counts from here.
  game.userAnalytics.markActive();
  if (!languageOverride.empty()) game.progress.lang = languageOverride;
  screen.load();
  screen.willAppear();
  screen.didAppear();
}

bool HeadlessGame::settle(std::size_t budget) {
  while (loop.hasPending()) {
    if (tasksRun >= budget) return false;
    loop.runOne();
    ++tasksRun;
  }
  return true;
}

TableViewPhrases& HeadlessGame::transcript() const {
  return static_cast<TableViewPhrases&>(*game.story.script->tableViewPhrases);
}

bool HeadlessGame::choiceOffered() const { return !game.story.offeredButtons().empty(); }

bool HeadlessGame::atEnding() const {
  const auto last = transcript().lastPhrase();
  return last && last->phraseType == Phrase::Type::newGameButtons;
}

bool HeadlessGame::choose(std::int64_t buttonIndex) { return screen.chooseButton(buttonIndex); }

}  // namespace korvale
