#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/AuthorScript.h"
#include "app/Game.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/PlaySession.h"
#include "cli/ScriptWatcher.h"
#include "cli/TerminalChat.h"
#include "engine/Resources.h"
#include "engine/Script.h"
#include "platform/DataFolder.h"
#include "platform/JsonlAnalyticsSink.h"
#include "platform/RealTimeEventLoop.h"
#include "progress/SqliteSettingsStore.h"

namespace korvale::cli {
namespace {

constexpr const char* kUsage =
    "usage: chatfic play [FILE [--watch]] [--lang CODE] [--store PATH] [--analytics FILE]\n";
// The loop wakes at least this often, so that a resized terminal or a
// watched file is noticed even when nothing is due.
constexpr int kLongestWaitMs = 60000;

std::size_t terminalWidth() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// What goes wrong while playing is told in the chat, between its lines: the
// whole story for the author at the terminal, and what it means for the
// game in the game's language.
// What comes before the game can speak (opening the store, reading the
// saved game) waits for `start`, and is told then, in order.
class ChatDiagnostics final : public Diagnostics {
 public:
  explicit ChatDiagnostics(TerminalChat& chat) : chat_(chat) {}
  void report(const std::string& message) override {
    if (!started_) return pending_.report(message);
    chat_.note("! " + message);
  }
  void tellPlayer(std::string_view notice, const std::string& details) override {
    if (!started_) return pending_.tellPlayer(notice, details);
    chat_.note("! " + chat_.text(notice));
    chat_.note("  (" + details + ")");
  }
  void start() {
    started_ = true;
    pending_.forwardTo(*this);
  }

 private:
  TerminalChat& chat_;
  bool started_ = false;
  RecordingDiagnostics pending_;
};

}  // namespace

int play(const std::vector<std::string>& args) {
  if (asksForHelp(args)) {
    std::cout << kUsage;
    return 0;
  }
  Options options(args, {"--lang", "--store", "--analytics"}, {"--watch"});
  if (!options.error.empty() || options.positional.size() > 1 ||
      (options.flag("--watch") && options.positional.empty()) ||
      (options.has("--analytics") && options.value("--analytics").empty())) {
    std::cerr << (options.error.empty() ? "" : "chatfic play: " + options.error + "\n") << kUsage;
    return 2;
  }
  const std::string lang = options.value("--lang");
  if (!lang.empty() && !isSupportedLanguage(lang)) {
    std::cerr << "chatfic play: no story in the language \"" << lang << "\"\n" << kUsage;
    return 2;
  }
  const std::string file = options.positional.empty() ? std::string{} : options.positional[0];
  // The script is read before the store is opened: a file that cannot be
  // played holds nothing up.
  std::optional<ScriptText> source;
  if (!file.empty()) {
    source = readScriptFile(file);
    if (source->error) {
      std::cerr << file << ": error: " << *source->error << "\n";
      return 1;
    }
  }
  std::filesystem::path storePath;
  if (options.has("--store")) {
    storePath = options.value("--store");
  } else {
    std::string why;
    const auto folder = dataFolder(&why);
    if (!folder) {
      std::cerr << "chatfic play: " << why << "; give one with --store PATH\n";
      return 1;
    }
    // A script of the author's keeps its progress apart from the bundled story's.
    storePath = *folder / (file.empty() ? "settings.sqlite" : storeFileNameForScript(file));
  }

  TerminalSettings terminal;
  terminal.ansi = ::isatty(STDOUT_FILENO);
  terminal.echoesInput = terminal.ansi && ::isatty(STDIN_FILENO);
  if (terminal.ansi) terminal.width = terminalWidth;
  TerminalChat view(std::cout, terminal);
  ChatDiagnostics diagnostics(view);
  RealTimeEventLoop loop;
  SqliteSettingsStore store(storePath, diagnostics);
  if (options.has("--store") && store.trouble() == SqliteSettingsStore::Trouble::foreign) {
    std::cerr << "chatfic play: --store " << storePath.string()
              << " is not a store of this game (a link, or a file that is not an SQLite "
                 "database); nothing was changed\n";
    return 1;
  }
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
  PlaySession session(game, view);
  ChatScreen& screen = game.chatScreen;
  if (source) {
    screen.scriptSource = [text = source->text](const std::string&) { return text; };
    screen.authorsScript = true;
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
  if (game.story.script->actions.empty()) {
    std::cerr << "chatfic play: the story has no episodes\n";
    return 1;
  }
  diagnostics.start();
  // Where the game is kept, only when it is: the store may be open and the
  // saved game in it still not be written over (it could not be read).
  if (store.isOpen() && game.progress.isSaving()) {
    view.note(fillIn(view.text("terminal_greeting"), {storePath.string()}), 0);
  } else {
    view.note(view.text("terminal_greeting_unsaved"), 0);
  }
  std::unique_ptr<ScriptWatcher> watcher;
  if (options.flag("--watch")) {
    watcher = std::make_unique<ScriptWatcher>(
        loop, file,
        [&session, &file](const ScriptText& source) { session.scriptChanged(file, source); });
  }
  screen.willAppear();
  screen.didAppear();

  std::string pending;
  bool quit = false;
  while (!quit) {
    loop.runDue();
    // Lines already waiting were typed while play wrote (at start-up, or
    // during the steps just run): their echo lies among play's lines.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const bool typedAhead = ::poll(&input, 1, 0) > 0;
    const auto wait = loop.nextDueIn();
    const int timeout = wait ? static_cast<int>(std::min<long long>(wait->count(), kLongestWaitMs))
                             : kLongestWaitMs;
    if (::poll(&input, 1, timeout) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;  // end of input: leave, the progress is saved
    pending.append(buffer, static_cast<std::size_t>(n));
    // The lines of one read were echoed together, so they are taken together.
    std::vector<std::string> lines;
    for (std::size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
      lines.push_back(pending.substr(0, newline));
      pending.erase(0, newline + 1);
    }
    if (!lines.empty()) quit = !session.handleInput(lines, typedAhead);
  }
  view.close();
  game.userAnalytics.saveCounters();
  return 0;
}

}  // namespace korvale::cli
