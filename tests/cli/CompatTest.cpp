#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cli/CliTestSupport.h"
#include "cli/Compat.h"

namespace korvale::cli {
namespace {

using testing::fixturePath;
using testing::lineContaining;
using testing::readText;

const std::string kOld = readText(fixturePath("compat_old.txt"));

CompatOptions oneThread() {
  CompatOptions options;
  options.explore.jobs = 1;
  return options;
}

const CompatBreak* breakSavedAt(const std::vector<CompatBreak>& breaks, Rest::Kind kind,
                                Place place) {
  for (const auto& broken : breaks) {
    if (broken.saved.at.kind == kind && broken.saved.at.place == place) return &broken;
  }
  return nullptr;
}

struct Run {
  int status;
  std::string out;
  std::string err;
};

Run command(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = compatCommand(args, out, err);
  return {status, out.str(), err.str()};
}

// Every save the old story allows, checked against the old story itself:
// nothing may be reported (no false alarm), and the saves cover every choice
// point and every ending.
TEST(Compat, TheSameStoryBreaksNoSave) {
  const auto report = compatibility(kOld, kOld, oneThread());
  EXPECT_TRUE(report.breaks.empty());
  EXPECT_TRUE(report.recovered.empty());
  EXPECT_TRUE(report.notes.empty());
  EXPECT_TRUE(report.unplayable.empty());
  EXPECT_FALSE(report.savesBoundHit);
  EXPECT_EQ(report.choicePoints, 4u);  // 0:0, 0:1, 0:2, 1:0
  EXPECT_EQ(report.choicePointsSaved, 4u);
  EXPECT_EQ(report.endingsSaved, 3u);
  EXPECT_EQ(report.saves, report.explored.choiceStates + 3);
}

TEST(Compat, AnUpdateThatOnlyRewordsKeepsEverySave) {
  const auto newText = readText(fixturePath("compat_rewords.txt"));
  const auto report = compatibility(kOld, newText, oneThread());
  EXPECT_TRUE(report.breaks.empty());
  EXPECT_TRUE(report.recovered.empty());
  EXPECT_GT(report.saves, 0u);
  const auto run = command({fixturePath("compat_old.txt"), fixturePath("compat_rewords.txt")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

TEST(Compat, AnInsertedButtonBreaksTheSavesAfterItsChoice) {
  const auto newText = readText(fixturePath("compat_inserts_button.txt"));
  const auto report = compatibility(kOld, newText, oneThread());
  const std::size_t inserted = lineContaining(newText, "[Scree]");
  ASSERT_FALSE(report.breaks.empty());
  for (const auto& broken : report.breaks) EXPECT_EQ(broken.line, inserted) << broken.lineWhat;

  // Saved at the choice itself: the player is asked again, with one more
  // button; no decision of the save names a button there, so nothing breaks.
  EXPECT_FALSE(breakSavedAt(report.breaks, Rest::Kind::choice, {0, 0}));
  const auto* atChoice = breakSavedAt(report.notes, Rest::Kind::choice, {0, 0});
  ASSERT_TRUE(atChoice);
  EXPECT_EQ(atChoice->kind, CompatBreak::Kind::moreButtons);
  EXPECT_EQ(atChoice->restored.buttons, (std::vector<std::int64_t>{0, 1, 2}));

  // Saved after "Valley" (button 1, now "Ridge"): the replay takes the ridge,
  // where the random draw takes no saved roll, and it stalls at the ridge's choice.
  const auto* valley = breakSavedAt(report.breaks, Rest::Kind::choice, {0, 2});
  ASSERT_TRUE(valley);
  EXPECT_EQ(valley->kind, CompatBreak::Kind::stalls);
  EXPECT_EQ(valley->restored.kind, Rest::Kind::choice);
  EXPECT_EQ(valley->restored.place, (Place{0, 1}));
  ASSERT_TRUE(valley->restored.stall);
  EXPECT_EQ(valley->saved.steps, (std::vector<std::string>{"0:0 reply 2 \"Valley\""}));

  const auto run =
      command({fixturePath("compat_old.txt"), fixturePath("compat_inserts_button.txt")});
  EXPECT_EQ(run.status, 1);
  const auto lines = testing::diagnostics(run.err);
  ASSERT_FALSE(lines.empty());
  for (const auto& d : lines) {
    EXPECT_EQ(d.file, fixturePath("compat_inserts_button.txt"));
    EXPECT_EQ(d.line, inserted);
  }
  // Said in the player's terms: the reply they chose and the one they will
  // see, points named in the numbering of the script they belong to, replies
  // numbered from 1, the items that change, and the line NEW inserts.
  const std::string at =
      fixturePath("compat_inserts_button.txt") + ":" + std::to_string(inserted) + ": ";
  for (const std::string& said :
       {at + "error: players who chose \"Ridge\" under OLD will see \"Scree Straight up the "
             "scree\" as their reply; they are told their game could not be replayed to its end "
             "and are left at the happy ending of NEW's point 1:1 (they saved at the choice of "
             "OLD's point 0:1 (1 \"Rest\", 2 \"Push on\")), with luck 0 instead of 1\n",
        at + "note: NEW inserts line 9 here: '[Scree] Straight up the scree >> block 1'\n",
        at + "note: button 1 of NEW's point 0:0 in block 'Trailhead' is on this line; 7 saved "
             "games checked go this way; one was saved along (points in OLD's numbering): 0:0 "
             "reply 1 \"Ridge\" -> roll 1\n",
        at + "note: players who saved at the choice of OLD's point 0:0 (1 \"Ridge\", 2 "
             "\"Valley\") are offered 1 \"Scree\", 2 \"Ridge\", 3 \"Valley\" there; no reply of "
             "theirs changes, so their game goes on as it was\n"}) {
    EXPECT_NE(run.err.find(said), std::string::npos) << said << "not in\n" << run.err;
  }
  EXPECT_NE(run.out.find(std::to_string(report.breaks.size()) + " would break"), std::string::npos)
      << run.out;
}

// Two ways to the hut meet in one state of play; the update changes only
// the way the shortest path to the hut does not take. The saves that came
// that way are replayed through it, and the break is found.
TEST(Compat, ASaveThatCameThroughAChangedPointByALongerWayIsReplayedThatWay) {
  const auto oldText = readText(fixturePath("compat_merging_paths_old.txt"));
  const auto newText = readText(fixturePath("compat_merging_paths_new.txt"));
  const auto report = compatibility(oldText, newText, oneThread());
  const auto* hut = breakSavedAt(report.breaks, Rest::Kind::choice, {2, 0});
  ASSERT_TRUE(hut) << report.breaks.size() << " breaks";
  EXPECT_EQ(hut->saved.steps,
            (std::vector<std::string>{"0:0 reply 1 \"Go\"", "1:0 reply 2 \"Open\""}));
  EXPECT_EQ(hut->saved.items, (Items{{"cold", 1}}));
  EXPECT_EQ(hut->line, lineContaining(newText, "|| 30% ++cold 1"));
  // The sleeper who came the open way wakes up elsewhere too.
  EXPECT_TRUE(breakSavedAt(report.breaks, Rest::Kind::happyEnding, {2, 1}));
  // The saves by the rocks are untouched.
  for (const auto& broken : report.breaks) {
    EXPECT_NE(
        std::find(broken.saved.steps.begin(), broken.saved.steps.end(), "1:0 reply 2 \"Open\""),
        broken.saved.steps.end());
  }

  const auto run = command({fixturePath("compat_merging_paths_old.txt"),
                            fixturePath("compat_merging_paths_new.txt"), "--jobs", "1"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(run.out.find("every saved game checked"), std::string::npos) << run.out;
}

// A button added after the others renumbers none of them: a note, no break.
TEST(Compat, AButtonAddedAfterTheOthersBreaksNoSave) {
  const auto newText = readText(fixturePath("compat_appends_button.txt"));
  const auto report = compatibility(kOld, newText, oneThread());
  EXPECT_TRUE(report.breaks.empty());
  EXPECT_TRUE(report.recovered.empty());
  ASSERT_EQ(report.notes.size(), 1u);
  EXPECT_EQ(report.notes[0].saved.at.place, (Place{0, 0}));

  const auto run =
      command({fixturePath("compat_old.txt"), fixturePath("compat_appends_button.txt")});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::size_t line = lineContaining(newText, "[Wait]");
  EXPECT_NE(run.err.find(fixturePath("compat_appends_button.txt") + ":" + std::to_string(line) +
                         ": note: players who saved at the choice of OLD's point 0:0 (1 \"Ridge\", "
                         "2 \"Valley\") are offered 1 \"Ridge\", 2 \"Valley\", 3 \"Wait\" there"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("error"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("every saved game checked is restored in the same place"),
            std::string::npos)
      << run.out;
}

TEST(Compat, ARemovedPointBreaksTheSavesThatPassedThroughItOrCameAfterIt) {
  const auto newText = readText(fixturePath("compat_removes_point.txt"));
  const auto report = compatibility(kOld, newText, oneThread());
  EXPECT_TRUE(report.recovered.empty());

  // Saved in the valley: "Valley" now leads up the ridge.
  const auto* valley = breakSavedAt(report.breaks, Rest::Kind::choice, {0, 2});
  ASSERT_TRUE(valley);
  EXPECT_EQ(valley->kind, CompatBreak::Kind::stalls);
  EXPECT_EQ(valley->restored.place, (Place{0, 1}));
  EXPECT_EQ(valley->line, lineContaining(newText, "[Valley] Take the valley >> 1"));

  // Saved at the camp, which moved from point 3 to point 2: the saved
  // position names a point that is no longer there.
  const auto* camp = breakSavedAt(report.breaks, Rest::Kind::happyEnding, {0, 3});
  ASSERT_TRUE(camp);
  EXPECT_EQ(camp->kind, CompatBreak::Kind::stalls);
  EXPECT_EQ(camp->restored.kind, Rest::Kind::happyEnding);
  EXPECT_EQ(camp->restored.place, (Place{0, 2}));
  EXPECT_EQ(camp->line, lineContaining(newText, "[Rest] here a while >> 2"));

  // The ridge's choice and the summit, reached by the ridge, are untouched.
  EXPECT_FALSE(breakSavedAt(report.breaks, Rest::Kind::choice, {0, 1}));
  EXPECT_FALSE(breakSavedAt(report.breaks, Rest::Kind::choice, {0, 0}));
  // In the summit's episode, only the saves that came by the valley break,
  // and each of them does: its choice and both its endings.
  std::set<std::pair<Rest::Kind, Place>> summitBreaks;
  for (const auto& broken : report.breaks) {
    if (broken.saved.at.place.block != 1) continue;
    summitBreaks.insert({broken.saved.at.kind, broken.saved.at.place});
    EXPECT_EQ(broken.saved.steps.front(), "0:0 reply 2 \"Valley\"");
  }
  EXPECT_EQ(summitBreaks,
            (std::set<std::pair<Rest::Kind, Place>>{{Rest::Kind::choice, {1, 0}},
                                                    {Rest::Kind::happyEnding, {1, 1}},
                                                    {Rest::Kind::badEnding, {1, 2}}}));
}

// Points inserted or removed in the middle of a block renumber the points
// after it: the breaks say so, and what to do instead. A point added at the
// end of its block renumbers nothing.
TEST(Compat, BreaksFromRenumberedPointsSaySoAndSuggestAddingAtTheEnd) {
  struct Case {
    const char* fixture;
    int status;
    std::vector<std::string> said;  // in the diagnostics
    const char* summary;            // in the verdict; empty: no renumbering at all
  };
  const Case cases[] = {
      {"compat_inserts_point.txt",
       1,
       {"note: NEW inserts a point in the middle of block 'Trailhead' (at line 17), which "
        "renumbers the points after it (OLD's point 0:3 is NEW's 0:4); saved games name points by "
        "their number, so they come back elsewhere. Add new points at the end of the block "
        "instead"},
       "3 of them pass through points NEW renumbers (see the notes): keep the numbers of the "
       "points players have, and add new points at the end of their block\n"},
      {"compat_removes_point.txt",
       1,
       {"note: NEW removes a point from the middle of block 'Trailhead' (OLD's line 17), which "
        "renumbers the points after it (OLD's point 0:3 is NEW's 0:2)",
        "Keep the point where it is instead"},
       "pass through points NEW renumbers"},
      {"compat_appends_point.txt", 0, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const auto run =
        command({fixturePath("compat_old.txt"), fixturePath(c.fixture), "--jobs", "1"});
    EXPECT_EQ(run.status, c.status) << run.err;
    for (const auto& said : c.said) EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    if (*c.summary) {
      EXPECT_NE(run.out.find(c.summary), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.err.find("renumber"), std::string::npos) << run.err;
      EXPECT_EQ(run.out.find("renumber"), std::string::npos) << run.out;
    }
  }
}

// A message line removed before a choice: the saved phrase number no longer
// matches, the record's recovery leaves the player at the same choice.
TEST(Compat, ASaveRestoredOnlyByTheRecordsRecoveryIsAWarning) {
  std::string newText = kOld;
  newText.erase(newText.find("Wind on the ridge.\n"), 19);
  const auto report = compatibility(kOld, newText, oneThread());
  EXPECT_TRUE(report.breaks.empty());
  ASSERT_FALSE(report.recovered.empty());
  for (const auto& recovered : report.recovered) {
    EXPECT_EQ(recovered.saved.at.place, (Place{0, 1}));
    EXPECT_EQ(recovered.restored.place, (Place{0, 1}));
    // The line where the removed one stood: the draw that now comes first.
    EXPECT_EQ(recovered.line, lineContaining(newText, "|| 50% ++luck"));
  }
}

TEST(Compat, TheSavesCheckedAreBoundedAndTheBoundIsSaid) {
  const auto newText = readText(fixturePath("compat_inserts_button.txt"));
  auto options = oneThread();
  options.maxSaves = 2;
  const auto report = compatibility(kOld, newText, options);
  EXPECT_EQ(report.saves, 2u);
  EXPECT_EQ(report.savesFound, compatibility(kOld, kOld, oneThread()).saves);
  EXPECT_TRUE(report.savesBoundHit);
  EXPECT_EQ(report.choicePointsSaved, 2u);  // the first saves are at different choice points

  const auto run = command({fixturePath("compat_old.txt"), fixturePath("compat_inserts_button.txt"),
                            "--max-saves", "2", "--jobs", "1"});
  EXPECT_NE(run.err.find("warning: " + std::to_string(report.savesFound) +
                         " saved games found, 2 checked (--max-saves)"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("2 saved games checked"), std::string::npos) << run.out;

  // With no break among them, the saves checked are said to be a sample, and
  // how much of one: never "every saved game checked".
  const auto reworded = command({fixturePath("compat_old.txt"), fixturePath("compat_rewords.txt"),
                                 "--max-saves", "2", "--jobs", "1"});
  EXPECT_EQ(reworded.out.find("every saved game checked"), std::string::npos) << reworded.out;
  const auto found = compatibility(kOld, readText(fixturePath("compat_rewords.txt")), options);
  EXPECT_NE(
      reworded.out.find("no saved game checked breaks, but they are a sample, not every "
                        "saved game: 2 of the " +
                        std::to_string(found.savesFound) + " saved games found were checked ("),
      std::string::npos)
      << reworded.out;
}

// The lines NEW inserts, removes or changes, numbered in each file.
TEST(Compat, FindsTheLinesThatChanged) {
  struct Case {
    const char* name;
    std::string oldText;
    std::string newText;
    std::vector<LineChange> changes;
  };
  const Case cases[] = {
      {"the same", "a\nb\nc", "a\nb\nc", {}},
      {"a line inserted", "a\nb\nc", "a\nx\nb\nc", {{2, 2, 2, 3}}},
      {"two lines removed", "a\nb\nc\nd", "a\nd", {{2, 4, 2, 2}}},
      {"a line changed, another added at the end",
       "a\nb\nc",
       "a\nB\nc\nd",
       {{2, 3, 2, 3}, {4, 4, 4, 5}}},
      {"a repeated line removed", "x\ny\nx\ny", "x\ny", {{3, 5, 3, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto changes = lineChanges(c.oldText, c.newText);
    ASSERT_TRUE(changes);
    ASSERT_EQ(changes->size(), c.changes.size());
    for (std::size_t i = 0; i < c.changes.size(); ++i) {
      const auto& [oldBegin, oldEnd, newBegin, newEnd] = (*changes)[i];
      EXPECT_EQ(std::tie(oldBegin, oldEnd, newBegin, newEnd),
                std::tie(c.changes[i].oldBegin, c.changes[i].oldEnd, c.changes[i].newBegin,
                         c.changes[i].newEnd))
          << i;
    }
  }
}

TEST(Compat, CommandLineMistakesAndUnreadableFilesAreSaid) {
  EXPECT_EQ(command({fixturePath("compat_old.txt")}).status, 2);
  EXPECT_EQ(
      command({fixturePath("compat_old.txt"), fixturePath("compat_old.txt"), "--max-saves", "0"})
          .status,
      2);
  const auto missing = command({fixturePath("compat_old.txt"), fixturePath("no_such_file.txt")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("no_such_file.txt: error: cannot read"), std::string::npos)
      << missing.err;
}

}  // namespace
}  // namespace korvale::cli
