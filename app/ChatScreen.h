#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Story.h"

namespace korvale {

class Game;
class Phrase;
class Script;

// The rules of the chat screen, without drawing: it creates the story, starts
// and pauses it, skips reading pauses on a tap, follows the player's
// scrolling, rebuilds the story after a change of language, and carries out
// the rewinds. The game window and the authors' tool both drive it.
class ChatScreen {
 public:
  explicit ChatScreen(Game& game);
  ChatScreen(const ChatScreen&) = delete;
  ChatScreen& operator=(const ChatScreen&) = delete;

  static constexpr double kFadeSeconds = 0.3;
  static constexpr double kChangeReplyDelay = 0.3;

  // The screen life cycle.
  void load();
  void willAppear();
  void didAppear();
  void didDisappear();
  void didBecomeActive();
  void didEnterBackground();

  // A tap on the chat: the next step runs at once, wherever the chat is
  // scrolled (a player reading back can still move the story on; the rows
  // arrive below without moving the chat).
  void tap();
  // The player scrolled the chat (a drag, the wheel, a key, a resize); the
  // chat follows new rows only while at most a footer's height of content is
  // left below the visible area.
  void scrolled(double contentHeight, double contentOffset, double viewHeight, double footerHeight);
  // A reply row's change-reply button opened (true) or closed (false); a
  // row that goes away while open reports closed. Tap-to-skip works while
  // no row is open.
  void replySwipeChanged(bool open);
  // The player taps an offered reply button; false when it is not on offer.
  bool chooseButton(std::int64_t buttonIndex);

  void beginChangeReply(const std::shared_ptr<Phrase>& reply);
  void changeReply(const std::shared_ptr<Phrase>& reply);
  void startNewGame(bool returnToChat);
  void goToEpisode(std::int64_t block, bool returnToChat);
  void reloadForLanguage();
  // Plays another text of the script in place of the one in play (its author
  // saved the file): the story is rebuilt and the player's decisions are
  // replayed up to where they were. Where the new text no longer leads
  // there — the replay stops short, or reaches the place through a chat of
  // another shape — play goes on from where it came to rest, and the saved
  // game is kept as it was until a text replays it (the progress record
  // reports it). A text the story cannot start from (no block with a point)
  // is refused and the story plays on unchanged; the reason is returned.
  std::optional<std::string> reloadScript(std::string text);

  // Starts or resumes the story unless it is playing already.
  void resumeStory();
  // What a chat row shows of a message: the whole text, or, past
  // kLongestShownText characters (an author's slip: a pasted file, say), its
  // beginning and a line that says how much is not shown. Laying out
  // megabytes in one bubble would hold the window up for minutes.
  std::string shownText(std::string_view text);
  static constexpr std::size_t kLongestShownText = 10000;
  // The message of an ending panel: the happy endings of the script found so
  // far out of all it has, or one of the game-over titles and messages, drawn
  // anew each time it is shown. An author's script (one the screen is given
  // through scriptSource) gets plain lines that speak of no story.
  std::string endingMessage(const Phrase& ending);
  // The point keys ("block:point") of the happy endings of the script in play.
  const std::set<std::string>& happyEndingsInStory();
  // Happy endings found, and how many there are: the bundled story counts
  // every ending found out of its ten; an author's script counts its own, and
  // only the endings found that it has.
  struct EndingsTally {
    std::size_t found = 0;
    std::size_t all = 0;
  };
  EndingsTally happyEndingsTally();
  static constexpr std::size_t kHappyEndingsInBundledStory = 10;

  // The screen's own state.
  bool isTableViewTapActive = true;
  std::string lang;
  // Between appearing and disappearing: only then does becoming active
  // resume the story.
  bool isOnScreen = false;
  // Reply rows whose change-reply button is open now.
  int openReplyRows = 0;

  // Supplied by the window: go back to the chat screen (animated).
  std::function<void()> popToChat = [] {};
  // The script text to play; by default the bundled script of the language.
  std::function<std::string(const std::string& lang)> scriptSource;
  // The story is an author's draft (the window's --script, chatfic play), not
  // the one shipped: endings are counted in it, a rating would be asked of
  // nobody (it is logged instead), and a jump to nowhere says where it is.
  bool authorsScript = false;
  // Why the last script could not be read, if it could not.
  std::optional<std::string> scriptError;

 private:
  std::shared_ptr<Script> makeScript();
  std::shared_ptr<Script> makeScript(std::string_view text);
  void installHooks();
  // Says where the story jumped to a block or point it does not have.
  void reportMissingJump(const Story::MissingJump& jump);
  void rewindLater(std::function<void()> body);
  // The chat's shape: the kind of each entry, and each button's number.
  std::vector<std::pair<int, std::int64_t>> chatShape() const;

  Game& game_;
  // The shape of the chat of the saved game, as a preview last replayed it.
  std::vector<std::pair<int, std::int64_t>> previewShape_;
  // happyEndingsInStory() for the script text with this hash.
  std::optional<std::size_t> endingsCountedFor_;
  std::set<std::string> happyEndings_;
};

}  // namespace korvale
