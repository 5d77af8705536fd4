#pragma once

// The seeded random source with the game's ranges (upper bound excluded).

#include <cstdint>

namespace zv {

// Seeded uniform numbers with the game's ranges. The generator is our own
// so a seed gives the same game on every machine.
class Random {
public:
  explicit Random(std::uint64_t seed = 1) { reseed(seed); }
  void reseed(std::uint64_t seed);
  // min <= n < max; min when the range is empty.
  int range(int min, int maxExclusive);
  // min <= x <= max.
  float range(float min, float max);
  // 0 <= x <= 1.
  float value();
  std::uint64_t next();

private:
  std::uint64_t s_[4];
};

} // namespace zv
