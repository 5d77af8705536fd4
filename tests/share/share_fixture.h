/*
 * Builds the whole game for the sharing tests and turns its outward effects into members a test
 * can read, such as the addresses opened and the text copied. SetUp prepares the folder and
 * class-wide state, wires the engine, then runs one frame before it fetches the game and UI
 * instances. TearDown releases the services and the engine before deleting the folder.
 */
#pragma once

#include "app/game.h"
#include "platform/render/render.h"
#include "platform/services/game_services.h"
#include "platform/settings/settings.h"
#include "platform/share/local_share_sheet.h"

#include "../support/scene_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace zv::testing {

// The app's game, headless, with a data folder of the test's own, a renderer
// that captures, and the addresses it opens kept. A first run.
class ShareFixture : public SceneFixture {
protected:
  using Game = ZolvaneGameCode;
  static constexpr const char* kStore = "https://store.test/details?id=";

  void SetUp() override {
    dataDir = std::filesystem::temp_directory_path() /
              ("zv_share_" + std::to_string(::getpid()) + "_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    // Comes before the engine is built because it also starts the log, so lines written during
    // setup are kept.
    freshRun();
    EngineOptions options;
    options.dataDir = dataDir;
    engine = std::make_unique<Engine>(options);
    render::registerPlaceholderResources(engine->resources());
    services = app::setupGame(*engine);
    engine->setRenderer(render::makeOffscreenRenderer(*engine));
    engine->setUrlOpener([this](const std::string& url) {
      opened.push_back(url);
      // Sampled at the moment of opening, so a test can tell whether the bonus changed before or
      // after it.
      bonusWhenOpened.push_back(FruitUI::bonus);
    });
    services.share->setClipboard([this](const std::string& text) { clipboard = text; });
    GameServices pages = engine->services();
    pages.storePageUrl = kStore;
    pages.developerPageUrl = "https://pages.test/developer";
    pages.privacyPolicyUrl = "https://pages.test/privacy";
    pages.termsUrl = "https://pages.test/terms";
    pages.facebookPageUrl = "https://pages.test/facebook";
    pages.instagramPageUrl = "https://pages.test/instagram";
    engine->setServices(std::move(pages));
    engine->frame();
    game = Game::instance();
    ui = FruitUI::instance();
    ASSERT_NE(game, nullptr);
    ASSERT_NE(ui, nullptr);
  }

  void TearDown() override {
    SceneFixture::TearDown();
    services = {};
    engine.reset();
    std::filesystem::remove_all(dataDir);
  }

  // Shares go to `sheet` instead of the app's.
  void shareThrough(ShareSheet* sheet) {
    // Changes a copy and puts it back, so the other services stay as they were. The sheet is a raw
    // pointer and must outlive its use.
    GameServices s = engine->services();
    s.share = sheet;
    engine->setServices(std::move(s));
  }

  static std::string storePage() { return std::string(kStore) + AppPaths::identifier(); }

  std::filesystem::path dataDir;
  app::AppServices services;
  Game* game = nullptr;
  FruitUI* ui = nullptr;
  std::vector<std::string> opened;
  std::vector<int> bonusWhenOpened;
  std::string clipboard;
};

} // namespace zv::testing
