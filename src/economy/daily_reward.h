#pragma once

// The daily reward's rule, free of the scene so it can be tested alone.

#include <array>

namespace zv::economy {

// What the reward panel shows and offers on one reward day.
struct DailyOffer {
  int amount = 50;
  // 1: coins, 2: cash tokens.
  int type = 1;
  // Tiles 1 to 8: a tick on a day already taken, a shade over one to come
  // (tile 1 has none).
  std::array<bool, 8> ticks{};
  std::array<bool, 8> shades{false, true, true, true, true, true, true, true};
  // From day 9 on: 500 coins, then 200 green apples, on a "VIP" first tile.
  bool vip = false;
};

DailyOffer dailyOffer(int rewardDay);

} // namespace zv::economy
