// The zolvane executable: options, the choice of services (embedded server, --server or
// offline), the window or headless run, and the driver or bot when asked for.

#include "app/autoplay.h"
#include "app/driver.h"
#include "app/game.h"
#include "app/options.h"
#include "backend/network_script.h"
#include "embedded/embedded.h"
#include "platform/engine/log.h"
#include "platform/render/render.h"
#include "platform/settings/settings.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

namespace {

// Hands the exit code back instead of calling exit, so `return fail(...)` in main still destroys
// the objects made so far.
int fail(const std::string& message, int code) {
  std::cerr << "zolvane: " << message << "\n";
  return code;
}

} // namespace

// Exit code 2 stands for bad options, settings, data folder or scene, and 1 for a window that
// cannot be made. The bot and the script driver supply their own codes.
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

  // Opened before the data folder and the server are touched, so a mistyped path ends the run with
  // nothing started. The stream stays open until driver.run reads it near the end.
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
  // A seed from the command line wins, even 0, because seedGiven decides and not the value.
  // Without one a headless run takes 1, so it can be repeated, and a window run takes the clock.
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

  // The hosted services: the embedded server unless --server names another.
  // A game without them still plays offline.
  std::optional<nlohmann::json> serverSettings;
  if (!o.serverConfig.empty()) {
    std::ifstream in(o.serverConfig);
    // With exceptions turned off, bad text comes back as a discarded value, so an empty read,
    // broken JSON and a top-level array all end in the one message below.
    serverSettings = nlohmann::json::parse(in, nullptr, false);
    if (!in || serverSettings->is_discarded() || !serverSettings->is_object()) {
      return fail("cannot read the server settings " + o.serverConfig.string(), 2);
    }
  }
  // Declared before the engine and so destroyed after it: an embedded server outlives the game
  // that talks to it.
  zv::services::ServicesChoice services;
  std::optional<zv::services::ServicesConfig> backend;
  // A configuration error ends the run, since the user has to correct it. Another exception is
  // only logged: the assignment to `backend` is then skipped, it stays empty, and setupGame gets
  // no services.
  try {
    services = zv::services::chooseServices(
        eo.dataDir, o.server.empty() ? std::nullopt : std::optional<std::string>(o.server),
        serverSettings);
    backend = services.config;
  } catch (const zv::services::ServicesConfigError& e) {
    return fail(std::string(e.what()) + (o.server.empty()
                                             ? ""
                                             : "\n(--server needs --server-config FILE with what "
                                               "`zolvane-server --data DIR config` prints)"),
                2);
  } catch (const std::exception& e) {
    zv::logError(std::string("the game's server did not start, playing offline: ") + e.what());
  }

  zv::Engine engine(eo);
  zv::render::registerPlaceholderResources(engine.resources());
  // Declared after the engine: the game's services go before the engine does.
  zv::app::AppServices gameServices;
  try {
    gameServices = zv::app::setupGame(engine, backend);
  } catch (const zv::SceneError& e) {
    return fail(std::string("the scene cannot load:\n") + e.what(), 2);
  }

  // Declared after the engine it is built on, so the window goes first at exit.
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
    gameServices.share->setClipboard(zv::render::setClipboardText);
  }

  // With a window, the frame takes its length from the window and is then drawn. Headless, the
  // engine uses its own default frame and nothing is drawn here.
  auto frame = [&] {
    if (window) {
      window->pumpEvents();
      engine.frame(window->frameSeconds());
      engine.renderer()->render();
    } else {
      engine.frame();
    }
  };
  // Headless, the simulated time is advanced in one call. With a window, frames keep running until
  // the real time has passed, and a quit request cuts the wait short.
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
    return zv::app::runAutoplay(engine, o.autoplay, std::cout);
  }
  if (!o.script.empty()) {
    zv::app::ScriptDriver::Host host{frame, wait};
    if (gameServices.backend) {
      // Joins the requests still unanswered with the answers not yet acted on, so the list is
      // empty only when neither kind is left.
      host.inFlight = [&] {
        std::vector<std::string> waiting = gameServices.backend->inFlight();
        // An answer the back end's tick has yet to act on starts the next request.
        if (const auto* net = zv::NetworkScript::instance()) {
          for (auto& step : net->handOffsWaiting()) {
            waiting.push_back(std::move(step));
          }
        }
        return waiting;
      };
    }
    // An embedded server's clock can be set from here. For a separate server the hook only logs
    // how to do it, and when playing offline the hook stays unset.
    if (services.server) {
      host.serverClock = [&](std::optional<zv::WallClock::TimePoint> at) {
        services.server->setClock(at);
      };
    } else if (!o.server.empty()) {
      host.serverClock = [](std::optional<zv::WallClock::TimePoint>) {
        zv::logInfo("clock: only the game's clock moved; a separate server's clock is set with "
                    "`zolvane-server --data DIR clock set ISO8601|now`");
      };
    }
    zv::app::ScriptDriver driver(engine, host, std::cout, std::cerr);
    return driver.run(script, o.script.string());
  }
  // Reached only with a window, because parseOptions refuses --headless without a script or a bot.
  while (!engine.quitRequested()) {
    frame();
  }
  return 0;
}
