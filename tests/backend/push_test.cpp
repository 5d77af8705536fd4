// Push messages, the profile's notification switch, the version check, the message of the day and
// the support mail, on the real scene against a real server: subscriptions and messages go
// through the server's functions and the admin route, and a second start reuses the data folder.

#include "backend_fixture.h"

#include "backend/install_id.h"
#include "platform/settings/settings.h"

#include <httplib.h>

namespace zv::testing {
namespace {

// Subscriptions and messages are judged by the lines the game logs, and the switch by its picture
// and the stored pushState. Messages enter through the admin route and come back to the game from
// the server, so a test has to pump until the line appears. restartGame replaces the engine and
// the game but keeps the data folder, which is how state carried between starts is tested.
class PushFixture : public BackendFixture {
protected:
  void SetUp() override {
    BackendFixture::SetUp();
    addPictures();
  }
  // The switch's pictures by name, so the test can tell which one shows.
  void addPictures() {
    for (const char* name : {"check_on", "check_off"}) {
      addPicture(name);
    }
  }

  // The next start of the game on the same device: same data folder, same settings.
  void restartGame() {
    // Copied before the engine that holds the options is destroyed.
    const std::filesystem::path dir = engine->options().dataDir;
    // The app was set up on the engine, so it goes first.
    app.reset();
    engine.reset();
    freshRun();
    EngineOptions options;
    options.headless = true;
    options.dataDir = dir;
    engine = std::make_unique<Engine>(options);
    app = std::make_unique<app::AppServices>(app::setupGame(*engine, config()));
    // The pictures belonged to the old engine and must be added to the new one before the switch
    // can show them.
    addPictures();
    engine->frame();
    // The old pointers died with the previous engine. They are fetched again after a first frame,
    // and a test must not keep copies of its own across a restart.
    net = NetworkScript::instance();
    ui = FruitUI::instance();
    ASSERT_NE(net, nullptr);
    ASSERT_NE(ui, nullptr);
  }

  // A new account signed in through the dialog, once the completed sign-in has done its push
  // part.
  void signInNewPlayer() {
    startUp();
    signUp(uniqueName("push"), uniqueEmail("push"), "password123");
    ASSERT_TRUE(pumpUntil([&] { return net->signed_ && !net->ready; }));
  }

  // The admin route, as `zolvane-server --data DIR push` reaches a running server.
  static void push(const std::string& topic, const std::string& text) {
    admin("push", {{"topic", topic}, {"text", text}});
  }
  static void setInfo(const std::string& key, const std::string& value) {
    admin("infoSet", {{"key", key}, {"value", value}});
  }
  // The port and token are read from the server's own file at each call. A missing answer is
  // caught before the response is used, and a refusal fails with the body the server sent. As this
  // is a helper, a failed ASSERT does not stop the test that called it.
  static void admin(const std::string& op, const nlohmann::json& body) {
    std::ifstream in(root / "server" / "admin.json");
    const auto a = nlohmann::json::parse(in);
    httplib::Client client("127.0.0.1", a["port"].get<int>());
    auto res = client.Post("/admin/" + op, {{"X-Admin-Token", a["token"].get<std::string>()}},
                           body.dump(), "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
  }

  bool pumpUntilLogged(const std::string& line) {
    return pumpUntil([&] { return logged(line); });
  }
  // A missing button or image gives a text that matches no picture, so the comparison fails with a
  // readable reason instead of a null access.
  std::string switchPicture() {
    GameObject* o = engine->scene().findAny("notifButton");
    return o && o->get<Image>() ? o->get<Image>()->picture : "<no notifButton>";
  }
  // Empty until the first subscription, then "on" or "off".
  static std::string pushState() { return settings().getString("pushState"); }

  static constexpr const char* kSubscribed = "subscribeTopic /topics/players done";
  static constexpr const char* kUnsubscribed = "unsubscribeTopic /topics/players done";
};

// Tests use the same text to wait for a message and to show that one never came, so both follow
// the same log format.
std::string received(const std::string& text) {
  return "Message received from /topics/players: " + text;
}

using Push = PushFixture;

TEST_F(Push, FirstSignInSubscribesAndTheSwitchTurnsItOffAndOn) {
  EXPECT_EQ(pushState(), "");
  signInNewPlayer();
  EXPECT_EQ(pushState(), "on");
  EXPECT_TRUE(NetworkScript::isNotif);
  ASSERT_TRUE(pumpUntilLogged(kSubscribed));
  push("players", "first");
  ASSERT_TRUE(pumpUntilLogged(received("first")));

  click("loginButton");
  ASSERT_TRUE(shows("profileDialog"));
  EXPECT_EQ(switchPicture(), "check_on");

  click("notifButton");
  EXPECT_EQ(switchPicture(), "check_off");
  EXPECT_EQ(pushState(), "off");
  EXPECT_FALSE(NetworkScript::isNotif);
  ASSERT_TRUE(pumpUntilLogged(kUnsubscribed));
  // Nothing is checked here, as a message that has not come yet proves nothing. Its absence is
  // tested further down, once the later "back on" has arrived.
  push("players", "while off");

  // The line is already in the log from the sign-in, so looking for it would succeed at once.
  // Counting before the click and waiting for one more proves a new subscription.
  const long subscribed = count(kSubscribed);
  click("notifButton");
  EXPECT_EQ(switchPicture(), "check_on");
  EXPECT_EQ(pushState(), "on");
  EXPECT_TRUE(NetworkScript::isNotif);
  ASSERT_TRUE(pumpUntil([&] { return count(kSubscribed) == subscribed + 1; }));
  push("players", "back on");
  ASSERT_TRUE(pumpUntilLogged(received("back on")));
  EXPECT_FALSE(logged(received("while off"))) << "an unsubscribed device gets nothing";

  // The third press unsubscribes again.
  click("notifButton");
  EXPECT_EQ(switchPicture(), "check_off");
  EXPECT_EQ(pushState(), "off");
  EXPECT_FALSE(NetworkScript::isNotif);
}

TEST_F(Push, AMessageIsLoggedWithItsSenderOnceAcrossStarts) {
  signInNewPlayer();
  ASSERT_TRUE(pumpUntilLogged(kSubscribed));
  push("players", "Double apples all weekend");
  ASSERT_TRUE(pumpUntilLogged(received("Double apples all weekend")));
  EXPECT_TRUE(logged("Received Registration Token: " + backend::installId()));
  EXPECT_EQ(count(received("Double apples all weekend")), 1);

  restartGame();
  startUp();
  ASSERT_TRUE(pumpUntil([] { return !FruitUI::userID.empty(); })) << "the session is restored";
  EXPECT_EQ(pushState(), "on");
  ASSERT_TRUE(pumpUntil([&] { return net->signed_ && !net->ready; }));
  EXPECT_TRUE(NetworkScript::isNotif);
  // The inbox has been read once the token is in: the old message is not logged again.
  ASSERT_TRUE(
      pumpUntil([&] { return logged("Received Registration Token: " + backend::installId()); }));
  // The new message shows that delivery works in this run, so the absence of the old one checked
  // after it means something.
  push("players", "New tournament tonight");
  ASSERT_TRUE(pumpUntilLogged(received("New tournament tonight")));
  EXPECT_FALSE(logged(received("Double apples all weekend")));
}

TEST_F(Push, AGuestsSwitchOnlyLogs) {
  startUp();
  // Called directly, as there is no completed sign-in to do it. The choice is still stored and
  // shown for a guest; the log line is there without pumping, since no server answer is awaited.
  net->addTopic();
  EXPECT_EQ(pushState(), "on");
  EXPECT_TRUE(NetworkScript::isNotif);
  EXPECT_TRUE(
      logged("subscribeTopic /topics/players: offline or not signed in, the server is not told"));
  net->toggleNotifications();
  EXPECT_EQ(pushState(), "off");
  EXPECT_EQ(switchPicture(), "check_off");
  EXPECT_TRUE(
      logged("unsubscribeTopic /topics/players: offline or not signed in, the server is not told"));
}

TEST_F(Push, TheSupportMailCarriesThePlayersDetailsEscaped) {
  std::vector<std::string> opened;
  engine->setUrlOpener([&](const std::string& url) { opened.push_back(url); });
  const std::string box = "mailto:" + server->config()["supportMailbox"].get<std::string>();
  struct Case {
    std::string email, name, refID, body;
  };
  // Spaces become %20, line breaks %0A, and the two bytes of the accented letter %C3%AB. The & and
  // # have to be escaped, or they would end the body early: "zo\xC3\xAB #1" turns into
  // zo%C3%AB%20%231. The characters +, @, / and ? stay as they are.
  const Case cases[] = {
      {"", "", "", "%0AEmail:%20%0AName:%20%0ARef%20ID:%20%0AApp%20Version:%2010.3%0A%0A%0A"},
      {"a+b&c@x.io", "zo\xC3\xAB #1", "r/1?",
       "%0AEmail:%20a+b%26c@x.io%0AName:%20zo%C3%AB%20%231%0ARef%20ID:%20r/1?"
       "%0AApp%20Version:%2010.3%0A%0A%0A"},
  };
  for (const Case& c : cases) {
    FruitUI::email = c.email;
    FruitUI::userName = c.name;
    FruitUI::refID = c.refID;
    ui->contactUs();
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), box + "?subject=Inquiry%20about%20Zolvane&body=" + c.body);
  }
  click("contactButton");
  // Two mails from the loop and one from the click.
  EXPECT_EQ(opened.size(), 3u) << "the menu's support button sends it";
}

// The version and the message of the day change the server's info: a suite of their own.
class InfoChecks : public PushFixture {
protected:
  // The info lives on the server and outlasts a restart of the game, so it is put back before the
  // base teardown. A version of 104 left behind would bring up the update panel in later starts
  // against the same server.
  void TearDown() override {
    setInfo("version", "1");
    setInfo("message", "");
    setInfo("notif", "");
    PushFixture::TearDown();
  }
  // The dialog serves more than one message, so its text is compared too.
  bool dialogShows(const std::string& message) {
    return shows("messageDialog") && textOf("messageText") == message;
  }
  // Game time for a few ticks, with real time between frames for the server's answers.
  void ticks(int n) {
    // The condition never holds, so the pump runs its full 0.05 seconds. ticks(2) thus gives 3
    // seconds of game time and about 0.1 seconds of real time.
    for (int i = 0; i < n; ++i) {
      engine->advance(1.5);
      pumpUntil([] { return false; }, 0.05);
    }
  }
};

TEST_F(InfoChecks, ANewerVersionShowsTheUpdatePanelAlsoBeforeTheNextStartIsOnline) {
  setInfo("version", "104");
  startUp();
  EXPECT_EQ(NetworkScript::newVersion, 104);
  ticks(1);
  EXPECT_TRUE(shows("updatePanel"));
  // The number is kept on the device, which lets the next start show the panel before it has heard
  // from the server. The panel writes 104 as 10.4.
  EXPECT_EQ(settings().getInt("version"), 104);
  std::vector<std::string> opened;
  engine->setUrlOpener([&](const std::string& url) { opened.push_back(url); });
  click("updateButton");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], ZolvaneGameCode::storePage());

  restartGame();
  // startUp is left out on purpose here: the limit of 2 seconds ends before the probe, so the
  // version can come from the stored settings alone.
  ASSERT_TRUE(runUntil([&] { return shows("updatePanel"); }, 2.0))
      << "shown on the first tick, before the probe at 3 s";
  EXPECT_EQ(textOf("updateBody"),
            "Version 10.4 of Zolvane is out. Please install it to go on playing.");
}

// The starts run in order on one data folder. The first stays silent without using up n1, the
// second shows the message and stores n1, the third finds n1 stored and stays silent, and the
// fourth meets n2 and shows again.
TEST_F(InfoChecks, TheMessageOfTheDayShowsOncePerNotifAndNotOnTheFirstStart) {
  setInfo("message", "Welcome to the season");
  setInfo("notif", "n1");
  startUp();
  ticks(2);
  EXPECT_FALSE(shows("messageDialog")) << "first start on this device";

  restartGame();
  startUp();
  ticks(1);
  ASSERT_TRUE(dialogShows("Welcome to the season"));
  EXPECT_EQ(settings().getString("notif"), "n1");
  click("ok2");
  ticks(2);
  // Two ticks are given where nothing may appear and one where the dialog is expected, so a late
  // dialog still has time to fail the test.
  EXPECT_FALSE(shows("messageDialog")) << "shown once";

  restartGame();
  startUp();
  ticks(2);
  EXPECT_FALSE(shows("messageDialog")) << "the same notif";

  setInfo("message", "Season two");
  setInfo("notif", "n2");
  restartGame();
  startUp();
  ticks(1);
  EXPECT_TRUE(dialogShows("Season two"));
  EXPECT_EQ(settings().getString("notif"), "n2");
}

} // namespace
} // namespace zv::testing
