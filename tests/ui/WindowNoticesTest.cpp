// What the window's notice shows the player, and what only goes to the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/RemoteConfigSource.h"
#include "platform/SettingsStore.h"
#include "platform/VirtualEventLoop.h"
#include "ui/ChatController.h"

namespace korvale {
namespace {

bool mentions(const QStringList& lines, const char* part) {
  for (const auto& line : lines)
    if (line.contains(QString::fromUtf8(part))) return true;
  return false;
}

bool mentions(const std::vector<std::string>& lines, const char* part) {
  for (const auto& line : lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// A configuration that cannot be fetched (no address set, no network) is
// the normal case on most machines: the player has nothing to do about it.
// A saved game that cannot be read is theirs, and the notice says so.
TEST(WindowNotices, AFailedConfigurationFetchIsLoggedWhileABrokenSaveIsShown) {
  VirtualEventLoop loop;
  MemorySettingsStore store;
  store.setData("progress", "{not a saved game");
  ManualClock clock;
  RecordingDiagnostics log;
  UnavailableRemoteConfigSource source(loop, "no address");
  ChatController::Setup setup{loop, store, clock, log};
  setup.remoteConfig = &source;
  setup.scriptSource = [](const std::string&) { return std::string("::block 0 A\n::0\none"); };
  ChatController controller(setup);
  loop.runUntilIdle(10000);

  EXPECT_TRUE(mentions(log.messages, "Remote configuration: the fetch failed (no address)"));
  EXPECT_FALSE(mentions(controller.notices(), "Remote configuration"));
  // The player reads what happened in the game's words; the log has where.
  const QString said = QString::fromStdString(
      controller.game().localization.localizedString("notice_saved_game_set_aside"));
  EXPECT_TRUE(controller.notices().contains(said)) << controller.notices().join("|").toStdString();
  EXPECT_FALSE(mentions(controller.notices(), "progress.unreadable"));
  EXPECT_TRUE(mentions(log.messages, "progress.unreadable"));
}

// The game's files missing (a broken install): the player reads, in the
// game's language, that the story cannot be read; paths and the English
// details are in the log only. So are the reports of the game itself (a
// sound or a text missing), which are no business of the player's.
TEST(WindowNotices, WhatGoesWrongWithTheGamesFilesIsToldWithoutPaths) {
  // The texts are there, the story is not.
  const auto empty = std::filesystem::temp_directory_path() / "korvale-no-story";
  for (const char* lang : {"en.lproj", "ru.lproj"}) {
    std::filesystem::create_directories(empty / lang);
    std::filesystem::copy_file(
        std::filesystem::path(KORVALE_RESOURCES_FOR_TESTS) / lang / "Localizable.strings",
        empty / lang / "Localizable.strings", std::filesystem::copy_options::overwrite_existing);
  }
  qputenv("KORVALE_RESOURCES", QByteArray::fromStdString(empty.string()));
  for (const char* lang : {"en", "ru"}) {
    SCOPED_TRACE(lang);
    VirtualEventLoop loop;
    MemorySettingsStore store;
    ManualClock clock;
    RecordingDiagnostics log;
    ChatController::Setup setup{loop, store, clock, log};
    setup.language = lang;
    ChatController controller(setup);
    controller.game().diagnostics.report("the sound " + (empty / "sounds/msg.mp3").string() +
                                         " is missing");
    loop.runUntilIdle(10000);

    EXPECT_TRUE(mentions(log.messages, (empty / lang).string().c_str()));
    EXPECT_FALSE(mentions(controller.notices(), empty.string().c_str()))
        << controller.notices().join("|").toStdString();
    EXPECT_FALSE(controller.scriptError().contains(QString::fromStdString(empty.string())))
        << controller.scriptError().toStdString();
    EXPECT_EQ(controller.scriptError().toStdString(),
              controller.game().localization.localizedString("notice_story_unreadable"));
  }
  qunsetenv("KORVALE_RESOURCES");
  std::filesystem::remove_all(empty);
}

// "Saving works again" settles "saving failed": it takes that notice's place
// at once, instead of waiting behind it for the player to dismiss it.
TEST(WindowNotices, ANoticeThatSettlesAnEarlierOneTakesItsPlace) {
  VirtualEventLoop loop;
  MemorySettingsStore store;
  ManualClock clock;
  RecordingDiagnostics log;
  ChatController::Setup setup{loop, store, clock, log};
  setup.scriptSource = [](const std::string&) { return std::string("::block 0 A\n::0\none"); };
  ChatController controller(setup);
  loop.runUntilIdle(10000);
  const auto text = [&](const char* key) {
    return QString::fromStdString(controller.game().localization.localizedString(key));
  };
  controller.tellPlayer("notice_read_aloud_failed", "no voice");
  controller.tellPlayer("notice_saving_failed", "disk full");
  controller.tellPlayer("notice_saving_works_again", "saved");
  EXPECT_EQ(controller.notices(),
            (QStringList{text("notice_read_aloud_failed"), text("notice_saving_works_again")}));
  // Failing again is news again: it comes after what is shown.
  controller.tellPlayer("notice_saving_failed", "disk full");
  EXPECT_EQ(controller.notices().size(), 3);
  EXPECT_EQ(controller.notices().back(), text("notice_saving_failed"));
}

// One bubble never lays out megabytes: a message past the limit shows its
// beginning and says how much is left out.
TEST(WindowChat, AMessageTooLongToShowWholeIsCutAndSaysSo) {
  VirtualEventLoop loop;
  MemorySettingsStore store;
  ManualClock clock;
  RecordingDiagnostics log;
  ChatController::Setup setup{loop, store, clock, log};
  const std::string longLine(10 * 1024 * 1024, 'x');
  setup.scriptSource = [&longLine](const std::string&) {
    return "::block 0 A\n::0\n" + longLine + "\n";
  };
  ChatController controller(setup);
  controller.willAppear();
  controller.didAppear();
  loop.runDue();
  ASSERT_EQ(controller.transcript()->rowCount(), 1);
  const QString text = controller.transcript()
                           ->data(controller.transcript()->index(0), TranscriptModel::TextRole)
                           .toString();
  EXPECT_LT(text.size(), static_cast<qsizetype>(ChatScreen::kLongestShownText + 200));
  EXPECT_TRUE(text.startsWith(QString(100, 'x')));
  EXPECT_TRUE(text.contains(QString::number(longLine.size() - ChatScreen::kLongestShownText)))
      << text.right(200).toStdString();
}

}  // namespace
}  // namespace korvale
