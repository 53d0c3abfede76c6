#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <fstream>
#include <memory>
#include <sstream>

#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/SettingsStore.h"
#include "platform/VirtualEventLoop.h"
#include "ui/ChatController.h"

Q_IMPORT_QML_PLUGIN(KorvalePlugin)

namespace korvale::testing {

// What the window's tests reach besides the controller: the virtual clock
// they advance instead of waiting, and the rows as the list model has them.
class TestGame : public QObject {
  Q_OBJECT
  Q_PROPERTY(korvale::ChatController* controller READ controller CONSTANT)

 public:
  explicit TestGame(korvale::VirtualEventLoop& loop, korvale::ChatController& controller)
      : loop_(loop), controller_(controller) {}

  korvale::ChatController* controller() { return &controller_; }

  // Moves the virtual clock on, running what falls due.
  Q_INVOKABLE void advance(double seconds) { loop_.advance(seconds); }
  // Lets every pending pause and jump happen.
  Q_INVOKABLE void settle() { loop_.runUntilIdle(100000); }

  Q_INVOKABLE QString rowKind(int row) const {
    auto* model = controller_.transcript();
    return model->data(model->index(row), korvale::TranscriptModel::PhraseTypeRole).toString();
  }
  Q_INVOKABLE QString rowText(int row) const {
    auto* model = controller_.transcript();
    return model->data(model->index(row), korvale::TranscriptModel::TextRole).toString();
  }

 private:
  korvale::VirtualEventLoop& loop_;
  korvale::ChatController& controller_;
};

}  // namespace korvale::testing

// The window's tests play a fixture story on a virtual clock over an
// in-memory store.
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
    if (!controller_) {
      ChatController::Setup setup{loop_, store_, clock_, diagnostics_};
      setup.scriptSource = [this](const std::string&) { return story_; };
      controller_ = std::make_unique<ChatController>(setup);
      testGame_ = std::make_unique<testing::TestGame>(loop_, *controller_);
    }
    qmlRegisterSingletonInstance("KorvaleTest", 1, 0, "TestGame", testGame_.get());
  }
  void cleanupTestCase() {
    testGame_.reset();
    controller_.reset();
  }

 private:
  korvale::VirtualEventLoop loop_;
  korvale::MemorySettingsStore store_;
  korvale::ManualClock clock_;
  korvale::RecordingDiagnostics diagnostics_;
  std::string story_;
  std::unique_ptr<korvale::ChatController> controller_;
  std::unique_ptr<korvale::testing::TestGame> testGame_;
};

QUICK_TEST_MAIN_WITH_SETUP(korvale_ui, Setup)

#include "tst_ui.moc"
