#include "app/HeadlessGame.h"

#include "app/Dialogs.h"
#include "app/Hooks.h"
#include "app/RateUtils.h"
#include "app/Sound.h"
#include "app/UserAnalytics.h"
#include "chat/TableViewPhrases.h"
#include "engine/Phrase.h"
#include "engine/Script.h"
#include "engine/Story.h"
#include "progress/Progress.h"

namespace korvale {

HeadlessGame::HeadlessGame(SettingsStore& store, ScriptSource source, std::uint64_t seed)
    : random_(seed) {
  Story::reset();
  SettingsStore::setShared(&store);
  Story::loop = &loop;
  Story::drawRoll = [this] {
    return std::uniform_int_distribution<std::int64_t>(1, 100)(random_);
  };
  screen.scriptSource = std::move(source);
}

HeadlessGame::~HeadlessGame() {
  // Hooks a test installed may point into its own stack: drop them first.
  Story::showTyping = [](bool) {};
  Progress::onHappyEndOpened = [](auto, auto) {};
  Progress::onBadEndOpened = [](auto, auto) {};
  Story::clearStory();
  Story::reset();
  Progress::shared.reset();
  Dialogs::reset();
  UserAnalytics::reset();
  RateUtils::isRated.reset();
  RateUtils::shownCount.reset();
  SettingsStore::setShared(nullptr);
}

void HeadlessGame::launch(const std::string& languageOverride) {
  UserAnalytics::loadCounters();
  UserAnalytics::install();
  Progress::load();
  if (!languageOverride.empty()) Progress::shared->lang = languageOverride;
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
  return static_cast<TableViewPhrases&>(*Script::shared->tableViewPhrases);
}

bool HeadlessGame::choiceOffered() const { return transcript().buttonsCount > 0; }

bool HeadlessGame::atEnding() const {
  const auto last = transcript().lastPhrase();
  return last && last->phraseType == Phrase::Type::newGameButtons;
}

bool HeadlessGame::choose(std::int64_t buttonIndex) {
  auto& t = transcript();
  const std::size_t count = static_cast<std::size_t>(t.buttonsCount);
  for (std::size_t i = t.phrases.size() - count; i < t.phrases.size(); ++i) {
    auto button = std::dynamic_pointer_cast<Button>(t.phrases[i]);
    if (button && button->buttonIndex == buttonIndex) {
      playSound(&Sound::playButtonTap);
      Story::choose(button);
      return true;
    }
  }
  return false;
}

}  // namespace korvale
