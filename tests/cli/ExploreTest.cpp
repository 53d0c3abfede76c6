/*
 * Tests the explore command and exploreStory, which walk the states a story script can reach and
 * report dead ends, jumps to places that do not exist, endless loops, unreached points, buttons
 * never offered and endings. Most tests read a fixture, call exploreStory for the structured
 * report, then run the command through runCommand and check its exit status and that the stderr
 * diagnostics fall on the lines the fixture text names. Other tests cross-check the report against
 * exact item keying, against the headless game played along each reported path, against the
 * endings in the parsed tree of the bundled scripts, and across job counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <sstream>
#include <tuple>

#include "app/HeadlessGame.h"
#include "chat/TableViewPhrases.h"
#include "cli/CliTestSupport.h"
#include "cli/Explorer.h"
#include "engine/Block.h"
#include "engine/Phrase.h"
#include "engine/Point.h"
#include "engine/Script.h"
#include "engine/Story.h"
#include "platform/SettingsStore.h"
#include "platform/Json.h"

namespace korvale::cli {
namespace {

using testing::diagnostics;
using testing::fixturePath;
using testing::lineContaining;
using testing::readText;
using Kind = Finding::Kind;

// Explores the named fixture with only the state bound changed from the default options.
ExploreReport exploreFixture(const std::string& name, std::size_t maxStates = 10000) {
  ExploreOptions options;
  options.maxStates = maxStates;
  return exploreStory(readText(fixturePath(name)), options);
}

using testing::CommandResult;

// Runs exploreCommand as the command line would and captures its status, stdout and stderr.
CommandResult runExplore(const std::vector<std::string>& args) {
  return testing::runCommand(exploreCommand, args);
}

// Returns the first finding with this kind at this place, or null when there is none, so callers
// assert it is non-null before reading it.
const Finding* find(const ExploreReport& report, Kind kind, Place place) {
  for (const auto& f : report.findings) {
    if (f.kind == kind && f.place == place) return &f;
  }
  return nullptr;
}

// An ending that is listed but unreached gives false, and so does a place with no ending.
bool reachedEnding(const ExploreReport& report, Place place) {
  return std::any_of(report.endings.begin(), report.endings.end(),
                     [&](const auto& e) { return e.place == place && e.reached; });
}

// Each way the story can stop with nothing offered, found at its own line.
TEST(Explore, FindsEveryWayAStoryStopsWithNothingOffered) {
  const std::string name = "explore_dead_ends.txt";
  const std::string text = readText(fixturePath(name));
  // Each case pairs a finding in the report with the diagnostic it must produce: button is the
  // button's number for a finding about one button and nullopt for one about the whole point, and
  // says is a fragment of the message.
  struct Case {
    Kind kind;
    Place place;
    std::optional<std::int64_t> button;
    std::string_view line;  // text of the line the error names
    std::string_view says;
  };
  const std::vector<Case> cases = {
      {Kind::buttonWithoutCommand, {0, 0}, 2, "[No command at all]", "has no command"},
      {Kind::buttonLeadsNowhere, {0, 0}, 3, "[Gets tired]", "'++tired', which does not jump"},
      {Kind::pointRunsOut,
       {0, 1},
       std::nullopt,
       "This point just stops.",
       "runs out without buttons"},
      {Kind::allButtonsHidden,
       {0, 2},
       std::nullopt,
       "??key?? [Open the door]",
       "hidden by its condition"},
  };
  const auto report = exploreFixture(name);
  // An equal count means there are no findings beyond the four cases.
  EXPECT_EQ(report.findings.size(), cases.size());
  const auto result = runExplore({fixturePath(name)});
  // Status 1 because at least one error was found.
  EXPECT_EQ(result.status, 1);
  const auto lines = diagnostics(result.err);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    const auto* finding = find(report, c.kind, c.place);
    ASSERT_NE(finding, nullptr);
    EXPECT_EQ(finding->button, c.button);
    // Every dead end here lies on a path from the start, unlike the jump in the next test that
    // only reading the script finds.
    EXPECT_TRUE(finding->reached);
    // The diagnostic must sit on the fixture line holding the case's text, so a change in how
    // errors are located fails here.
    const auto at = lineContaining(text, c.line);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& d) {
      return d.line == at && d.severity == "error" && d.message.find(c.says) != std::string::npos;
    })) << result.err;
  }
  // The only ending lies behind the locked doors.
  EXPECT_EQ(report.unreached, (std::vector<Place>{{0, 3}}));
  // The ending is listed in the report but not reached.
  EXPECT_FALSE(reachedEnding(report, {0, 3}));
}

TEST(Explore, FindsJumpsToPointsAndBlocksThatDoNotExist) {
  const std::string name = "explore_jump_out_of_range.txt";
  const std::string text = readText(fixturePath(name));
  // target is the place the jump names; reached is false when no explored state takes the jump.
  struct Case {
    Kind kind;
    Place place;
    Place target;
    bool reached;
    std::string_view command;
    std::string_view line;
  };
  const std::vector<Case> cases = {
      {Kind::jumpToMissingPoint, {0, 0}, {0, 7}, true, ">> 7", "[Far point]"},
      {Kind::jumpToMissingBlock, {0, 0}, {4, 0}, true, ">> block 4", "[Far block]"},
      // Block 1 exists but has no point to enter.
      {Kind::jumpToMissingPoint, {0, 1}, {1, 0}, true, ">> block 1", "??lucky??"},
      // Only an item that nothing sets opens this branch: found by reading.
      {Kind::jumpToMissingPoint, {0, 1}, {0, 9}, false, ">> 9", "??lucky??"},
  };
  const auto report = exploreFixture(name);
  // ASSERT rather than EXPECT because each case below looks up one finding, and any extra or
  // missing finding changes what they mean.
  ASSERT_EQ(report.findings.size(), cases.size());
  const auto result = runExplore({fixturePath(name)});
  EXPECT_EQ(result.status, 1);
  const auto lines = diagnostics(result.err);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command));
    // Target is matched as well because point 0:1 holds two missing-point findings that differ
    // only in where they jump.
    const auto found =
        std::find_if(report.findings.begin(), report.findings.end(), [&](const Finding& f) {
          return f.kind == c.kind && f.place == c.place && f.target == c.target;
        });
    ASSERT_NE(found, report.findings.end());
    EXPECT_EQ(found->command, c.command);
    EXPECT_EQ(found->reached, c.reached);
    const auto at = lineContaining(text, c.line);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& d) {
      // The message quotes the command, for example '>> block 4'.
      return d.line == at && d.severity == "error" &&
             d.message.find("'" + std::string(c.command) + "'") != std::string::npos;
    })) << result.err;
  }
  // Beside the errors there must be a warning naming the item 'lucky', which the fixture's
  // condition tests but nothing sets.
  const auto unset = std::find_if(lines.begin(), lines.end(), [](const auto& d) {
    return d.severity == "warning" && d.message.find("'lucky'") != std::string::npos;
  });
  EXPECT_NE(unset, lines.end()) << result.err;
}

TEST(Explore, WarnsAboutAPointNoPathReachesAndStillPasses) {
  const std::string name = "explore_unreached_point.txt";
  const auto report = exploreFixture(name);
  // An unreached point is not a finding: it goes to report.unreached only.
  EXPECT_TRUE(report.findings.empty());
  EXPECT_EQ(report.unreached, (std::vector<Place>{{0, 2}}));
  const auto result = runExplore({fixturePath(name)});
  // A warning alone leaves the exit status at 0.
  EXPECT_EQ(result.status, 0) << result.err;
  const auto lines = diagnostics(result.err);
  // Exactly one diagnostic, the warning about point 2.
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_EQ(lines[0].severity, "warning");
  // The warning points at the '::2' header of the unreached point.
  EXPECT_EQ(lines[0].line, lineContaining(readText(fixturePath(name)), "::2"));
  EXPECT_NE(lines[0].message.find("point 2 of block 0 'Unreached' is never reached"),
            std::string::npos);
}

// The summary's counts take their nouns in the singular for one.
TEST(Explore, TheSummarySaysOneBlockNotOneBlocks) {
  const auto result = runExplore({fixturePath("explore_unreached_point.txt")});
  // 1 block takes the singular, 3 points the plural, and reached plus never reached adds up to the
  // points.
  EXPECT_NE(result.out.find(": 1 block, 3 points (2 reached, 1 never reached)\n"),
            std::string::npos)
      << result.out;
}

TEST(Explore, FollowsEveryBranchOfARandomCommand) {
  // Each branch of the random command is explored, so all three endings are reached although one
  // play draws only one branch.
  const auto report = exploreFixture("explore_random_endings.txt");
  EXPECT_TRUE(report.findings.empty());
  ASSERT_EQ(report.endings.size(), 3u);
  for (const auto& ending : report.endings) {
    EXPECT_TRUE(ending.reached) << ending.place.point;
  }
  EXPECT_TRUE(report.unreached.empty());
}

TEST(Explore, FollowsAButtonThatOnlySomePathsOpen) {
  const auto report = exploreFixture("explore_conditional_button.txt");
  EXPECT_TRUE(report.findings.empty());
  EXPECT_TRUE(reachedEnding(report, {0, 2}));  // behind the button that needs the key
  EXPECT_TRUE(reachedEnding(report, {0, 3}));
  // The button that needs two keys is never offered.
  ASSERT_EQ(report.neverOffered.size(), 1u);
  EXPECT_EQ(report.neverOffered[0].place, (Place{0, 1}));
  EXPECT_EQ(report.neverOffered[0].button, 1);
  EXPECT_EQ(report.neverOffered[0].condition, "key > 1");
}

TEST(Explore, TellsStatesApartByTheirItems) {
  // Two ways reach point 0:1 with different items; if states were told apart by place alone one of
  // them would be merged away and either the finding or the ending below would be lost.
  const auto report = exploreFixture("explore_items_matter.txt");
  ASSERT_EQ(report.findings.size(), 1u);
  const auto& finding = report.findings[0];
  EXPECT_EQ(finding.kind, Kind::allButtonsHidden);
  EXPECT_EQ(finding.place, (Place{0, 1}));
  // The finding records the items held where all buttons are hidden: tired at 2.
  EXPECT_EQ(finding.items, (Items{{"tired", 2}}));
  ASSERT_EQ(finding.path.size(), 1u);
  // The path is one decision, a press of button 1; a decision with button false would be a random
  // roll.
  EXPECT_TRUE(finding.path[0].button);
  EXPECT_EQ(finding.path[0].value, 1);
  // The other way to the same point still climbs to the top.
  EXPECT_TRUE(reachedEnding(report, {0, 2}));
}

TEST(Explore, FindsJumpsThatGoRoundForEver) {
  const auto report = exploreFixture("explore_endless_loop.txt");
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].kind, Kind::endlessLoop);
  // The loop is given as the places it cycles through, 0:2 then 0:3.
  EXPECT_EQ(report.findings[0].loop, (std::vector<Place>{{0, 2}, {0, 3}}));
  EXPECT_TRUE(reachedEnding(report, {0, 1}));
  // An endless loop is an error, so the command exits with 1 even though an ending is reached.
  EXPECT_EQ(runExplore({fixturePath("explore_endless_loop.txt")}).status, 1);
}

TEST(Explore, StopsAtTheBoundAndSaysSo) {
  // With the bound at 50 the exploration counts exactly 50 states and says it stopped.
  const auto report = exploreFixture("explore_counter.txt", 50);
  EXPECT_TRUE(report.boundHit);
  EXPECT_EQ(report.states, 50u);
  // An unfinished exploration cannot tell a loop from a long way round.
  EXPECT_TRUE(report.findings.empty());
  // --max-paths sets the same bound from the command line; stopping at it is a note, not an error,
  // so status stays 0.
  const auto result = runExplore({fixturePath("explore_counter.txt"), "--max-paths", "50"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.err.find("exploration stopped at 50 states"), std::string::npos) << result.err;
}

TEST(Explore, KeepsApartItemValuesThatCanStillMatter) {
  const auto report = exploreFixture("explore_item_values.txt");
  EXPECT_TRUE(report.findings.empty());
  for (const auto& ending : report.endings) EXPECT_TRUE(ending.reached) << ending.place.point;
}

// Keying states only by the item values that can still matter finds exactly
// what keying them by every value finds.
TEST(Explore, LeavingOutItemValuesThatCannotMatterChangesNoResult) {
  // Each fixture is explored twice, once keying states by every item value and once by the default
  // reduced key, and both must agree.
  for (const std::string name :
       {"explore_dead_ends.txt", "explore_jump_out_of_range.txt", "explore_unreached_point.txt",
        "explore_random_endings.txt", "explore_conditional_button.txt", "explore_items_matter.txt",
        "explore_endless_loop.txt", "explore_draining_battery.txt", "explore_item_values.txt",
        "worked_example.txt", "endless_loop.txt"}) {
    SCOPED_TRACE(name);
    const std::string text = readText(fixturePath(name));
    ExploreOptions exact;
    exact.exactItems = true;
    // A higher bound for the exact run, which may need more states; the assertion below makes sure
    // it finished.
    exact.maxStates = 20000;
    const auto full = exploreStory(text, exact);
    const auto reduced = exploreStory(text, {});
    // A cut-short exact run would make the comparison meaningless.
    ASSERT_FALSE(full.boundHit);
    // Reducing the key can only merge states, never add them.
    EXPECT_LE(reduced.states, full.states);
    EXPECT_EQ(reduced.reached, full.reached);
    auto endings = [](const ExploreReport& r) {
      std::set<std::pair<Place, bool>> out;
      for (const auto& e : r.endings) out.insert({e.place, e.reached});
      return out;
    };
    EXPECT_EQ(endings(reduced), endings(full));
    auto findings = [](const ExploreReport& r) {
      // Findings compare by kind, place, entry and target only; the path and items may differ
      // between the two runs.
      std::set<std::tuple<Kind, Place, std::size_t, Place>> out;
      for (const auto& f : r.findings)
        out.insert({f.kind, f.place, f.entry.value_or(99), f.target});
      return out;
    };
    EXPECT_EQ(findings(reduced), findings(full));
    // Only the count of never-offered buttons is compared.
    EXPECT_EQ(reduced.neverOffered.size(), full.neverOffered.size());
  }
}

TEST(Explore, ExitsWithUsageErrorsAndUnreadableFiles) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Usage errors exit with 2: no file, two files, a bound that is not a number or is zero, an
  // unknown flag; a missing file exits with 1 and a clean script with 0.
  const std::vector<Case> cases = {
      {{}, 2},
      {{fixturePath("explore_random_endings.txt"), fixturePath("explore_counter.txt")}, 2},
      {{fixturePath("explore_random_endings.txt"), "--max-paths", "many"}, 2},
      {{fixturePath("explore_random_endings.txt"), "--max-paths", "0"}, 2},
      {{fixturePath("explore_random_endings.txt"), "--fast"}, 2},
      {{fixturePath("no_such_script.txt")}, 1},
      {{fixturePath("explore_random_endings.txt")}, 0},
  };
  for (const auto& c : cases) {
    const auto result = runExplore(c.args);
    EXPECT_EQ(result.status, c.status) << (c.args.empty() ? "" : c.args.back()) << "\n"
                                       << result.err;
  }
}

TEST(Explore, WritesTheSummaryAsJson) {
  const std::string name = "explore_dead_ends.txt";
  const auto report = exploreFixture(name);
  // The JSON run still exits with 1 because the fixture has errors.
  const auto result = runExplore({fixturePath(name), "--json"});
  EXPECT_EQ(result.status, 1);
  const auto parsed = json::parse(result.out);
  ASSERT_TRUE(parsed) << result.out;
  // The fields mirror the report built directly above: counts, bound, one entry per finding, one
  // unreached point.
  const auto& object = *parsed->object();
  EXPECT_EQ(*object.at("blocks").integer(), 1);
  EXPECT_EQ(*object.at("points").integer(), static_cast<std::int64_t>(report.points));
  EXPECT_EQ(*object.at("states").integer(), static_cast<std::int64_t>(report.states));
  EXPECT_FALSE(*object.at("boundHit").boolean());
  EXPECT_EQ(object.at("errors").array()->size(), report.findings.size());
  EXPECT_EQ(object.at("unreachedPoints").array()->size(), 1u);
  // The fixture's only ending is happy, named 'Dead ends', and lies behind the locked doors, so it
  // is not reached.
  const auto& ending = *object.at("endings").array()->at(0).object();
  EXPECT_TRUE(*ending.at("happy").boolean());
  EXPECT_FALSE(*ending.at("reached").boolean());
  EXPECT_EQ(*ending.at("name").string(), "Dead ends");
}

// Where the whole game stops when it follows a path: the place of the last
// entry, and whether it stopped at an ending, at a choice or with nothing.
struct Stop {
  Place place;
  std::string how;
};

// Plays the path in a HeadlessGame over an in-memory settings store whose loader returns the
// script text for any name asked; roll decisions are queued for drawRoll and button decisions are
// chosen in order once play has launched.
Stop followInTheGame(const std::string& text, const std::vector<Decision>& path) {
  MemorySettingsStore store;
  HeadlessGame game(store, [&text](const std::string&) { return text; });
  std::deque<std::int64_t> rolls;
  for (const auto& d : path) {
    if (!d.button) rolls.push_back(d.value);
  }
  // Rolls come in the order play draws them, buttons in the order they are offered.
  game.game.story.drawRoll = [&rolls] {
    const std::int64_t roll = rolls.empty() ? 1 : rolls.front();
    if (!rolls.empty()) rolls.pop_front();
    return roll;
  };
  game.launch();
  // settle must finish within its bound of 100000 before the next button is chosen.
  EXPECT_TRUE(game.settle(100000));
  for (const auto& d : path) {
    if (!d.button) continue;
    EXPECT_TRUE(game.choose(d.value)) << "button " << d.value;
    EXPECT_TRUE(game.settle(100000));
  }
  // An empty queue means play drew exactly the rolls the path gave.
  EXPECT_TRUE(rolls.empty());
  const auto last = game.transcript().lastPhrase();
  // A missing last phrase or index gives -1, which matches no real place.
  const Place place{last ? last->blockIndex().value_or(-1) : -1,
                    last ? last->pointIndex().value_or(-1) : -1};
  // An ending takes precedence over an offered choice; 'nothing' means play stopped with neither.
  return {place, game.atEnding() ? "ending" : game.choiceOffered() ? "choice" : "nothing"};
}

// The paths explore gives lead the whole game, played as a player would,
// to the same endings and the same stops.
TEST(Explore, ThePathsItGivesLeadTheGameToTheSamePlaces) {
  // Each reached ending's path must stop play at that ending, and each finding's path must stop it
  // with nothing offered.
  for (const std::string name :
       {"explore_random_endings.txt", "explore_dead_ends.txt", "explore_items_matter.txt",
        "explore_item_values.txt", "explore_draining_battery.txt",
        "explore_conditional_button.txt"}) {
    SCOPED_TRACE(name);
    const std::string text = readText(fixturePath(name));
    const auto report = exploreStory(text, {});
    for (const auto& ending : report.endings) {
      if (!ending.reached) continue;
      const auto stop = followInTheGame(text, ending.path);
      EXPECT_EQ(stop.how, "ending");
      EXPECT_EQ(stop.place, ending.place);
    }
    for (const auto& finding : report.findings) {
      const auto stop = followInTheGame(text, finding.path);
      EXPECT_EQ(stop.how, "nothing") << static_cast<int>(finding.kind);
    }
  }
}

// The endings a script holds, happy and bad, read from its parsed tree.
std::pair<std::size_t, std::size_t> endingsInTree(const std::string& text) {
  // Each block and point is deserialized before its actions are read; a phrase of type
  // newGameButtons is counted as an ending, happy or bad by isHappyEnd.
  const auto script = Script::create(text, nullptr);
  std::size_t happy = 0;
  std::size_t bad = 0;
  for (const auto& block : script->actions) {
    block->deserializeOnce();
    for (const auto& point : block->actions) {
      point->deserializeOnce();
      for (const auto& child : point->actions) {
        const auto* phrase = dynamic_cast<const Phrase*>(child.get());
        if (phrase && phrase->phraseType == Phrase::Type::newGameButtons)
          ++(phrase->isHappyEnd ? happy : bad);
      }
    }
  }
  return {happy, bad};
}

class BundledScript : public ::testing::TestWithParam<std::string> {};

// Each bundled language script is explored with a bound of 3000000; any finding is a failure and
// the reached endings must match, by kind, every ending in the script's tree.
TEST_P(BundledScript, HasNoDeadEndOrBadJumpAndReachesEveryEnding) {
  const std::string text = readText(testing::bundledScriptPath(GetParam()));
  ExploreOptions options;
  options.maxStates = 3000000;
  const auto report = exploreStory(text, options);
  // Counts from a cut-short run could miss endings, so the bound must not be hit.
  ASSERT_FALSE(report.boundHit);
  for (const auto& f : report.findings) {
    ADD_FAILURE() << "block " << f.place.block << " point " << f.place.point << ": finding of kind "
                  << static_cast<int>(f.kind) << " (" << f.command << ")";
  }
  std::size_t happy = 0;
  std::size_t bad = 0;
  for (const auto& ending : report.endings) {
    if (ending.reached) ++(ending.happy ? happy : bad);
  }
  const auto [happyInTree, badInTree] = endingsInTree(text);
  // At least one happy ending must exist, so equal counts of zero cannot pass unnoticed.
  EXPECT_GT(happyInTree, 0u);
  EXPECT_EQ(happy, happyInTree);
  EXPECT_EQ(bad, badInTree);
}

INSTANTIATE_TEST_SUITE_P(Languages, BundledScript, ::testing::Values("en", "ru"));

// Threads change how fast, never what: every fixture gives the same report,
// byte for byte, whatever the number of jobs. (The bundled stories are
// compared the same way by CTest, on the tool itself.)
TEST(Explore, AnyNumberOfJobsGivesTheSameReport) {
  for (const std::string name :
       {"explore_conditional_button.txt", "explore_counter.txt", "explore_dead_ends.txt",
        "explore_draining_battery.txt", "explore_endless_loop.txt", "explore_item_values.txt",
        "explore_items_matter.txt", "explore_jump_out_of_range.txt", "explore_random_endings.txt",
        "explore_unreached_point.txt", "endless_loop.txt", "worked_example.txt"}) {
    // The counter needs a bound: it also shows that the bound cuts alike.
    const auto one =
        runExplore({fixturePath(name), "--json", "--jobs", "1", "--max-paths", "3000"});
    ASSERT_FALSE(one.out.empty()) << name;
    for (const std::string jobs : {"2", "3"}) {
      const auto many =
          runExplore({fixturePath(name), "--json", "--jobs", jobs, "--max-paths", "3000"});
      EXPECT_EQ(many.status, one.status) << name << " --jobs " << jobs;
      EXPECT_EQ(many.out, one.out) << name << " --jobs " << jobs;
      EXPECT_EQ(many.err, one.err) << name << " --jobs " << jobs;
    }
  }
  // A bound that cuts the exploration short cuts it at the same state.
  const auto one =
      runExplore({fixturePath("explore_counter.txt"), "--json", "--jobs", "1", "--max-paths", "7"});
  const auto two =
      runExplore({fixturePath("explore_counter.txt"), "--json", "--jobs", "2", "--max-paths", "7"});
  EXPECT_NE(one.out.find("\"boundHit\":true"), std::string::npos);
  EXPECT_EQ(two.out, one.out);
}

TEST(Explore, JobsMustBeAPositiveNumber) {
  // Zero, a negative number, a word and 100000 are all refused as a usage error with status 2.
  for (const std::string jobs : {"0", "-1", "x", "100000"}) {
    const auto result = runExplore({fixturePath("worked_example.txt"), "--jobs", jobs});
    EXPECT_EQ(result.status, 2) << jobs;
    EXPECT_NE(result.err.find("usage"), std::string::npos) << jobs;
  }
}

}  // namespace
}  // namespace korvale::cli
