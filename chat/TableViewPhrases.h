#pragma once

#include <memory>
#include <vector>

#include "chat/ChatReader.h"
#include "chat/ChatSounds.h"
#include "engine/StoryPorts.h"
#include "platform/ChatView.h"

namespace korvale {

class Phrase;
class Button;
class Story;

// The transcript of the chat: the entries the chat shows, one per row, and
// the reply buttons offered now. Every change becomes row operations on the
// chat view, then a sound, the typing indicator and a scroll. During a replay
// the entries are kept but the view is left alone until `reloadAll`.
class TableViewPhrases final : public Transcript {
 public:
  // The view, the sounds and the reader may be absent (tests, tools); the
  // story is the one whose script owns this transcript.
  TableViewPhrases(ChatView* tableView, Story& story, ChatSounds* sounds = nullptr,
                   ChatReader* reader = nullptr);

  void addPhrase(const std::shared_ptr<Phrase>& phrase) override;
  void chooseButton(const std::shared_ptr<Button>& button) override;
  std::shared_ptr<Phrase> lastPhrase() const override;
  std::vector<std::shared_ptr<Button>> offeredButtons() const override;
  bool lastPhraseWasRead() const override { return lastPhraseWasReadFlag; }
  void setLastPhraseWasRead(bool read) override { lastPhraseWasReadFlag = read; }
  void setEditing(bool editing, bool animated) override;
  void clear() override;
  void reloadAll() override;

  void scrollToBottom(bool animated);
  void finishUpdate(bool animated, bool silent);
  bool lastTwoAreCharacterPhrases() const;

  std::vector<std::shared_ptr<Phrase>> phrases;
  ChatView* tableView;
  int buttonsCount = 0;
  bool autoScroll = true;
  bool lastPhraseWasReadFlag = false;
  Story& story;
  ChatSounds* sounds;
  ChatReader* reader;

 private:
  bool loading() const;
  void insertLastRow();
  void collapseButtonRows();
};

}  // namespace korvale
