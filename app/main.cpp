#include "app/driver.h"
#include "app/game.h"
#include "app/options.h"
#include "platform/engine/log.h"
#include "platform/render/render.h"
#include "platform/settings/settings.h"
#include "play/play.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>

namespace {

int fail(const std::string& message, int code) {
  std::cerr << "zolvane: " << message << "\n";
  return code;
}

} // namespace

int main(int argc, char** argv) {
  std::string error;
  auto parsed = zv::app::parseOptions(argc, argv, error);
  if (!parsed) {
    std::cerr << "zolvane: " << error << "\n" << zv::app::usage();
    return 2;
  }
  const zv::app::Options& o = *parsed;
  if (o.help) {
    std::cout << zv::app::usage();
    return 0;
  }
  if (o.version) {
    std::cout << "zolvane " << ZOLVANE_VERSION << "\n";
    return 0;
  }

  std::ifstream script;
  if (!o.script.empty()) {
    script.open(o.script);
    if (!script) {
      return fail("cannot read the script " + o.script.string(), 2);
    }
  }

  zv::EngineOptions eo;
  eo.width = o.width;
  eo.height = o.height;
  eo.headless = o.headless;
  eo.seed = o.seedGiven ? o.seed
            : o.headless
                ? 1
                : std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
  try {
    eo.dataDir =
        zv::AppPaths::ensure(o.dataDir.empty() ? zv::AppPaths::defaultDataDir() : o.dataDir);
  } catch (const std::exception& e) {
    return fail(e.what(), 2);
  }

  zv::Engine engine(eo);
  zv::render::registerPlaceholderResources(engine.resources());
  zv::app::GameServices services;
  try {
    services = zv::app::setupGame(engine);
  } catch (const zv::SceneError& e) {
    return fail(std::string("the scene cannot load:\n") + e.what(), 2);
  }

  std::unique_ptr<zv::render::Window> window;
  if (o.headless) {
    engine.setRenderer(zv::render::makeOffscreenRenderer(engine));
  } else {
    try {
      window = std::make_unique<zv::render::Window>(engine, "Zolvane");
    } catch (const std::exception& e) {
      return fail(e.what(), 1);
    }
    engine.setAudio(zv::render::makeSdlAudio());
    engine.setUrlOpener(zv::render::openUrl);
  }

  auto frame = [&] {
    if (window) {
      window->pumpEvents();
      engine.frame(window->frameSeconds());
      engine.renderer()->render();
    } else {
      engine.frame();
    }
  };
  auto wait = [&](double seconds) {
    if (!window) {
      engine.advance(seconds);
      return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until && !engine.quitRequested()) {
      frame();
    }
  };

  if (o.autoplay) {
    return zv::play::runAutoplay(engine, o.autoplay, std::cout);
  }
  if (!o.script.empty()) {
    zv::app::ScriptDriver driver(engine, {frame, wait}, std::cout, std::cerr);
    return driver.run(script, o.script.string());
  }
  while (!engine.quitRequested()) {
    frame();
  }
  return 0;
}
