/*
 * Drives the settings menu of a launched game: which rows it lists in which sections, what each
 * cell shows, and what selecting a row or flipping a switch does to progress, audio, analytics,
 * popups and the language. SetUp plugs recording popup, analytics, audio, URL and clipboard
 * objects into the launch options, so every effect of the menu lands in a field a test can
 * inspect. openMenu builds a new Menu on the running core, ties its reload, retitle and endings
 * callbacks to counters and clears the audio log. Several tests launch again to prove a setting
 * was kept in the store.
 */
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/Dialogs.h"
#include "app/Localization.h"
#include "app/Menu.h"
#include "app/RateUtils.h"
#include "engine/Resources.h"
#include "platform/RecordingNotificationCenter.h"
#include "support/GameHarness.h"

namespace korvale::testing {
namespace {

using Row = Menu::Row;

// Keeps every copied text in order, so the share test can compare the clipboard with the text the
// popup showed.
class RecordingClipboard final : public Clipboard {
 public:
  void copy(const std::string& text) override { copied.push_back(text); }
  std::vector<std::string> copied;
};

class MenuTest : public GameTest {
 protected:
  // The options are filled in before launch so the launched game reports to these recorders; tests
  // that change an option launch again afterwards.
  void SetUp() override {
    options.presenter = &presenter;
    options.analytics = &sink;
    options.audio = &audio;
    options.urlOpener = &urls;
    options.clipboard = &clipboard;
    launch("::block 0 A\n::0\none\ntwo\nthree");
  }
  // The menu as the chat opens it: the chat goes, the menu comes.
  Menu& openMenu() {
    game->screen.didDisappear();
    menu.reset();  // one menu at a time
    menu = std::make_unique<Menu>(core());
    menu->reloadTable = [this] { ++reloads; };
    menu->retitle = [this] { ++retitles; };
    menu->showEndings = [this] { ++endingsShown; };
    // The callbacks are attached before willAppear, so anything it fires already reaches the
    // counters.
    menu->willAppear();
    // Sounds made while opening are dropped, so a test sees only what its own calls play.
    audio.log.clear();
    return *menu;
  }
  // Every row, section by section.
  std::vector<std::vector<Row>> rows() {
    std::vector<std::vector<Row>> out;
    // Walks sections and rows through the same counts a table would ask for; rowAt is
    // dereferenced, so each in-range index must give a row.
    for (int s = 0; s < menu->numberOfSections(); ++s) {
      out.emplace_back();
      for (int r = 0; r < menu->numberOfRows(s); ++r) out.back().push_back(*menu->rowAt(s, r));
    }
    return out;
  }
  void TearDown() override {
    // The menu goes before the base teardown, while the core it was built on still exists.
    menu.reset();
    GameTest::TearDown();
  }

  PopupRecorder presenter;
  RecordingSink sink;
  RecordingAudio audio;
  UrlRecorder urls;
  RecordingClipboard clipboard;
  std::unique_ptr<Menu> menu;
  int reloads = 0;
  int retitles = 0;
  int endingsShown = 0;
};

TEST_F(MenuTest, TheCompanionRowShowsOnlyForTheRussianGameWhileThePromotionRuns) {
  // This game has no reminders (no notification center): no switch for them.
  const std::vector<Row> settings{Row::music, Row::sound, Row::language};
  const std::vector<std::vector<Row>> plain{settings,
                                            {Row::readingSpeed, Row::textSize, Row::reduceMotion},
                                            {Row::rewind, Row::endings},
                                            {Row::share, Row::rate}};
  // When shown, the companion row is a section of its own ahead of all the others.
  std::vector<std::vector<Row>> withCompanion{{Row::companion}};
  withCompanion.insert(withCompanion.end(), plain.begin(), plain.end());
  struct Case {
    const char* name;
    bool promotion;
    const char* lang;
    bool hidden;
    bool companion;
  };
  // Only the first case has all three conditions at once: the promotion on, Russian, and not
  // removed by the player.
  for (const Case& c : std::vector<Case>{{"russian, promotion on", true, "ru", false, true},
                                         {"english", true, "en", false, false},
                                         {"promotion off", false, "ru", false, false},
                                         {"removed by the player", true, "ru", true, false}}) {
    core().duskwaterPromoEnabled = c.promotion;
    progress().lang = c.lang;
    store.setBool("hideDuskwaterFromMenu", c.hidden);
    // A new menu is opened for each case, so visibility is worked out from the values just set.
    openMenu();
    EXPECT_EQ(menu->isDuskwaterRowVisible(), c.companion) << c.name;
    EXPECT_EQ(rows(), c.companion ? withCompanion : plain) << c.name;
    // Section 99 does not exist: it still reports two rows, but rowAt gives nothing for it.
    EXPECT_EQ(menu->numberOfRows(99), 2) << c.name;
    EXPECT_FALSE(menu->rowAt(99, 0)) << c.name;
  }
  // Height depends on the row and the second argument: the companion row is 80 or 100, music 44,
  // and rate 60 with the flag set.
  EXPECT_EQ(Menu::rowHeight(Row::companion, false), 80);
  EXPECT_EQ(Menu::rowHeight(Row::companion, true), 100);
  EXPECT_EQ(Menu::rowHeight(Row::music, false), 44);
  EXPECT_EQ(Menu::rowHeight(Row::rate, true), 60);
}

TEST_F(MenuTest, TheRemindersSwitchShowsOnlyWhereThePlatformCanRemind) {
  RecordingNotificationCenter reminders;
  for (const bool canRemind : {true, false}) {
    SCOPED_TRACE(canRemind ? "with reminders" : "without");
    options.notifications = canRemind ? &reminders : nullptr;
    menu.reset();  // the menu of the game before goes with it
    launch("::block 0 A\n::0\none");
    openMenu();
    const auto settings = rows().front();
    // Without a notification center the settings section drops the reminders row and goes from
    // four rows to three.
    EXPECT_EQ(settings.size(), canRemind ? 4u : 3u);
    EXPECT_EQ(std::find(settings.begin(), settings.end(), Row::reminders) != settings.end(),
              canRemind);
  }
}

TEST_F(MenuTest, RowsShowTheSettingsOfTheMoment) {
  progress().lang = "en";
  core().dialogs.duskwaterMenuMessage = "play duskwater";
  openMenu();
  EXPECT_EQ(menu->title(), "Menu");
  const auto music = menu->content(Row::music);
  EXPECT_EQ(music.title, "Music");
  EXPECT_EQ(music.switchTag, Menu::SwitchTag::music);
  EXPECT_TRUE(music.switchOn);
  EXPECT_FALSE(music.selectable);
  EXPECT_EQ(menu->content(Row::language).detail, "English");
  EXPECT_EQ(menu->content(Row::language).kind, Menu::CellKind::detail);
  // The bundled story has ten happy endings, and none are found yet.
  EXPECT_EQ(menu->content(Row::endings).detail, "0/10");
  EXPECT_TRUE(menu->content(Row::share).titleWhite);
  EXPECT_TRUE(menu->content(Row::rewind).selectable);
  EXPECT_EQ(menu->content(Row::companion).title, "PLAY DUSKWATER");
  EXPECT_EQ(menu->content(Row::companion).kind, Menu::CellKind::duskwater);
  // Content is built on each call, so changing progress without reopening the menu shows at once.
  progress().endsOpened = {"0:1", "0:2"};
  progress().soundOn = false;
  progress().lang = "xx";  // a language without a name
  EXPECT_EQ(menu->content(Row::endings).detail, "2/10");
  EXPECT_FALSE(menu->content(Row::sound).switchOn);
  // A code with no display name gives an empty detail, not the code itself.
  EXPECT_EQ(menu->content(Row::language).detail, "");
}

// Reading speed and text size take the next value on each tap, round to the
// first; the three settings are kept for the next launch.
// The bundled story counts every happy ending found out of its ten; an
// author's script counts its own, and only the endings found that it has.
TEST_F(MenuTest, TheEndingsRowCountsTheEndingsOfTheStoryInPlay) {
  struct Case {
    const char* name;
    bool authors;
    std::set<std::string> found;
    const char* detail;
  };
  // Endings are keyed block:point. The script below has happy endings at points 1, 2 and 3 of
  // block 0 and point 0 of block 1, four in all, while point 1 of block 1 is a plain end. So 7:7
  // is ignored and "0:2" plus "7:7" gives 1/4.
  const Case cases[] = {
      {"bundled, none found", false, {}, "0/10"},
      {"bundled, some found", false, {"0:1", "0:3"}, "2/10"},
      {"author's, none found", true, {}, "0/4"},
      {"author's, one found and one of another version", true, {"0:2", "7:7"}, "1/4"},
      {"author's, all found", true, {"0:1", "0:2", "0:3", "1:0"}, "4/4"},
  };
  launch(
      "::block 0 A\n::0\n::buttons\n[a] >> 1\n[b] >> 2\n[c] >> 3\n[d] >> block 1\n"
      "::1\n::happy_end\none\n::2\n::happy_end\ntwo\n::3\n::happy_end\nthree\n"
      "::block 1 B\n::0\n::happy_end\nfour\n::1\n::end\nbad\n");
  settle();
  openMenu();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same loaded script is counted as bundled or as an author's by this flag alone, which is
    // why the bundled cases still say ten.
    core().chatScreen.authorsScript = c.authors;
    progress().endsOpened = c.found;
    EXPECT_EQ(menu->content(Row::endings).detail, c.detail);
  }
}

TEST_F(MenuTest, ReadingAndSeeingRowsStepThroughTheirValuesAndAreKept) {
  progress().lang = "en";
  openMenu();
  EXPECT_EQ(menu->content(Row::readingSpeed).detail, "Normal");
  EXPECT_EQ(menu->content(Row::readingSpeed).kind, Menu::CellKind::detail);
  EXPECT_EQ(menu->content(Row::textSize).detail, "100%");
  EXPECT_FALSE(menu->content(Row::reduceMotion).switchOn);
  // From Normal, each tap takes the next speed and wraps after Slower, so four taps come back to
  // Normal.
  const std::vector<std::string> speeds{"Faster", "One per key or tap", "Slower", "Normal"};
  for (const auto& expected : speeds) {
    menu->select(Row::readingSpeed);
    EXPECT_EQ(menu->content(Row::readingSpeed).detail, expected);
  }
  // Sizes step by 25 between 75% and 200%; the fifth tap wraps from 200% to 75%, and the seventh
  // lands on 125% again.
  const std::vector<std::string> sizes{"125%", "150%", "175%", "200%", "75%", "100%", "125%"};
  for (const auto& expected : sizes) {
    menu->select(Row::textSize);
    EXPECT_EQ(menu->content(Row::textSize).detail, expected);
  }
  // Each of the eleven taps reloads the table once.
  EXPECT_EQ(reloads, static_cast<int>(speeds.size() + sizes.size()));
  // Faster, 125% and reduce motion on are the three values the next launch must find.
  menu->select(Row::readingSpeed);  // faster
  menu->stateChanged(Menu::SwitchTag::reduceMotion, true);
  EXPECT_TRUE(menu->content(Row::reduceMotion).switchOn);
  menu.reset();
  launch("::block 0 A\n::0\none");
  // The new launch reads these from the store, and the story's pause scale follows from the saved
  // speed.
  EXPECT_EQ(core().accessibility.readingSpeed(), Accessibility::ReadingSpeed::faster);
  EXPECT_EQ(core().accessibility.textSize(), 125);
  EXPECT_TRUE(core().accessibility.reduceMotion());
  EXPECT_EQ(core().story.pauseScale,
            Accessibility::pauseScale(Accessibility::ReadingSpeed::faster));
}

TEST_F(MenuTest, SwitchesSaveFirstSoTheClickFollowsTheNewSetting) {
  openMenu();
  menu->stateChanged(Menu::SwitchTag::sound, false);
  EXPECT_FALSE(progress().soundOn);
  // The setting is saved before the click would play, so turning sound off is silent.
  EXPECT_TRUE(audio.played().empty());  // turned off: silent
  menu->stateChanged(Menu::SwitchTag::sound, true);
  EXPECT_EQ(audio.played(), (std::vector<std::string>{"switch"}));  // turned on: heard
  menu->stateChanged(Menu::SwitchTag::music, false);
  // Turning music off pauses and rewinds the background track, then rewinds and replays the switch
  // click.
  EXPECT_EQ(audio.log, (std::vector<std::string>{"pause music_bg", "rewind music_bg",
                                                 "pause switch", "rewind switch", "play switch"}));
  // Only the two switches turned off log an event; turning sound on logged none.
  EXPECT_EQ(sink.events, (std::vector<std::string>{"Выключение звука", "Выключение музыки"}));
  menu->stateChanged(Menu::SwitchTag::reminders, false);
  EXPECT_FALSE(core().remindersAllowed());
  EXPECT_FALSE(menu->content(Row::reminders).switchOn);
  // Everything was saved: a new launch reads the same settings.
  menu.reset();
  launch("::block 0 A\n::0\none");
  EXPECT_FALSE(progress().musicOn);
  EXPECT_TRUE(progress().soundOn);
  EXPECT_FALSE(core().remindersAllowed());
}

TEST_F(MenuTest, TheEndingsRowOpensTheListOnlyOnceAnEndingIsFound) {
  progress().lang = "en";
  openMenu();
  // With no happy ending found, selecting the row shows a one-button notice instead of the list.
  menu->select(Row::endings);
  EXPECT_EQ(endingsShown, 0);
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].title, "NO HAPPY ENDINGS YET");
  EXPECT_EQ(presenter.shown[0].buttons.size(), 1u);
  // Tapping the only button closes the notice, so nothing is shown when the list opens next.
  presenter.tap(0);
  progress().endsOpened = {"0:0"};
  menu->select(Row::endings);
  EXPECT_EQ(endingsShown, 1);
  EXPECT_TRUE(presenter.shown.empty());
  // Both selections play the tap sound, whether or not the list opened.
  EXPECT_EQ(audio.played(), (std::vector<std::string>{"menu_tap", "menu_tap"}));
}

TEST_F(MenuTest, TheRateRowOpensTheReviewPageAndTheGameNeverAsksAgain) {
  openMenu();
  menu->select(Row::rate);
  // Selecting the row opens the review page directly, with no popup first.
  EXPECT_EQ(urls.opened, (std::vector<std::string>{RateUtils::reviewURL()}));
  EXPECT_TRUE(store.boolValue("isRated"));
  EXPECT_EQ(sink.events, (std::vector<std::string>{"Оценка", "Оценка (ВСЕ)"}));
  // Even when asked to show, the rate prompt stays hidden after the loop advances 10, because
  // isRated was stored.
  core().rateUtils.showRateIfNeeded(true);
  game->loop.advance(10);
  EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(MenuTest, SharingShowsTheTextAndCopyingItCompletesTheShare) {
  progress().lang = "en";
  openMenu();
  menu->select(Row::share);
  EXPECT_EQ(sink.events, (std::vector<std::string>{"Рассказать друзьям"}));
  game->loop.advance(0);  // the share opens after the tap
  ASSERT_EQ(presenter.shown.size(), 1u);
  const Popup& share = presenter.shown[0];
  EXPECT_EQ(share.image, "korvale_share");
  // The share popup carries an image and two lines; the second is the share text, which starts
  // with the localized download line and a link.
  ASSERT_EQ(share.lines.size(), 2u);
  const std::string text = share.lines[1];
  EXPECT_EQ(text.rfind(core().localization.localizedString("download_the_game") + "\nhttps://", 0),
            0u);
  presenter.dismiss();  // closed without copying: not shared
  // Closing adds no event; only copying counts as sent.
  EXPECT_EQ(sink.events.size(), 1u);
  EXPECT_TRUE(clipboard.copied.empty());
  menu->select(Row::share);
  game->loop.advance(0);
  // Button 0 copies the text, and the clipboard gets exactly what the popup showed.
  presenter.tap(0);
  EXPECT_EQ(clipboard.copied, (std::vector<std::string>{text}));
  EXPECT_EQ(sink.events.back(), "Рассказать друзьям (ОТПРАВЛЕНО)");
}

TEST_F(MenuTest, ChoosingALanguageRetitlesTheOpenMenuAndSavesIt) {
  progress().lang = "en";
  int windowHeard = 0;
  core().onLanguageChanged = [&] { ++windowHeard; };
  openMenu();
  menu->select(Row::language);
  ASSERT_EQ(presenter.shown.size(), 1u);
  const Popup& chooser = presenter.shown[0];
  EXPECT_EQ(chooser.screen, "LanguageController");
  EXPECT_EQ(chooser.lines, (std::vector<std::string>{"LANGUAGE"}));
  ASSERT_EQ(chooser.choices.size(), 2u);
  EXPECT_EQ(chooser.choices[0].title, "ENGLISH");
  EXPECT_EQ(chooser.choices[1].title, "РУССКИЙ");
  // The chooser marks English, the language in use, as chosen; its titles are upper-cased native
  // names.
  EXPECT_EQ(chooser.chosen, 0);
  EXPECT_TRUE(chooser.closesOnTapOutside);
  presenter.choose(1);
  EXPECT_EQ(progress().lang, "ru");
  EXPECT_EQ(menu->title(), "Меню");
  EXPECT_EQ(menu->content(Row::music).title, "Музыка");
  // One real change gives exactly one retitle, one reload and one window notice.
  EXPECT_EQ((std::tuple{retitles, reloads, windowHeard}), (std::tuple{1, 1, 1}));
  menu->select(Row::language);
  presenter.choose(1);  // the language in use: nothing changes
  EXPECT_EQ((std::tuple{retitles, reloads, windowHeard}), (std::tuple{1, 1, 1}));
  // The menu gone, the window still hears a change, and nothing of the menu does.
  menu.reset();
  core().setLanguage("en");
  EXPECT_EQ((std::tuple{retitles, reloads, windowHeard}), (std::tuple{1, 1, 2}));
  // The new launch shows that the direct call on the core was saved too.
  launch("::block 0 A\n::0\none");
  EXPECT_EQ(progress().lang, "en");
}

// A translator adds a language by adding its folder: the chooser offers it by
// its own name after the two the game ships, and choosing it plays in it. A
// folder without its string table is no language yet.
TEST_F(MenuTest, ALanguageFolderInTheResourcesIsOfferedByItsOwnName) {
  namespace fs = std::filesystem;
  const fs::path shipped = resourceRoot();
  // The process id in the name keeps runs in parallel from sharing one tree.
  const fs::path folder =
      fs::temp_directory_path() / ("korvale-languages-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  // Each of the four folders gets a script, ru from the Russian one and the rest from English.
  for (const char* lang : {"en", "ru", "de", "fr"}) {
    const std::string from = std::string(lang == std::string("ru") ? "ru" : "en") + ".lproj";
    fs::create_directories(folder / (std::string(lang) + ".lproj"));
    fs::copy_file(shipped / from / "Script.txt",
                  folder / (std::string(lang) + ".lproj") / "Script.txt");
  }
  // Only en and ru get string tables, so fr has none and must not be offered.
  for (const char* lang : {"en", "ru"}) {
    fs::copy_file(shipped / (std::string(lang) + ".lproj") / "Localizable.strings",
                  folder / (std::string(lang) + ".lproj") / "Localizable.strings");
  }
  {
    std::ifstream in(shipped / "en.lproj" / "Localizable.strings", std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // German is the English table with one entry changed, 16 characters long, so its menu title
    // shows which table is in use.
    text.replace(text.find("\"menu\" = \"Menu\";"), 16, "\"menu\" = \"Menü\";");
    std::ofstream(folder / "de.lproj" / "Localizable.strings", std::ios::binary) << text;
  }
  ::setenv("KORVALE_RESOURCES", folder.c_str(), 1);
  progress().lang = "en";
  openMenu();
  menu->select(Row::language);
  ASSERT_EQ(presenter.shown.size(), 1u);
  const Popup& chooser = presenter.shown[0];
  std::vector<std::string> titles;
  for (const auto& choice : chooser.choices) titles.push_back(choice.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"ENGLISH", "РУССКИЙ", "DEUTSCH"}));
  // The choice is made only when a third entry exists, so a wrong listing fails the checks instead
  // of choosing past the end.
  if (titles.size() == 3) presenter.choose(2);
  // The results are taken before the variable is unset and the tree removed, then checked
  // afterwards.
  const std::string lang = progress().lang;
  const std::string title = menu->title();
  const std::string detail = menu->content(Row::language).detail;
  ::unsetenv("KORVALE_RESOURCES");
  fs::remove_all(folder);
  EXPECT_EQ(lang, "de");
  EXPECT_EQ(title, "Menü");
  EXPECT_EQ(detail, "Deutsch");
}

TEST_F(MenuTest, PopupsOverTheMenuNeitherCountNorResumeTheStory) {
  openMenu();
  // Opening the menu leaves the story paused.
  EXPECT_FALSE(core().story.isPlaying);
  menu->select(Row::rewind);
  menu->select(Row::language);
  // Popups opened over the menu are not counted as open dialogs.
  EXPECT_EQ(core().dialogs.openDialogCount, 0);
  presenter.dismiss();
  presenter.dismiss();
  EXPECT_FALSE(core().story.isPlaying);
  // After both are dismissed and the loop advances 60, the chat still holds only its first phrase,
  // so nothing resumed the story.
  game->loop.advance(60);
  EXPECT_EQ(chat().phrases.size(), 1u);
}

TEST_F(MenuTest, RemovingTheCompanionRowReloadsTheMenuWithoutIt) {
  progress().lang = "ru";
  core().duskwaterPromoEnabled = true;
  openMenu();
  // Russian with the promotion on gives the companion section plus the four usual ones.
  EXPECT_EQ(menu->numberOfSections(), 5);
  menu->select(Row::companion);
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].kind, Popup::Kind::promotion);
  presenter.tap(2);  // remove from the menu
  presenter.tap(1);  // yes
  // Confirming the removal reloads once, and the companion section is gone.
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(menu->numberOfSections(), 4);
}

TEST_F(MenuTest, TheCloseButtonTapsAndReturnsToTheChat) {
  openMenu();
  int popped = 0;
  menu->popToRoot = [&] { ++popped; };
  // Closing plays the button sound and asks to pop back to the root once.
  menu->closeButtonPressed();
  EXPECT_EQ(popped, 1);
  EXPECT_EQ(audio.played(), (std::vector<std::string>{"button_tap"}));
}

}  // namespace
}  // namespace korvale::testing
