// A live resize of the screen lays the scene out as a start at the new size does, rather than
// leaving the old layout letterboxed.

#include "app/game.h"
#include "platform/engine/widgets.h"
#include "platform/render/offscreen.h"
#include "platform/settings/settings.h"
#include "ui/fruit_ui.h"

#include "sized_game.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>

namespace zv {
namespace {

// Checks each case by booting the same screen twice: once straight at the target size, and once at
// another size followed by a live resize to the target. layout() walks the shown part of the scene
// into a map keyed by path, so objects of two separate engines can be matched without comparing
// pointers. boot() destroys the previous engine, so the first layout has to be taken as plain
// values before the second boot.
class ResizeTest : public testing::SizedGame {
protected:
  // Where every shown object stands on the screen, by its path of names and places.
  std::map<std::string, render::Quad> layout() {
    std::map<std::string, render::Quad> out;
    // The lambda receives itself as a parameter because it has no name to recurse by. Returning at
    // an inactive object leaves out its whole subtree.
    auto walk = [&](auto& self, const GameObject& o, const std::string& path) -> void {
      if (!o.activeSelf()) {
        return;
      }
      out[path] = render::objectQuad(o);
      for (std::size_t i = 0; i < o.children().size(); ++i) {
        const GameObject& c = *o.children()[i];
        // The place among the siblings keeps two children of the same name from sharing one key.
        self(self, c, path + "/" + c.name + "#" + std::to_string(i));
      }
    };
    walk(walk, engine->scene().root(), "");
    return out;
  }
};

TEST_F(ResizeTest, ALiveResizeLaysTheSceneOutAsAStartAtThatSizeDoes) {
  struct Size {
    int width, height;
  };
  struct Case {
    const char* screen;
    Size from, to;
    std::function<void(Engine&)> open;
  };
  // ASSERT_TRUE returns from this lambda alone, so a missing button is recorded as a failure and
  // the case goes on.
  auto press = [](Engine& e, const char* name) {
    GameObject* o = e.scene().find(name);
    ASSERT_TRUE(o && o->get<Button>()) << name << " is not a shown button";
    o->get<Button>()->click();
    e.frame();
  };
  const Case cases[] = {
      {"menu", {720, 1280}, {1280, 720}, [](Engine&) {}},
      {"menu", {1280, 720}, {1080, 1920}, [](Engine&) {}},
      {"shop", {720, 1280}, {1280, 720}, [](Engine&) { FruitUI::instance()->openMarket(); }},
      {"shop", {600, 800}, {720, 1560}, [](Engine&) { FruitUI::instance()->openMarket(); }},
      {"leaderboard",
       {720, 1280},
       {1280, 720},
       [=](Engine& e) {
         press(e, "leaderboard");
         e.advance(1);
         press(e, "userNamePanelClose");
       }},
      {"language",
       {1080, 1920},
       {600, 800},
       [](Engine&) { FruitUI::instance()->openCurrencyPanel(); }},
  };
  for (const Case& c : cases) {
    std::ostringstream where;
    where << c.screen << ", " << c.from.width << "x" << c.from.height << " to " << c.to.width << "x"
          << c.to.height;
    SCOPED_TRACE(where.str());
    boot(c.to.width, c.to.height);
    c.open(*engine);
    engine->frame();
    const auto started = layout();
    boot(c.from.width, c.from.height);
    // Made and drawn once at the old size, so that the last two checks concern a renderer that has
    // lived through the resize.
    render::OffscreenRenderer renderer(*engine);
    c.open(*engine);
    renderer.render();
    engine->resize(c.to.width, c.to.height);
    engine->frame();
    ASSERT_EQ(engine->width(), c.to.width);
    ASSERT_EQ(engine->height(), c.to.height);
    const auto resized = layout();
    int compared = 0;
    for (const auto& [path, quad] : started) {
      auto found = resized.find(path);
      if (found == resized.end()) {
        ADD_FAILURE() << path << " shows after a start at this size, not after the resize";
        continue;
      }
      for (int k = 0; k < 4; ++k) {
        const Vec2 a = quad.corners[k];
        const Vec2 b = found->second.corners[k];
        if (std::fabs(a.x - b.x) > 0.5f || std::fabs(a.y - b.y) > 0.5f) {
          ADD_FAILURE() << path << " corner " << k << " is at (" << b.x << ", " << b.y
                        << ") after the resize, (" << a.x << ", " << a.y << ") after a start";
          // One wrong corner is enough: each object is reported at most once.
          break;
        }
      }
      ++compared;
    }
    // The loop looks up only paths from the fresh start, so an object shown only after the resize
    // is caught here.
    EXPECT_EQ(resized.size(), started.size());
    EXPECT_GT(compared, 20) << "the walk saw too little of the scene";
    // The renderer made before the resize draws at the new size.
    renderer.render();
    EXPECT_EQ(renderer.surface()->w, c.to.width);
    EXPECT_EQ(renderer.surface()->h, c.to.height);
  }
}

} // namespace
} // namespace zv
