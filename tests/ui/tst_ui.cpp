#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <fstream>
#include <sstream>

#include "engine/Story.h"
#include "platform/SettingsStore.h"
#include "platform/VirtualEventLoop.h"
#include "progress/Progress.h"
#include "ui/GameSetup.h"

Q_IMPORT_QML_PLUGIN(KorvalePlugin)

// The window's tests play a fixture story on a virtual clock over an
// in-memory store: they advance the clock instead of waiting.
class Setup : public QObject {
  Q_OBJECT

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    using namespace korvale;
    std::ifstream in(KORVALE_UI_FIXTURE);
    std::stringstream text;
    text << in.rdbuf();
    story_ = text.str();
    store_ = std::make_unique<MemorySettingsStore>();
    SettingsStore::setShared(store_.get());
    GameSetup::loop = &loop_;
    GameSetup::virtualLoop = &loop_;
    GameSetup::scriptSource = [this](const std::string&) { return story_; };
    Story::loop = &loop_;
    Progress::load();
  }
  void cleanupTestCase() {
    korvale::Story::reset();
    korvale::Progress::shared.reset();
    korvale::SettingsStore::setShared(nullptr);
  }

 private:
  korvale::VirtualEventLoop loop_;
  std::unique_ptr<korvale::MemorySettingsStore> store_;
  std::string story_;
};

QUICK_TEST_MAIN_WITH_SETUP(korvale_ui, Setup)

#include "tst_ui.moc"
