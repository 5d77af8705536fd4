#pragma once

#include "app/autoplay.h"
#include "app/game.h"
#include "backend/network_script.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/engine/widgets.h"
#include "platform/services/game_services.h"
#include "platform/services/web.h"
#include "platform/settings/settings.h"
#include "play/spear_physics.h"
#include "play/zolvane_game_code.h"
#include "ui/fruit_ui.h"

#include "../support/scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zv::testing {

class ProbeOnlyWeb final : public services::Web {
public:
  void get(const std::string&, services::WebCallback done) override {
    done(services::Result<services::WebResponse>::fail("no network behind the check"));
  }
  void
  downloadPicture(const std::string&,
                  std::function<void(const services::Result<services::Picture>&)> done) override {
    done(services::Result<services::Picture>::fail("no network behind the check"));
  }
  void postForm(const std::string&, const services::Fields&, services::WebCallback done) override {
    done(services::Result<services::WebResponse>::fail("no network behind the check"));
  }
  bool probe(const std::string&, std::chrono::milliseconds) override { return true; }
};

// The real scene, headless, as the app loads it. Class-wide state is put
// back first so every test starts as a fresh run.
class GameFixture : public SceneFixture {
protected:
  using Game = ZolvaneGameCode;

  void SetUp() override { boot(1); }

  void TearDown() override {
    SceneFixture::TearDown();
    engine.reset();
  }

  void boot(std::uint64_t seed, const std::filesystem::path& dataDir = {}) {
    engine.reset();
    freshRun();
    EngineOptions options;
    options.seed = seed;
    options.dataDir = dataDir;
    engine = std::make_unique<Engine>(options);
    // Named placeholders so the pictures a game shows can be told apart.
    for (int k = 1; k <= 16; ++k) {
      addPicture("Fruits/fruit" + std::to_string(k));
      addPicture("Fruits/fruitboss" + std::to_string(k));
    }
    for (const char* name : {"blank", "music_on", "music_off", "sound_on", "sound_off",
                             "spear_shadow", "action2", "action3"}) {
      addPicture(name);
    }
    // A device that has picked its language: a first run's picker would hold the menu and the
    // game under it.
    if (engine->settings().getString("language").empty()) {
      engine->settings().setString("language", "english");
    }
    app::registerBehaviours(engine->behaviours());
    engine->scene().loadDirectory(ZOLVANE_ASSETS_DIR "/scene");
    engine->frame();
    game = Game::instance();
    ASSERT_NE(game, nullptr);
    ui = FruitUI::instance();
    ASSERT_NE(ui, nullptr);
  }

  void tap(Vec2 at = {360, 128}) { tapAt(at); }

  // Pick-ups come only while the connection check answers; this network answers it and
  // nothing else, so the game plays online with no server behind it.
  void goOnline() {
    GameServices s = engine->services();
    s.web = &network;
    s.connectivityCheckUrl = "http://127.0.0.1/check";
    engine->setServices(s);
  }

  // Throws the waiting spear once the bot's rule says the path is clear and
  // waits until it has planted or struck. False when it struck.
  bool plantNext() {
    if (!runUntil(
            [&] {
              return waitingSpear() && Game::ready && Game::running &&
                     engine->time() - Game::burstUpdate >= 0.75 && app::pathClear(*game, true);
            },
            30)) {
      ADD_FAILURE() << "no clear path";
      return false;
    }
    // The last spear of a stage goes with the stage, so watch the count the
    // planting lowers rather than the spear.
    const int before = Game::spearCount;
    const int stage = Game::stage;
    tap();
    runUntil(
        [&] { return Game::spearCount != before || Game::stage != stage || SpearPhysics::failed; },
        2);
    return !SpearPhysics::failed && (Game::spearCount != before || Game::stage != stage);
  }

  // Puts a copy of `templ` on the fruit, `degrees` past the bottom, `radius`
  // from the centre.
  GameObject& onRim(GameObject& templ, float degrees, float radius) {
    const Vec2 at = Game::center.xy() + rotated({0, -radius}, degrees);
    return engine->scene().instantiate(templ, tyre(), {at.x, at.y, 0}, 0);
  }
  float pickUpRadius() const { return Game::center.y - game->peachPosition.y; }
  float obstacleRadius() const { return Game::center.y - game->spearPosition.y; }

  // A collected pick-up is freed at the end of its frame; ask the stage's
  // list rather than the object.
  static bool onFruit(const GameObject* pickUp) {
    return std::find(Game::peaches.begin(), Game::peaches.end(), pickUp) != Game::peaches.end();
  }

  std::string fruitPicture() const { return game->fruitImage->picture; }

  GameObject* tyre() const { return engine->scene().findWithTag("Tyre"); }

  SpearPhysics* waitingSpear() const {
    for (GameObject* s : Game::spears) {
      auto* p = s->get<SpearPhysics>();
      if (p && !p->hasShot && !s->destroyed()) {
        return p;
      }
    }
    return nullptr;
  }

  int plantedSpears() const {
    int n = 0;
    for (GameObject* s : Game::spears) {
      if (auto* p = s->get<SpearPhysics>(); p && p->hit && !s->destroyed()) {
        ++n;
      }
    }
    return n;
  }

  ProbeOnlyWeb network;
  Game* game = nullptr;
  FruitUI* ui = nullptr;
};

} // namespace zv::testing
