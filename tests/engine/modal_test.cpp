// Modal panels: which one is on top, what lies under it, touches and the back key kept from
// what it covers.

#include "platform/engine/engine.h"
#include "platform/engine/widgets.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zv {
namespace {

// Reads the touch as the object it sits on sees it, every frame.
struct Reader : Behaviour {
  // Must match the string in the scene's "behaviours" lists and the name it is registered under.
  const char* typeName() const override { return "Reader"; }
  // The counters add up over frames, so one touch is counted once for every frame in which the
  // input reports it. A tap() adds 2, not 1, and the totals expected below are built on that.
  void update() override {
    touchesSeen += input().touchCount(gameObject());
    gameTouches += input().touchCount();
    backs += input().backPressed() ? 1 : 0;
  }
  int touchesSeen = 0;
  // Asked for without naming an object. It stands still while a modal shows, even though the
  // object asking is the same.
  int gameTouches = 0;
  int backs = 0;
};

// A game screen with a shop over it, a dialog inside the shop drawn after its own buttons, and a
// notice that is no panel drawn over everything.
class ModalTest : public ::testing::Test {
protected:
  // Reader is registered before the JSON that names it is loaded, and bindAll is called by hand
  // after loadJson. The closing frame runs with no touch and no key, so the readers enter a test
  // at zero.
  void SetUp() override {
    engine.behaviours().add<Reader>("Reader");
    engine.scene().loadJson(nlohmann::json::parse(R"({"objects": [
        {"name": "game", "size": [720, 1280], "pos": [360, 640], "behaviours": ["Reader"],
         "children": [{"name": "play", "button": {}, "size": [200, 80]}]},
        {"name": "shop", "active": false, "modal": {"close": "shopClose"}, "pos": [360, 640],
         "size": [600, 900], "image": {}, "behaviours": ["Reader"],
         "children": [
          {"name": "buy", "button": {}, "pos": [0, 100], "size": [200, 80]},
          {"name": "shopClose", "button": {}, "pos": [0, -400], "size": [200, 80]},
          {"name": "confirm", "active": false, "modal": true, "size": [300, 200], "image": {},
           "behaviours": ["Reader"],
           "children": [{"name": "yes", "button": {}, "size": [100, 60]}]}]},
        {"name": "notice", "pos": [360, 100], "size": [600, 80], "image": {},
         "behaviours": ["Reader"]}],
      "templates": []})"),
                            "test");
    engine.scene().bindAll();
    // Records the press as well as hiding the shop, so a test can tell that the panel went away
    // through its button.
    engine.scene().findAny("shopClose")->get<Button>()->addListener([this] {
      closes.push_back("shop");
      obj("shop").setActive(false);
    });
    engine.frame();
  }
  // Uses findAny because the shop and the dialog start hidden, and find skips hidden objects. The
  // result is dereferenced unchecked, so the name has to exist in the scene above.
  GameObject& obj(const std::string& name) { return *engine.scene().findAny(name); }
  Reader& reader(const std::string& name) { return *obj(name).get<Reader>(); }
  std::string over(const std::string& name) {
    GameObject* top = engine.scene().modalOver(obj(name));
    return top ? top->name : "";
  }
  // The point is the centre of both the game and the shop. The shop's close button sits 400 units
  // away from it, so a tap does not close the shop. Press and release get a frame each, and the
  // touch is still counted in the second one.
  void tap() {
    engine.input().touchDown({360, 640});
    engine.frame();
    engine.input().touchUp();
    engine.frame();
  }

  Engine engine{EngineOptions{}};
  std::vector<std::string> closes;
};

TEST_F(ModalTest, TheFrontmostShownModalCoversWhatIsDrawnBeforeIt) {
  struct Case {
    const char* open;
    const char* top;
    // What each object lies under: "" when it takes input.
    const char* game;
    const char* buy;
    const char* yes;
    const char* notice;
  };
  const Case cases[] = {
      {"", "", "", "", "", ""},
      {"shop", "shop", "shop", "", "", ""},
      {"shop confirm", "confirm", "confirm", "confirm", "", ""},
  };
  for (const Case& c : cases) {
    const std::string open = c.open;
    // Panels are matched by substring, so one row can open several: "shop confirm" shows both.
    obj("shop").setActive(open.find("shop") != std::string::npos);
    obj("confirm").setActive(open.find("confirm") != std::string::npos);
    GameObject* top = engine.scene().topModal();
    EXPECT_EQ(top ? top->name : "", c.top) << open;
    EXPECT_EQ(over("play"), c.game) << open;
    EXPECT_EQ(over("buy"), c.buy) << open;
    EXPECT_EQ(over("notice"), c.notice) << open;
    // While confirm is hidden, its child lies under whatever modal shows. With only the shop open,
    // over("yes") is "shop" and not the "" in that row, so the check waits for the dialog.
    if (open.find("confirm") != std::string::npos) {
      EXPECT_EQ(over("yes"), c.yes) << open;
    }
  }
  // A hidden object takes no input while a modal shows.
  obj("shop").setActive(true);
  obj("confirm").setActive(false);
  EXPECT_EQ(over("yes"), "shop");
}

TEST_F(ModalTest, TouchesReachOnlyTheTopPanelAndWhatIsDrawnOverIt) {
  // The counters are not reset between taps, so the numbers below are running totals.
  tap();
  EXPECT_EQ(reader("game").gameTouches, 2) << "no panel: the game hears the touch";
  EXPECT_EQ(reader("game").touchesSeen, 2);

  obj("shop").setActive(true);
  tap();
  EXPECT_EQ(reader("game").gameTouches, 2) << "the shop swallows the touch";
  EXPECT_EQ(reader("game").touchesSeen, 2);
  EXPECT_EQ(reader("shop").touchesSeen, 2);
  // 2 from the first tap and 2 from this one. The touch is at y 640 and the notice spans y 60 to
  // 140, so the count for an object depends on whether it is covered, not on whether it was hit.
  EXPECT_EQ(reader("notice").touchesSeen, 4) << "drawn over the shop";

  obj("confirm").setActive(true);
  tap();
  EXPECT_EQ(reader("shop").touchesSeen, 2) << "the dialog in the shop takes it from the shop";
  EXPECT_EQ(reader("confirm").touchesSeen, 2);
}

TEST_F(ModalTest, TheBackKeyClosesTheTopPanelThroughItsOwnButtonFirst) {
  engine.input().pressBack();
  engine.frame();
  EXPECT_EQ(reader("game").backs, 1) << "no panel: the game hears the back key";

  obj("shop").setActive(true);
  obj("confirm").setActive(true);
  engine.input().pressBack();
  engine.frame();
  // The shop beneath does have a close button, but the top modal alone is asked, so closes stays
  // empty.
  EXPECT_TRUE(closes.empty()) << "the dialog has no close: the back key does nothing";
  EXPECT_TRUE(obj("confirm").activeSelf());
  EXPECT_EQ(reader("game").backs, 1) << "but it does not reach the game either";

  obj("confirm").setActive(false);
  engine.input().pressBack();
  engine.frame();
  EXPECT_EQ(closes, std::vector<std::string>{"shop"});
  EXPECT_FALSE(obj("shop").activeSelf());
  // The press that closed the shop is used up: the game does not hear it in that frame, although
  // nothing covers it any more.
  EXPECT_EQ(reader("game").backs, 1);

  // A close button that cannot be pressed now is not pressed.
  obj("shop").setActive(true);
  obj("shopClose").get<Button>()->interactable = false;
  engine.input().pressBack();
  engine.frame();
  // Still the 1 from the earlier press. The shop stays up and keeps the key from the game as well.
  EXPECT_EQ(closes.size(), 1u);
  EXPECT_EQ(reader("game").backs, 1);
}

TEST(ModalSceneTest, ModalIsReadAndCopiedAndABadOneIsRefused) {
  Engine engine{EngineOptions{}};
  engine.scene().loadJson(nlohmann::json::parse(R"({"objects": [],
      "templates": [{"name": "dialog", "modal": {"close": "ok"},
                     "children": [{"name": "ok", "button": {}}]},
                    {"name": "plain", "modal": false}]})"),
                          "test");
  GameObject& copy = engine.scene().instantiate(*engine.scene().findTemplate("dialog"));
  EXPECT_TRUE(copy.modal);
  EXPECT_EQ(copy.closeButton, "ok");
  EXPECT_FALSE(engine.scene().findTemplate("plain")->modal);
  // The dialog template is modal too, yet the copy is what is found: a template does not count as
  // a shown panel.
  EXPECT_EQ(engine.scene().topModal(), &copy);

  // Caught by hand rather than with EXPECT_THROW so that the message can be checked. It has to
  // carry the name given as loadJson's second argument, then the object, then the key.
  try {
    engine.scene().loadJson(
        nlohmann::json::parse(R"({"objects": [{"name": "odd", "modal": "yes"}]})"), "bad.json");
    FAIL() << "a modal that is neither true, false nor an object was taken";
  } catch (const SceneError& e) {
    EXPECT_NE(std::string(e.what()).find("bad.json: \"odd\": \"modal\""), std::string::npos)
        << e.what();
  }
}

} // namespace
} // namespace zv
