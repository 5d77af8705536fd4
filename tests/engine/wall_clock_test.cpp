/*
 * Checks the ISO time parser against a table of accepted and refused texts, then a WallClock that
 * is set to a parsed time, runs on from there and returns to system time on reset.
 */
#include "platform/engine/wall_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zv {
namespace {

using namespace std::chrono;

TEST(WallClock, ReadsTheTimesScriptsGive) {
  struct Case {
    const char* text;
    const char* reads; // nullptr: refused
  };
  // Accepted texts come back in UTC with the fraction dropped, so 01:00 at +01:00 reads 00:00Z.
  // The range check applies after the offset: 00:30 at +01:00 on the first day of 1970 is 23:30
  // the day before, so it is refused.
  const Case cases[] = {
      {"2028-02-29T23:59:58Z", "2028-02-29T23:59:58Z"},
      {"2028-03-01T00:00:30.75Z", "2028-03-01T00:00:30Z"},
      {"2028-03-01T01:00:00+01:00", "2028-03-01T00:00:00Z"},
      {"2028-02-29T19:00:00-05:00", "2028-03-01T00:00:00Z"},
      {"1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
      {"2027-02-29T00:00:00Z", nullptr},
      {"2028-02-30T00:00:00Z", nullptr},
      {"2028-03-01T24:00:00Z", nullptr},
      {"2028-03-01T00:00:00", nullptr},
      {"2028-03-01 00:00:00Z", nullptr},
      {"2028-03-01T00:00:00.Z", nullptr},
      {"2028-03-01T00:00:00Zx", nullptr},
      {"1969-12-31T23:59:59Z", nullptr},
      {"1970-01-01T00:30:00+01:00", nullptr},
      {"2200-01-01T00:00:00Z", nullptr},
      {"now", nullptr},
  };
  for (const auto& c : cases) {
    const auto at = parseIsoTime(c.text);
    if (c.reads) {
      ASSERT_TRUE(at) << c.text;
      EXPECT_EQ(formatIsoTime(*at), c.reads) << c.text;
    } else {
      EXPECT_FALSE(at) << c.text;
    }
  }
}

TEST(WallClock, RunsOnFromTheTimeSetUntilReset) {
  WallClock clock;
  const auto at = *parseIsoTime("2028-02-29T12:00:00Z");
  clock.set(at);
  const auto now = clock.now();
  EXPECT_GE(now, at);
  EXPECT_LT(now, at + minutes(5));
  const std::tm utc = clock.utc();
  // std::tm counts years from 1900 and months from 0.
  EXPECT_EQ(utc.tm_year + 1900, 2028);
  EXPECT_EQ(utc.tm_mon + 1, 2);
  EXPECT_EQ(utc.tm_mday, 29);
  EXPECT_GE(clock.seconds(), system_clock::to_time_t(at));
  clock.reset();
  EXPECT_LT(std::abs(duration_cast<seconds>(clock.now() - system_clock::now()).count()), 5);
}

} // namespace
} // namespace zv
