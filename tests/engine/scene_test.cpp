/*
 * Checks how scene JSON becomes objects, how behaviours get their references from it, and how
 * faults in it are reported. loadScene puts a document through the same loadDirectory call the app
 * uses and turns a SceneError into its message, so tests compare against "" for success or search
 * the text for the name at fault. Wants and WantsInside are the behaviours that ask for
 * references; they must be registered on an engine before its scene is loaded, and their pointers
 * are filled by the time the load returns.
 */
#include "platform/engine/engine.h"
#include "platform/engine/widgets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace zv {
namespace {

struct Wants : Behaviour {
  const char* typeName() const override { return "Wants"; }
  // All three lookups have to succeed or the load fails. Two of them use the same name on purpose:
  // an object called scoreText is enough for the first, while the second also needs it to carry a
  // Text.
  void bind(Binder& b) override {
    b.object(label, "scoreText");
    b.component(text, "scoreText");
    b.templ(copy, "pickup");
  }
  GameObject* label = nullptr;
  Text* text = nullptr;
  GameObject* copy = nullptr;
};

// Binds a button by a name that another object, earlier in the scene, holds too.
struct WantsInside : Behaviour {
  const char* typeName() const override { return "WantsInside"; }
  // dialog comes first because the second lookup searches beneath it.
  void bind(Binder& b) override {
    b.object(dialog, "dialog");
    b.objectIn(ok, dialog, "okButton");
  }
  GameObject* dialog = nullptr;
  GameObject* ok = nullptr;
};

// Writes `doc` as the only scene file of a fresh folder and loads it;
// returns the load error, or "" when it loaded.
std::string loadScene(Engine& engine, const std::string& doc) {
  // The process id and the test name keep tests that run at the same time out of each other's
  // folders. A test that loads twice gets the same path again, which is why the folder is emptied
  // first.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("zv-scene-" + std::to_string(::getpid()) + "-" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the load reads it.
  std::ofstream(dir / "10-main.json") << doc;
  std::string error;
  try {
    engine.scene().loadDirectory(dir);
  } catch (const SceneError& e) {
    // Keeping the message instead of leaving here lets the folder be removed on this path too. An
    // exception of another type is not caught and leaves the folder behind.
    error = e.what();
  }
  std::filesystem::remove_all(dir);
  return error;
}

class SceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine.behaviours().add<Wants>("Wants");
    engine.behaviours().add<WantsInside>("WantsInside");
  }
  std::string load(const std::string& doc) { return loadScene(engine, doc); }
  Engine engine{EngineOptions{}};
};

TEST_F(SceneTest, BehavioursBindTheirReferencesByName) {
  ASSERT_EQ(load(R"({"objects": [
      {"name": "ui", "behaviours": ["Wants"], "children": [
        {"name": "scoreText", "pos": [10, 20], "text": {"text": "0", "fontSize": 40}}]}],
    "templates": [{"name": "pickup", "tag": "Money", "collider": {"shape": "circle", "trigger": true}}]})"),
            "");
  auto* w = engine.scene().findAny("ui")->get<Wants>();
  ASSERT_NE(w->text, nullptr);
  EXPECT_EQ(w->label->name, "scoreText");
  EXPECT_EQ(w->text->fontSize, 40);
  ASSERT_NE(w->copy, nullptr);
  EXPECT_TRUE(w->copy->isTemplate());
  // The template was bound above, but a lookup among the scene's objects does not return it.
  EXPECT_EQ(engine.scene().find("pickup"), nullptr);
}

TEST_F(SceneTest, AReferenceLookedUpInsideAnObjectIsThatObjectsOwn) {
  // The okButton in menu comes first in the file, so a scene-wide search by name could stop there.
  // The tags tell the two apart, and the box in between shows that the search goes deeper than
  // direct children.
  ASSERT_EQ(load(R"({"objects": [
      {"name": "menu", "children": [{"name": "okButton", "tag": "menu"}]},
      {"name": "net", "behaviours": ["WantsInside"]},
      {"name": "dialog", "children": [{"name": "box", "children": [
        {"name": "okButton", "tag": "dialog"}]}]}]})"),
            "");
  auto* w = engine.scene().findAny("net")->get<WantsInside>();
  ASSERT_NE(w->ok, nullptr);
  EXPECT_EQ(w->ok->tag, "dialog");

  // Here an okButton exists, but outside dialog. The load has to fail rather than fall back to it,
  // and the message gives the path that was searched. Behaviours belong to an engine, so this one
  // needs its own registration.
  Engine other{EngineOptions{}};
  other.behaviours().add<WantsInside>("WantsInside");
  const std::string error = loadScene(other, R"({"objects": [
      {"name": "okButton"}, {"name": "dialog"}, {"name": "net", "behaviours": ["WantsInside"]}]})");
  EXPECT_NE(error.find("\"dialog/okButton\" names no object"), std::string::npos) << error;
}

TEST_F(SceneTest, BadFilesFailWithAMessageThatNamesTheFault) {
  struct Case {
    const char* doc;
    const char* named;
  };
  // The rows cover, in order: a missing object, an object without the needed component, a missing
  // template, an unknown behaviour, an unknown key and an unknown value. The last is broken JSON,
  // where there is no object to name, so the file name is expected instead.
  const Case cases[] = {
      {R"({"objects": [{"name": "ui", "behaviours": ["Wants"],
           "children": [{"name": "scoreTxt", "text": {}}]}],
          "templates": [{"name": "pickup"}]})",
       "\"scoreText\""},
      {R"({"objects": [{"name": "ui", "behaviours": ["Wants"],
           "children": [{"name": "scoreText"}]}], "templates": [{"name": "pickup"}]})",
       "\"scoreText\""},
      {R"({"objects": [{"name": "ui", "behaviours": ["Wants"],
           "children": [{"name": "scoreText", "text": {}}]}]})",
       "\"pickup\""},
      {R"({"objects": [{"name": "ui", "behaviours": ["Wamts"]}]})", "\"Wamts\""},
      {R"({"objects": [{"name": "ui", "postion": [1, 2]}]})", "\"postion\""},
      {R"({"objects": [{"name": "ui", "body": {"type": "floppy"}}]})", "\"floppy\""},
      {R"({"objects": [{"name": "ui" }})", "10-main.json"},
  };
  for (const auto& c : cases) {
    // A new engine for each row, so nothing a refused load left in its scene can bear on the next.
    Engine fresh{EngineOptions{}};
    fresh.behaviours().add<Wants>("Wants");
    const std::string err = loadScene(fresh, c.doc);
    EXPECT_NE(err.find(c.named), std::string::npos) << c.doc << "\n  gave: " << err;
  }
}

TEST_F(SceneTest, FindSkipsHiddenObjectsAndCopiesKeepTheirTag) {
  ASSERT_EQ(load(R"({"objects": [
      {"name": "holder", "tag": "Holder", "pos": [100, 100], "rot": 90},
      {"name": "menu", "panel": true, "active": false, "children": [{"name": "play"}]}],
    "templates": [{"name": "pickup", "tag": "Money", "pos": [0, 50]}]})"),
            "");
  // play is not hidden itself; its parent menu is, and that is enough for find to skip it.
  EXPECT_EQ(engine.scene().find("play"), nullptr);
  EXPECT_NE(engine.scene().findAny("play"), nullptr);
  GameObject* holder = engine.scene().findWithTag("Holder");
  ASSERT_NE(holder, nullptr);
  // The holder is away from the origin and turned by 90 degrees, so a position taken as local to
  // it would not end up at (0, 50) in the world.
  GameObject& copy =
      engine.scene().instantiate(*engine.scene().findTemplate("pickup"), holder, {0, 50, 0});
  EXPECT_EQ(copy.parent(), holder);
  EXPECT_EQ(copy.tag, "Money");
  EXPECT_FALSE(copy.isTemplate());
  // Placed in world space: 50 px above the holder regardless of its turn.
  EXPECT_NEAR(copy.position().x, 0, 1e-3);
  EXPECT_NEAR(copy.position().y, 50, 1e-3);
  // The template carries the tag as well, so a count of 1 means that only the copy is found.
  EXPECT_EQ(engine.scene().findAllWithTag("Money").size(), 1u);
}

} // namespace
} // namespace zv
