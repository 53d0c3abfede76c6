/*
 * Turns chat entries into spoken text and drives one synthesizer: entryShown and chatRebuilt pick
 * what to say, say starts the voice together with a guard timer, and ended is the single exit,
 * reached from the voice's finished callback, from silence or from the guard. speaking_ is true
 * only between say and ended, and say sets it only when a synthesizer exists, so silence never
 * stops a null one. Each end tells the story through readingAloudEnded.
 */
#include "app/ReadAloud.h"

#include "app/Game.h"
#include "engine/Phrase.h"
#include "engine/Text.h"

namespace korvale {
namespace {
constexpr std::string_view kReadAloudKey = "readAloud";

// The text as a sentence of its own, so that a voice pauses after it.
std::string sentence(std::string_view whole) {
  // A full stop is added only when the trimmed text lacks closing punctuation: "Hello" becomes
  // "Hello.", while "Hi!" and "Wait…" stay as they are. Text of only spaces and line breaks stays
  // empty, so callers can skip it.
  std::string text(trimSpacesAndLineBreaks(whole));
  if (text.empty()) return text;
  const char last = text.back();
  const bool ends = last == '.' || last == '!' || last == '?' || last == ':' || text.ends_with("…");
  return ends ? text : text + ".";
}
}  // namespace

// Example: 20 graphemes give 5 + 0.25 × 20 = 10 seconds; until the voice has once finished, say
// adds kStartAllowance, making 25.
double ReadAloud::longestSpeech(const std::string& text) {
  // Voices read some 12 to 20 characters a second; a quarter of a second
  // each is a very slow one.
  return 5.0 + 0.25 * static_cast<double>(graphemeCount(text));
}

ReadAloud::ReadAloud(Game& game, SpeechSynthesizer* synthesizer)
    : game_(game), synthesizer_(synthesizer) {
  // The story asks this object whether a voice is speaking; the destructor swaps in a lambda
  // returning false so the story never reaches a destroyed object.
  game_.story.isReadingAloud = [this] { return speaking_; };
  if (synthesizer_) {
    // The voice is ready by the first message of a game read aloud.
    if (isOn()) synthesizer_->prepare();
    // A finish that comes when nothing is being said, such as after silence has already ended the
    // speech, is ignored, so ended runs once per say.
    synthesizer_->finished = [this](const std::string& failure) {
      if (!speaking_) return;
      if (failure.empty()) voiceHasFinished_ = true;
      ended(failure);
    };
  }
}

ReadAloud::~ReadAloud() {
  game_.story.isReadingAloud = [] { return false; };
  if (guard_) guard_->cancel();
  if (synthesizer_) {
    synthesizer_->finished = [](const std::string&) {};
    if (speaking_) synthesizer_->stop();
  }
}

bool ReadAloud::isOn() const {
  return canSpeak() && game_.store.boolValue(kReadAloudKey);
}

void ReadAloud::setOn(bool on) {
  if (!canSpeak()) return;
  game_.store.setBool(kReadAloudKey, on);
  characterSpokeLast_ = false;
  if (on) {
    say(game_.localization.localizedString("read_aloud_on"));
  } else {
    silence();
  }
}

std::string ReadAloud::utterance(const Phrase& entry) {
  Localization& strings = game_.localization;
  ChatScreen& chat = game_.chatScreen;
  switch (entry.phraseType) {
    case Phrase::Type::character: {
      std::string text = chat.shownText(entry.text);
      // The speaker's label goes before her message only when the entry read before it was not
      // hers.
      if (!characterSpokeLast_) text = strings.localizedString("a11y_character") + ": " + text;
      return text;
    }
    case Phrase::Type::writer:
    case Phrase::Type::end:
      return chat.shownText(entry.text);
    case Phrase::Type::button:
      return offeredReplies();
    case Phrase::Type::newGameButtons: {
      std::string text = sentence(chat.endingMessage(entry));
      // The ending message and each of the three choices become separate sentences, so the voice
      // pauses between them.
      for (const char* key : {"start_new_game", "choose_episode", "change_reply_title"}) {
        text += " " + sentence(strings.localizedString(key));
      }
      return text;
    }
    case Phrase::Type::player:
      return {};
  }
  return {};
}

std::string ReadAloud::offeredReplies() const {
  const auto offered = game_.story.offeredButtons();
  if (offered.empty()) return {};
  std::string text = sentence(game_.localization.localizedString("a11y_replies"));
  int number = 0;
  for (const auto& button : offered) {
    // Numbering starts at 1, after the heading: two replies read as "1: Yes. 2: No."
    text += " " + std::to_string(++number) + ": " + sentence(game_.chatScreen.shownText(button->title));
  }
  return text;
}

void ReadAloud::entryShown(const Phrase& entry) {
  if (!isOn()) return;
  if (entry.phraseType == Phrase::Type::player) {
    // The player has answered: the replies need not be read to the end.
    characterSpokeLast_ = false;
    silence();
    return;
  }
  std::string text = utterance(entry);
  // Set only after utterance, which reads the previous value to decide on the label.
  characterSpokeLast_ = entry.phraseType == Phrase::Type::character;
  if (!text.empty()) say(std::move(text));
}

void ReadAloud::chatRebuilt() {
  if (!isOn()) return;
  characterSpokeLast_ = false;
  silence();
  // After a rebuild, any speech is cut off, the label is reset, and only the replies on offer are
  // read again.
  if (std::string replies = offeredReplies(); !replies.empty()) say(std::move(replies));
}

void ReadAloud::say(std::string text) {
  if (!synthesizer_) return;
  // Only one guard runs at a time: a new speech replaces the timer of the old one.
  if (guard_) guard_->cancel();
  speaking_ = true;
  const double limit = longestSpeech(text) + (voiceHasFinished_ ? 0 : kStartAllowance);
  // If the voice neither finishes nor fails in time, the guard stops it and reports the timeout as
  // a failure through ended.
  guard_ = game_.loop.startTimer(limit, [this, limit] {
    if (!speaking_) return;
    synthesizer_->stop();
    ended("the voice was still speaking after " + std::to_string(static_cast<int>(limit)) +
          " s, and was stopped");
  });
  synthesizer_->say(text, game_.progress.lang);
}

void ReadAloud::silence() {
  if (!speaking_) return;
  synthesizer_->stop();
  ended({});
}

void ReadAloud::ended(const std::string& failure) {
  speaking_ = false;
  if (guard_) guard_->cancel();
  guard_.reset();
  if (!failure.empty() && !failureTold_) {
    // Once: a voice that cannot speak would fail at every message.
    failureTold_ = true;
    game_.diagnostics.tellPlayer("notice_read_aloud_failed", "Read aloud: " + failure);
  }
  // Called after every end, failed, stopped or finished, so the story is not left waiting on a
  // voice.
  game_.story.readingAloudEnded();
}

}  // namespace korvale
