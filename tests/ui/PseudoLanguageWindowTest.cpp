// The podebug pseudo-language played in the game's own window: every text
// the player reads comes through the translators' pipeline, and none of the
// longer texts is cut short.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Localization.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/SettingsStore.h"
#include "platform/VirtualEventLoop.h"
#include "ui/ChatController.h"

Q_IMPORT_QML_PLUGIN(KorvalePlugin)

namespace korvale {
namespace {

namespace fs = std::filesystem;

int shell(const std::string& command) {
  return std::system(command.c_str());
}

// The bundled resources with a language folder made from the English by
// chatfic po export, podebug and chatfic po import, as a translator would.
fs::path pseudoLanguageResources(const fs::path& folder) {
  const fs::path resources = folder / "resources";
  fs::copy(KORVALE_RESOURCES_FOR_TESTS, resources, fs::copy_options::recursive);
  const fs::path pseudo = resources / "en-XA.lproj";
  fs::create_directories(pseudo);
  for (const std::string file : {"Script.txt", "Localizable.strings"}) {
    const std::string en = (resources / "en.lproj" / file).string();
    const std::string pot = (folder / (file + ".pot")).string();
    const std::string po = (folder / (file + ".po")).string();
    const std::string chatfic = KORVALE_CHATFIC;
    EXPECT_EQ(shell(chatfic + " po export " + en + " -o " + pot), 0);
    EXPECT_EQ(shell("podebug --rewrite=unicode --progress=none " + pot + " " + po), 0);
    EXPECT_EQ(shell(chatfic + " po import " + en + " " + po + " -o " + (pseudo / file).string()),
              0);
  }
  return resources;
}

// Whether a text the player reads holds a letter podebug would have
// accented: a plain Latin letter, markup aside ("z" is one it leaves as is).
bool hasPlainLetter(QString text) {
  text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
  text.remove(QRegularExpression(QStringLiteral("&[a-z]+;")));
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= 'a' && u < 'z') || (u >= 'A' && u < 'Z')) return true;
  }
  return false;
}

qreal effectiveOpacity(const QQuickItem* item) {
  qreal opacity = 1;
  for (; item; item = item->parentItem()) opacity *= item->opacity();
  return opacity;
}

// Whether an item lies, at least in part, on the window.
bool onScreen(const QQuickItem* item) {
  const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  const QQuickWindow* window = item->window();
  return rect.intersects(QRectF(0, 0, window->width(), window->height()));
}

// What is wrong with the texts a player sees on the window: one line per
// text left in plain English or cut short. Each language is named in its own
// words (`ownNames`), in no translation.
void findFaults(const QQuickItem* item, const QStringList& ownNames, QStringList& faults,
                int& texts) {
  if (!item->isVisible() || effectiveOpacity(item) < 0.01) return;
  if (item->inherits("QQuickText") && onScreen(item)) {
    const QString text = item->property("text").toString();
    if (!text.trimmed().isEmpty()) {
      ++texts;
      const QString where = QStringLiteral("'%1' (%2)").arg(text, item->objectName());
      if (hasPlainLetter(text) && !ownNames.contains(text))
        faults << QStringLiteral("plain: ") + where;
      if (item->property("truncated").toBool()) faults << QStringLiteral("elided: ") + where;
      const bool wraps = item->property("wrapMode").toInt() != 0;
      const qreal over = 0.5;
      if (!wraps && item->implicitWidth() > item->width() + over)
        faults
            << QStringLiteral("wider (%1 > %2): ").arg(item->implicitWidth()).arg(item->width()) +
                   where;
      const qreal contentHeight = item->property("contentHeight").toReal();
      if (contentHeight > item->height() + over)
        faults << QStringLiteral("taller (%1 > %2): ").arg(contentHeight).arg(item->height()) +
                      where;
    }
  }
  for (const QQuickItem* child : item->childItems()) findFaults(child, ownNames, faults, texts);
}

class PseudoLanguageWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("korvale-pseudo-window-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    qunsetenv("KORVALE_RESOURCES");
    fs::remove_all(folder_);
  }

  // A picture of the window, where the run asks for one.
  static void picture(QQuickWindow& window, const char* name) {
    const char* into = std::getenv("KORVALE_PICTURES");
    if (!into) return;
    fs::create_directories(into);
    EXPECT_TRUE(window.grabWindow().save(QString::fromStdString((fs::path(into) / name).string())));
  }

  fs::path folder_;
};

// The opening played to its first choice, the menu and the list of every
// ending, in the pseudo-language.
TEST_F(PseudoLanguageWindow, EveryTextIsTranslatedAndNoneIsCutShort) {
  ASSERT_EQ(shell("command -v podebug >/dev/null"), 0)
      << "translate-toolkit is missing: scripts/install-deps.sh test";
  const fs::path resources = pseudoLanguageResources(folder_);
  ASSERT_FALSE(::testing::Test::HasFailure());
  qputenv("KORVALE_RESOURCES", QByteArray::fromStdString(resources.string()));

  VirtualEventLoop loop;
  MemorySettingsStore store;
  ManualClock clock;
  RecordingDiagnostics log;
  ChatController::Setup setup{loop, store, clock, log};
  setup.language = "en-XA";
  ChatController controller(setup);
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QQmlApplicationEngine engine;
  engine.setInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(&controller)}});
  engine.load(QUrl(QStringLiteral("qrc:/Korvale/qml/Main.qml")));
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_EQ(controller.language(), QStringLiteral("en-XA"));

  const auto settle = [&] {
    loop.runUntilIdle(100000);
    // The new rows' fade-ins and the list's scroll to the end.
    QTest::qWait(900);
  };
  QStringList ownNames;
  for (const auto& [code, name] : languageNames()) ownNames << QString::fromStdString(name);
  const auto check = [&](const char* screen) {
    SCOPED_TRACE(screen);
    QStringList faults;
    int texts = 0;
    findFaults(window->contentItem(), ownNames, faults, texts);
    EXPECT_GT(texts, 3);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
  };

  // The opening, to the first replies on offer.
  auto* model = controller.transcript();
  bool choice = false;
  for (int round = 0; round < 50 && !choice; ++round) {
    settle();
    for (int row = 0; row < model->rowCount() && !choice; ++row)
      choice = model->data(model->index(row), TranscriptModel::PhraseTypeRole).toString() ==
               QStringLiteral("button");
  }
  ASSERT_TRUE(choice) << "no reply on offer in the opening";
  picture(*window, "pseudo-language-chat.png");
  check("the chat at its first choice");

  controller.showMenu();
  settle();
  picture(*window, "pseudo-language-menu.png");
  check("the menu");

  // Every ending found: the longest list the player can have.
  controller.game().progress.endsOpened = controller.game().chatScreen.happyEndingsInStory();
  ASSERT_FALSE(controller.game().progress.endsOpened.empty());
  controller.menuRowTapped(QStringLiteral("endings"));
  settle();
  picture(*window, "pseudo-language-endings.png");
  check("the endings");
}

}  // namespace
}  // namespace korvale

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
