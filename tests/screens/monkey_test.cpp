#include "../support/scene_fixture.h"
#include "app/game.h"
#include "platform/engine/log.h"
#include "platform/engine/widgets.h"
#include "platform/render/offscreen.h"
#include "platform/settings/settings.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace zv {
namespace {

// A player who presses whatever shows, taps anywhere and leaves the app now
// and then: the game must keep running and keep drawing, whatever the order.
class MonkeyTest : public testing::SceneFixture {};

TEST_F(MonkeyTest, RandomPressesTapsAndFocusChangesNeverBreakTheGame) {
  for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
    // Each run as a fresh start of the app: class-wide state back to its start.
    freshRun();
    Engine engine{EngineOptions{720, 1280, true, seed, {}}};
    render::registerPlaceholderResources(engine.resources(), true);
    app::setupGame(engine);
    render::OffscreenRenderer renderer(engine);
    std::mt19937 rng{static_cast<unsigned>(seed)};
    std::set<std::string> pressed;
    // Leaving the game ends the run; the monkey stays.
    const std::set<std::string> never = {"exit"};
    for (int step = 0; step < 2000; ++step) {
      const int what = int(rng() % 10);
      if (what < 5) {
        std::vector<Button*> buttons;
        engine.scene().root().visit([&](GameObject& o) {
          auto* b = o.get<Button>();
          if (b && b->interactable && o.activeInHierarchy() && !never.count(o.name)) {
            buttons.push_back(b);
          }
        });
        if (!buttons.empty()) {
          Button* b = buttons[rng() % buttons.size()];
          pressed.insert(b->gameObject().name);
          b->click();
        }
      } else if (what < 8) {
        engine.input().touchDown({float(rng() % 720), float(rng() % 1280)});
        engine.frame();
        engine.input().touchUp();
      } else if (what == 8) {
        engine.setFocus(rng() % 2 == 0);
      } else {
        engine.input().pressBack();
      }
      engine.advance(double(rng() % 60) / 60.0);
      if (step % 100 == 0) {
        renderer.render();
      }
      ASSERT_FALSE(engine.quitRequested()) << "seed " << seed << " step " << step;
    }
    // The monkey got around: more than the menu's buttons were pressed.
    EXPECT_GT(pressed.size(), 15u) << "seed " << seed;
  }
}

} // namespace
} // namespace zv
