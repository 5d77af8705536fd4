/*
 * Boots an engine with the scene loaded for each test and keeps pointers to the game and UI
 * instances. A test may boot again, which replaces the engine and refreshes both pointers, so
 * objects found in the earlier scene must not be used afterwards. To carry saved data from one
 * boot to the next, pass the folder from useDataDir to each of them.
 */
#pragma once

#include "app/autoplay.h"
#include "app/game.h"
#include "backend/network_script.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/widgets.h"
#include "platform/settings/settings.h"
#include "play/spear_physics.h"
#include "play/zolvane_game_code.h"
#include "ui/fruit_ui.h"
#include "ui/language_table.h"
#include "ui/strings.h"
#include "ui/tutorial_script.h"

#include "../support/scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace zv::testing {

// The real scene, headless, as the app loads it; class-wide state is put back
// first so every boot is a fresh run.
class UiFixture : public SceneFixture {
protected:
  using Game = ZolvaneGameCode;

  void SetUp() override { boot(); }

  void TearDown() override {
    SceneFixture::TearDown();
    // The engine goes before the folder it may have been using.
    engine.reset();
    if (!dataDir.empty()) {
      std::filesystem::remove_all(dataDir);
    }
  }

  // A data folder of this test's own, kept across boots: a second run.
  std::filesystem::path useDataDir() {
    // Process id and test name keep parallel runs apart. A second call in the same test empties
    // the folder again.
    dataDir = std::filesystem::temp_directory_path() /
              ("zv_ui_" + std::to_string(::getpid()) + "_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    return dataDir;
  }

  void boot(int width = 720, int height = 1280, const std::filesystem::path& dir = {}) {
    engine.reset();
    // Runs after the old engine is gone, so whatever its teardown leaves in class-wide state is
    // reset too.
    freshRun();
    EngineOptions options;
    options.width = width;
    options.height = height;
    options.dataDir = dir;
    engine = std::make_unique<Engine>(options);
    for (int k = 1; k <= 24; ++k) {
      addPicture("Spears/spear" + std::to_string(k));
    }
    for (auto key : ui::languageKeys()) {
      addPicture(std::string(key));
    }
    for (const char* name : {"blank", "ver"}) {
      addPicture(name);
    }
    // Behaviours are registered before the scene loads, and one frame runs before the instances
    // are read.
    app::registerBehaviours(engine->behaviours());
    engine->scene().loadDirectory(ZOLVANE_ASSETS_DIR "/scene");
    engine->frame();
    game = Game::instance();
    ui = FruitUI::instance();
    // A failure here returns from boot alone; when SetUp made the call, gtest then skips the test
    // body.
    ASSERT_NE(game, nullptr);
    ASSERT_NE(ui, nullptr);
  }

  // The default point is centred across the default width of 720; other sizes may need their own.
  void tap(Vec2 at = {360, 900}) { tapAt(at); }

  GameObject* object(const std::string& name) const { return engine->scene().findAny(name); }
  Game* game = nullptr;
  FruitUI* ui = nullptr;
  std::filesystem::path dataDir;
};

} // namespace zv::testing
