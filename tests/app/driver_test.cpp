#include "app/driver.h"

#include "platform/engine/widgets.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zv::app {
namespace {

// Notes what the game side sees of the driver's input.
struct Watcher : Behaviour {
  const char* typeName() const override { return "Watcher"; }
  void update() override {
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

class DriverTest : public ::testing::Test {
protected:
  void SetUp() override {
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
    engine.scene().findAny("playButton")->get<Button>()->addListener([this] {
      engine.scene().findAny("menu")->setActive(false);
      engine.scene().findAny("shop")->setActive(true);
    });
    engine.state().add("Game", [] { return nlohmann::json{{"stage", 3}}; });
  }

  int run(const std::string& script) {
    out.str("");
    err.str("");
    ScriptDriver driver(
        engine, {[this] { engine.frame(); }, [this](double s) { engine.advance(s); }}, out, err);
    std::istringstream in(script);
    return driver.run(in, "t.script");
  }
  Watcher& watcher() { return *engine.scene().findAny("game")->get<Watcher>(); }

  Engine engine{EngineOptions{}};
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(DriverTest, BadLinesAreRefusedBeforeAnythingRuns) {
  struct Case {
    const char* script;
    const char* error;
  };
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
  EXPECT_EQ(run("expect text title Zolvane  2\nexpect active menu\nexpect hidden shop\n"), 0)
      << err.str();
}

TEST_F(DriverTest, ClicksTypingAndDumpDriveTheScene) {
  ASSERT_EQ(run("type nameInput  Ana Lu \nexpect text nameInput Ana Lu\n"
                "click playButton\nexpect hidden menu\nexpect active buyButton\ndump\n"),
            0)
      << err.str();
  const auto j = nlohmann::json::parse(out.str());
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
  const auto want = nlohmann::json::parse(
      R"([{"name": "title", "text": "Zolvane  2"}, {"name": "playLabel", "text": "Play"}])");
  EXPECT_EQ(j["texts"], want);
}

TEST_F(DriverTest, TouchesBackKeyFocusAndTime) {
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
  EXPECT_NEAR(engine.time() - before, 1.5 + 6 * Engine::kHeadlessFrame, 1e-9);
}

TEST_F(DriverTest, ScreenshotNeedsSomethingThatDraws) {
  EXPECT_EQ(run("screenshot a.png"), ScriptDriver::kFailed);
  EXPECT_EQ(err.str(), "t.script:1: cannot take a screenshot: nothing draws in this run\n");
}

} // namespace
} // namespace zv::app
