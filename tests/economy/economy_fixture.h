#pragma once

#include "app/autoplay.h"
#include "app/game.h"
#include "backend/network_script.h"
#include "economy/economy.h"
#include "economy/item_script.h"
#include "economy/spin_scripct.h"
#include "platform/ads/local_ad_service.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/widgets.h"
#include "platform/services/game_services.h"
#include "platform/settings/settings.h"
#include "play/spear_physics.h"
#include "play/zolvane_game_code.h"
#include "ui/fruit_ui.h"
#include "ui/strings.h"

#include "../support/scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zv::testing {

inline const std::string kSdkKey =
    std::string(40, 'k') + std::string(6, '-') + std::string(40, 'Q');
inline const std::string kUnitId = "0a1b2c3d4e5f6071";

// The real scene, headless, with a local ad service.
// Class-wide state is put back first so every test starts as a fresh run.
class EconomyFixture : public SceneFixture {
protected:
  using Game = ZolvaneGameCode;

  void SetUp() override { boot(); }

  void TearDown() override {
    SceneFixture::TearDown();
    shutdown();
  }

  void shutdown() {
    if (engine) {
      engine->setServices({});
    }
    ads.reset();
    engine.reset();
  }

  // `failureRate` and `videoSeconds` set the ad service; no service at all
  // when `withAds` is clear.
  void boot(std::uint64_t seed = 1, double failureRate = 0, double videoSeconds = 5,
            bool withAds = true, AdService* service = nullptr) {
    shutdown();
    freshRun();
    EngineOptions options;
    options.seed = seed;
    engine = std::make_unique<Engine>(options);
    for (int k = 1; k <= 16; ++k) {
      addPicture("Fruits/fruit" + std::to_string(k));
      addPicture("Fruits/fruitboss" + std::to_string(k));
    }
    for (int k = 1; k <= 24; ++k) {
      addPicture("Spears/spear" + std::to_string(k));
    }
    for (const char* name :
         {"blank", "music_on", "music_off", "sound_on", "sound_off", "spear_shadow", "action2",
          "action3", "peach", "highlight", "green_apples", "t_watch"}) {
      addPicture(name);
    }
    // A device that has picked its language: a first run's picker would hold the menu and the
    // game under it.
    engine->settings().setString("language", "english");
    app::registerBehaviours(engine->behaviours());
    engine->scene().loadDirectory(ZOLVANE_ASSETS_DIR "/scene");
    if (withAds && !service) {
      ads = std::make_unique<LocalAdService>(
          *engine, LocalAdService::Config{kUnitId, 1.0, failureRate, videoSeconds});
      service = ads.get();
    }
    if (service) {
      GameServices handed;
      handed.ads = service;
      handed.adSdkKey = kSdkKey;
      handed.rewardedAdUnitId = kUnitId;
      engine->setServices(std::move(handed));
    }
    engine->frame();
    game = Game::instance();
    ASSERT_NE(game, nullptr);
    ui = FruitUI::instance();
    ASSERT_NE(ui, nullptr);
  }

  // Sets the ads up and waits until a video is in stock.
  void videoReady() {
    game->setupAds();
    ASSERT_TRUE(runUntil([&] { return ads->isRewardedAdReady(kUnitId); }, 5));
  }

  // Plays the video shown now to its end and lets its events arrive.
  void watchToTheEnd() {
    ASSERT_TRUE(ads->playing());
    ASSERT_TRUE(runUntil([&] { return !ads->playing(); }, 10));
    engine->frame();
  }

  Settings& stored() { return engine->settings(); }

  std::unique_ptr<LocalAdService> ads;
  Game* game = nullptr;
  FruitUI* ui = nullptr;
};

} // namespace zv::testing
