// The server's settable clock.
#include "server/clock.h"

namespace zv::server {

using std::chrono::system_clock;

Clock::Clock(std::function<TimePoint()> base) : base_(std::move(base)) {}

Clock::TimePoint Clock::base() const {
  return base_ ? base_() : system_clock::now();
}

Clock::TimePoint Clock::now() const {
  return base() + offset();
}

void Clock::set(TimePoint at) {
  // The offset is fixed here once: with the base at 12:00 and `at` 15:00 it is three hours, so a
  // minute later now() gives 15:01.
  offset_ = (at - base()).count();
}

void Clock::reset() {
  offset_ = 0;
}

system_clock::duration Clock::offset() const {
  return system_clock::duration(offset_.load());
}

} // namespace zv::server
