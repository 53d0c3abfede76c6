/*
 * Builds a synthetic story script for benchmarks from one seeded 64-bit Mersenne Twister.
 * generateScript sizes the output string and hands it to a Writer, which appends blocks, then
 * their points, then each point's lines straight into that string. Every random choice goes
 * through `below`, so the text for a shape depends only on the seed and on the order of the draws:
 * adding, removing or reordering one draw changes everything written after it. Jump targets are
 * drawn below the shape's block and point counts, so they name indices the script has.
 */
#include "bench/ScriptGenerator.h"

#include <array>
#include <random>
#include <string_view>

namespace korvale::bench {
namespace {

// No word holds a mark of the format ("//", "::", ">>", "&&", "||", "++",
// "--", "==", "??", brackets), so a message line stays a message.
constexpr std::array<std::string_view, 48> kEnglishWords = {
    "the",      "valley", "lights",  "are",     "going",  "out",      "will",   "you",
    "stay",     "a",      "little",  "longer",  "she",    "smiles",   "and",    "pours",
    "more",     "tea",    "rain",    "on",      "roof",   "I",        "think",  "we",
    "should",   "wait",   "until",   "morning", "maybe",  "never",    "again,", "really?",
    "honestly", "train",  "station", "letters", "forgot", "remember", "quiet.", "window",
    "lantern",  "river",  "bridge",  "whisper", "okay.",  "why",      "here",   "now!"};

constexpr std::array<std::string_view, 16> kRussianWords = {
    "привет", "ночь", "дорога", "свет",   "тихо",     "почему", "мы",     "здесь",
    "огонь",  "река", "утром",  "письмо", "наверное", "ждать",  "вокзал", "снова"};

// Single code points, a flag, a skin tone and a joined family: several
// user-perceived characters of different shapes.
constexpr std::array<std::string_view, 8> kEmoji = {
    "\xF0\x9F\x99\x82",                  // slightly smiling face
    "\xE2\x9D\xA4\xEF\xB8\x8F",          // red heart with variation selector
    "\xF0\x9F\x8C\xA7",                  // cloud with rain
    "\xF0\x9F\x94\xA5",                  // fire
    "\xF0\x9F\x87\xBA\xF0\x9F\x87\xA6",  // a flag
    "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",  // thumbs up, medium skin tone
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",  // family
    "\xF0\x9F\x8F\x94",                                                          // mountain
};

constexpr std::array<std::string_view, 8> kItems = {"trust",   "fear",  "mood",   "hope",
                                                    "courage", "money", "дружба", "Luck"};

constexpr std::array<std::string_view, 10> kBlockNames = {
    "Evening",    "The Station", "Rain",
    "Letters",    "Вокзал",      "Morning after",
    "Bridge",     "Ночь",        "Lantern \xF0\x9F\x8F\xAE",
    "Old friends"};

constexpr std::array<std::string_view, 12> kLabels = {
    "Stay",     "Leave", "Ask why", "Say nothing",    "Остаться", "Уйти", "Hug \xF0\x9F\xA4\x97",
    "Call her", "Wait",  "Run",     "Tell the truth", "Lie"};

constexpr std::array<std::string_view, 6> kOperators = {">", "<", ">=", "<=", "==", "!="};

constexpr std::array<std::string_view, 5> kIndents = {"  ", "    ", "\t", " \t ",
                                                      "\xE3\x80\x80"};  // ideographic space

class Writer {
 public:
  // Holds references to the shape and the output string: both must outlive the Writer, which
  // generateScript keeps for a single statement.
  Writer(const ScriptShape& shape, std::string& out)
      : shape_(shape), out_(out), random_(shape.seed) {}

  // Block names are drawn from kBlockNames, so they repeat across blocks; about 30 blocks in 100
  // get a comment line of notes, and every block ends with a blank line.
  void script() {
    line("// A generated story for benchmarks");
    for (int b = 0; b < shape_.blocks; ++b) {
      out_ += "::block ";
      out_ += std::to_string(b);
      out_ += ' ';
      out_ += pick(kBlockNames);
      out_ += '\n';
      if (chance(30)) line("// block notes: " + sentence(3, 10));
      for (int p = 0; p < shape_.pointsPerBlock; ++p) point(p);
      out_ += '\n';
    }
  }

 private:
  // Uniform in [0, n): the raw generator output is the same on every
  // platform, unlike the standard distributions.
  std::uint64_t below(std::uint64_t n) { return random_() % n; }
  // True for draws 0 to percent-1 out of 100, so chance(30) holds for 30 of the 100 outcomes;
  // chance(0) never holds and chance(100) always does.
  bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }
  template <typename Array>
  std::string_view pick(const Array& array) {
    return array[below(array.size())];
  }

  void line(std::string_view text) {
    out_ += text;
    out_ += '\n';
  }

  std::string word() {
    // Out of 100, rolls 0-71 give an English word, 72-93 a Russian one and 94-99 an emoji: about
    // 72, 22 and 6 in 100.
    const auto roll = below(100);
    if (roll < 72) return std::string(pick(kEnglishWords));
    if (roll < 94) return std::string(pick(kRussianWords));
    return std::string(pick(kEmoji));
  }

  std::string sentence(int minWords, int maxWords) {
    // The word count falls in [minWords, maxWords], which needs maxWords >= minWords: for
    // sentence(2, 16), below(15) gives 0 to 14, so 2 to 16 words.
    const int count =
        minWords + static_cast<int>(below(static_cast<std::uint64_t>(maxWords - minWords + 1)));
    std::string s;
    for (int i = 0; i < count; ++i) {
      if (i > 0) s += ' ';
      s += word();
    }
    return s;
  }

  std::string item() { return std::string(pick(kItems)); }
  // A decimal number in [0, limit); limit must be positive, as below takes the remainder by it.
  std::string number(int limit) { return std::to_string(below(static_cast<std::uint64_t>(limit))); }
  // Point targets are drawn below pointsPerBlock and block targets below blocks, so each jump
  // names an index that exists: with the default shape, '>> 0' to '>> 99' and '>> block 0' to '>>
  // block 199'.
  std::string pointJump() { return ">> " + number(shape_.pointsPerBlock); }
  std::string blockJump() { return ">> block " + number(shape_.blocks); }
  // 80 jumps in 100 stay inside the current block.
  std::string jump() { return chance(80) ? pointJump() : blockJump(); }

  std::string condition() {
    // An item compared with a number from 0 to 5; about 15 in 100 get a second clause, joined by
    // '&&' or '||' with equal odds.
    std::string c = item() + ' ' + std::string(pick(kOperators)) + ' ' + number(6);
    if (chance(15)) c += (chance(50) ? " && " : " || ") + item() + " > " + number(4);
    return c;
  }

  std::string itemCommand() {
    // Five forms with equal odds: '++item N' with N from 1 to 3, '++ item', '--item', '-- item N'
    // with N 1 or 2, and '==item N' with N from 0 to 9.
    switch (below(5)) {
      case 0:
        return "++" + item() + ' ' + std::to_string(1 + below(3));
      case 1:
        return "++ " + item();
      case 2:
        return "--" + item();
      case 3:
        return "-- " + item() + ' ' + std::to_string(1 + below(2));
      default:
        return "==" + item() + ' ' + number(10);
    }
  }

  std::string message() {
    // Mostly short chat lines, now and then a long paragraph.
    std::string text = chance(85) ? sentence(2, 16) : sentence(20, 60);
    // The trailing comment (8 in 100) and the trailing spaces (5 in 100) are drawn independently,
    // so one message can get both.
    if (chance(8)) text += " // trailing note";
    if (chance(5)) text += "   ";
    return text;
  }

  void bodyLine() {
    // Cumulative bands out of 100: 55 messages, 8 writer sections, 6 comments, 5 blank or
    // space-only lines, 5 indented messages, 10 item commands, 4 if-else lines, 3 sequences and 4
    // random commands.
    const auto roll = below(100);
    if (roll < 55) {
      line(message());
    } else if (roll < 63) {
      // A writer section opens with '::writer' or '::writer right', holds 1 to 3 narration lines
      // and is closed with a bare '::writer'.
      line(chance(40) ? "::writer right" : "::writer");
      const int lines = 1 + static_cast<int>(below(3));
      for (int i = 0; i < lines; ++i) line(sentence(4, 24));
      line("::writer");
    } else if (roll < 69) {
      line("// " + sentence(2, 8));
    } else if (roll < 74) {
      line(chance(50) ? "" : "   ");
    } else if (roll < 79) {
      line(std::string(pick(kIndents)) + message());
    } else if (roll < 89) {
      line(itemCommand());
    } else if (roll < 93) {
      std::string text = "??" + condition() + "?? " + jump();
      if (chance(70)) text += " :: " + jump();
      line(text);
    } else if (roll < 96) {
      line("&& " + itemCommand() + " && " + pointJump() + " &&");
    } else {
      // The first share is 10 to 90 and the second is what remains of 100, so the two percentages
      // add up to 100: a draw of 25 gives '|| 35% ... || 65% ... ||'.
      const auto first = 10 + below(81);
      line("|| " + std::to_string(first) + "% " + jump() + " || " + std::to_string(100 - first) +
           "% " + jump() + " ||");
    }
  }

  void buttons() {
    line("::buttons");
    // Two to four buttons; about 20 in 100 get a condition, each gets a label, about 60 in 100 get
    // words after the label, and each ends with a jump.
    const int count = 2 + static_cast<int>(below(3));
    for (int i = 0; i < count; ++i) {
      std::string text;
      if (chance(20)) text += "??" + condition() + "?? ";
      text += '[';
      text += pick(kLabels);
      text += ']';
      if (chance(60)) text += ' ' + sentence(1, 8);
      text += ' ' + jump();
      line(text);
    }
  }

  void ending() {
    // Happy and plain endings come with equal odds, followed by 1 to 3 lines of ending text.
    line(chance(50) ? "::happy_end" : "::end");
    const int lines = 1 + static_cast<int>(below(3));
    for (int i = 0; i < lines; ++i) line(sentence(3, 14));
  }

  void point(int index) {
    out_ += "::";
    out_ += std::to_string(index);
    out_ += '\n';
    // Two to eight body lines; then, out of 100, rolls 0-79 close the point with buttons, 80-85
    // with an ending and 86-99 with a bare jump line.
    const int lines = 2 + static_cast<int>(below(7));
    for (int i = 0; i < lines; ++i) bodyLine();
    const auto roll = below(100);
    if (roll < 80) {
      buttons();
    } else if (roll < 86) {
      ending();
    } else {
      line(jump());
    }
    // About 10 points in 100 are followed by an extra blank line.
    if (chance(10)) out_ += '\n';
  }

  const ScriptShape& shape_;
  std::string& out_;
  // Seeded once from shape.seed; the engine's raw output sequence is fixed by the C++ standard,
  // which is what below relies on.
  std::mt19937_64 random_;
};

}  // namespace

std::string generateScript(const ScriptShape& shape) {
  // Negative counts reserve as 0; the default 200 blocks of 100 points reserve 200 * 100 * 560 +
  // 64 = 11,200,064 bytes.
  std::string out;
  // About 500 bytes a point; one allocation for the usual shapes.
  out.reserve(static_cast<std::size_t>(shape.blocks > 0 ? shape.blocks : 0) *
                  static_cast<std::size_t>(shape.pointsPerBlock > 0 ? shape.pointsPerBlock : 0) *
                  560 +
              64);
  // The Writer is a temporary: it appends the whole script before the statement ends, and out is
  // returned once the Writer is gone.
  Writer(shape, out).script();
  return out;
}

}  // namespace korvale::bench
