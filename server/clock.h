#pragma once

// The server's settable clock: an offset on a base clock, so a test can put the server on any
// date while time keeps passing from there.

#include "platform/engine/iso_time.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace zv::server {

class Clock {
public:
  using TimePoint = std::chrono::system_clock::time_point;

  // The system clock when base is empty.
  explicit Clock(std::function<TimePoint()> base = {});

  TimePoint now() const;
  // From here on now() runs on from `at`.
  void set(TimePoint at);
  // Back to the base clock.
  void reset();
  // How far now() is ahead of the base clock (behind when negative).
  std::chrono::system_clock::duration offset() const;

private:
  TimePoint base() const;

  std::function<TimePoint()> base_;
  std::atomic<std::chrono::system_clock::rep> offset_{0};
};

// The time texts operators give it.
using zv::formatIsoTime;
using zv::kIsoTimeForm;
using zv::parseIsoTime;

} // namespace zv::server
