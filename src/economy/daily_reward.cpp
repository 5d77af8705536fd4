// The daily reward's rule: which day is offered and what it pays.

#include "economy/daily_reward.h"

namespace zv::economy {

DailyOffer dailyOffer(int d) {
  DailyOffer o;
  for (int k = 1; k <= 7; ++k) {
    if (d <= k) {
      break;
    }
    o.shades[std::size_t(k)] = false;
    o.ticks[std::size_t(k - 1)] = true;
    // Odd days pay cash tokens of the amount before; even days double it in coins.
    if (k % 2 == 1) {
      o.type = 2;
    } else {
      o.type = 1;
      o.amount *= 2;
    }
  }
  if (d > 8) {
    o.amount = 500;
    o.type = 1;
    o.vip = true;
    o.ticks[7] = true;
    o.ticks[0] = false;
  }
  return o;
}

} // namespace zv::economy
