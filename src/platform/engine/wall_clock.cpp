// The game's settable wall clock.

#include "platform/engine/wall_clock.h"

namespace zv {

using std::chrono::system_clock;

WallClock::TimePoint WallClock::now() const {
  return system_clock::now() + system_clock::duration(offset_.load());
}

void WallClock::set(TimePoint at) {
  offset_ = (at - system_clock::now()).count();
}

std::tm WallClock::local() const {
  const std::time_t t = seconds();
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::tm WallClock::utc() const {
  const std::time_t t = seconds();
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

} // namespace zv
