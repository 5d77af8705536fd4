/*
 * Measures how long pictures and sound clips take to make when none exist yet. One function does
 * the work and is registered once per kind, with a list of picture names and a list of clip names,
 * either of which may be empty. The time reported covers a whole list, whose length goes into the
 * counter.
 */
#include "platform/engine/engine.h"
#include "platform/render/render.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace zv::render {
namespace {

// Time to make one kind of resource from scratch, as on its first use in a run; divide by
// "items" for the time of one.
void MakeResources(benchmark::State& state, const std::vector<std::string>& pictures,
                   const std::vector<std::string>& clips) {
  for (auto _ : state) {
    // A new engine for each iteration, so nothing made in the last one can be reused. Its own
    // set-up and the registration are part of the measured time.
    Engine engine{EngineOptions{}};
    registerPlaceholderResources(engine.resources());
    for (const auto& name : pictures) {
      benchmark::DoNotOptimize(engine.resources().picture(name));
    }
    for (const auto& name : clips) {
      benchmark::DoNotOptimize(engine.resources().clip(name));
    }
  }
  state.counters["items"] = double(pictures.size() + clips.size());
}

// Counting starts at 1, so "m" with 4 gives m1 to m4.
std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> out;
  for (int k = 1; k <= count; ++k) {
    out.push_back(prefix + std::to_string(k));
  }
  return out;
}

BENCHMARK_CAPTURE(MakeResources, fruits, numbered("Fruits/fruit", 16), {})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeResources, bosses, numbered("Fruits/fruitboss", 16), {})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeResources, spears, numbered("Spears/spear", 24), {})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeResources, burst_frames, numbered("fx/fb1/", 13), {})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeResources, effects, {},
                  {"spearClip", "fruitClip", "smallfruitClip", "clashClip", "spinClip",
                   "spinEndClip", "coinsClip", "buttonClip", "buttonClip2", "selectClip",
                   "bossClip", "gameOverClip"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeResources, music, {}, numbered("m", 4))->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zv::render
