#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>

#include "app/Game.h"
#include "chat/TableViewPhrases.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/PlaySession.h"
#include "cli/TerminalChat.h"
#include "engine/Block.h"
#include "engine/Phrase.h"
#include "engine/Resources.h"
#include "engine/Script.h"
#include "engine/Story.h"
#include "engine/Text.h"
#include "platform/RealTimeEventLoop.h"
#include "progress/Progress.h"
#include "progress/SqliteSettingsStore.h"

namespace korvale::cli {
namespace {

constexpr const char* kUsage = "usage: chatfic play [FILE] [--lang en|ru] [--store PATH]\n";

std::filesystem::path defaultStorePath() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
    return std::filesystem::path(data) / "korvale" / "settings.sqlite";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "korvale" /
         "settings.sqlite";
}

}  // namespace

int play(const std::vector<std::string>& args) {
  Options options(args, {"--lang", "--store"}, {});
  if (!options.error.empty() || options.positional.size() > 1) {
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
  TerminalChat view(std::cout, ::isatty(STDOUT_FILENO));
  SystemClock clock;
  Game game(GameServices{loop, store, view, clock, diagnostics});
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

  PlaySession session(game, view);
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
    while (!quit && (newline = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      quit = !session.handleLine(line);
    }
  }
  game.userAnalytics.saveCounters();
  return 0;
}

}  // namespace korvale::cli
