// The menu and the main panels laid out at phone, tall-phone, small and landscape sizes: every
// visible control on the screen, none over another, no text too big for its box.

#include "app/game.h"
#include "platform/engine/widgets.h"
#include "platform/render/offscreen.h"
#include "platform/settings/settings.h"
#include "ui/fruit_ui.h"

#include "../support/scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

namespace zv {
namespace {

struct Box {
  float left, bottom, right, top;
};

Box bounds(const render::Quad& q) {
  Box b{1e9f, 1e9f, -1e9f, -1e9f};
  for (Vec2 c : q.corners) {
    b.left = std::min(b.left, c.x);
    b.right = std::max(b.right, c.x);
    b.bottom = std::min(b.bottom, c.y);
    b.top = std::max(b.top, c.y);
  }
  return b;
}

std::string describe(const Box& b) {
  std::ostringstream s;
  s << "(" << b.left << ", " << b.bottom << ") - (" << b.right << ", " << b.top << ")";
  return s.str();
}

bool overlap(const Box& a, const Box& b) {
  // A pixel of touching edges is not an overlap.
  constexpr float kSlack = 1;
  return std::min(a.right, b.right) - std::max(a.left, b.left) > kSlack &&
         std::min(a.top, b.top) - std::max(a.bottom, b.bottom) > kSlack;
}

// The button a part belongs to: an item's picture and its background make one control.
const GameObject* owner(const GameObject* o) {
  for (const GameObject* up = o; up; up = up->parent()) {
    if (up->get<Button>()) {
      return up;
    }
  }
  return o;
}

bool under(const GameObject* o, const GameObject* ancestor) {
  for (const GameObject* up = o->parent(); up; up = up->parent()) {
    if (up == ancestor) {
      return true;
    }
  }
  return false;
}

// A full-screen panel that hides what was drawn before it.
bool backdrop(const GameObject& o) {
  const auto* a = o.get<Anchor>();
  const auto* image = o.get<Image>();
  return a && a->fill && image && image->color.a >= 0.5f;
}

// What the player sees as a thing of its own: a button, a text field, a picture. Plain
// rectangles are backgrounds, and texts count by their letters (below).
bool control(const GameObject& o) {
  if (o.get<Button>() || o.get<InputField>()) {
    return true;
  }
  const auto* image = o.get<Image>();
  return image && !image->picture.empty() && image->picture != "blank" && !o.get<Anchor>();
}

struct Shown {
  const GameObject* object;
  Box box;
};

class LayoutFitTest : public testing::SceneFixture {
protected:
  void TearDown() override {
    SceneFixture::TearDown();
    app.reset();
    engine.reset();
  }

  void boot(int width, int height) {
    app.reset();
    engine.reset();
    freshRun();
    EngineOptions options;
    options.width = width;
    options.height = height;
    engine = std::make_unique<Engine>(options);
    render::registerPlaceholderResources(engine->resources());
    app = std::make_unique<app::AppServices>(app::setupGame(*engine));
    // A language chosen: the first-run picker stays shut.
    engine->settings().setString("language", "english");
    engine->frame();
  }

  // The controls the player sees now, in drawing order, the ones under the topmost
  // full-screen backdrop left out.
  std::vector<Shown> shown(render::OffscreenRenderer& renderer) {
    renderer.render();
    std::vector<const GameObject*> order;
    auto walk = [&](auto& self, const GameObject& o) -> void {
      if (!o.activeSelf()) {
        return;
      }
      order.push_back(&o);
      for (auto& c : o.children()) {
        self(self, *c);
      }
    };
    walk(walk, engine->scene().root());
    std::size_t from = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (backdrop(*order[i])) {
        from = i;
      }
    }
    auto visible = [&](const GameObject* o) {
      return std::find(order.begin() + std::ptrdiff_t(from), order.end(), o) != order.end();
    };
    std::vector<Shown> out;
    // What a scroll view shows of its content, the rest clipped away.
    auto add = [&](const GameObject* o, Box box) {
      for (const GameObject* up = o->parent(); up; up = up->parent()) {
        if (up->get<ScrollRect>()) {
          const Box view = bounds(render::objectQuad(*up));
          box = {std::max(box.left, view.left), std::max(box.bottom, view.bottom),
                 std::min(box.right, view.right), std::min(box.top, view.top)};
        }
      }
      if (box.right > box.left && box.top > box.bottom) {
        out.push_back({o, box});
      }
    };
    for (std::size_t i = from; i < order.size(); ++i) {
      if (control(*order[i])) {
        add(order[i], bounds(render::objectQuad(*order[i])));
      }
    }
    for (const auto& t : renderer.drawer().drawnTexts()) {
      if (visible(t.object) && !t.object->get<Button>()) {
        add(t.object, bounds(t.quad));
      }
    }
    return out;
  }

  std::unique_ptr<Engine> engine;
  std::unique_ptr<app::AppServices> app;
};

TEST_F(LayoutFitTest, EveryScreenFitsEveryWindowSize) {
  struct Size {
    int width, height;
  };
  const Size sizes[] = {{1080, 1920}, {720, 1280}, {720, 1560}, {600, 800}, {1280, 720}};
  struct Screen {
    const char* name;
    std::function<void(Engine&)> open;
  };
  using Game = ZolvaneGameCode;
  const Screen screens[] = {
      {"menu", [](Engine&) {}},
      {"shop", [](Engine&) { FruitUI::instance()->openMarket(); }},
      {"wheel", [](Engine&) { FruitUI::instance()->spinPanel->setActive(true); }},
      {"tutorial", [](Engine&) { FruitUI::instance()->openTutorial(); }},
      {"tutorial page 5",
       [](Engine& e) {
         FruitUI::instance()->openTutorial();
         e.frame();
         auto* pages = FruitUI::instance()->tutorialPanel;
         for (int i = 0; i < 10; ++i) {
           pages->findChild("p" + std::to_string(i))->setActive(i == 5);
         }
       }},
      {"game",
       [](Engine& e) {
         Game::instance()->singlePlayer();
         e.advance(1);
       }},
      {"game over",
       [](Engine& e) {
         Game::instance()->singlePlayer();
         e.advance(1);
         // A game ends after throws, which take the first-throw hint away.
         FruitUI::instance()->showThrowHint(false);
         Game::score = 8888;
         Game::instance()->finalizeGameOver();
       }},
  };
  for (const Size& size : sizes) {
    for (const Screen& screen : screens) {
      boot(size.width, size.height);
      screen.open(*engine);
      engine->frame();
      render::OffscreenRenderer renderer(*engine);
      const auto controls = shown(renderer);
      std::ostringstream where;
      where << screen.name << " at " << size.width << "x" << size.height;
      ASSERT_FALSE(controls.empty()) << where.str();
      const float w = float(size.width);
      const float h = float(size.height);
      for (const Shown& c : controls) {
        EXPECT_TRUE(c.box.left >= -0.5f && c.box.bottom >= -0.5f && c.box.right <= w + 0.5f &&
                    c.box.top <= h + 0.5f)
            << where.str() << ": " << c.object->name << " reaches off the screen (" << c.box.left
            << ", " << c.box.bottom << ") - (" << c.box.right << ", " << c.box.top << ")";
      }
      for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
          const GameObject* a = controls[i].object;
          const GameObject* b = controls[j].object;
          if (a == b || under(a, b) || under(b, a) || owner(a) == owner(b)) {
            continue;
          }
          EXPECT_FALSE(overlap(controls[i].box, controls[j].box))
              << where.str() << ": " << a->name << " and " << b->name
              << " overlap: " << describe(controls[i].box) << " and " << describe(controls[j].box);
        }
      }
      for (const auto& name : renderer.drawer().overflowing()) {
        ADD_FAILURE() << where.str() << ": the text of " << name << " overflows its box";
      }
    }
  }
}

} // namespace
} // namespace zv
