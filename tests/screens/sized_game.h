#pragma once

#include "app/game.h"
#include "platform/render/render.h"
#include "platform/settings/settings.h"

#include "../support/scene_fixture.h"

#include <memory>

namespace zv::testing {

// The whole game booted at a screen size, English already chosen so the first-run picker stays
// shut. The placeholder art is drawn once per process: these tests boot many games.
class SizedGame : public SceneFixture {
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
    render::registerPlaceholderResources(engine->resources(), true);
    app = std::make_unique<app::AppServices>(app::setupGame(*engine));
    engine->settings().setString("language", "english");
    engine->frame();
  }

  std::unique_ptr<app::AppServices> app;
};

} // namespace zv::testing
