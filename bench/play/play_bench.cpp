// Speed of the game's simulation, headless: physics steps of a busy stage
// and whole bot games.
#include "app/autoplay.h"
#include "app/game.h"
#include "backend/network_script.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/engine/widgets.h"
#include "platform/render/offscreen.h"
#include "platform/settings/settings.h"
#include "play/spear_physics.h"
#include "play/zolvane_game_code.h"
#include "ui/fruit_ui.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <stdexcept>

namespace zv {
namespace {

using Game = ZolvaneGameCode;

std::unique_ptr<Engine> loadGame(std::uint64_t seed, bool withArt = false) {
  Game::resetClassState();
  SpearPhysics::resetClassState();
  FruitUI::resetClassState();
  NetworkScript::resetClassState();
  EngineOptions options;
  options.seed = seed;
  auto engine = std::make_unique<Engine>(options);
  if (withArt) {
    render::registerPlaceholderResources(engine->resources());
  }
  app::registerBehaviours(engine->behaviours());
  engine->scene().loadDirectory(ZOLVANE_ASSETS_DIR "/scene");
  // A returning player: no language picker over the game.
  engine->settings().setString("language", "english");
  engine->frame();
  return engine;
}

// A Normal stage with 13 planted spears, obstacle spears and pick-ups on the
// fruit, still turning and spawning. The spears are set in place as a
// planting leaves them, evenly round the fruit.
void buildBusyStage(Engine& engine) {
  Game* game = Game::instance();
  Game::giveFruits = true;
  game->single->get<Button>()->click();
  Game::spearCount = 30;
  Game::spearObjectCount = 3;
  Game::peachCount = 4;
  engine.advance(2.5);
  GameObject* tyre = engine.scene().findWithTag("Tyre");
  const float radius = Game::center.y - game->spearPosition.y;
  for (int i = 0; i < 13; ++i) {
    const float degrees = 20.0f + 360.0f / 13 * float(i);
    const Vec2 at = Game::center.xy() + rotated({0, -radius}, degrees);
    GameObject& spear = engine.scene().instantiate(*game->spear, tyre, {at.x, at.y, 0}, degrees);
    auto* p = spear.get<SpearPhysics>();
    spear.get<RigidBody2D>()->setBodyType(BodyType::Kinematic);
    p->hasShot = true;
    p->hit = true;
  }
  engine.advance(0.5);
  if (Game::spearObjects.size() != 3 || Game::peaches.empty() || !Game::running) {
    throw std::runtime_error("busy stage: the fruit is not as planned");
  }
}

// One frame of that stage as the player sees it: the game's update and the
// software renderer drawing 720x1280.
void BM_BusyGameFrameDrawn(benchmark::State& state) {
  setLogSink([](LogLevel, const std::string&) {});
  auto engine = loadGame(3, true);
  buildBusyStage(*engine);
  render::OffscreenRenderer renderer(*engine);
  renderer.render();
  for (auto _ : state) {
    engine->frame();
    renderer.render();
  }
  state.counters["frames_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BusyGameFrameDrawn)->Unit(benchmark::kMillisecond);

void BM_BusyNormalStageSteps(benchmark::State& state) {
  setLogSink([](LogLevel, const std::string&) {});
  auto engine = loadGame(3);
  buildBusyStage(*engine);
  const auto before = engine->stepCount();
  for (auto _ : state) {
    engine->frame();
  }
  state.counters["steps_per_s"] =
      benchmark::Counter(double(engine->stepCount() - before), benchmark::Counter::kIsRate);
  state.counters["bodies"] = double(engine->physics().bodyCount());
  setLogSink({});
}
BENCHMARK(BM_BusyNormalStageSteps)->Unit(benchmark::kMicrosecond);

void BM_BotGames(benchmark::State& state) {
  setLogSink([](LogLevel, const std::string&) {});
  auto engine = loadGame(5);
  std::ostringstream out;
  const double simStart = engine->time();
  const auto stepsStart = engine->stepCount();
  std::int64_t games = 0;
  for (auto _ : state) {
    out.str({});
    app::runAutoplay(*engine, 1, out);
    ++games;
  }
  state.counters["games_per_s"] = benchmark::Counter(double(games), benchmark::Counter::kIsRate);
  state.counters["sim_s_per_s"] =
      benchmark::Counter(engine->time() - simStart, benchmark::Counter::kIsRate);
  state.counters["steps_per_s"] =
      benchmark::Counter(double(engine->stepCount() - stepsStart), benchmark::Counter::kIsRate);
  setLogSink({});
}
BENCHMARK(BM_BotGames)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zv

BENCHMARK_MAIN();
