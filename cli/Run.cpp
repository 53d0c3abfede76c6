/*
 * Plays a script without a screen and prints what happened as JSON lines. The options are checked
 * first, and bad usage exits with 2. The script is then loaded and a settings store is chosen,
 * with a failure of either exiting with 1. The game is launched, gets at most one start action
 * (new game, episode or reply change), and then presses the given buttons in order, settling
 * within the step budget after each step. Each transcript phrase goes out as one object, followed
 * by a status object. Given roll values stand in for the story's random draws until they run out.
 */
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>

#include "app/HeadlessGame.h"
#include "chat/TableViewPhrases.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "engine/Phrase.h"
#include "engine/Resources.h"
#include "engine/Script.h"
#include "platform/JsonlAnalyticsSink.h"
#include "platform/Json.h"
#include "progress/Progress.h"
#include "progress/SqliteSettingsStore.h"

namespace korvale::cli {
namespace {

// Printed to stdout for a help request and after the error message for most usage errors.
constexpr const char* kUsage =
    "usage: chatfic run FILE [--choose 0,2,1] [--rolls 37,80] [--seed N] [--store PATH]\n"
    "                        [--lang CODE]\n"
    "                        [--new-game | --episode N | --change-reply ROW] [--max-steps N]\n"
    "                        [--analytics FILE]\n";

// Builds one JSON object per phrase: the common fields, then fields that depend on the type. A
// missing block or point index is written as 0. The button case casts to Button on the strength of
// the type tag alone.
std::string entryLine(const Phrase& p) {
  std::string out =
      "{\"type\":" + json::quote(toString(p.phraseType)) + ",\"text\":" + json::quote(p.text) +
      ",\"block\":" + json::number(p.blockIndex().value_or(0)) +
      ",\"point\":" + json::number(p.pointIndex().value_or(0)) +
      ",\"phrase\":" + json::number(p.phraseIndex) + ",\"delay\":" + json::number(p.delay());
  switch (p.phraseType) {
    case Phrase::Type::character:
      out += ",\"round\":" + json::boolean(p.isRoundBubble);
      break;
    case Phrase::Type::writer:
      out += ",\"align\":" + json::quote(toString(p.align));
      break;
    case Phrase::Type::newGameButtons:
      out += ",\"happy\":" + json::boolean(p.isHappyEnd);
      break;
    case Phrase::Type::button: {
      const auto& b = static_cast<const Button&>(p);
      out += ",\"title\":" + json::quote(b.title) + ",\"reply\":" + json::quote(b.phrase) +
             ",\"index\":" + json::number(b.buttonIndex.value_or(0)) +
             ",\"position\":" + json::quote(toString(b.buttonPosition)) +
             ",\"condition\":" + json::quote(b.conditionText);
      break;
    }
    default:
      break;
  }
  return out + "}";
}

// Works for any container of strings. The comma test uses the output length, which is more than
// the opening bracket once one element is in. For example, {"a","b"} gives ["a","b"].
template <typename Container>
std::string stringList(const Container& values) {
  std::string out = "[";
  for (const auto& v : values) {
    if (out.size() > 1) out += ',';
    out += json::quote(v);
  }
  return out + "]";
}

std::string numberList(const std::vector<std::int64_t>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += json::number(values[i]);
  }
  out += ']';
  return out;
}

// Holds the script's items as a name-to-number object, its contents, the decisions taken and the
// last block, point and phrase as a three-number array. It also holds the button state and the
// endings opened. `status` is written as given.
std::string statusLine(const Game& game, const std::string& status) {
  const Progress& p = game.progress;
  const Script& script = *game.story.script;
  std::string items = "{";
  for (const auto& [name, value] : script.items) {
    if (items.size() > 1) items += ',';
    items += json::quote(name) + ":" + json::number(value);
  }
  items += "}";
  const std::string contents = numberList(script.contents);
  const std::string decisions = numberList(p.indexDecisionArray);
  return "{\"status\":" + json::quote(status) + ",\"items\":" + items +
         ",\"contents\":" + contents + ",\"decisions\":" + decisions + ",\"position\":[" +
         json::number(p.indexLastBlock) + "," + json::number(p.indexLastPoint) + "," +
         json::number(p.indexLastPhrase) + "],\"buttonPressed\":" + json::boolean(p.buttonPressed) +
         ",\"endsOpened\":" + stringList(p.endsOpened) +
         ",\"badEndsOpened\":" + stringList(p.badEndsOpened) +
         ",\"badEndsCount\":" + json::number(p.badEndsCount) +
         ",\"allPoints\":" + stringList(p.allPoints) + "}";
}

}  // namespace

// Exit codes: 0 when the run finishes, even at the step limit; 1 when the script cannot be read or
// the store belongs to something else; 2 for bad options or a choice or row that does not fit the
// game.
int run(const std::vector<std::string>& args) {
  if (asksForHelp(args)) {
    std::cout << kUsage;
    return 0;
  }
  // Options in the first list take a value; those in the second are bare flags.
  Options options(args,
                  {"--choose", "--rolls", "--seed", "--store", "--lang", "--episode",
                   "--change-reply", "--max-steps", "--analytics"},
                  {"--new-game"});
  // Exactly one positional argument, the script file, is accepted.
  if (!options.error.empty() || options.positional.size() != 1) {
    std::cerr << (options.error.empty() ? "" : "chatfic run: " + options.error + "\n") << kUsage;
    return 2;
  }
  const std::string file = options.positional[0];
  const auto choices = options.integerList("--choose");
  const auto rolls = options.integerList("--rolls");
  // integer and integerList come back empty when the value does not parse, which the check below
  // catches. optionalInteger is empty on a bad value and holds an empty inner value when the
  // option is absent.
  const auto seed = options.integer("--seed", 1);
  const auto maxSteps = options.integer("--max-steps", 1000000);
  const auto episode = options.optionalInteger("--episode");
  const auto changeRow = options.optionalInteger("--change-reply");
  const std::string lang = options.value("--lang");
  // False when the list itself failed to parse as well as when any roll lies outside 1 to 100.
  const bool rollsInRange =
      rolls && std::all_of(rolls->begin(), rolls->end(), [](auto r) { return r >= 1 && r <= 100; });
  if (!choices || !rollsInRange || !seed || !maxSteps || !episode || !changeRow || *maxSteps < 0 ||
      (!lang.empty() && !isSupportedLanguage(lang))) {
    std::cerr << "chatfic run: invalid option value\n" << kUsage;
    return 2;
  }
  if (options.has("--analytics") && options.value("--analytics").empty()) {
    std::cerr << "chatfic run: --analytics needs a file name\n" << kUsage;
    return 2;
  }
  // The bools add up as integers; for example --new-game with --episode 3 sums to 2 and is
  // refused.
  if (options.flag("--new-game") + episode->has_value() + changeRow->has_value() > 1) {
    std::cerr << "chatfic run: give at most one of --new-game, --episode, --change-reply\n";
    return 2;
  }
  const auto source = readScriptFile(file);
  if (source.error) {
    std::cerr << file << ": error: " << *source.error << "\n";
    return 1;
  }

  StderrDiagnostics diagnostics;
  std::unique_ptr<SettingsStore> store;
  if (options.has("--store")) {
    auto file = std::make_unique<SqliteSettingsStore>(options.value("--store"), diagnostics);
    // A script or another program's file named by mistake is left alone,
    // and the run does not pretend to keep anything in it.
    if (file->trouble() == SqliteSettingsStore::Trouble::foreign) {
      std::cerr << "chatfic run: --store " << options.value("--store")
                << " is not a store of this game; nothing was changed\n";
      return 1;
    }
    store = std::move(file);
  } else {
    store = std::make_unique<MemorySettingsStore>();
  }
  // The loader below ignores the name it is asked for and returns this text each time.
  const std::string text = source.text;
  HeadlessGame::Options setup;
  setup.seed = static_cast<std::uint64_t>(*seed);
  setup.diagnostics = &diagnostics;
  // Events are stamped on the game's clock, which moves with the reading pauses.
  std::optional<JsonlAnalyticsSink> analytics;
  HeadlessGame game(
      *store, [&text](const std::string&) { return text; }, setup);
  if (options.has("--analytics")) {
    analytics.emplace(
        JsonlAnalyticsSink::toFile(options.value("--analytics"), game.game.clock,
                                   [&diagnostics](std::string line) { diagnostics.report(line); }));
    game.game.userAnalytics.sink = &*analytics;
  }
  // The rolls given are drawn first, in order; then the seeded draws go on.
  std::size_t rollsDrawn = 0;
  // The original draw is copied into the wrapper, which uses the given rolls first. With --rolls
  // 37,80 the first two draws give 37 and 80, and later ones come from the seeded draw.
  auto seeded = game.game.story.drawRoll;
  game.game.story.drawRoll = [&rollsDrawn, &rolls, seeded] {
    return rollsDrawn < rolls->size() ? (*rolls)[rollsDrawn++] : seeded();
  };
  // The same budget is passed to each settle call below.
  const auto budget = static_cast<std::size_t>(*maxSteps);
  game.launch(lang);
  bool withinBudget = game.settle(budget);

  // The start action is applied only when launching settled within the budget.
  if (withinBudget) {
    if (options.flag("--new-game")) {
      game.screen.startNewGame(false);
    } else if (*episode) {
      game.screen.goToEpisode(**episode, false);
    } else if (*changeRow) {
      const auto& phrases = game.transcript().phrases;
      const auto row = **changeRow;
      // The row must index a phrase of the current transcript, and that phrase must be a player
      // reply.
      if (row < 0 || row >= static_cast<std::int64_t>(phrases.size()) ||
          phrases[static_cast<std::size_t>(row)]->phraseType != Phrase::Type::player) {
        std::cerr << "chatfic run: row " << row << " holds no player reply\n";
        return 2;
      }
      game.screen.changeReply(phrases[static_cast<std::size_t>(row)]);
    }
    withinBudget = game.settle(budget);
  }

  // Once a settle runs over the budget, the remaining choices are skipped without a message.
  for (std::size_t i = 0; withinBudget && i < choices->size(); ++i) {
    if (!game.choiceOffered()) {
      std::cerr << "chatfic run: no choice is offered for --choose value " << (*choices)[i] << "\n";
      return 2;
    }
    if (!game.choose((*choices)[i])) {
      std::cerr << "chatfic run: no offered button has the index " << (*choices)[i] << "\n";
      return 2;
    }
    withinBudget = game.settle(budget);
  }

  // Only a warning: unused rolls do not change the exit code.
  if (rollsDrawn < rolls->size()) {
    std::cerr << "chatfic run: " << rolls->size() - rollsDrawn
              << " of the --rolls values were not drawn: no random command asked for them\n";
  }
  for (const auto& phrase : game.transcript().phrases) std::cout << entryLine(*phrase) << "\n";
  // Running over the budget wins over everything else, then an ending, then an offered choice.
  // "stuck" means the game settled with neither an ending nor a choice.
  std::string status = "stuck";
  if (!withinBudget) {
    status = "limit";
  } else if (game.atEnding()) {
    status = "ending";
  } else if (game.choiceOffered()) {
    status = "choice";
  }
  std::cout << statusLine(game.game, status) << "\n";
  // As when the game is left: the time played is kept for the next run.
  game.game.userAnalytics.saveCounters();
  return 0;
}

}  // namespace korvale::cli
