// The game's settable wall clock and the UTC time texts scripts give it.

#include "platform/engine/wall_clock.h"

#include <cstdint>
#include <cstdio>

namespace zv {

using std::chrono::system_clock;

// Keeps a wall clock as an offset from the machine's clock and converts between time points and
// ISO time texts. set stores the distance to the wanted time and now() adds it back, so the set
// time keeps running. The calendar forms read through now() and follow the same offset. The parser
// works from left to right with two helpers that share one position.
WallClock::TimePoint WallClock::now() const {
  return system_clock::now() + system_clock::duration(offset_.load());
}

void WallClock::set(TimePoint at) {
  // With the machine at 12:00:00 and `at` 15:00:00 the offset is three hours, so ten seconds later
  // now() gives 15:00:10.
  offset_ = (at - system_clock::now()).count();
}

std::tm WallClock::local() const {
  const std::time_t t = seconds();
  std::tm tm{};
  // The _r form fills our own struct, so threads do not share a buffer.
  localtime_r(&t, &tm);
  return tm;
}

std::tm WallClock::utc() const {
  const std::time_t t = seconds();
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

namespace {

// Needs exactly `width` digits; on failure pos and out stay unchanged.
bool digits(const std::string& s, std::size_t& pos, std::size_t width, int& out) {
  if (pos + width > s.size()) {
    return false;
  }
  int v = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (s[i] < '0' || s[i] > '9') {
      return false;
    }
    v = v * 10 + (s[i] - '0');
  }
  pos += width;
  out = v;
  return true;
}

// Leaves pos alone on a mismatch, which lets the parser try optional parts.
bool skip(const std::string& s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) {
    return false;
  }
  ++pos;
  return true;
}

} // namespace

std::optional<WallClock::TimePoint> parseIsoTime(const std::string& text) {
  using namespace std::chrono;
  std::size_t pos = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!digits(text, pos, 4, y) || !skip(text, pos, '-') || !digits(text, pos, 2, mo) ||
      !skip(text, pos, '-') || !digits(text, pos, 2, d) || !skip(text, pos, 'T') ||
      !digits(text, pos, 2, h) || !skip(text, pos, ':') || !digits(text, pos, 2, mi) ||
      !skip(text, pos, ':') || !digits(text, pos, 2, s)) {
    return std::nullopt;
  }
  nanoseconds fraction{0};
  if (skip(text, pos, '.')) {
    const std::size_t start = pos;
    // Each digit is worth a tenth of the one before: ".25" gives 200000000 + 50000000 ns. After
    // nine digits unit is 0, so further digits are accepted but add nothing.
    for (std::int64_t unit = 100000000; pos < text.size() && text[pos] >= '0' && text[pos] <= '9';
         ++pos, unit /= 10) {
      fraction += nanoseconds((text[pos] - '0') * unit);
    }
    if (pos == start) {
      return std::nullopt;
    }
  }
  minutes zone{0};
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos++] == '+' ? 1 : -1;
    int zh = 0, zm = 0;
    if (!digits(text, pos, 2, zh) || !skip(text, pos, ':') || !digits(text, pos, 2, zm) ||
        zh > 23 || zm > 59) {
      return std::nullopt;
    }
    zone = sign * (hours(zh) + minutes(zm));
  } else if (!skip(text, pos, 'Z')) {
    return std::nullopt;
  }
  const year_month_day date{year(y), month(static_cast<unsigned>(mo)),
                            day(static_cast<unsigned>(d))};
  // Refuses trailing text, dates such as 30 February, and second 60.
  if (pos != text.size() || !date.ok() || y < 1970 || y > 2199 || h > 23 || mi > 59 || s > 59) {
    return std::nullopt;
  }
  const sys_seconds at = sys_days(date) + hours(h) + minutes(mi) + seconds(s) - zone;
  // The zone can move an accepted date before 1970: 1970-01-01T00:30:00+01:00 is 23:30 UTC the day
  // before.
  if (at < sys_days(year(1970) / 1 / 1)) {
    return std::nullopt;
  }
  return time_point_cast<system_clock::duration>(at) +
         duration_cast<system_clock::duration>(fraction);
}

std::string formatIsoTime(WallClock::TimePoint at) {
  using namespace std::chrono;
  // floor rounds towards the past, so times before 1970 also split into a valid date and a
  // non-negative time of day.
  const auto secs = floor<seconds>(at);
  const auto date = floor<days>(secs);
  const year_month_day ymd(date);
  const hh_mm_ss time(secs - date);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

} // namespace zv
