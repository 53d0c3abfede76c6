#include "app/ChatScreen.h"

#include <cstdio>

#include "app/Dialogs.h"
#include "app/Hooks.h"
#include "app/RateUtils.h"
#include "app/Sound.h"
#include "app/UserAnalytics.h"
#include "chat/TableViewPhrases.h"
#include "engine/Phrase.h"
#include "engine/Resources.h"
#include "engine/Script.h"
#include "engine/Story.h"
#include "progress/Progress.h"

namespace korvale {

bool ChatScreen::notificationPermissionAnswered = true;
UrlOpener* ChatScreen::urlOpener = nullptr;

namespace {
std::string progressLanguage() { return Progress::shared ? Progress::shared->lang : defaultLanguage(); }
}  // namespace

ChatScreen::ChatScreen(ChatView& view) : view_(view) {}

ChatScreen::~ChatScreen() {
  *alive_ = false;
  // The hooks it installed would now do nothing; make that explicit.
  const auto onLanguageChanged = AppHooks::onLanguageChanged;
  AppHooks::reset();
  AppHooks::onLanguageChanged = onLanguageChanged;
}

std::shared_ptr<Script> ChatScreen::makeScript() {
  std::string text;
  scriptError.reset();
  const std::string language = progressLanguage();
  if (scriptSource) {
    text = scriptSource(language);
  } else {
    auto loaded = loadScriptText(language);
    if (loaded.error) {
      scriptError = loaded.error;
      std::fprintf(stderr, "%s\n", loaded.error->c_str());
    }
    text = std::move(loaded.text);
  }
  return Script::create(text, std::make_unique<TableViewPhrases>(&view_));
}

void ChatScreen::load() {
  RateUtils::loadRateState();
  installHooks();
  Story::showRateIfNeeded = RateUtils::showRateIfNeeded;
  Script::shared = makeScript();
  lang = progressLanguage();
}

void ChatScreen::installHooks() {
  // The hooks hold the screen only while it lives.
  std::weak_ptr<bool> alive = alive_;
  auto guarded = [this, alive](auto action) {
    return [this, alive, action](auto... args) {
      if (!alive.expired()) action(this, args...);
    };
  };
  ChatCell::onNewGame = guarded([](ChatScreen* s) { s->startNewGame(false); });
  ChatCell::onChooseEpisode = guarded([](ChatScreen* s, std::int64_t b) { s->goToEpisode(b, false); });
  RewindController::onNewGame = guarded([](ChatScreen* s) { s->startNewGame(true); });
  RewindController::onChooseEpisode =
      guarded([](ChatScreen* s, std::int64_t b) { s->goToEpisode(b, true); });
  AppHooks::onNotificationPermissionAnswered = [] {
    if (Story::loop) Story::loop->post([] { ChatScreen::resumeStory(); });
  };
}

void ChatScreen::willAppear() {
  Dialogs::presenter = Dialogs::Screen::chat;
  if (lang != progressLanguage()) {
    view_.animateAlpha(0, kFadeSeconds);
    std::weak_ptr<bool> alive = alive_;
    if (Story::loop) {
      Story::loop->post([this, alive] {
        if (!alive.expired()) reloadForLanguage();
      });
    }
  }
}

void ChatScreen::didAppear() {
  if (notificationPermissionAnswered && lang == progressLanguage()) resumeStory();
}

void ChatScreen::didDisappear() {
  Story::isPlaying = false;
  Story::cancelScheduledAction();
}

void ChatScreen::didBecomeActive() { resumeStory(); }

void ChatScreen::didEnterBackground() {
  Story::isPlaying = false;
  Story::cancelScheduledAction();
}

void ChatScreen::tap() {
  const auto* transcript = dynamic_cast<TableViewPhrases*>(Story::transcript());
  if (isTableViewTapActive && transcript && transcript->autoScroll) Story::makeScheduledActionNow();
}

void ChatScreen::dragged(double contentHeight, double contentOffset, double viewHeight,
                         double footerHeight) {
  if (auto* transcript = dynamic_cast<TableViewPhrases*>(Story::transcript())) {
    transcript->autoScroll = contentHeight - (contentOffset + viewHeight) <= footerHeight;
  }
}

void ChatScreen::replySwipeChanged(bool open) { isTableViewTapActive = !open; }

void ChatScreen::resumeStory() {
  if (Story::isPlaying || !Script::shared) return;
  Story::isPlaying = true;
  Script::shared->makeAction();
  if (Progress::shared) Progress::shared->watchReplay();
}

void ChatScreen::openUrl(const std::string& url) {
  if (urlOpener) urlOpener->open(url);
}

void ChatScreen::rewindLater(std::function<void()> body) {
  view_.showProgressIndicator();
  std::weak_ptr<bool> alive = alive_;
  if (!Story::loop) return;
  Story::loop->post([alive, body = std::move(body)] {
    if (!alive.expired()) body();
  });
}

void ChatScreen::startNewGame(bool returnToChat) {
  rewindLater([this, returnToChat] {
    Story::clearStory();
    ++UserAnalytics::newGameReturnsCount;
    UserAnalytics::saveCounters();
    if (Progress::shared) {
      Progress::shared->indexDecisionArray.clear();
      Progress::shared->rewind(0, 0, 0, false);
    }
    Script::shared = makeScript();
    if (returnToChat) {
      popToChat();
    } else {
      resumeStory();
    }
  });
}

void ChatScreen::goToEpisode(std::int64_t block, bool returnToChat) {
  rewindLater([this, block, returnToChat] {
    Story::clearStory();
    ++UserAnalytics::episodeReturnsCount;
    UserAnalytics::saveCounters();
    if (Progress::shared) Progress::shared->rewind(block, 0, 0, false);
    Script::shared = makeScript();
    if (returnToChat) {
      popToChat();
    } else {
      resumeStory();
    }
  });
}

void ChatScreen::beginChangeReply(const std::shared_ptr<Phrase>& reply) {
  if (!reply || reply->phraseType != Phrase::Type::player) return;
  playSound(&Sound::playButtonTap);
  view_.showProgressIndicator();
  view_.animateAlpha(0, kFadeSeconds);
  std::weak_ptr<bool> alive = alive_;
  if (!Story::loop) return;
  Story::loop->postAfter(kChangeReplyDelay, [this, alive, reply] {
    if (!alive.expired()) changeReply(reply);
  });
}

void ChatScreen::changeReply(const std::shared_ptr<Phrase>& reply) {
  if (!reply) return;
  // Read the position before the old tree goes away.
  const std::int64_t block = reply->blockIndex().value_or(0);
  const std::int64_t point = reply->pointIndex().value_or(0);
  const std::int64_t phrase = reply->phraseIndex;
  Story::clearStory();
  ++UserAnalytics::replyReturnsCount;
  UserAnalytics::saveCounters();
  if (Progress::shared) Progress::shared->rewind(block, point, phrase, false);
  Script::shared = makeScript();
  resumeStory();
  isTableViewTapActive = true;
}

void ChatScreen::reloadForLanguage() {
  Story::clearStory();
  Progress::load();
  Script::shared = makeScript();
  resumeStory();
  lang = progressLanguage();
}

}  // namespace korvale
