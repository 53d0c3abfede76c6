#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>

#include "app/Game.h"
#include "chat/TableViewPhrases.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "engine/Block.h"
#include "engine/Phrase.h"
#include "engine/Resources.h"
#include "engine/Script.h"
#include "engine/Story.h"
#include "engine/Text.h"
#include "platform/JsonlAnalyticsSink.h"
#include "platform/RealTimeEventLoop.h"
#include "progress/Progress.h"
#include "progress/SqliteSettingsStore.h"

namespace korvale::cli {
namespace {

constexpr const char* kUsage =
    "usage: chatfic play [FILE] [--lang en|ru] [--store PATH] [--analytics FILE]\n";

std::filesystem::path defaultStorePath() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
    return std::filesystem::path(data) / "korvale" / "settings.sqlite";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "korvale" /
         "settings.sqlite";
}

// The chat drawn as lines of a terminal: rows are printed as they arrive, the
// offered buttons as a numbered list, and the typing indicator as a short
// line that the next row replaces.
class TerminalChat final : public ChatView {
 public:
  explicit TerminalChat(bool colour) : colour_(colour) {}

  // The story whose transcript this view draws.
  Story* story = nullptr;

  void beginUpdates() override {}
  void endUpdates() override {}
  void insertRows(const std::vector<int>& rows, RowAnimation) override {
    for (int row : rows) printRow(row);
  }
  void deleteRows(const std::vector<int>&, RowAnimation) override {}
  void reloadRows(const std::vector<int>& rows, RowAnimation) override {
    // The first button's row now holds the reply.
    for (int row : rows) {
      const auto& phrases = transcript().phrases;
      if (row < static_cast<int>(phrases.size()) &&
          phrases[static_cast<std::size_t>(row)]->phraseType == Phrase::Type::player) {
        printRow(row);
      }
    }
  }
  void reloadData() override {
    clearTyping();
    const auto& phrases = transcript().phrases;
    if (phrases.empty()) return;
    say(dim("— the story so far —"));
    for (std::size_t i = 0; i < phrases.size(); ++i) printRow(static_cast<int>(i));
  }
  void scrollToRow(int, bool) override {}
  void setAlpha(double) override {}
  void animateAlpha(double, double) override {}
  void setEditing(bool editing, bool) override {
    if (editing) {
      say(dim("  [n] new game   [e] choose an episode   [r] change a reply   [q] quit"));
    }
  }
  void showProgressIndicator() override {}
  void hideProgressIndicator() override {}

  void showTyping(bool on) {
    if (!colour_ || on == typing_) return;  // only a terminal can take the line back
    if (on) {
      std::printf("%s", dim("  ...").c_str());
      std::fflush(stdout);
      typing_ = true;
    } else {
      clearTyping();
    }
  }

  void say(const std::string& line) {
    clearTyping();
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

  std::string dim(const std::string& s) const { return colour_ ? "\033[2m" + s + "\033[0m" : s; }
  std::string bold(const std::string& s) const { return colour_ ? "\033[1m" + s + "\033[0m" : s; }

 private:
  const TableViewPhrases& transcript() const {
    return static_cast<const TableViewPhrases&>(*story->transcript());
  }

  void clearTyping() {
    if (!typing_) return;
    std::printf("\r\033[K");
    typing_ = false;
  }

  void printRow(int row) {
    const auto& phrases = transcript().phrases;
    if (row < 0 || row >= static_cast<int>(phrases.size())) return;
    const Phrase& p = *phrases[static_cast<std::size_t>(row)];
    switch (p.phraseType) {
      case Phrase::Type::character: say("  " + p.text); break;
      case Phrase::Type::player: say("                you: " + p.text); break;
      case Phrase::Type::writer:
        say(dim(p.align == Phrase::Align::right ? "            ~ " + p.text + " ~" : "  ~ " + p.text + " ~"));
        break;
      case Phrase::Type::end: say(bold("  " + p.text)); break;
      case Phrase::Type::newGameButtons:
        say(bold(p.isHappyEnd ? "  *** A happy ending ***" : "  *** The end ***"));
        break;
      case Phrase::Type::button: {
        const auto& button = static_cast<const Button&>(p);
        int number = 1;
        for (std::size_t i = phrases.size() - static_cast<std::size_t>(transcript().buttonsCount);
             i < static_cast<std::size_t>(row); ++i) {
          ++number;
        }
        say(bold("    " + std::to_string(number) + ") " + button.title));
        break;
      }
    }
  }

  bool colour_;
  bool typing_ = false;
};

void printHelp(TerminalChat& chat) {
  chat.say(chat.dim(
      "  Enter: skip the pause   1-9: choose a reply   n: new game   e [N]: episodes\n"
      "  r [K]: change a reply   h: this help   q: quit (progress is kept)"));
}

}  // namespace

int play(const std::vector<std::string>& args) {
  Options options(args, {"--lang", "--store", "--analytics"}, {});
  if (!options.error.empty() || options.positional.size() > 1 ||
      (options.has("--analytics") && options.value("--analytics").empty())) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string lang = options.value("--lang");
  if (!lang.empty() && !isSupportedLanguage(lang)) {
    std::cerr << "chatfic play: no story in the language \"" << lang << "\"\n" << kUsage;
    return 2;
  }
  const std::filesystem::path storePath =
      options.has("--store") ? std::filesystem::path(options.value("--store")) : defaultStorePath();

  RealTimeEventLoop loop;
  StderrDiagnostics diagnostics;
  SqliteSettingsStore store(storePath, diagnostics);
  TerminalChat view(::isatty(STDOUT_FILENO));
  SystemClock clock;
  std::optional<JsonlAnalyticsSink> analytics;
  if (options.has("--analytics")) {
    analytics.emplace(
        JsonlAnalyticsSink::toFile(options.value("--analytics"), clock,
                                   [&diagnostics](std::string line) { diagnostics.report(line); }));
  }
  GameServices services(loop, store, view, clock, diagnostics);
  services.analytics = analytics ? &*analytics : nullptr;
  Game game(services);
  view.story = &game.story;
  game.story.showTyping = [&view](bool on) { view.showTyping(on); };
  ChatScreen& screen = game.chatScreen;
  if (!options.positional.empty()) {
    const std::string file = options.positional[0];
    const auto source = readScriptFile(file);
    if (source.error) {
      std::cerr << file << ": error: " << *source.error << "\n";
      return 1;
    }
    screen.scriptSource = [text = source.text](const std::string&) { return text; };
  }

  game.launch();
  if (!lang.empty() && game.progress.lang != lang) {
    game.progress.lang = lang;
    game.progress.save();
  }
  screen.load();
  if (screen.scriptError) {
    std::cerr << "chatfic play: " << *screen.scriptError << "\n";
    return 1;
  }
  Script& script = *game.story.script;
  if (script.actions.empty()) {
    std::cerr << "chatfic play: the story has no episodes\n";
    return 1;
  }
  view.say(view.dim("Korvale — progress is kept in " + storePath.string() + ". Type h for help."));
  screen.willAppear();
  screen.didAppear();

  std::string pending;
  bool quit = false;
  while (!quit) {
    loop.runDue();
    const auto wait = loop.nextDueIn();
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int timeout = wait ? static_cast<int>(std::min<long long>(wait->count(), 60000)) : -1;
    if (::poll(&input, 1, timeout) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;  // end of input: leave, the progress is saved
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
      const std::string line(trimSpacesAndLineBreaks(pending.substr(0, newline)));
      pending.erase(0, newline + 1);
      auto& transcript = static_cast<TableViewPhrases&>(*game.story.transcript());
      const Script& script = *game.story.script;
      if (line.empty()) {
        screen.tap();
      } else if (line == "q") {
        quit = true;
      } else if (line == "h" || line == "?") {
        printHelp(view);
      } else if (line == "n") {
        view.say(view.dim("  Starting a new game."));
        game.chatCell.onNewGame();
      } else if (line[0] == 'e') {
        const auto n = readInteger(trimSpaces(line.substr(1)));
        std::set<std::int64_t> reached(script.contents.begin(), script.contents.end());
        if (!n || !reached.count(*n)) {
          for (auto b : reached) {
            if (b < 0 || b >= static_cast<std::int64_t>(script.actions.size())) continue;
            const auto& block = static_cast<const Block&>(*script.actions[static_cast<std::size_t>(b)]);
            view.say(view.dim("  e " + std::to_string(b) + ": " + block.name));
          }
        } else {
          game.chatCell.onChooseEpisode(*n);
        }
      } else if (line[0] == 'r') {
        std::vector<std::shared_ptr<Phrase>> replies;
        for (const auto& p : transcript.phrases) {
          if (p->phraseType == Phrase::Type::player) replies.push_back(p);
        }
        const auto k = readInteger(trimSpaces(line.substr(1)));
        if (!k || *k < 1 || *k > static_cast<std::int64_t>(replies.size())) {
          if (replies.empty()) view.say(view.dim("  You have not replied yet."));
          for (std::size_t i = 0; i < replies.size(); ++i) {
            view.say(view.dim("  r " + std::to_string(i + 1) + ": " + replies[i]->text));
          }
        } else {
          screen.beginChangeReply(replies[static_cast<std::size_t>(*k - 1)]);
        }
      } else if (const auto choice = readInteger(line)) {
        const auto offered = game.story.offeredButtons();
        if (*choice < 1 || static_cast<std::size_t>(*choice) > offered.size()) {
          view.say(view.dim("  There is no reply " + line + " to choose."));
        } else {
          screen.chooseButton(*offered[static_cast<std::size_t>(*choice - 1)]->buttonIndex);
        }
      } else {
        printHelp(view);
      }
    }
  }
  game.userAnalytics.saveCounters();
  return 0;
}

}  // namespace korvale::cli
