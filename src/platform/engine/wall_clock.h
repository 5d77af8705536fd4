#pragma once

// The game's wall clock: the date and time the game writes (ledger keys, dates it sends, day
// keys), settable by a test script so the game and its server agree on any date.

#include <atomic>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>

namespace zv {

// The machine's clock moved by an offset. Safe to read from any thread.
class WallClock {
public:
  using TimePoint = std::chrono::system_clock::time_point;

  TimePoint now() const;
  std::time_t seconds() const { return std::chrono::system_clock::to_time_t(now()); }
  // The calendar fields of now(), in the device's time zone and in UTC.
  std::tm local() const;
  std::tm utc() const;

  // From here on now() runs on from `at`.
  void set(TimePoint at);
  // Back to the machine's clock.
  void reset() { offset_ = 0; }

private:
  std::atomic<std::chrono::system_clock::rep> offset_{0};
};

// A UTC time such as "2028-03-01T00:00:30Z", as the server's clock takes it: seconds may carry
// a fraction, "+01:00" or "-05:00" may stand for the Z, years 1970 to 2199. Empty otherwise.
std::optional<WallClock::TimePoint> parseIsoTime(const std::string& text);
// "2028-03-01T00:00:30Z", whole seconds.
std::string formatIsoTime(WallClock::TimePoint at);

} // namespace zv
