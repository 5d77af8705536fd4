// The menu and the main panels laid out at phone, tall-phone, small and landscape sizes: every
// visible control on the screen, none over another, no text too big for its box.

#include "app/game.h"
#include "backend/network_script.h"
#include "platform/engine/widgets.h"
#include "platform/render/offscreen.h"
#include "platform/settings/settings.h"
#include "ui/fruit_ui.h"

#include "sized_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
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

// A picture or a plain rectangle the player sees: a fill panel follows the screen by itself.
bool seenImage(const GameObject& o) {
  const auto* image = o.get<Image>();
  const auto* a = o.get<Anchor>();
  return image && image->color.a > 0.05f && !(a && a->fill);
}

bool inside(const Box& inner, const Box& outer) {
  constexpr float kSlack = 0.5f;
  return inner.left >= outer.left - kSlack && inner.bottom >= outer.bottom - kSlack &&
         inner.right <= outer.right + kSlack && inner.top <= outer.top + kSlack;
}

struct Shown {
  const GameObject* object;
  Box box;
};

struct Size {
  int width, height;
};

void PrintTo(const Size& s, std::ostream* os) {
  *os << s.width << "x" << s.height;
}

class LayoutFitTest : public testing::SizedGame, public ::testing::WithParamInterface<Size> {
protected:
  // The controls the player sees now, in drawing order, the ones under the topmost
  // full-screen backdrop or modal panel left out; `seen`, when given, gets every shown
  // picture and background among them.
  std::vector<Shown> shown(render::OffscreenRenderer& renderer,
                           std::vector<const GameObject*>* seen = nullptr) {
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
    // What lies under the top modal panel is dimmed away behind it.
    const GameObject* modal = engine->scene().topModal();
    std::size_t from = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (backdrop(*order[i]) || order[i] == modal) {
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
      if (seen && seenImage(*order[i])) {
        seen->push_back(order[i]);
      }
    }
    for (const auto& t : renderer.drawer().drawnTexts()) {
      if (visible(t.object) && !t.object->get<Button>()) {
        add(t.object, bounds(t.quad));
      }
    }
    return out;
  }
};

TEST_P(LayoutFitTest, EveryScreenFits) {
  const Size size = GetParam();
  struct Screen {
    const char* name;
    // What the player opened: shown once `open` has run.
    const char* shows;
    std::function<void(Engine&)> open;
  };
  using Game = ZolvaneGameCode;
  // A press of a shown button, as the player's tap gives it.
  auto press = [](Engine& e, const char* name) {
    GameObject* o = e.scene().find(name);
    ASSERT_TRUE(o && o->get<Button>()) << name << " is not a shown button";
    o->get<Button>()->click();
    e.frame();
  };
  auto openLeaderboard = [press](Engine& e) {
    press(e, "leaderboard");
    e.advance(1);
  };
  // A signed-in player's name: the cash-out panel asks a guest to sign in first.
  auto signedIn = [press](Engine& e) {
    GameScreen::userName = "Pat";
    press(e, "withdrawButton");
  };
  const Screen screens[] = {
      {"menu", "menuPanel", [](Engine&) {}},
      {"shop", "marketPanel", [](Engine&) { FruitUI::instance()->openMarket(); }},
      {"wheel", "spinPanel", [](Engine&) { FruitUI::instance()->spinPanel->setActive(true); }},
      {"tutorial", "tutorialPanel", [](Engine&) { FruitUI::instance()->openTutorial(); }},
      {"tutorial page 5", "p5",
       [](Engine& e) {
         FruitUI::instance()->openTutorial();
         e.frame();
         auto* pages = FruitUI::instance()->tutorialPanel;
         for (int i = 0; i < 10; ++i) {
           pages->findChild("p" + std::to_string(i))->setActive(i == 5);
         }
       }},
      {"game", "gamePanel",
       [](Engine& e) {
         Game::instance()->singlePlayer();
         e.advance(1);
       }},
      {"game over", "gameOverPanel",
       [](Engine& e) {
         Game::instance()->singlePlayer();
         e.advance(1);
         // A game ends after throws, which take the first-throw hint away.
         FruitUI::instance()->showThrowHint(false);
         Game::score = 8888;
         Game::instance()->finalizeGameOver();
       }},
      // A guest is asked to sign in over the list.
      {"leaderboard, guest", "userNamePanel", openLeaderboard},
      {"leaderboard", "leaderboardPanel2",
       [=](Engine& e) {
         openLeaderboard(e);
         press(e, "userNamePanelClose");
       }},
      {"leaderboard rows", "listViewChild",
       [=](Engine& e) {
         openLeaderboard(e);
         press(e, "userNamePanelClose");
         NetworkScript::users.clear();
         for (int i = 1; i <= 12; ++i) {
           NetworkScript::users.emplace_back("id" + std::to_string(i),
                                             "Player " + std::to_string(i), "", "", 100 - i);
         }
         NetworkScript::leaderboardReady = true;
         e.advance(1.6);
       }},
      {"leaderboard views", "switchPanel",
       [=](Engine& e) {
         openLeaderboard(e);
         press(e, "userNamePanelClose");
         press(e, "switchButton");
       }},
      {"log in", "logInDialog",
       [=](Engine& e) {
         press(e, "withdrawButton");
         press(e, "namePanelLogInButton");
       }},
      {"sign up", "signUpDialog",
       [=](Engine& e) {
         press(e, "withdrawButton");
         press(e, "namePanelLogInButton");
         press(e, "openSignUpButton");
       }},
      {"cash out", "withdrawPanel", signedIn},
      {"transactions", "listPanel",
       [=](Engine& e) {
         signedIn(e);
         press(e, "historyButton");
       }},
      {"message", "messageDialog",
       [](Engine&) {
         FruitUI::instance()->showMessageDialog(
             "Your cash-out request was received and will be paid on the next pay day.");
       }},
      {"update", "updatePanel", [](Engine&) { FruitUI::instance()->showUpdatePanel(); }},
      {"rate", "ratePanel", [](Engine&) { FruitUI::instance()->rateButton(); }},
      {"share", "sharePanel", [](Engine&) { FruitUI::instance()->shareButton(); }},
      {"award", "awardPanel", [](Engine&) { FruitUI::instance()->openAwardPanel(300); }},
      {"green award", "greenAwardPanel",
       [](Engine&) { FruitUI::instance()->openGreenAwardPanel(25); }},
      {"cash notice", "cashPanel",
       [](Engine&) { FruitUI::instance()->showCashAward("You won $5.00"); }},
      {"language", "currencyPanel", [](Engine&) { FruitUI::instance()->openCurrencyPanel(); }},
  };
  for (const Screen& screen : screens) {
    boot(size.width, size.height);
    screen.open(*engine);
    engine->frame();
    ASSERT_TRUE(engine->scene().find(screen.shows))
        << screen.name << " at " << size.width << "x" << size.height << ": " << screen.shows
        << " is not shown";
    render::OffscreenRenderer renderer(*engine);
    std::vector<const GameObject*> images;
    const auto controls = shown(renderer, &images);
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
    const Box screenBox{0, 0, w, h};
    for (const GameObject* o : images) {
      const Box b = bounds(render::objectQuad(*o));
      // A scroll view's content runs past it by design; what shows of it is clipped.
      bool scrolled = false;
      for (const GameObject* up = o->parent(); up; up = up->parent()) {
        scrolled = scrolled || up->get<ScrollRect>();
      }
      EXPECT_TRUE(scrolled || inside(b, screenBox))
          << where.str() << ": the picture or background of " << o->name
          << " reaches off the screen " << describe(b);
    }
    // A list sits inside the background it is drawn on, and its rows fit across it.
    for (const GameObject* o : images) {
      for (const auto& child : o->children()) {
        if (!child->activeSelf() || !child->get<ScrollRect>()) {
          continue;
        }
        const Box view = bounds(render::objectQuad(*child));
        EXPECT_TRUE(inside(view, bounds(render::objectQuad(*o))))
            << where.str() << ": the list " << child->name << " " << describe(view)
            << " is not inside " << o->name;
      }
    }
    engine->scene().root().visit([&](GameObject& view) {
      if (!view.activeInHierarchy() || !view.get<ScrollRect>() || view.children().empty()) {
        return;
      }
      const Box box = bounds(render::objectQuad(view));
      const bool vertical = view.get<ScrollRect>()->vertical;
      for (const auto& row : view.children()[0]->children()) {
        if (!row->activeSelf()) {
          continue;
        }
        const Box r = bounds(render::objectQuad(*row));
        EXPECT_TRUE(vertical ? r.left >= box.left - 0.5f && r.right <= box.right + 0.5f
                             : r.bottom >= box.bottom - 0.5f && r.top <= box.top + 0.5f)
            << where.str() << ": the row " << row->name << " " << describe(r)
            << " does not fit across its list " << view.name << " " << describe(box);
      }
    });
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
    // What the player needs to see on a screen, not hidden under its panel.
    const std::map<std::string, std::vector<std::string>> mustShow = {
        {"shop", {"marketCoinsText", "marketGreenText"}}};
    if (auto need = mustShow.find(screen.name); need != mustShow.end()) {
      for (const std::string& name : need->second) {
        EXPECT_TRUE(std::any_of(controls.begin(), controls.end(),
                                [&](const Shown& c) { return c.object->name == name; }))
            << where.str() << ": " << name << " is not in sight";
      }
    }
    for (const auto& name : renderer.drawer().overflowing()) {
      ADD_FAILURE() << where.str() << ": the text of " << name << " overflows its box";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutFitTest,
                         ::testing::Values(Size{1080, 1920}, Size{720, 1280}, Size{720, 1560},
                                           Size{600, 800}, Size{1280, 720}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

} // namespace
} // namespace zv
