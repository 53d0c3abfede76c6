/*
 * Drives the whole game without a window. The constructor wires the game's services to this
 * object's own virtual loop, recording chat view, loop clock and diagnostics, unless the options
 * supply others. Then launch brings up the chat screen. settle, runDueTasks and finishReplay pump
 * the loop one task at a time under a budget, adding each task to tasksRun, while restoredState,
 * transcript, choiceOffered and atEnding read the results. transcript and atEnding need a loaded
 * script.
 */
#include "app/HeadlessGame.h"

#include "chat/TableViewPhrases.h"
#include "engine/Phrase.h"
#include "engine/Script.h"

namespace korvale {

HeadlessGame::HeadlessGame(SettingsStore& store, ScriptSource source)
    : HeadlessGame(store, std::move(source), Options{}) {}

HeadlessGame::HeadlessGame(SettingsStore& store, ScriptSource source, const Options& options)
    : game([&] {
        // This runs inside game's initializer, so it relies on loop, view, loopClock and
        // diagnostics being declared, and so constructed, before game. A null clock or diagnostics
        // in the options falls back to these members.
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
        services.speech = options.speech;
        services.seed = options.seed;
        return services;
      }()) {
  // screen refers into game, so the script source can only be handed over once game exists.
  screen.scriptSource = std::move(source);
}

void HeadlessGame::launch(const std::string& languageOverride) {
  game.launch();
  // Play time counts from here.
  game.userAnalytics.markActive();
  // Applied after game.launch and before the screen loads; an empty override keeps the stored
  // language.
  if (!languageOverride.empty()) game.progress.lang = languageOverride;
  screen.load();
  screen.willAppear();
  screen.didAppear();
}

bool HeadlessGame::settle(std::size_t budget) {
  while (loop.hasPending()) {
    // The budget is checked before each task, so a budget of zero runs nothing and fails if
    // anything is pending.
    if (tasksRun >= budget) return false;
    loop.runOne();
    ++tasksRun;
  }
  return true;
}

bool HeadlessGame::runDueTasks(std::size_t budget) {
  for (std::size_t ran = 0;; ++ran) {
    const auto next = loop.nextDueIn();
    // No task at all, or the next one still some time away: nothing is due, which counts as
    // success.
    if (!next || *next > 0) return true;
    // ran counts only this call's tasks, so with budget 3 a fourth due task makes it return false.
    if (ran >= budget) return false;
    loop.runOne();
    ++tasksRun;
  }
}

bool HeadlessGame::finishReplay(std::size_t budget) {
  const std::size_t start = tasksRun;
  while (game.progress.isLoading()) {
    // Also fails when the loop empties while progress still says it is loading, since the replay
    // could then never end.
    if (tasksRun - start >= budget || !loop.hasPending()) return false;
    loop.runOne();
    ++tasksRun;
  }
  // The reveal of the chat, posted as the replay ended, and what play does
  // at once after it.
  return runDueTasks(budget - std::min(budget, tasksRun - start));
}

std::string HeadlessGame::restoredState(bool counts) const {
  const Progress& p = game.progress;
  std::string out = "items:";
  // Items and chat are read from the script, so without one those headings stay empty.
  if (game.story.script) {
    for (const auto& [name, value] : game.story.script->items)
      out += " " + name + "=" + std::to_string(value);
  }
  out += "\ndecisions:";
  for (const auto d : p.indexDecisionArray) out += " " + std::to_string(d);
  out += "\nplace: " + std::to_string(p.indexLastBlock) + ":" + std::to_string(p.indexLastPoint) +
         ":" + std::to_string(p.indexLastPhrase) + (p.buttonPressed ? " answered" : "");
  const auto keys = [&out](const char* name, const std::set<std::string>& set) {
    out += std::string("\n") + name + ":";
    for (const auto& key : set) out += " " + key;
  };
  keys("endings", p.endsOpened);
  keys("bad endings", p.badEndsOpened);
  if (counts) {
    // Appended to the bad endings line rather than given a line of its own.
    out += " (" + std::to_string(p.badEndsCount) + " reached)";
    keys("points", p.allPoints);
  }
  out += "\nchat:";
  if (game.story.script) {
    for (const auto& phrase : transcript().phrases) {
      // Buttons show their title instead of the phrase text.
      const auto* button = dynamic_cast<const Button*>(phrase.get());
      out += "\n  " + std::string(toString(phrase->phraseType)) + ": " +
             (button ? button->title : phrase->text);
    }
  }
  return out;
}

TableViewPhrases& HeadlessGame::transcript() const {
  // Assumes a loaded script whose phrase table is a TableViewPhrases; the cast is not checked.
  return static_cast<TableViewPhrases&>(*game.story.script->tableViewPhrases);
}

bool HeadlessGame::choiceOffered() const {
  return !game.story.offeredButtons().empty();
}

bool HeadlessGame::atEnding() const {
  const auto last = transcript().lastPhrase();
  // An ending is reached when the last phrase in the chat is the new-game buttons; an empty chat
  // is not one.
  return last && last->phraseType == Phrase::Type::newGameButtons;
}

bool HeadlessGame::choose(std::int64_t buttonIndex) {
  return screen.chooseButton(buttonIndex);
}

}  // namespace korvale
