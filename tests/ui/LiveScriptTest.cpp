#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "chat/TableViewPhrases.h"
#include "engine/Phrase.h"
#include "platform/RemoteConfigSource.h"
#include "platform/SettingsStore.h"
#include "platform/VirtualEventLoop.h"
#include "ui/LiveScript.h"

namespace korvale {
namespace {

namespace fs = std::filesystem;

const char* kStory =
    "::block 0 Start\n::0\nHello.\n::buttons\n[Hi] >> 1\n[Bye] >> 2\n"
    "::1\nGlad you came.\n::buttons\n[Walk] >> 2\n[Wait] >> 2\n"
    "::2\n::happy_end\nHome.\n";

class PopupRecorder final : public Presenter {
 public:
  void present(Popup popup) override { shown.push_back(popup.title + ": " + popup.message); }
  std::vector<std::string> shown;
};

// An author's script in the window: the game plays it from its file, and
// each save of the file is replayed into the game.
class LiveScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("korvale-live-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    file = folder / "Story.txt";
    std::ofstream(file) << kStory;
    live = std::make_unique<LiveScript>(QString::fromStdString(file.string()), diagnostics);
    ASSERT_FALSE(live->error());
    HeadlessGame::Options options;
    options.presenter = &presenter;
    options.diagnostics = live.get();
    game = std::make_unique<HeadlessGame>(store, live->source(), options);
    game->launch();
    ASSERT_TRUE(game->settle(10000));
    ASSERT_TRUE(game->choose(0));
    ASSERT_TRUE(game->settle(10000));
    live->watch(game->game, 0);
  }
  void TearDown() override {
    game.reset();
    live.reset();
    fs::remove_all(folder);
  }
  // Saves the file the way many editors do: a new file renamed over the old.
  void save(const std::string& text) {
    const auto written = folder / "Story.txt.new";
    std::ofstream(written, std::ios::binary) << text;
    fs::rename(written, file);
  }
  // The watcher's report of the change (from the file system where it can
  // watch, and told directly besides), then the settled reload and its replay.
  void changed() {
    QCoreApplication::processEvents();
    live->fileChanged();
    QCoreApplication::processEvents();
    ASSERT_TRUE(game->settle(10000));
  }
  std::string lastShown() {
    const auto& phrases = game->transcript().phrases;
    const auto* button = dynamic_cast<const Button*>(phrases.back().get());
    return button ? button->title : phrases.back()->text;
  }

  RecordingDiagnostics diagnostics;
  PopupRecorder presenter;
  MemorySettingsStore store;
  fs::path folder;
  fs::path file;
  std::unique_ptr<LiveScript> live;
  std::unique_ptr<HeadlessGame> game;
};

TEST_F(LiveScriptTest, ASavedFileIsReplayedToWhereThePlayerWasAndStaysWatched) {
  ASSERT_EQ(lastShown(), "Wait");
  std::string text = kStory;
  text.replace(text.find("[Wait]"), 6, "[Rest]");
  save(text);
  changed();
  EXPECT_EQ(lastShown(), "Rest");
  EXPECT_TRUE(game->choiceOffered());
  EXPECT_TRUE(presenter.shown.empty());
  // The file was replaced, so its watch lapsed; it is watched again.
  EXPECT_TRUE(live->watchedPaths().contains(QString::fromStdString(file.string())));
}

TEST_F(LiveScriptTest, AFileThatCannotBePlayedIsShownAndTheLastVersionPlaysOn) {
  save("no block header at all\n");
  changed();
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_NE(presenter.shown[0].find("Story.txt cannot be played: it has no block"),
            std::string::npos)
      << presenter.shown[0];
  EXPECT_NE(presenter.shown[0].find(". The last version that could be played plays on."),
            std::string::npos)
      << presenter.shown[0];
  ASSERT_EQ(diagnostics.messages.size(), 1u);
  EXPECT_EQ(lastShown(), "Wait");
  changed();  // nothing new in the file: nothing shown again
  EXPECT_EQ(presenter.shown.size(), 1u);
}

TEST_F(LiveScriptTest, APlaceTheNewTextNoLongerReachesIsShown) {
  std::string text = kStory;
  text.replace(text.find("[Hi] >> 1"), 9, "[Hi] >> 2");
  save(text);
  changed();
  EXPECT_EQ(lastShown(), "");  // the ending that "Hi" leads to now
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_NE(presenter.shown[0].find("does not replay the saved game"), std::string::npos)
      << presenter.shown[0];
}

TEST_F(LiveScriptTest, AJumpToAMissingPointIsShownWithItsLine) {
  std::string text = kStory;
  text.replace(text.find("[Walk] >> 2"), 11, "[Walk] >> 7");
  save(text);
  changed();
  ASSERT_TRUE(game->choose(0));
  ASSERT_TRUE(game->settle(10000));
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_NE(presenter.shown[0].find("Line 10: point 1 of block 0 jumps to point 7, which its block "
                                    "does not have (it has 3 points, 0 to 2)"),
            std::string::npos)
      << presenter.shown[0];
}

// Playing an author's script, the window asks nobody for a rating and opens
// no popup about the remote configuration: both go to the log alone.
TEST(LiveScriptServices, TheRatingAndTheRemoteConfigurationAreLoggedNotShown) {
  const auto folder =
      fs::temp_directory_path() / ("korvale-live-services-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const auto file = folder / "Story.txt";
  std::ofstream(file) << "::block 0 A\n::0\nHi.\n::buttons\n[Go] >> 1\n::1\n::happy_end\nDone.\n";
  RecordingDiagnostics log;
  PopupRecorder presenter;
  MemorySettingsStore store;
  VirtualEventLoop serviceLoop;
  UnavailableRemoteConfigSource source(serviceLoop, "no address");
  LiveScript live(QString::fromStdString(file.string()), log);
  HeadlessGame::Options options;
  options.presenter = &presenter;
  options.diagnostics = &live;
  options.remoteConfig = &source;
  {
    HeadlessGame game(store, live.source(), options);
    game.game.chatScreen.authorsScript = true;  // as the window does with --script
    live.watch(game.game, 0);
    game.launch();
    ASSERT_TRUE(game.settle(10000));
    serviceLoop.runUntilIdle(100);
    ASSERT_TRUE(game.choose(0));
    ASSERT_TRUE(game.settle(10000));
    game.loop.advance(10);
    EXPECT_TRUE(game.atEnding());
    EXPECT_TRUE(presenter.shown.empty()) << presenter.shown.front();
  }
  auto mentions = [&](const char* part) {
    for (const auto& line : log.messages)
      if (line.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(mentions("Remote configuration: the fetch failed (no address)"));
  EXPECT_TRUE(mentions("The rating would be asked for here"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace korvale

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
