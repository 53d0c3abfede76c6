/*
 * Builds each popup of the game as a Popup value and hands it to the Presenter port, always
 * through present. present gives the popup the shared appearance and wraps its completion so that
 * dialogClosed runs after it. Popups shown while the chat is the presenter screen are counted in
 * openDialogCount and pause the story, and dialogClosed resumes the chat once that count is back
 * at zero. Multi-step flows, such as rewind menu, then episode chooser, then confirmation, are
 * chains of button actions that each build and present a fresh popup. When canPresent fails,
 * nothing is shown and no action or completion of that popup ever runs.
 */
#include "app/Dialogs.h"

#include <memory>

#include "app/EpisodeChooser.h"
#include "app/Game.h"
#include "engine/Resources.h"

namespace korvale {
namespace {
using Style = Popup::Button::Style;
// The promotion popup takes this share of the screen's width.
constexpr double kPromotionWidthShare = 0.8;
// Where the share text sends a friend.
constexpr const char* kDownloadLink = "https://korvale.app/download";
}  // namespace

// presenter starts at Screen::none, so nothing can be shown until a screen sets it, even with a
// port given.
Dialogs::Dialogs(Game& game, Presenter* presenterPort) : presenterPort(presenterPort), game_(game) {}

bool Dialogs::canPresent() const {
  // Both are needed: a screen to count against and a non-null port to call.
  return presenter != Screen::none && presenterPort;
}

void Dialogs::present(Popup popup) {
  // An unshown popup takes no count, so the story is not paused for it.
  if (!canPresent()) return;
  popup.appearance = appearance;
  // The wrapper captures this as a raw pointer, so the Dialogs must outlive any popup the port
  // still holds. The popup's own completion is moved in and runs first.
  popup.completion = [this, own = std::move(popup.completion)] {
    if (own) own();
    dialogClosed();
  };
  // Only popups over the chat count. With two open, the count is 2, and closing the first leaves 1
  // with the story still paused.
  if (presenter == Screen::chat) {
    ++openDialogCount;
    game_.story.pause();
  }
  presenterPort->present(std::move(popup));
}

void Dialogs::dialogClosed() {
  if (presenter != Screen::chat) return;
  if (openDialogCount > 0) --openDialogCount;
  // The chat resumes only on the last close, and only if the story is not already playing.
  // Example: count 1 goes to 0 with the story paused, so resumeStory runs.
  if (openDialogCount > 0 || game_.story.isPlaying) return;
  game_.chatScreen.resumeStory();
}

void Dialogs::askNotificationPermission(std::function<void(bool allowed)> answer) {
  // Whichever comes first, a button or the popup closing, is the answer.
  auto once = std::make_shared<std::function<void(bool)>>(std::move(answer));
  // The answer is held in one shared slot that both buttons and the completion reach. Tapping
  // allow calls give(true) and empties the slot, so the completion's later give(false) finds it
  // empty and does nothing.
  auto give = [once](bool allowed) {
    if (!*once) return;
    // The slot is emptied before the call, so a give reached from inside the answer is ignored.
    auto take = std::move(*once);
    *once = nullptr;
    take(allowed);
  };
  Popup popup;
  popup.kind = Popup::Kind::message;
  popup.title = game_.localization.localizedUpper("reminders_ask");
  popup.message = game_.localization.localizedString("reminders_ask_message");
  popup.buttons = {
      {game_.localization.localizedUpper("reminders_not_now"), Style::cancel,
       [give] { give(false); }},
      {game_.localization.localizedUpper("reminders_allow"), Style::normal, [give] { give(true); }},
  };
  popup.completion = [give] { give(false); };
  present(std::move(popup));
}

// No does not just close: it reopens the rewind menu when the question came from there, and
// otherwise showRewindMenu returns at once.
void Dialogs::askNewGame(std::function<void()> accept, bool fromRewindMenu) {
  Popup popup;
  popup.kind = Popup::Kind::message;
  popup.title = game_.localization.localizedUpper("new_game");
  popup.message = game_.localization.localizedString("new_game_ask");
  popup.buttons = {
      {game_.localization.localizedUpper("no"), Style::cancel,
       [this, fromRewindMenu] { showRewindMenu(fromRewindMenu); }},
      {game_.localization.localizedUpper("yes"), Style::normal, std::move(accept)},
  };
  present(std::move(popup));
}

void Dialogs::showRewindMenu(bool fromRewindMenu) {
  if (!fromRewindMenu) return;
  Localization& strings = game_.localization;
  Popup popup;
  popup.kind = Popup::Kind::screen;
  popup.screen = "RewindController";
  popup.lines = {strings.localizedUpper("rewind_story")};
  popup.buttonsStacked = true;
  popup.closesOnTapOutside = true;
  // The hooks are read when tapped: the chat screen may have installed new ones.
  popup.choices = {
      {strings.localizedUpper("start_new_game"), Style::normal,
       [this] { askNewGame([this] { game_.rewindController.onNewGame(); }, true); }},
      {strings.localizedUpper("choose_episode"), Style::normal,
       [this] {
         // The hook is looked up on game_ at tap time and passed down as accept, through
         // chooseEpisode and askRewindStory, to their yes button.
         chooseEpisode(
             [this](std::int64_t block) { game_.rewindController.onChooseEpisode(block); });
       }},
      {strings.localizedUpper("change_reply_title"), Style::normal,
       [this] { showChangeReplyInfo(); }},
  };
  present(std::move(popup));
}

void Dialogs::chooseEpisode(std::function<void(std::int64_t)> accept) {
  Localization& strings = game_.localization;
  Popup popup;
  popup.kind = Popup::Kind::screen;
  popup.screen = "ChooseEpisodeController";
  popup.lines = {strings.localizedUpper("choose_episode"),
                 strings.localizedString("choose_episode_description")};
  popup.buttonsStacked = true;
  popup.closesOnTapOutside = false;
  // The rows come from the script in play. A null script gives no rows, leaving only the cancel
  // button.
  const auto rows = episodeRows(game_.story.script.get());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::int64_t block = rows[i].block;
    // Each row makes two titles: a tab-separated one for the list and a space-separated one for
    // the confirmation. Example: i 0 and name Pier give "1.\tPier" and "1. Pier". The block is
    // captured by value for each row.
    popup.choices.push_back({episodeRowTitle(i, rows[i].name, "\t"), Style::normal,
                             [this, block, title = episodeRowTitle(i, rows[i].name, " "), accept] {
                               askRewindStory(block, title, accept);
                             }});
  }
  // A null action: cancel only closes the chooser, and accept is never called.
  popup.buttons = {{strings.localizedUpper("cancel"), Style::cancel, nullptr}};
  present(std::move(popup));
}

void Dialogs::askRewindStory(std::int64_t block, const std::string& rowTitle,
                             std::function<void(std::int64_t)> accept) {
  Localization& strings = game_.localization;
  Popup popup;
  popup.kind = Popup::Kind::message;
  popup.title = strings.localizedUpper("choose_episode");
  popup.message = formattedText(strings.localizedString("rewind_story_ask"), rowTitle);
  popup.buttons = {
      {strings.localizedUpper("no"), Style::cancel, [this, accept] { chooseEpisode(accept); }},
      {strings.localizedUpper("yes"), Style::normal,
       [block, accept] {
         // accept may be empty; then yes only closes.
         if (accept) accept(block);
       }},
  };
  present(std::move(popup));
}

void Dialogs::showChangeReplyInfo() {
  Localization& strings = game_.localization;
  Popup popup;
  popup.kind = Popup::Kind::screen;
  popup.screen = "ChangeReplyInfoController";
  popup.lines = {
      strings.localizedUpper("change_reply_title"), strings.localizedString("chandeReplyInfo1"),
      strings.localizedString("chandeReplyInfo2"), strings.localizedString("change_reply"),
      strings.localizedString("chandeReplyDescription")};
  popup.buttonsStacked = true;
  popup.closesOnTapOutside = true;
  present(std::move(popup));
}

void Dialogs::showLanguageChooser() {
  Popup popup;
  popup.kind = Popup::Kind::screen;
  popup.screen = "LanguageController";
  popup.lines = {game_.localization.localizedUpper("language")};
  popup.buttonsStacked = true;
  popup.closesOnTapOutside = true;
  const auto& names = languageNames();
  const auto& languages = supportedLanguages();
  for (std::size_t i = 0; i < languages.size(); ++i) {
    const std::string& code = languages[i];
    // A language missing from languageNames is shown by its code, upper-cased.
    const auto name = names.find(code);
    popup.choices.push_back({upperCased(name == names.end() ? code : name->second, code),
                             Style::normal, [this, code] { game_.setLanguage(code); }});
    // Marks the row of the saved language; with no match, chosen keeps its default.
    if (code == game_.progress.lang) popup.chosen = static_cast<int>(i);
  }
  present(std::move(popup));
}

void Dialogs::shareGame() {
  Localization& strings = game_.localization;
  // The text is built once, and the copy button captures it, so what is copied matches what is
  // shown.
  const std::string text = strings.localizedString("download_the_game") + "\n" + kDownloadLink;
  Popup popup;
  popup.kind = Popup::Kind::screen;
  popup.screen = "ShareController";
  popup.lines = {strings.localizedUpper("share"), text};
  popup.image = "korvale_share";
  popup.buttonsStacked = true;
  popup.closesOnTapOutside = true;
  popup.buttons = {
      {strings.localizedUpper("copy_share_text"), Style::normal,
       [this, text] {
         game_.copyToClipboard(text);
         // The share is logged on copy, since copying is what completes it here.
         game_.userAnalytics.logShareSent();
       }},
      {strings.localizedUpper("cancel"), Style::cancel, nullptr},
  };
  present(std::move(popup));
}

void Dialogs::rateGame() {
  // A desktop has no built-in review request: the game asks itself.
  Popup popup;
  popup.kind = Popup::Kind::screen;
  popup.screen = "RateController";
  popup.lines = {game_.localization.localizedUpper("like_game_ask"), game_.localization.localizedString("rate_game_ask1"),
                 game_.localization.localizedString("rate_game_ask2")};
  popup.buttonsStacked = true;
  // Tapping outside does not close it, so the player must pick one of the three answers.
  popup.closesOnTapOutside = false;
  popup.buttons = {
      {game_.localization.localizedUpper("rate_game"), Style::normal,
       [this] {
         // The analytics labels are fixed and do not change with the player's language.
         game_.userAnalytics.logRateDialogButton("Оценить игру");
         game_.rateUtils.rate(false);
       }},
      {game_.localization.localizedUpper("another_time"), Style::normal,
       [this] { game_.userAnalytics.logRateDialogButton("В другой раз"); }},
      {game_.localization.localizedUpper("never"), Style::normal,
       [this] {
         game_.userAnalytics.logRateDialogButton("Никогда");
         // Only this answer sets isRated and saves it. Another time only logs, so the game may ask
         // again.
         game_.rateUtils.isRated = true;
         game_.rateUtils.saveRateState();
       }},
  };
  present(std::move(popup));
}

void Dialogs::showDuskwaterPromo(bool fromMenu, std::function<void()> afterHiding) {
  Popup popup;
  popup.kind = Popup::Kind::promotion;
  popup.title = "DUSKWATER";
  // The text comes from applyRemoteConfig and stays empty until a configuration was applied.
  popup.message = duskwaterPromoMessage;
  popup.image = "duskwater_share";
  popup.screenWidthShare = kPromotionWidthShare;
  popup.buttonsStacked = true;
  popup.buttons = {
      {upperCased("Загрузить", "ru"), Style::normal, [this, fromMenu] { downloadDuskwater(fromMenu); }},
      {upperCased("Не сейчас", "ru"), Style::normal,
       [this, fromMenu] {
         game_.userAnalytics.logPromoButton(fromMenu, "Не сейчас");
         // Over the chat, not now is followed by a note about the menu; from the menu, it just
         // closes.
         if (!fromMenu) showInfo("", "Вы можете загрузить игру позже из меню.");
       }},
  };
  // The hide option exists only from the menu, and afterHiding is moved into its action, which
  // runs only after confirmation.
  if (fromMenu) {
    popup.buttons.push_back({upperCased("Убрать из меню", "ru"), Style::normal,
                             [this, fromMenu, afterHiding = std::move(afterHiding)] {
                               askHideDuskwater(fromMenu, afterHiding);
                             }});
  }
  present(std::move(popup));
}

void Dialogs::downloadDuskwater(bool fromMenu) {
  game_.userAnalytics.logPromoButton(fromMenu, "Загрузить");
  game_.openUrl(RateUtils::duskwaterStoreURL());
}

void Dialogs::askHideDuskwater(bool fromMenu, std::function<void()> afterHiding) {
  // No is null, so declining just closes and the flag stays unset.
  confirm("Убрать из меню",
          "Вы уверены, что хотите совсем убрать информацию о загрузке игры из меню?",
          [this, fromMenu, afterHiding = std::move(afterHiding)] { hideDuskwater(fromMenu, afterHiding); },
          nullptr);
}

void Dialogs::hideDuskwater(bool fromMenu, const std::function<void()>& afterHiding) {
  game_.userAnalytics.logPromoButton(fromMenu, "Убрать из меню");
  // The store keeps this flag across launches.
  game_.store.setBool("hideDuskwaterFromMenu", true);
  // afterHiding is optional, for example when the caller passes none.
  if (afterHiding) afterHiding();
}

void Dialogs::showInfo(const std::string& title, const std::string& message) {
  Popup popup;
  popup.title = upperCased(title, "");
  popup.message = message;
  popup.buttons = {{game_.localization.localizedUpper("ok"), Style::cancel, nullptr}};
  present(std::move(popup));
}

void Dialogs::confirm(const std::string& title, const std::string& message,
                      std::function<void()> yes, std::function<void()> no) {
  Popup popup;
  popup.title = upperCased(title, "");
  popup.message = message;
  popup.buttons = {{game_.localization.localizedUpper("no"), Style::cancel, std::move(no)},
                   {game_.localization.localizedUpper("yes"), Style::normal, std::move(yes)}};
  present(std::move(popup));
}

}  // namespace korvale
