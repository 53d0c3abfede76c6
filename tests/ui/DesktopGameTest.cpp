// The game on the desktop's own services: the promotion from a remote
// configuration served over HTTP on loopback by the test, and links opened
// through the desktop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "app/RateUtils.h"
#include "app/RemoteConfig.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/RemoteConfigSource.h"
#include "platform/SettingsStore.h"
#include "support/QtWait.h"
#include "support/ServiceDoubles.h"
#include "ui/DesktopUrlOpener.h"
#include "ui/HttpRemoteConfigSource.h"

// Stands in for the browser: the desktop hands it the links it would open.
class LinkCatcher : public QObject {
  Q_OBJECT
 public slots:
  // QDesktopServices::setUrlHandler calls this slot by the name "open", so the slot keeps that
  // name; each URL is appended as it arrives.
  void open(const QUrl& url) { opened << url; }

 public:
  QList<QUrl> opened;
};

namespace korvale {
namespace {

using testing::runUntil;

// Serves one configuration document on loopback; the test changes it
// between launches, as the maker would on the real server.
class ConfigServer : public QObject {
 public:
  // Port 0 lets the system choose a free port; url() reads back the one actually bound.
  ConfigServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      // One newConnection signal can cover several waiting sockets, so all of them are taken.
      while (auto* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The buffer is shared with the readyRead handler, so a request that arrives in pieces
        // builds up across calls.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
          *request += socket->readAll();
          // The server answers only once the blank line that ends the headers is in; anything
          // after it is ignored.
          if (!request->contains("\r\n\r\n")) return;
          ++requests;
          // The status and body are read when the request arrives, so a serve() call between
          // launches changes what the next launch receives.
          socket->write("HTTP/1.1 " + status +
                        "\r\nContent-Type: application/json\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
          socket->disconnectFromHost();
        });
      }
    });
  }
  QUrl url() const {
    return QUrl(QString("http://127.0.0.1:%1/korvale.json").arg(server_.serverPort()));
  }
  // For example, serve("oops", "500 Internal Server Error") makes every later request fail with
  // that status.
  void serve(const std::string& document, QByteArray statusLine = "200 OK") {
    body = QByteArray::fromStdString(document);
    status = std::move(statusLine);
  }

  QByteArray status = "200 OK";
  QByteArray body;
  int requests = 0;

 private:
  QTcpServer server_;
};

// Passes fetches on and counts the answers, so a test knows when the game
// has applied one.
class ObservedSource final : public RemoteConfigSource {
 public:
  explicit ObservedSource(RemoteConfigSource& inner) : inner_(inner) {}
  void fetch(Completion completion) override {
    inner_.fetch([this, completion = std::move(completion)](Result result) {
      // The count rises only after the completion has run, so a wait on it ends after the game has
      // taken in the result.
      completion(std::move(result));
      ++answers;
    });
  }
  std::string address() const override { return inner_.address(); }
  int answers = 0;

 private:
  RemoteConfigSource& inner_;
};

// The texts carry markup, an ampersand and Cyrillic, so the test can check that they reach the
// popup unchanged.
const std::string kOn =
    R"({"duskwater_promo":true,"duskwater_promo_message":"<b>Duskwater</b> & <a href='x'>ещё</a>",)"
    R"("duskwater_promo_message_menu":"DUSKWATER: новая игра"})";
const std::string kOff =
    R"({"duskwater_promo":false,"duskwater_promo_message":"","duskwater_promo_message_menu":""})";

class LoopbackPromotion : public ::testing::Test {
 protected:
  // One launch of the game over the kept settings. A later launch comes two
  // hours after the one before, so the cached values are too old to reuse.
  void launch(const std::string& lang, double minutes) {
    clock.seconds += 2 * 3600;
    store.setDouble("minutesInGame", minutes);
    // The old game goes before the new one is built over the same store; clearing the popups makes
    // promotionsShown count this launch alone.
    game.reset();
    popups.shown.clear();
    HeadlessGame::Options options;
    options.clock = &clock;
    options.presenter = &popups;
    options.remoteConfig = &source;
    options.diagnostics = &diagnostics;
    game = std::make_unique<HeadlessGame>(
        store, [](const std::string&) { return std::string("::block 0 A\n::0\none\ntwo"); },
        options);
    const int before = source.answers;
    game->launch(lang);
    // The wait is for an answer newer than `before`, since earlier launches already raised the
    // count; runUntil turns the Qt loop, which the HTTP fetch needs in order to finish.
    ASSERT_TRUE(runUntil([&] { return source.answers > before; }));
    game->settle();
  }
  Game& core() { return game->game; }
  std::size_t promotionsShown() const {
    std::size_t count = 0;
    // Each promotion popup adds true, that is one, to the count.
    for (const auto& popup : popups.shown) count += popup.kind == Popup::Kind::promotion;
    return count;
  }
  // The menu's rule for its companion-game row (drawn by the window).
  bool menuRowVisible() {
    return core().duskwaterPromoEnabled && core().progress.lang == "ru" &&
           !store.boolValue("hideDuskwaterFromMenu");
  }

  ConfigServer server;
  QNetworkAccessManager network;
  // Members are built in the order they are declared: the server and network come before http,
  // which takes the server's URL, and http comes before the source that wraps it.
  HttpRemoteConfigSource http{network, server.url()};
  ObservedSource source{http};
  MemorySettingsStore store;
  ManualClock clock;
  testing::PopupRecorder popups;
  RecordingDiagnostics diagnostics;
  std::unique_ptr<HeadlessGame> game;
};

TEST_F(LoopbackPromotion, OnOrOffRussianOrEnglish) {
  struct Case {
    const char* name;
    std::string document;
    const char* lang;
    bool enabled;
    bool menuRow;
    bool dialog;
  };
  const Case cases[] = {
      {"on, Russian", kOn, "ru", true, true, true},
      {"on, English", kOn, "en", true, false, false},
      {"off, Russian", kOff, "ru", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store for each case keeps an earlier case's saved flags, such as the dialog already
    // shown, from changing this one.
    store = MemorySettingsStore();
    server.serve(c.document);
    launch(c.lang, 31);
    EXPECT_EQ(core().duskwaterPromoEnabled, c.enabled);
    EXPECT_EQ(menuRowVisible(), c.menuRow);
    EXPECT_EQ(promotionsShown(), c.dialog ? 1u : 0u);
    // A successful fetch writes no diagnostic.
    EXPECT_TRUE(diagnostics.messages.empty());
  }
}

TEST_F(LoopbackPromotion, TwelveMinutesShowTheRowOnlyThirtyOneTheDialogOnce) {
  server.serve(kOn);
  // At 12 minutes only the menu row appears; at 31 the dialog appears once, and at 45 it stays
  // away because duskwaterPromoDialogShown is saved.
  launch("ru", 12);
  EXPECT_TRUE(menuRowVisible());
  EXPECT_EQ(core().dialogs.duskwaterMenuMessage, "DUSKWATER: новая игра");
  EXPECT_EQ(promotionsShown(), 0u);

  launch("ru", 31);
  ASSERT_EQ(promotionsShown(), 1u);
  // The texts reach the window as they came, to be drawn as plain text.
  EXPECT_EQ(popups.shown.back().message, "<b>Duskwater</b> & <a href='x'>ещё</a>");
  EXPECT_EQ(popups.shown.back().buttons.size(), 2u);
  EXPECT_TRUE(store.boolValue("duskwaterPromoDialogShown"));

  launch("ru", 45);
  EXPECT_TRUE(menuRowVisible());
  EXPECT_EQ(promotionsShown(), 0u);
  // Each launch moves the clock two hours, so all three launches fetch again.
  EXPECT_EQ(server.requests, 3);
}

TEST_F(LoopbackPromotion, AFailedFetchOnAFirstRunLeavesThePromotionOff) {
  // On a first run nothing is cached to fall back on, so a 500 leaves the promotion off with empty
  // texts and one diagnostic.
  server.serve("oops", "500 Internal Server Error");
  launch("ru", 31);
  EXPECT_FALSE(core().duskwaterPromoEnabled);
  EXPECT_EQ(core().dialogs.duskwaterPromoMessage, "");
  EXPECT_EQ(core().dialogs.duskwaterMenuMessage, "");
  EXPECT_EQ(promotionsShown(), 0u);
  ASSERT_EQ(diagnostics.messages.size(), 1u);
  EXPECT_NE(diagnostics.messages[0].find("500"), std::string::npos) << diagnostics.messages[0];
}

TEST_F(LoopbackPromotion, RemovalFromTheMenuSurvivesTheRemoteSwitchingOffAndOn) {
  server.serve(kOn);
  launch("ru", 12);
  ASSERT_TRUE(menuRowVisible());
  core().dialogs.presenter = Dialogs::Screen::menu;
  int rebuilt = 0;
  core().dialogs.showDuskwaterPromo(true, [&] { ++rebuilt; });
  // From the menu the popup has a third button, the removal, which the game screen's two-button
  // version lacks.
  ASSERT_EQ(popups.shown.back().buttons.size(), 3u);
  popups.tap(2);  // remove from the menu
  // tap() removes the popup before running the action, so the confirmation that the action
  // presents becomes the newest popup and takes this tap.
  popups.tap(1);  // yes, sure
  EXPECT_EQ(rebuilt, 1);
  EXPECT_FALSE(menuRowVisible());

  server.serve(kOff);
  launch("ru", 20);
  EXPECT_FALSE(core().duskwaterPromoEnabled);
  server.serve(kOn);
  launch("ru", 40);
  EXPECT_TRUE(core().duskwaterPromoEnabled);
  EXPECT_FALSE(menuRowVisible());
  // The hide flag is kept in the store, so the remote switching off and then on again does not
  // bring the row back.
  EXPECT_TRUE(store.boolValue("hideDuskwaterFromMenu"));
}

TEST_F(LoopbackPromotion, AMalformedOrOversizedDocumentChangesNothing) {
  server.serve(kOn);
  launch("ru", 12);
  ASSERT_TRUE(core().duskwaterPromoEnabled);
  // Each bad document below must leave this saved copy exactly as it is.
  const auto cached = store.data(RemoteConfig::kFetchedKey);

  struct Case {
    const char* name;
    std::string document;
  };
  const Case cases[] = {
      {"not JSON", "<html>maintenance</html>"},
      {"a boolean as text", R"({"duskwater_promo":"false"})"},
      {"cut short", R"({"duskwater_promo":false,"duskwater_promo_mess)"},
      {"oversized", R"({"duskwater_promo":false,"pad":")" + std::string(70000, 'x') + "\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    diagnostics.messages.clear();
    server.serve(c.document);
    launch("ru", 12);
    // Each bad document writes one diagnostic, and the values from the last good fetch stay in
    // force.
    EXPECT_EQ(diagnostics.messages.size(), 1u);
    EXPECT_TRUE(core().duskwaterPromoEnabled);
    EXPECT_EQ(core().dialogs.duskwaterMenuMessage, "DUSKWATER: новая игра");
    EXPECT_EQ(store.data(RemoteConfig::kFetchedKey), cached);
  }
}

// ---------------------------------------------------------------------------
// Links: the rating's page and the companion game's, through the desktop.

TEST(DesktopLinks, OnlyWebAddressesReachTheBrowser) {
  LinkCatcher catcher;
  // The catcher takes every scheme tried below, so any address the opener let through would show
  // up here rather than in a browser.
  QDesktopServices::setUrlHandler("https", &catcher, "open");
  QDesktopServices::setUrlHandler("http", &catcher, "open");
  QDesktopServices::setUrlHandler("file", &catcher, "open");
  QDesktopServices::setUrlHandler("javascript", &catcher, "open");
  std::vector<std::string> lines;
  DesktopUrlOpener opener([&](std::string line) { lines.push_back(line); });

  // The refused inputs are a local file, a script scheme, https with no host, and text that is no
  // address at all.
  for (const char* refused :
       {"file:///etc/passwd", "javascript:alert(1)", "https://", "no address"}) {
    SCOPED_TRACE(refused);
    lines.clear();
    opener.open(refused);
    // The opener writes one line for each address it refuses.
    EXPECT_EQ(lines.size(), 1u);
  }
  EXPECT_TRUE(catcher.opened.isEmpty());

  // The menu's rate row, through a game.
  MemorySettingsStore store;
  HeadlessGame::Options options;
  options.urlOpener = &opener;
  HeadlessGame game(
      store, [](const std::string&) { return std::string("::block 0 A\n::0\none"); }, options);
  game.launch();
  game.game.rateUtils.rate(true);
  game.game.dialogs.downloadDuskwater(true);
  // The rating's link comes first and the companion game's second, in the order they were opened.
  ASSERT_EQ(catcher.opened.size(), 2);
  EXPECT_EQ(catcher.opened[0], QUrl(QString::fromStdString(RateUtils::reviewURL())));
  EXPECT_EQ(catcher.opened[1], QUrl(QString::fromStdString(RateUtils::duskwaterStoreURL())));
  // Rating writes isRated to the store.
  EXPECT_TRUE(store.boolValue("isRated"));

  // The handlers are removed because the catcher is destroyed when the test ends; otherwise a
  // later test would send links to a dead object.
  for (const char* scheme : {"https", "http", "file", "javascript"}) {
    QDesktopServices::unsetUrlHandler(scheme);
  }
}

}  // namespace
}  // namespace korvale

#include "DesktopGameTest.moc"
