/*
 * Builds the story's Script from the text that scriptSource or the bundled file gives for the
 * saved language, and hooks the story's callbacks to diagnostics, the rate prompt and the new-game
 * and episode controllers. Screen and app events start and pause play. resumeStory waits on two
 * gates: that the screen is shown and that the reminders question is answered. Every rewind
 * follows one order: clear the story, rewind the progress record, build a fresh script, then
 * resume or return to the chat. lang holds the language the story was built in, and a mismatch
 * with the saved language triggers a rebuild. Happy endings come from a separate parse, cached by
 * the hash of the text.
 */
#include "app/ChatScreen.h"

#include <algorithm>

#include "app/AuthorScript.h"
#include "app/Game.h"
#include "chat/TableViewPhrases.h"
#include "engine/Block.h"
#include "engine/Phrase.h"
#include "engine/Point.h"
#include "engine/Resources.h"
#include "engine/Script.h"
#include "engine/Text.h"

namespace korvale {
namespace {
// The game-over texts to draw from.
constexpr int kGameOverVariants = 5;

// The text with each printf-style mark, in order, replaced by a number.
std::string withNumbers(std::string text, const std::vector<std::size_t>& numbers) {
  // Each number fills the earliest mark found from `at`. "Found %d of %d" with {3, 10} gives
  // "Found 3 of 10". Moving `at` past the inserted digits keeps them from being scanned again.
  // Numbers left over once no mark remains are dropped.
  std::size_t at = 0;
  for (const auto n : numbers) {
    std::size_t mark = std::string::npos;
    std::size_t length = 0;
    for (const std::string_view candidate : {"%ld", "%d", "%@"}) {
      const auto found = text.find(candidate, at);
      if (found < mark) {
        mark = found;
        length = candidate.size();
      }
    }
    if (mark == std::string::npos) break;
    const std::string digits = std::to_string(n);
    text.replace(mark, length, digits);
    at = mark + digits.size();
  }
  return text;
}
}  // namespace

ChatScreen::ChatScreen(Game& game) : game_(game) {}

// A load error is recorded and reported, but the script is still built from whatever text came
// back.
std::shared_ptr<Script> ChatScreen::makeScript() {
  std::string text;
  scriptError.reset();
  const std::string language = game_.progress.lang;
  if (scriptSource) {
    text = scriptSource(language);
  } else {
    auto loaded = loadScriptText(language);
    if (loaded.error) {
      scriptError = loaded.error;
      game_.diagnostics.report(*loaded.error);
    }
    text = std::move(loaded.text);
  }
  return makeScript(text);
}

std::shared_ptr<Script> ChatScreen::makeScript(std::string_view text) {
  // The transcript is wired to the view, the story, the sound player (null when there is none) and
  // read-aloud.
  return Script::create(text, std::make_unique<TableViewPhrases>(
                                  &game_.view, game_.story, game_.sound.get(), &game_.readAloud));
}

void ChatScreen::load() {
  game_.rateUtils.loadRateState();
  game_.fetchRemoteConfig();
  // Hooks go in before the story loads, so they are in place for its first step; lang is stored
  // last, for willAppear to compare against.
  installHooks();
  game_.story.load(makeScript());
  lang = game_.progress.lang;
}

void ChatScreen::installHooks() {
  game_.story.showRateIfNeeded = [this](bool happy) { game_.rateUtils.showRateIfNeeded(happy); };
  // Names the block, and adds its name when the entry is a Block that has one.
  game_.story.loopsWithoutMessage = [this](std::int64_t block, std::int64_t point) {
    std::string where = "block " + std::to_string(block);
    const auto* script = game_.story.script.get();
    if (script && block >= 0 && block < static_cast<std::int64_t>(script->actions.size())) {
      const auto* found = dynamic_cast<const Block*>(script->actions[block].get());
      if (found && !found->name.empty()) where += " (" + found->name + ")";
    }
    game_.diagnostics.tellPlayer(
        "notice_story_loops", "The story stopped at " + where + ", point " + std::to_string(point) +
                                  ": it jumped " + std::to_string(game_.story.maxJumpsUnseen) +
                                  " times without a message, in a loop that never shows one");
  };
  game_.story.jumpedNowhere = [this](const Story::MissingJump& jump) { reportMissingJump(jump); };
  game_.chatCell.onNewGame = [this] { startNewGame(false); };
  game_.chatCell.onChooseEpisode = [this](std::int64_t b) { goToEpisode(b, false); };
  game_.rewindController.onNewGame = [this] { startNewGame(true); };
  game_.rewindController.onChooseEpisode = [this](std::int64_t b) { goToEpisode(b, true); };
  // Under another screen the story waits for the chat to appear.
  game_.onNotificationPermissionAnswered = [this] {
    // Posted so the resume runs as a later task, and then only if the chat is still on screen.
    game_.post([this] {
      if (isOnScreen) resumeStory();
    });
  };
}

void ChatScreen::willAppear() {
  game_.dialogs.presenter = Dialogs::Screen::chat;
  // The language changed while the chat was hidden: fade out and rebuild as a later task.
  if (lang != game_.progress.lang) {
    game_.view.animateAlpha(0, kFadeSeconds);
    game_.post([this] { reloadForLanguage(); });
  }
}

void ChatScreen::didAppear() {
  isOnScreen = true;
  // While a language rebuild is pending the story is not resumed here; reloadForLanguage resumes
  // it itself.
  if (game_.notificationPermissionAnswered && lang == game_.progress.lang) resumeStory();
  game_.appDelegate.askNotificationPermissionIfWaiting();
}

void ChatScreen::didDisappear() {
  isOnScreen = false;
  game_.story.pause();
}

// Behind the menu, or behind a popup over the chat, the story stays paused:
// those resume it themselves when they go. Nor does it start before the
// reminders question is answered.
void ChatScreen::didBecomeActive() {
  if (!isOnScreen || !game_.notificationPermissionAnswered) return;
  // Resumes only while no popup is open over the chat.
  if (game_.dialogs.openDialogCount == 0) resumeStory();
}

void ChatScreen::didEnterBackground() {
  game_.story.pause();
}

void ChatScreen::tap() {
  if (isTableViewTapActive) game_.story.skipPause();
}

void ChatScreen::scrolled(double contentHeight, double contentOffset, double viewHeight,
                          double footerHeight) {
  if (auto* transcript = dynamic_cast<TableViewPhrases*>(game_.story.transcript())) {
    // With content 1000, offset 600, view 350 and footer 60, 50 is left below, so the chat follows
    // new rows; at offset 500, 150 is left and it does not.
    transcript->autoScroll = contentHeight - (contentOffset + viewHeight) <= footerHeight;
  }
}

void ChatScreen::replySwipeChanged(bool open) {
  if (open) {
    ++openReplyRows;
  } else if (openReplyRows > 0) {
    --openReplyRows;
  }
  isTableViewTapActive = openReplyRows == 0;
}

bool ChatScreen::chooseButton(std::int64_t buttonIndex) {
  const auto offered = game_.story.offeredButtons();
  for (const auto& button : offered) {
    // The index is matched against the buttons on offer now, so a stale tap on a button no longer
    // offered returns false and plays no sound.
    if (button->buttonIndex != buttonIndex) continue;
    game_.playSound(&Sound::playButtonTap);
    return game_.story.choose(button);
  }
  return false;
}

void ChatScreen::resumeStory() {
  // Does nothing while the story plays or has no script; watchReplay runs only after play actually
  // starts.
  if (game_.story.isPlaying || !game_.story.script) return;
  game_.story.play();
  game_.progress.watchReplay();
}

std::string ChatScreen::shownText(std::string_view text) {
  // The result is a byte length, compared with the text's size and used to cut it.
  const std::size_t shown = graphemePrefixBytes(text, kLongestShownText);
  if (shown >= text.size()) return std::string(text);
  // The characters left out, counted as code points: close enough to say,
  // without reading the rest through a break iterator.
  std::size_t hidden = 0;
  for (std::size_t i = shown; i < text.size(); ++i) {
    // Only continuation bytes have the form 10xxxxxx, so each other byte starts one code point:
    // "é" as C3 A9 counts once.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++hidden;
  }
  return std::string(text.substr(0, shown)) + "…\n" +
         replaceAll(game_.localization.localizedString("message_cut"), "%@",
                    std::to_string(hidden));
}

const std::set<std::string>& ChatScreen::happyEndingsInStory() {
  const Script* script = game_.story.script.get();
  // With no script, the hash of the empty text keys the cache.
  const std::string_view text = script ? std::string_view(script->text) : std::string_view{};
  const std::size_t hash = std::hash<std::string_view>{}(text);
  if (endingsCountedFor_ == hash) return happyEndings_;
  // Read from a parse of its own: the script in play parses a point only
  // when play enters it.
  happyEndings_.clear();
  // Parsed with no transcript, and every block and point deserialized, so endings in parts play
  // never reached are counted too.
  const auto copy = Script::create(text, nullptr);
  for (const auto& block : copy->actions) {
    block->deserializeOnce();
    for (const auto& point : block->actions) {
      point->deserializeOnce();
      for (const auto& child : point->actions) {
        const auto* phrase = dynamic_cast<const Phrase*>(child.get());
        if (phrase && phrase->phraseType == Phrase::Type::newGameButtons && phrase->isHappyEnd) {
          // Key as "block:point", such as "3:12", to match the keys in progress.endsOpened.
          happyEndings_.insert(std::to_string(static_cast<const Block&>(*block).index) + ":" +
                               std::to_string(static_cast<const Point&>(*point).index));
        }
      }
    }
  }
  endingsCountedFor_ = hash;
  return happyEndings_;
}

void ChatScreen::reportMissingJump(const Story::MissingJump& jump) {
  const Script* script = game_.story.script.get();
  if (!script) return;
  // 0 gives "none", 1 gives "only block 0", 4 gives "4 blocks, 0 to 3".
  const auto count = [](std::size_t n, const char* what) {
    return n == 0   ? std::string("none")
           : n == 1 ? std::string("only ") + what + " 0"
                    : std::to_string(n) + " " + what + "s, 0 to " + std::to_string(n - 1);
  };
  std::string message;
  if (const auto line =
          jumpLine(script->text, jump.fromBlock, jump.fromPoint, jump.toBlock, jump.target)) {
    message = "Line " + std::to_string(*line) + ": ";
  }
  message += "point " + std::to_string(jump.fromPoint) + " of block " +
             std::to_string(jump.fromBlock) + " jumps to ";
  if (jump.toBlock) {
    message += "block " + std::to_string(jump.target) + ", which the story does not have (it has " +
               count(script->actions.size(), "block") + ")";
  } else {
    const auto& blocks = script->actions;
    // A source block out of range counts as having no points.
    const std::size_t points =
        jump.fromBlock >= 0 && static_cast<std::size_t>(jump.fromBlock) < blocks.size()
            ? blocks[static_cast<std::size_t>(jump.fromBlock)]->actions.size()
            : 0;
    message += "point " + std::to_string(jump.target) + ", which its block does not have (it has " +
               count(points, "point") + ")";
  }
  game_.diagnostics.report(message + "; the story cannot go on from there");
}

ChatScreen::EndingsTally ChatScreen::happyEndingsTally() {
  const auto& opened = game_.progress.endsOpened;
  // The bundled story counts every opened ending against ten, whichever script text is in play.
  if (!authorsScript) return {opened.size(), kHappyEndingsInBundledStory};
  const auto& all = happyEndingsInStory();
  EndingsTally tally{0, all.size()};
  for (const auto& key : opened) tally.found += all.count(key);
  return tally;
}

std::string ChatScreen::endingMessage(const Phrase& ending) {
  Localization& strings = game_.localization;
  // Whether the script is an author's is judged here by scriptSource being set, not by
  // authorsScript.
  const bool authors = static_cast<bool>(scriptSource);
  if (ending.isHappyEnd) {
    const auto& all = happyEndingsInStory();
    // Endings kept from another version of the script are not counted.
    std::size_t found = 0;
    for (const auto& key : game_.progress.endsOpened) found += all.count(key);
    const std::string suffix = authors ? "_script" : "";
    // Once all are found, the all-found text gets the total twice.
    if (found >= all.size()) {
      return withNumbers(strings.localizedString("end_count_all_message" + suffix),
                         {all.size(), all.size()});
    }
    return withNumbers(strings.localizedString("end_count_message" + suffix), {found, all.size()});
  }
  if (authors) return upperCased(strings.localizedString("game_over_script"), game_.progress.lang);
  // Title and message are drawn separately, so any title can pair with any message.
  std::uniform_int_distribution<int> pick(0, kGameOverVariants - 1);
  const std::string text =
      strings.localizedString("game_over_title_" + std::to_string(pick(game_.random))) + "\n" +
      strings.localizedString("game_over_message_" + std::to_string(pick(game_.random)));
  return upperCased(text, game_.progress.lang);
}

void ChatScreen::rewindLater(std::function<void()> body) {
  // The indicator is shown first and the body posted as a later task, so the indicator can appear
  // before the rebuild.
  game_.view.showProgressIndicator();
  game_.post(std::move(body));
}

void ChatScreen::startNewGame(bool returnToChat) {
  rewindLater([this, returnToChat] {
    game_.story.clearStory();
    game_.userAnalytics.countNewGameReturn();
    game_.userAnalytics.saveCounters();
    // Decisions are cleared and play rewinds to block 0, point 0, phrase 0. From the rewind screen
    // the chat is popped back to; from the chat cell, play resumes in place.
    game_.progress.indexDecisionArray.clear();
    game_.progress.rewind(0, 0, 0, false);
    game_.story.load(makeScript());
    if (returnToChat) {
      popToChat();
    } else {
      resumeStory();
    }
  });
}

void ChatScreen::goToEpisode(std::int64_t block, bool returnToChat) {
  rewindLater([this, block, returnToChat] {
    game_.story.clearStory();
    game_.userAnalytics.countEpisodeReturn();
    game_.userAnalytics.saveCounters();
    // Same order as startNewGame, with the progress record rewound to the start of the given
    // block.
    game_.progress.rewindToEpisode(block);
    game_.story.load(makeScript());
    if (returnToChat) {
      popToChat();
    } else {
      resumeStory();
    }
  });
}

void ChatScreen::beginChangeReply(const std::shared_ptr<Phrase>& reply) {
  // Only a player's reply can be changed. The delay lets the fade-out finish before the chat is
  // rebuilt.
  if (!reply || reply->phraseType != Phrase::Type::player) return;
  game_.playSound(&Sound::playButtonTap);
  game_.view.showProgressIndicator();
  game_.view.animateAlpha(0, kFadeSeconds);
  game_.postAfter(kChangeReplyDelay, [this, reply] { changeReply(reply); });
}

void ChatScreen::changeReply(const std::shared_ptr<Phrase>& reply) {
  if (!reply) return;
  // Read the position before the old tree goes away.
  const std::int64_t block = reply->blockIndex().value_or(0);
  const std::int64_t point = reply->pointIndex().value_or(0);
  const std::int64_t phrase = reply->phraseIndex;
  const std::optional<std::int64_t> decisionsBefore = reply->decisionsBefore;
  const std::int64_t phrasesBefore = reply->phrasesBefore;
  game_.story.clearStory();
  game_.userAnalytics.countReplyReturn();
  game_.userAnalytics.saveCounters();
  // A reply made at a choice rewinds to that choice with the counts before it; any other reply
  // rewinds to its plain position.
  if (decisionsBefore) {
    game_.progress.rewindToChoice(block, point, phrase, *decisionsBefore, phrasesBefore);
  } else {
    game_.progress.rewind(block, point, phrase, false);
  }
  game_.story.load(makeScript());
  resumeStory();
  // The rows were rebuilt, so no reply row is left open and taps skip again.
  openReplyRows = 0;
  isTableViewTapActive = true;
}

void ChatScreen::reloadForLanguage() {
  game_.story.clearStory();
  // The saved game is read again before the script is rebuilt; lang is updated last, so didAppear
  // resumes again only after this.
  game_.progress.load();
  game_.story.load(makeScript());
  resumeStory();
  lang = game_.progress.lang;
}

std::vector<std::pair<int, std::int64_t>> ChatScreen::chatShape() const {
  std::vector<std::pair<int, std::int64_t>> shape;
  const auto* transcript = dynamic_cast<const TableViewPhrases*>(game_.story.transcript());
  if (!transcript) return shape;
  for (const auto& phrase : transcript->phrases) {
    const auto* button = dynamic_cast<const Button*>(phrase.get());
    // Non-buttons and buttons with no index record -1 as the index.
    shape.emplace_back(static_cast<int>(phrase->phraseType),
                       button ? button->buttonIndex.value_or(-1) : -1);
  }
  return shape;
}

std::optional<std::string> ChatScreen::reloadScript(std::string text) {
  auto next = makeScript(text);
  // An unplayable text is refused before anything changes.
  if (auto why = whyNotPlayable(*next)) return why;

  // Later rewinds and language reloads rebuild from this text, whatever the language.
  scriptSource = [text = std::move(text)](const std::string&) { return text; };
  scriptError.reset();
  // A replay that reaches the saved place through another chat (an episode
  // dropped by a typo, say) did not bring back the saved game either.
  Progress& progress = game_.progress;
  // Unless the progress record already holds a preview, the current chat's shape becomes the shape
  // a replay must reproduce.
  if (!progress.previewHeld()) previewShape_ = chatShape();
  // (A game saved at its first message replays nothing: play starts over.)
  progress.previewReproduced = [this] {
    const auto now = chatShape();
    return now.empty() || now == previewShape_;
  };
  // A story paused by a popup or another screen stays paused; it replays
  // when it resumes.
  const bool resume = game_.story.isPlaying;
  game_.story.clearStory();
  progress.replayIntoEditedScript();
  game_.story.load(std::move(next));
  if (resume) resumeStory();
  return std::nullopt;
}

}  // namespace korvale
