/*
 * Times update and drawing together with the offscreen renderer, for the crowded game scene and
 * for an empty one, whose figure shows the fixed cost of a frame.
 */
#include "busy_scene.h"
#include "platform/render/render.h"

#include <benchmark/benchmark.h>

namespace zv::render {
namespace {

// Update and draw of one busy game frame at 720x1280 with the software renderer.
void BusyGameFrame(benchmark::State& state) {
  Engine engine{EngineOptions{}};
  registerPlaceholderResources(engine.resources());
  GameObject& fruit = bench::busyGame(engine);
  Text* score = engine.scene().find("scoreText")->get<Text>();
  auto renderer = makeOffscreenRenderer(engine);
  int n = 0;
  for (auto _ : state) {
    fruit.rotate(3);
    // The text changes on every tenth frame only: frames 0 to 9 show "0" and frame 10 shows "1".
    score->text = std::to_string(n++ / 10);
    engine.frame();
    renderer->render();
  }
}
BENCHMARK(BusyGameFrame)->Unit(benchmark::kMillisecond);

void EmptySceneFrame(benchmark::State& state) {
  Engine engine{EngineOptions{}};
  auto renderer = makeOffscreenRenderer(engine);
  for (auto _ : state) {
    engine.frame();
    renderer->render();
  }
}
BENCHMARK(EmptySceneFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zv::render

BENCHMARK_MAIN();
