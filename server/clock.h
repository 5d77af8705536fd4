#pragma once

// The server's settable clock: an offset on a base clock, so a test can put the server on any
// date while time keeps passing from there.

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

// A UTC time such as "2028-03-01T00:00:30Z": seconds may carry a fraction, and "+01:00" or
// "-05:00" may stand for the Z. Years 1970 to 2199, since keys and tokens count from 1970 and
// the clock holds nanoseconds. Empty when the text is none of these.
std::optional<Clock::TimePoint> parseIsoTime(const std::string& text);
// What parseIsoTime takes, for messages.
inline constexpr const char* kIsoTimeForm =
    "a UTC time from 1970 to 2199 like 2028-03-01T00:00:30Z";
// "2028-03-01T00:00:30Z", whole seconds.
std::string formatIsoTime(Clock::TimePoint at);

} // namespace zv::server
