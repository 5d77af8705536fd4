#pragma once

#include "app/game.h"
#include "platform/render/render.h"
#include "platform/settings/settings.h"
#include "platform/share/local_share_sheet.h"

#include "../support/scene_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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
              ("zv_share_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    freshRun();
    EngineOptions options;
    options.dataDir = dataDir;
    engine = std::make_unique<Engine>(options);
    render::registerPlaceholderResources(engine->resources());
    services = app::setupGame(*engine);
    engine->setRenderer(render::makeOffscreenRenderer(*engine));
    engine->setUrlOpener([this](const std::string& url) {
      opened.push_back(url);
      bonusWhenOpened.push_back(FruitUI::bonus);
    });
    services.share->setClipboard([this](const std::string& text) { clipboard = text; });
    Game::storePageUrl = kStore;
    Game::developerPageUrl = "https://pages.test/developer";
    Game::privacyPolicyUrl = "https://pages.test/privacy";
    Game::termsUrl = "https://pages.test/terms";
    Game::facebookPageUrl = "https://pages.test/facebook";
    Game::instagramPageUrl = "https://pages.test/instagram";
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

  static std::string storePage() { return std::string(kStore) + AppPaths::identifier(); }

  std::filesystem::path dataDir;
  app::GameServices services;
  Game* game = nullptr;
  FruitUI* ui = nullptr;
  std::vector<std::string> opened;
  std::vector<int> bonusWhenOpened;
  std::string clipboard;
};

} // namespace zv::testing
