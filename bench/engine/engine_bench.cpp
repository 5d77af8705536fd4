/*
 * Times the engine with no renderer attached: one physics step over a pile of 50 or 500 bodies,
 * and one frame of a scene to which nothing was added. The pile is built once, outside the timed
 * loop, so it keeps falling and settling from one iteration to the next.
 */
#include "platform/engine/engine.h"

#include <benchmark/benchmark.h>

namespace {

// Bodies falling in a walled box so contacts keep forming.
void buildPile(zv::Engine& engine, int bodies) {
  auto& scene = engine.scene();
  auto wall = [&](const char* name, zv::Vec3 pos, zv::Vec2 size) {
    auto& w = scene.create(name);
    w.setPosition(pos);
    w.size = size;
    w.add<zv::RigidBody2D>().type = zv::BodyType::Static;
    w.add<zv::Collider2D>();
  };
  wall("floor", {360, 10, 0}, {720, 20});
  wall("left", {10, 640, 0}, {20, 1280});
  wall("right", {710, 640, 0}, {20, 1280});
  for (int i = 0; i < bodies; ++i) {
    auto& b = scene.create("b" + std::to_string(i));
    // Rows of 25 bodies, 26 apart, which leaves gaps of 6 between bodies of 20. Body 30 is in
    // column 5 of row 1, at x 170 and y 66.
    b.setPosition({40.0f + float(i % 25) * 26, 40.0f + float(i / 25) * 26, 0});
    b.size = {20, 20};
    b.add<zv::RigidBody2D>().fixedRotation = false;
    auto& c = b.add<zv::Collider2D>();
    c.shape = i % 2 ? zv::ColliderShape::Circle : zv::ColliderShape::Box;
    c.friction = 0.3f;
  }
}

void BM_PhysicsStep(benchmark::State& state) {
  zv::Engine engine{zv::EngineOptions{}};
  buildPile(engine, int(state.range(0)));
  // The first sync meets the whole pile at once, so it is done before timing starts.
  engine.physics().sync(engine.scene().root());
  for (auto _ : state) {
    engine.physics().sync(engine.scene().root());
    benchmark::DoNotOptimize(engine.physics().step(float(zv::Engine::kFixedStep)));
  }
  state.counters["steps/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PhysicsStep)->Arg(50)->Arg(500);

void BM_EmptySceneFrame(benchmark::State& state) {
  zv::Engine engine{zv::EngineOptions{}};
  for (auto _ : state) {
    engine.frame();
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmptySceneFrame);

} // namespace
