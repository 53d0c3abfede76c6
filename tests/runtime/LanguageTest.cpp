/*
 * Checks that a language change is saved and heard by the listener, that texts switch at once,
 * that missing keys show the key itself, that reminder texts exist, and that upper-casing depends
 * on the language. The fixture's helpers only forward to the launched game's core, so each test
 * reads localization as the running game does.
 */
#include "app/Localization.h"
#include "engine/Resources.h"
#include "support/GameHarness.h"

namespace korvale::testing {
namespace {

class LanguageTest : public GameTest {
 protected:
  std::string localizedString(std::string_view key) { return core().localization.localizedString(key); }
  std::string notificationText(int n) { return core().localization.notificationText(n, core().random); }
  void setLanguage(std::string_view code) { core().setLanguage(code); }
};

TEST_F(LanguageTest, ChoosingALanguageSavesItAndTellsTheMenu) {
  launch("::block 0 A\n::0\nhello");
  int told = 0;
  core().onLanguageChanged = [&] { ++told; };
  const std::string current = progress().lang;
  const auto savedBefore = store.data("progress");
  setLanguage(current);  // the language already in use: nothing happens
  EXPECT_EQ(told, 0);
  EXPECT_EQ(store.data("progress"), savedBefore);

  // Picks whichever of the two shipped codes is not in use, so the change is real whatever
  // language the install starts with.
  const std::string other = current == "en" ? "ru" : "en";
  const std::string menuBefore = localizedString("menu");
  setLanguage(other);
  EXPECT_EQ(told, 1);
  // The value is read back from the store rather than from memory, so it shows the change was
  // written.
  EXPECT_EQ(ProgressRecord::read(store).record->lang, other);
  // Texts follow at once, without a restart.
  EXPECT_NE(localizedString("menu"), menuBefore);
  EXPECT_NE(localizedString("menu"), "menu");
  // A code we do not ship changes nothing.
  setLanguage("de");
  EXPECT_EQ(progress().lang, other);
  EXPECT_EQ(told, 1);
}

TEST_F(LanguageTest, MissingKeysShowTheKeyAndRemindersHaveTexts) {
  launch("::block 0 A\n::0\nhello");
  EXPECT_EQ(localizedString("no_such_key_anywhere"), "no_such_key_anywhere");
  for (int n = 0; n <= 12; ++n) {
    EXPECT_NE(notificationText(n), "notification_" + std::to_string(n)) << n;
  }
  // rfind from position 0 tests only the start of the string, so a negative index must not fall
  // back to a text beginning with the raw key prefix.
  EXPECT_EQ(notificationText(-1).rfind("notification_", 0), std::string::npos);
}

TEST_F(LanguageTest, UpperCasingFollowsTheLanguage) {
  EXPECT_EQ(upperCased("\u0451\u043B\u043A\u0430", "ru"), "\u0401\u041B\u041A\u0410");  // ёлка
  // The sharp s becomes two letters here, so the result is longer than the input.
  EXPECT_EQ(upperCased("stra\u00DFe", "en"), "STRASSE");
}

}  // namespace
}  // namespace korvale::testing
