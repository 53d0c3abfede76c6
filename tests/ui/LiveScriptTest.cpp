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
#include "platform/SettingsStore.h"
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

}  // namespace
}  // namespace korvale

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
