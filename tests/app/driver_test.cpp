#include "app/driver.h"

#include "platform/engine/widgets.h"
#include "platform/services/services.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

namespace zv::app {
namespace {

// Notes what the game side sees of the driver's input.
struct Watcher : Behaviour {
  const char* typeName() const override { return "Watcher"; }
  void update() override {
    // Counts the start of a press, so a touch held for several frames adds one tap. The position
    // kept is that of the latest press.
    if (zv::input().touchCount() > 0 && zv::input().touch().phase == TouchPhase::Began) {
      ++taps;
      at = zv::input().touch().position;
    }
    if (zv::input().backPressed()) {
      ++backs;
    }
  }
  void onFocus(bool focused) override { focus.push_back(focused); }
  int taps = 0;
  int backs = 0;
  Vec2 at;
  std::vector<bool> focus;
};

// An engine, a driver's host and what the driver printed.
class ScriptFixture : public ::testing::Test {
protected:
  // Both streams are emptied first, so a test sees the output of this run alone. The name
  // "t.script" is what the error lines begin with.
  int run(const std::string& script) {
    out.str("");
    err.str("");
    ScriptDriver driver(engine, host, out, err);
    std::istringstream in(script);
    return driver.run(in, "t.script");
  }

  Engine engine{EngineOptions{}};
  // Just the two functions that run frames and pass time are set. A test that needs another hook
  // sets it on host before it calls run.
  ScriptDriver::Host host{[this] { engine.frame(); }, [this](double s) { engine.advance(s); }};
  std::ostringstream out;
  std::ostringstream err;
};

class DriverTest : public ScriptFixture {
protected:
  void SetUp() override {
    // The behaviour is registered before the scene loads, since the scene's JSON asks for it by
    // name.
    engine.behaviours().add<Watcher>("Watcher");
    engine.scene().loadJson(nlohmann::json::parse(R"({"objects": [
        {"name": "game", "behaviours": ["Watcher"]},
        {"name": "menu", "panel": true, "children": [
          {"name": "title", "text": {"text": "Zolvane  2"}},
          {"name": "playButton", "button": {}, "children": [{"name": "playLabel", "text": {"text": "Play"}}]},
          {"name": "nameInput", "input": {"placeholder": "name"}}]},
        {"name": "shop", "panel": true, "active": false, "children": [
          {"name": "buyButton", "button": {}}]}],
      "templates": []})"),
                            "test");
    engine.scene().bindAll();
    // Play swaps menu for shop, so one click gives a change that expect and dump can see.
    engine.scene().findAny("playButton")->get<Button>()->addListener([this] {
      engine.scene().findAny("menu")->setActive(false);
      engine.scene().findAny("shop")->setActive(true);
    });
    // A stand-alone state entry, which dump must show under "state".
    engine.state().add("Game", [] { return nlohmann::json{{"stage", 3}}; });
  }

  Watcher& watcher() { return *engine.scene().findAny("game")->get<Watcher>(); }
};

TEST_F(DriverTest, BadLinesAreRefusedBeforeAnythingRuns) {
  struct Case {
    const char* script;
    const char* error;
  };
  // Blank lines and comment lines count towards the line number, as the second case shows: its bad
  // line is the third. 29 February is refused for 2027, which is not a leap year.
  const Case cases[] = {
      {"wait 1\njump 3\n", "t.script:2: unknown command \"jump\""},
      {"# fine\n\nwait soon\n", "t.script:3: \"soon\" is not a number of seconds"},
      {"frames 2.5\n", "t.script:1: \"2.5\" is not a number of frames"},
      {"tap 10\n", "t.script:1: expected \"tap X Y\""},
      {"touch down a b\n", "t.script:1: \"a b\" is not a screen position"},
      {"touch sideways\n", "t.script:1: unknown command \"touch\""},
      {"expect text\n", "t.script:1: expected \"expect text NAME TEXT...\""},
      {"dump now\n", "t.script:1: expected \"dump\""},
      {"wait -1\n", "t.script:1: \"-1\" is not a number of seconds"},
      {"settle soon\n", "t.script:1: \"soon\" is not a number of seconds"},
      {"settle 1 2\n", "t.script:1: expected \"settle [SECONDS]\""},
      {"clock\n", "t.script:1: expected \"clock ISO8601|now\""},
      {"clock 2027-02-29T00:00:00Z\n", "t.script:1: \"2027-02-29T00:00:00Z\" is not a UTC time "
                                       "from 1970 to 2199 like 2028-03-01T00:00:30Z, nor \"now\""},
      {"clock tomorrow\n", "t.script:1: \"tomorrow\" is not a UTC time from 1970 to 2199 like "
                           "2028-03-01T00:00:30Z, nor \"now\""},
      {"click playButton#0\n", "t.script:1: \"playButton#0\" is not NAME or NAME#N with N from 1"},
      {"click playButton#x\n", "t.script:1: \"playButton#x\" is not NAME or NAME#N with N from 1"},
      {"click #2\n", "t.script:1: expected \"click NAME[#N]\""},
  };
  for (const auto& c : cases) {
    const double before = engine.time();
    EXPECT_EQ(run(c.script), ScriptDriver::kBadScript) << c.script;
    EXPECT_EQ(err.str(), std::string(c.error) + "\n");
    EXPECT_EQ(engine.time(), before) << "ran before the bad line was found";
  }
}

TEST_F(DriverTest, FailedChecksSayWhatWasExpectedAndFound) {
  struct Case {
    const char* script;
    const char* error;
  };
  // These scripts are well formed and fail while running, hence the other exit code. Texts must
  // match to the character, so one space instead of two in the title fails. The text of a child
  // doesn't count as the button's own, so playButton shows none.
  const Case cases[] = {
      {"expect text title Zolvane 2", "t.script:1: expected \"title\" to read \"Zolvane 2\", "
                                      "found \"Zolvane  2\""},
      {"expect text shopTitle x", "t.script:1: expected \"shopTitle\" to read \"x\", but no "
                                  "object is named \"shopTitle\""},
      {"expect text playButton Play", "t.script:1: expected \"playButton\" to read \"Play\", "
                                      "but it shows no text"},
      {"expect active shop", "t.script:1: expected \"shop\" to show, but \"shop\" is hidden"},
      {"expect hidden menu", "t.script:1: expected \"menu\" to be hidden, but it shows"},
      {"click buyButton", "t.script:1: cannot click: \"buyButton\" is hidden"},
      {"click title", "t.script:1: cannot click: \"title\" is not a button"},
      {"click nothing", "t.script:1: cannot click: no object is named \"nothing\""},
      {"type title abc", "t.script:1: cannot type: \"title\" is not a text input"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.script), ScriptDriver::kFailed) << c.script;
    EXPECT_EQ(err.str(), std::string(c.error) + "\n");
  }
  // The same scene passes when the expectations are right, which also shows that the failed
  // commands above changed nothing they check.
  EXPECT_EQ(run("expect text title Zolvane  2\nexpect active menu\nexpect hidden shop\n"), 0)
      << err.str();
}

TEST_F(DriverTest, ClicksTypingAndDumpDriveTheScene) {
  // Spaces around the typed text are dropped and those inside it kept: "  Ana Lu " is stored as
  // "Ana Lu".
  ASSERT_EQ(run("type nameInput  Ana Lu \nexpect text nameInput Ana Lu\n"
                "click playButton\nexpect hidden menu\nexpect active buyButton\ndump\n"),
            0)
      << err.str();
  const auto j = nlohmann::json::parse(out.str());
  // "active" lists shown panels, so buyButton is missing although it shows. The texts are empty
  // because the menu that held them is hidden.
  EXPECT_EQ(j["active"], nlohmann::json::array({"shop"}));
  EXPECT_EQ(j["texts"], nlohmann::json::array());
  EXPECT_EQ(j["state"]["Game"]["stage"], 3);
  EXPECT_DOUBLE_EQ(j["time"].get<double>(), engine.time());
  EXPECT_EQ(engine.scene().findAny("nameInput")->get<InputField>()->text, "Ana Lu");
}

TEST_F(DriverTest, DumpListsShownTextsInSceneOrder) {
  ASSERT_EQ(run("dump"), 0);
  const auto j = nlohmann::json::parse(out.str());
  EXPECT_EQ(j["active"], nlohmann::json::array({"menu"}));
  // A parent's earlier child comes first: title, then the label inside playButton.
  const auto want = nlohmann::json::parse(
      R"([{"name": "title", "text": "Zolvane  2"}, {"name": "playLabel", "text": "Play"}])");
  EXPECT_EQ(j["texts"], want);
}

TEST_F(DriverTest, TouchesBackKeyFocusAndTime) {
  // The tap and the touch down give two presses, and the three frames in between add none. The
  // last position is therefore 5, 6.
  ASSERT_EQ(run("tap 100 200\ntouch down 5 6\nframes 3\ntouch up\nkey back\n"
                "focus lost\nfocus gained\n"),
            0)
      << err.str();
  EXPECT_EQ(watcher().taps, 2);
  EXPECT_EQ(watcher().at.x, 5);
  EXPECT_EQ(watcher().at.y, 6);
  EXPECT_EQ(watcher().backs, 1);
  EXPECT_EQ(watcher().focus, (std::vector<bool>{false, true}));

  const double before = engine.time();
  ASSERT_EQ(run("wait 1.5\nframes 6"), 0);
  // wait passes 1.5 s, and 6 frames add six fixed headless steps. The tolerance takes up rounding
  // in the sums.
  EXPECT_NEAR(engine.time() - before, 1.5 + 6 * Engine::kHeadlessFrame, 1e-9);
}

// The script is valid, so this fails at run time and not as a bad script: the fixture's host sets
// nothing that could draw.
TEST_F(DriverTest, ScreenshotNeedsSomethingThatDraws) {
  EXPECT_EQ(run("screenshot a.png"), ScriptDriver::kFailed);
  EXPECT_EQ(err.str(), "t.script:1: cannot take a screenshot: nothing draws in this run\n");
}

// A list of two rows under a dialog that opens over the first, and a full-screen panel
// without a picture of its own on top of everything.
class ClickTest : public ScriptFixture {
protected:
  void SetUp() override {
    // A child's position counts from its parent's centre, so the first row is centred at 360, 740,
    // just where the dialog opens. The dialog is 300 by 100 and covers that row of 200 by 60
    // fully. The last row is centred at y 540 and reaches 570, clear of the dialog's edge at 690.
    engine.scene().loadJson(nlohmann::json::parse(R"({"objects": [
        {"name": "backdrop", "panel": true, "pos": [360, 640], "size": [720, 1280], "image": {}},
        {"name": "list", "panel": true, "pos": [360, 640], "size": [400, 600], "image": {},
         "children": [
          {"name": "row", "button": {}, "pos": [0, 100], "size": [200, 60],
           "children": [{"name": "rowIcon", "image": {}, "size": [40, 40]}]},
          {"name": "row", "active": false, "button": {}, "pos": [0, 0], "size": [200, 60]},
          {"name": "row", "button": {}, "pos": [0, -100], "size": [200, 60]}]},
        {"name": "dialog", "panel": true, "active": false, "pos": [360, 740], "size": [300, 100],
         "image": {}, "children": [{"name": "ok", "button": {}, "size": [80, 40]}]},
        {"name": "hud", "panel": true, "pos": [360, 640], "size": [720, 1280],
         "children": [{"name": "hudLabel", "text": {"text": "3"}}]}],
      "templates": []})"),
                            "test");
    engine.scene().bindAll();
    int index = 0;
    // The visit reaches hidden objects too, so the rows record 1, 2 and 3 in scene order, with 2
    // for the hidden one. These are not the numbers a script writes after "#".
    engine.scene().root().visit([&](GameObject& o) {
      if (o.name == "row") {
        o.get<Button>()->addListener([this, i = ++index] { pressed.push_back(i); });
      }
    });
    // The dialog's button records 0, which no row uses.
    engine.scene().findAny("ok")->get<Button>()->addListener([this] { pressed.push_back(0); });
  }
  void openDialog() { engine.scene().findAny("dialog")->setActive(true); }

  std::vector<int> pressed;
};

TEST_F(ClickTest, NameAndNumberPicksTheNthShownObjectOfThatName) {
  // A "#" joined to the name picks an object, while one after a space starts a comment. Among the
  // shown rows the second is the third in the scene, so the presses read 1, 3, 1.
  ASSERT_EQ(run("click row\nclick row#2  # the second shown row, the hidden one left out\n"
                "click row#1\n"),
            0)
      << err.str();
  EXPECT_EQ(pressed, (std::vector<int>{1, 3, 1}));

  EXPECT_EQ(run("click row#3\n"), ScriptDriver::kFailed);
  EXPECT_EQ(err.str(), "t.script:1: cannot click: only 2 shown objects are named \"row\"\n");
  // With no shown object of that name the message says it is hidden and gives no count.
  EXPECT_EQ(run("click ok#1\n"), ScriptDriver::kFailed);
  EXPECT_EQ(err.str(), "t.script:1: cannot click: \"ok\" is hidden\n");
  EXPECT_EQ(run("click hudLabel#1\n"), ScriptDriver::kFailed);
  EXPECT_EQ(err.str(), "t.script:1: cannot click: \"hudLabel#1\" is not a button\n");
}

TEST_F(ClickTest, AButtonUnderAnOpenPanelIsNotClickedThrough) {
  // The dialog comes later in the scene than the list and has a picture, so it covers the first
  // row. The hud lies over everything but has no picture, so it blocks nothing.
  openDialog();
  EXPECT_EQ(run("click row\n"), ScriptDriver::kFailed);
  EXPECT_EQ(err.str(), "t.script:1: cannot click: \"row\" is covered by dialog\n");
  EXPECT_EQ(run("click row#1\n"), ScriptDriver::kFailed);
  EXPECT_EQ(err.str(), "t.script:1: cannot click: \"row#1\" is covered by dialog\n");
  // A refused click must not reach the listener.
  EXPECT_TRUE(pressed.empty());

  // Beside the dialog, in it, and under the panels drawn before: all pressed.
  ASSERT_EQ(run("click row#2\nclick ok\n"), 0) << err.str();
  // row#2 is the scene's third row, so 3 is recorded, followed by the dialog's 0.
  EXPECT_EQ(pressed, (std::vector<int>{3, 0}));

  // With the dialog hidden, the row that was refused above can be clicked again.
  engine.scene().findAny("dialog")->setActive(false);
  ASSERT_EQ(run("click row\n"), 0) << err.str();
}

TEST_F(ScriptFixture, AModalPanelCoversEverythingDrawnBeforeItWhereverItLies) {
  engine.scene().loadJson(nlohmann::json::parse(R"({"objects": [
      {"name": "corner", "button": {}, "pos": [60, 60], "size": [100, 60]},
      {"name": "ask", "panel": true, "modal": {"close": "no"}, "pos": [360, 900],
       "size": [300, 200], "image": {}, "children": [{"name": "no", "button": {}}]}],
    "templates": []})"),
                          "test");
  engine.scene().bindAll();
  int corner = 0;
  engine.scene().findAny("corner")->get<Button>()->addListener([&] { ++corner; });
  engine.scene().findAny("no")->get<Button>()->addListener(
      [this] { engine.scene().findAny("ask")->setActive(false); });

  EXPECT_EQ(run("click corner\n"), ScriptDriver::kFailed);
  EXPECT_EQ(err.str(), "t.script:1: cannot click: \"corner\" is covered by ask\n");
  EXPECT_EQ(corner, 0);
  // The back key closes it through its own button; then the corner takes the click.
  ASSERT_EQ(run("key back\nexpect hidden ask\nclick corner\n"), 0) << err.str();
  EXPECT_EQ(corner, 1);
}

TEST_F(DriverTest, SettleRunsFramesAndSaysWhatStillWaits) {
  // A task that posts itself again each time it runs keeps the queue from emptying.
  std::function<void()> again = [&] { engine.mainQueue().post(again); };
  // Even a limit of zero succeeds when the queue is empty and no request is open.
  ASSERT_EQ(run("settle 0"), 0) << "nothing to wait for";
  engine.mainQueue().post(again);
  const auto frames = engine.frameCount();
  // The task is back in the queue whenever settle looks, so the limit of 0.2 s ends the wait.
  EXPECT_EQ(run("settle 0.2\ndump\n"), ScriptDriver::kFailed);
  EXPECT_EQ(err.str(), "t.script:1: settle: 1 task still waiting on the main-thread queue\n");
  EXPECT_GT(engine.frameCount(), frames + 1) << "the scene stood still while it waited";
  // The dump after the failed settle printed nothing, so a script stops at its first failure.
  EXPECT_EQ(out.str(), "");
}

// Listens on a loopback port and never answers: connections wait in its backlog until it
// closes, which resets them.
class SilentServer {
public:
  SilentServer() {
    // The port is left at 0, so the system picks a free one and getsockname reads it back. Without
    // accept being called, the system still completes connections into the backlog, and a client
    // can send its request and wait.
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The calls depend on one another and stop at the first that fails. size goes in as the room
    // available and is overwritten by getsockname.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("cannot listen on a loopback port");
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { close(); }
  void close() {
    // The descriptor is set to -1 once closed, so the destructor does nothing after an explicit
    // close.
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(DriverTest, SettleGivesUpOnARequestThatIsNotAnswered) {
  SilentServer silent;
  services::ServicesConfig config;
  config.mainDatabaseUrl = silent.url() + "/db/main";
  auto backend = std::make_unique<services::Services>(config, engine.mainQueue());
  bool answered = false;
  // The request starts inside the click, so it is already open when the script's settle line
  // begins.
  engine.scene().findAny("playButton")->get<Button>()->addListener([&] {
    backend->mainDatabase().child("info").child("day").getValue(
        [&](const services::Result<services::Snapshot>&) { answered = true; });
  });
  // Without this hook the driver would not know of the request, and settle would have nothing to
  // wait for.
  host.inFlight = [&] { return backend->inFlight(); };

  EXPECT_EQ(run("click playButton\nsettle 1\ndump\n"), ScriptDriver::kFailed);
  // The message names the method and path of the open request, so a stuck script shows what it
  // waited for.
  EXPECT_EQ(err.str(),
            "t.script:2: settle: 1 request still in flight: GET /db/main/info/day.json\n");
  // Giving up is not an answer: the callback has not run, and the dump after settle was not
  // reached.
  EXPECT_FALSE(answered);
  EXPECT_EQ(out.str(), "");
  // Closing the port ends the request, so the services stop without waiting for its timeout.
  silent.close();
  backend.reset();
}

} // namespace
} // namespace zv::app
