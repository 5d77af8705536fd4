/*
 * Checks the order in which the engine calls behaviour hooks, and when creating, destroying or
 * disabling objects takes effect. Probe writes each hook call to the shared events list, and the
 * tests compare that list after running frames one at a time. Spawner makes a copy and destroys
 * itself in the middle of the updates. SetUp empties the list, which outlives a single test, and
 * registers both types so that scene JSON can name them.
 */
#include "platform/engine/engine.h"
#include "platform/engine/widgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zv {
namespace {

std::vector<std::string> events;

struct Probe : Behaviour {
  const char* typeName() const override { return "Probe"; }
  void start() override { events.push_back(gameObject().name + ".start"); }
  void update() override { events.push_back(gameObject().name + ".update"); }
  void fixedUpdate() override { events.push_back(gameObject().name + ".fixed"); }
  void onDestroy() override { events.push_back(gameObject().name + ".destroy"); }
  void onEnable() override { events.push_back(gameObject().name + ".enable"); }
  void onDisable() override { events.push_back(gameObject().name + ".disable"); }
  void onFocus(bool f) override { events.push_back(gameObject().name + (f ? ".focus" : ".blur")); }
};

// Spawns a copy of a template from its first update, then destroys itself.
struct Spawner : Behaviour {
  GameObject* tmpl = nullptr;
  GameObject* holder = nullptr;
  const char* typeName() const override { return "Spawner"; }
  // Binding has to happen before the first frame, because update dereferences tmpl.
  void bind(Binder& b) override {
    b.templ(tmpl, "probeTemplate");
    b.object(holder, "holder");
  }
  void update() override {
    if (!done) {
      scene().instantiate(*tmpl, holder);
      // Destruction waits for the end of the frame, so the object is still alive for the two lines
      // that follow.
      scene().destroy(&gameObject());
      events.push_back("spawned");
      done = true;
    }
  }
  bool done = false;
};

class LifecycleTest : public ::testing::Test {
protected:
  void SetUp() override {
    events.clear();
    engine.behaviours().add<Probe>("Probe");
    engine.behaviours().add<Spawner>("Spawner");
  }
  Engine engine{EngineOptions{}};
};

TEST_F(LifecycleTest, StartComesBeforeUpdateAndDestroyWaitsForFrameEnd) {
  engine.scene().loadJson(nlohmann::json::parse(R"({
    "objects": [{"name": "a", "behaviours": ["Probe"]},
                {"name": "holder", "tag": "Holder"},
                {"name": "s", "behaviours": ["Spawner"]}],
    "templates": [{"name": "probeTemplate", "tag": "Copy", "behaviours": ["Probe"]}]})"),
                          "test");
  engine.scene().bindAll();

  engine.frame();
  // Frame 1: starts, the first physics step, updates; the spawner copies the
  // template and destroys itself, still present until the frame ends.
  const std::vector<std::string> first = {"a.start", "a.fixed", "a.update", "spawned"};
  // The copy already exists but is absent here: it was made during the updates, so its start falls
  // in the next frame.
  EXPECT_EQ(events, first);
  EXPECT_EQ(engine.scene().find("s"), nullptr);

  GameObject* holder = engine.scene().findWithTag("Holder");
  ASSERT_NE(holder, nullptr);
  ASSERT_EQ(holder->children().size(), 1u);
  EXPECT_EQ(holder->child(0)->tag, "Copy");
  EXPECT_EQ(engine.scene().findWithTag("Copy"), holder->child(0));

  events.clear();
  engine.frame();
  // The copy starts before its first update.
  const std::vector<std::string> second = {"probeTemplate.start", "a.update",
                                           "probeTemplate.update"};
  // This frame runs no physics step, hence no .fixed entries.
  EXPECT_EQ(events, second);

  events.clear();
  // Destroying a parent takes its children along, so the copy under holder gets its onDestroy in
  // the same frame. Only the last event is checked because a.update comes earlier in that frame.
  engine.scene().destroy(holder);
  engine.frame();
  EXPECT_EQ(events.back(), "probeTemplate.destroy");
  EXPECT_EQ(engine.scene().findAny("holder"), nullptr);
}

TEST_F(LifecycleTest, DeactivationEnableAndFocusReachStartedBehaviours) {
  auto& obj = engine.scene().create("p");
  auto& probe = static_cast<Probe&>(obj.addComponent(std::make_unique<Probe>()));
  // Lets the probe start first; the entries of that frame are then dropped so that only the
  // switches below are compared.
  engine.frame();
  events.clear();

  obj.setActive(false);
  // Neither this frame nor the next adds an update: the object is inactive in the first and the
  // behaviour disabled in the second.
  engine.frame();
  obj.setActive(true);
  probe.setEnabled(false);
  engine.frame();
  probe.setEnabled(true);
  engine.setFocus(false);
  const std::vector<std::string> want = {"p.disable", "p.enable", "p.disable", "p.enable",
                                         "p.blur"};
  EXPECT_EQ(events, want);
}

TEST_F(LifecycleTest, ButtonsRunTheirHandlersAndCopiesStartUnwired) {
  auto& obj = engine.scene().create("b");
  auto& button = obj.add<Button>();
  int clicks = 0;
  button.addListener([&] { ++clicks; });
  button.click();
  EXPECT_EQ(clicks, 1);
  // The copy must not inherit the listener, or clicking it would raise clicks to 2.
  auto& copy = engine.scene().instantiate(obj);
  copy.get<Button>()->click();
  EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace zv
