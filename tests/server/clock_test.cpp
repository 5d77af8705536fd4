// The settable clock: the texts it takes, and what follows it (info/day and info/month, ID
// tokens, key times), in process and through the executable's --clock and clock commands.
#include "command.h"
#include "fixture.h"

#include "server/clock.h"

#include <fstream>
#include <utility>
#include <vector>

namespace zv::server::testing {
namespace {

using namespace std::chrono;

// Gives the UTC day first, then the month, and drops the year: any time on 2028-02-29 becomes (29,
// 2).
std::pair<int, int> dayMonth(Clock::TimePoint t) {
  const year_month_day ymd(floor<days>(t));
  return {static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(static_cast<unsigned>(ymd.month()))};
}

// A missing field reads as 0, which is no day or month, so the comparison fails instead of
// matching by chance.
std::pair<int, int> dayMonthOf(const json& info) {
  return {info.value("day", 0), info.value("month", 0)};
}

TEST(ClockText, ReadsUtcTimesAndRefusesTheRest) {
  struct Case {
    const char* text;
    const char* shown; // empty when refused
  };
  // Offsets are subtracted to reach UTC: 01:30 at +02:00 is 23:30 the day before. The accepted
  // years, 1970 to 2199, apply after that step, so 1970-01-01T00:30:00+01:00 is refused because it
  // falls in 1969. Of the century years, 2000 has a 29 February and 2100 has none.
  const Case cases[] = {
      {"2028-03-01T00:00:30Z", "2028-03-01T00:00:30Z"},
      {"2028-02-29T23:59:58Z", "2028-02-29T23:59:58Z"},
      {"2000-02-29T12:00:00Z", "2000-02-29T12:00:00Z"},
      {"2028-02-29T23:59:58.750Z", "2028-02-29T23:59:58Z"},
      {"2028-03-01T01:30:00+02:00", "2028-02-29T23:30:00Z"},
      {"2028-02-29T22:00:00-05:00", "2028-03-01T03:00:00Z"},
      {"1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
      {"2199-12-31T23:59:59Z", "2199-12-31T23:59:59Z"},
      {"2027-02-29T12:00:00Z", ""},
      {"2100-02-29T12:00:00Z", ""},
      {"2028-04-31T12:00:00Z", ""},
      {"2028-13-01T12:00:00Z", ""},
      {"2028-00-10T12:00:00Z", ""},
      {"2028-03-01T24:00:00Z", ""},
      {"2028-03-01T12:60:00Z", ""},
      {"2028-03-01T12:00:60Z", ""},
      {"2028-03-01T12:00:00+24:00", ""},
      {"2028-03-01T12:00:00", ""},
      {"2028-03-01", ""},
      {"2028-03-01T12:00:00.Z", ""},
      {"2028-03-01T12:00:00Zjunk", ""},
      {"2028-03-01 12:00:00Z", ""},
      {"28-03-01T12:00:00Z", ""},
      {"1969-12-31T23:59:59Z", ""},
      {"1970-01-01T00:30:00+01:00", ""},
      {"2200-01-01T00:00:00Z", ""},
      {"now", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto parsed = parseIsoTime(c.text);
    // A refused text becomes an empty string here, which is what the table holds for it.
    EXPECT_EQ(parsed ? formatIsoTime(*parsed) : std::string(), c.shown) << c.text;
  }
  // The printed form drops the fraction, so only the difference between the two times shows that
  // parsing keeps it.
  EXPECT_EQ(at("2028-02-29T23:59:58.750Z") - at("2028-02-29T23:59:58Z"), milliseconds(750));
}

TEST(ClockOffset, RunsOnFromTheSetTimeOverItsBaseAndResetsToIt) {
  Clock::TimePoint base = at("2031-06-15T10:00:00Z");
  // The base is captured by reference, so the test lets time pass by changing the variable.
  Clock clock([&] { return base; });
  EXPECT_EQ(clock.now(), base);
  clock.set(at("2028-02-29T23:59:58Z"));
  EXPECT_EQ(formatIsoTime(clock.now()), "2028-02-29T23:59:58Z");
  // Three seconds from 23:59:58 crosses midnight on the leap day, which lands on 1 March at
  // 00:00:01.
  base += seconds(3);
  EXPECT_EQ(formatIsoTime(clock.now()), "2028-03-01T00:00:01Z") << "time passes from the set one";
  // The base now stands at 10:00:03, and reset must return to that moved time, not to the one the
  // clock was built with.
  clock.reset();
  EXPECT_EQ(clock.now(), base);
  EXPECT_EQ(clock.offset(), system_clock::duration::zero());
}

class ServerClock : public ServerTest {
protected:
  json info() { return http().get("/db/main/info.json").body; }
};

TEST_F(ServerClock, SetClockMovesInfoDayAtOnceAndResetGoesBackToTheOptionsClock) {
  server->setClock(at("2028-02-29T23:59:58Z"));
  EXPECT_EQ(dayMonthOf(info()), std::pair(29, 2));
  // The set clock keeps running while the test does, so the reading is compared within 30 seconds
  // and not for equality.
  EXPECT_LT(abs(server->clockNow() - at("2028-02-29T23:59:58Z")), seconds(30));

  server->setClock(at("2028-03-01T00:00:01Z"));
  EXPECT_EQ(dayMonthOf(info()), std::pair(1, 3)) << "not after the next 20 s round";

  // The options clock is the machine's plus this offset; reset goes back to it, not to the
  // machine's alone.
  clockOffsetSeconds = 40 * 24 * 3600;
  // The expected date is taken before and after the request, since midnight may pass in between;
  // either one is accepted. Forty days ahead never shares its day and month with today, so a reset
  // to the machine's own time would show.
  const auto before = dayMonth(system_clock::now() + hours(40 * 24));
  server->resetClock();
  const auto shown = dayMonthOf(info());
  const auto after = dayMonth(system_clock::now() + hours(40 * 24));
  EXPECT_TRUE(shown == before || shown == after) << shown.first << "/" << shown.second;
}

// Push keys begin with the milliseconds of their time, eight characters of 64.
std::int64_t keyMillis(const std::string& key) {
  // A character's position is its value as a digit: '-' is 0, '0' is 1, 'A' is 11 and 'z' is 63.
  const std::string chars = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  std::int64_t t = 0;
  for (std::size_t i = 0; i < 8 && i < key.size(); ++i) {
    // Base 64 with the highest digit first: a key starting "------0A" gives 1 * 64 + 11 = 75.
    t = t * 64 + static_cast<std::int64_t>(chars.find(key[i]));
  }
  return t;
}

TEST_F(ServerClock, IdTokensAndKeysFollowTheSetClock) {
  const auto noon = at("2028-02-29T12:00:00Z");
  server->setClock(noon);
  User u = signUp("clock@example.com");
  Http player = as(u);
  const std::string own = "/db/main/crashes/2021-03-07/" + u.uid;
  Reply pushed = player.send("POST", own + ".json", "1");
  ASSERT_EQ(pushed.status, 200) << pushed.raw;
  // A reply without a name decodes to 0 ms, which fails the lower bound below.
  const milliseconds keyTime(keyMillis(pushed.body.value("name", "")));
  EXPECT_GE(keyTime, duration_cast<milliseconds>(noon.time_since_epoch()));
  // The minute above noon leaves room for the sign-up and the push, as the clock runs on after
  // being set.
  EXPECT_LT(keyTime, duration_cast<milliseconds>((noon + seconds(60)).time_since_epoch()));

  // Half an hour into the token's life it still works; at 14:00, two hours after issue, it must
  // not.
  server->setClock(at("2028-02-29T12:30:00Z"));
  EXPECT_EQ(player.put(own + "/x.json", 1).status, 200);
  server->setClock(at("2028-02-29T14:00:00Z"));
  EXPECT_EQ(player.put(own + "/x.json", 2).status, 401)
      << "the token's hour ran out on the set clock";
}

TEST(ServerClockBeforeStart, AServerStartsOnTheSetDate) {
  TempDir dir;
  Options o;
  o.dataDir = dir.path;
  o.log = [](const std::string&) {};
  // Declared after dir, so it is destroyed first and its data folder outlives it.
  Server server(o);
  // Set before start, so the very first info reply must already carry this date.
  server.setClock(at("2028-02-29T08:00:00Z"));
  server.start();
  EXPECT_EQ(dayMonthOf(Http(server.port()).get("/db/main/info.json").body), std::pair(29, 2));
}

TEST(ClockCommands, TheExecutableStartsOnADateAndIsMovedWhileRunning) {
  TempDir dir;
  ServerProcess server(dir.path, {"--clock", "2028-02-29T23:59:58Z"});
  // The port stays 0 when the process could not be started or printed no usable listening line, so
  // this stops the test before it asks a server that is not there.
  ASSERT_GT(server.port(), 0);
  Http guest(server.port());
  EXPECT_EQ(dayMonthOf(guest.get("/db/main/info.json").body), std::pair(29, 2));

  CommandResult shown = run(dir.path, {"clock", "show"});
  ASSERT_EQ(shown.exitCode, 0) << shown.out;
  // run puts stderr and stdout into one text, so this parse works only if the command prints JSON
  // and nothing else.
  auto serverNow = parseIsoTime(json::parse(shown.out, nullptr, false).value("now", ""));
  ASSERT_TRUE(serverNow) << shown.out;
  EXPECT_LT(abs(*serverNow - at("2028-02-29T23:59:58Z")), seconds(30)) << shown.out;

  CommandResult moved = run(dir.path, {"clock", "set", "2028-03-01T00:00:05Z"});
  ASSERT_EQ(moved.exitCode, 0) << moved.out;
  EXPECT_EQ(dayMonthOf(guest.get("/db/main/info.json").body), std::pair(1, 3));

  const auto before = dayMonth(system_clock::now());
  CommandResult back = run(dir.path, {"clock", "set", "now"});
  ASSERT_EQ(back.exitCode, 0) << back.out;
  const auto today = dayMonthOf(guest.get("/db/main/info.json").body);
  EXPECT_TRUE(today == before || today == dayMonth(system_clock::now()))
      << today.first << "/" << today.second;
  // The default of -1 keeps a missing field from passing as a zero offset.
  EXPECT_EQ(json::parse(back.out, nullptr, false).value("offsetSeconds", -1), 0) << back.out;

  // February has no 30th even in a leap year. The refused command must also leave the clock alone,
  // which the last check confirms against today.
  CommandResult bad = run(dir.path, {"clock", "set", "2028-02-30T00:00:00Z"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.out.find("is not a UTC time"), std::string::npos) << bad.out;
  EXPECT_EQ(dayMonthOf(guest.get("/db/main/info.json").body), today);
}

TEST(ClockCommands, ABadClockTextStopsTheServerBeforeAnythingStarts) {
  TempDir dir;
  for (const char* text : {"2028-02-30T00:00:00Z", "tomorrow", "2028-03-01", ""}) {
    CommandResult r = run(dir.path, {"--clock", text});
    EXPECT_EQ(r.exitCode, 2) << text;
    EXPECT_NE(r.out.find("--clock needs a UTC time"), std::string::npos) << r.out;
  }
  CommandResult withCommand = run(dir.path, {"--clock", "2028-03-01T00:00:00Z", "config"});
  EXPECT_EQ(withCommand.exitCode, 2) << "--clock belongs to starting a server";
  // The PostgreSQL run's folders come with settings naming their store, and nothing more.
  std::ifstream settings(dir.path / "settings.json");
  EXPECT_FALSE(settings && json::parse(settings, nullptr, false).contains("identityApiKey"))
      << "nothing was set up";
}

TEST(ClockCommands, AFolderWithNoServerRunningHasNoClock) {
  TempDir dir;
  auto refused = [&](const char* when) {
    // Reading the clock and setting it must be refused alike, each with exit code 1.
    for (std::vector<std::string> args : {std::vector<std::string>{"clock", "show"},
                                          std::vector<std::string>{"clock", "set", "now"}}) {
      CommandResult r = run(dir.path, args);
      EXPECT_EQ(r.exitCode, 1) << when;
      EXPECT_NE(r.out.find("the clock belongs to a running server"), std::string::npos)
          << when << ": " << r.out;
    }
  };
  refused("a fresh folder");
  // The refused commands must not create a database as a side effect.
  EXPECT_FALSE(std::filesystem::exists(dir.path / "zolvane.db"));
  {
    // Leaving this scope sends SIGTERM and waits for the process, so the server is really gone
    // when the commands are tried again on the folder it used.
    ServerProcess server(dir.path, {});
    ASSERT_GT(server.port(), 0);
  }
  refused("after its server stopped");
}

} // namespace
} // namespace zv::server::testing
