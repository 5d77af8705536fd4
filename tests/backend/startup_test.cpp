// Start-up against a real server: the probe's notices, the one look-up per run, the info node
// and the server's day, and a start-up that cannot finish.

#include "backend_fixture.h"

#include "platform/services/memory_database.h"

namespace zv::testing {
namespace {

using Startup = BackendFixture;

TEST_F(Startup, ProbeNoticesOnlineAndOffline) {
  struct Case {
    int num;
    bool online;
    std::string notice;
  };
  const Case cases[] = {{0, true, ""},
                        {1, true, "Connecting to Game Server..."},
                        {2, true, ""},
                        {0, false, "No Internet Connection"},
                        {1, false, "No Internet Connection"},
                        {2, false, "User Offline"}};
  for (const Case& c : cases) {
    services::ServicesConfig cfg = config();
    if (!c.online) {
      // Nothing listens on port 1 of loopback.
      cfg.connectivityCheckUrl = "http://127.0.0.1:1/ping";
    }
    // A new game for each row keeps the last notice and the panel of the row before from showing
    // through: the third row expects an empty notice right after "Connecting to Game Server...".
    startGame(cfg);
    EXPECT_EQ(NetworkScript::CheckForInternetConnection(c.num), c.online) << c.num;
    EXPECT_EQ(FruitUI::lastNotice(), c.notice) << c.num << (c.online ? " online" : " offline");
    EXPECT_EQ(net->connected, c.online);
    // The loading panel stays up only when the probe succeeds, since start-up then goes on.
    // Offline it has to be down for every number.
    EXPECT_EQ(net->loadPanel->activeSelf(), c.online) << c.num;
  }
}

TEST_F(Startup, ReadsInfoAndStartsTheAuthWatch) {
  startUp();
  EXPECT_TRUE(logged("Internet Connection Available"));
  EXPECT_EQ(FruitUI::consent, "yes");
  EXPECT_FALSE(NetworkScript::myCountry.empty());
  // The expected day comes from the server's clock, and it is split up in UTC, so the time zone of
  // the machine running the test plays no part.
  const auto now = server->clockNow();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  EXPECT_EQ(NetworkScript::curDay, tm.tm_mday);
  // tm_mon counts from 0, so March is 2 there and 3 in the game.
  EXPECT_EQ(NetworkScript::month, tm.tm_mon + 1);
  EXPECT_EQ(NetworkScript::minimum, 50);
  EXPECT_FLOAT_EQ(NetworkScript::inviteReward, 0.5f);
  EXPECT_TRUE(NetworkScript::isCashLeaderboard);
  // Nobody is signed in: the loading panel goes with the time-out.
  EXPECT_TRUE(net->loadPanel->activeSelf());
  ASSERT_TRUE(runUntil([&] { return !net->loadPanel->activeSelf(); }, 3));
  EXPECT_FALSE(NetworkScript::signedIn);
}

TEST_F(Startup, ASecondProbeStartsNoSecondLookUp) {
  startUp();
  const auto lookUps = [&] {
    // Counts the log lines that begin with the prefix: rfind with position 0 can match only at the
    // very start. The lambda reads `logs` afresh on each call, so the two counts can be compared.
    return std::count_if(logs.begin(), logs.end(),
                         [](const std::string& l) { return l.rfind("Continent: ", 0) == 0; });
  };
  ASSERT_EQ(lookUps(), 1);
  // The panel is closed first, so it would be seen if the second probe opened it again.
  net->closeLoadPanels();
  ASSERT_TRUE(NetworkScript::CheckForInternetConnection(1));
  EXPECT_FALSE(net->loadPanel->activeSelf());
  // Pumps for the full 0.3 without a condition to meet, so that a second look-up would have time
  // to reach the log.
  pumpUntil([] { return false; }, 0.3);
  EXPECT_EQ(lookUps(), 1);
}

TEST_F(Startup, AnInfoWithoutAKeyStopsStartUpAndTellsThePlayer) {
  // The server puts back any missing info key at start, so this run's main database is one in
  // memory holding the server's info without "minimum".
  services::MemoryDatabase main(engine->mainQueue());
  services::Services reader(config(), engine->mainQueue());
  std::optional<services::Json> info;
  reader.mainDatabase().child("info").getValue(
      [&](const services::Result<services::Snapshot>& r) { info = r.value.value; });
  ASSERT_TRUE(pumpUntil([&] { return info.has_value(); }));
  info->erase("minimum");
  main.write("info", *info);
  // Starts from a copy of the running services and swaps the main database alone, so everything
  // else still talks to the real server.
  GameServices s = engine->services();
  // `main` lives on this function's stack, so the shared pointer gets a deleter that does nothing.
  // An ordinary one would delete an object that was never allocated with new.
  s.mainDatabase = services::DatabaseReference(
      std::shared_ptr<services::DatabaseBackend>(&main, [](services::DatabaseBackend*) {}), "");
  engine->setServices(s);

  ASSERT_TRUE(NetworkScript::CheckForInternetConnection(1));
  ASSERT_TRUE(pumpUntil(
      [&] { return logged("info: \"minimum\" is missing or does not convert; start-up stops"); }));
  ASSERT_TRUE(runUntil(
      [] { return FruitUI::lastNotice() == "The game server cannot be reached: playing offline"; },
      12));
  EXPECT_FALSE(net->loadPanel->activeSelf());
  EXPECT_FALSE(NetworkScript::servicesReady);
  EXPECT_EQ(NetworkScript::minimum, 0);
  // The engine belongs to the fixture and outlives this body, so it has to let go of `main` before
  // that is destroyed.
  engine->setServices({});
}

TEST_F(Startup, YesterdayOfTheFirstIsTheLengthOfTheMonthBefore) {
  struct Case {
    int month;
    int year;
    int days;
  };
  // January looks back to December, 31 days. March depends on the year: 2028 is a leap year, 2000
  // is one because it divides by 400, and 2100 is not, as it divides by 100 but not by 400. August
  // follows July, so two months of 31 days meet there.
  const Case cases[] = {{1, 2027, 31}, {2, 2027, 31},  {3, 2027, 28},  {3, 2028, 29},
                        {3, 2000, 29}, {3, 2100, 28},  {4, 2027, 31},  {5, 2027, 30},
                        {7, 2027, 30}, {10, 2027, 30}, {12, 2027, 30}, {8, 2027, 31}};
  for (const Case& c : cases) {
    EXPECT_EQ(NetworkScript::previousMonthLength(c.month, c.year), c.days)
        << c.month << "/" << c.year;
  }
  // Inside a month yesterday is simply the day before, 15 to 14, and the month's length does not
  // come in.
  NetworkScript::curDay = 15;
  net->getDate();
  EXPECT_EQ(NetworkScript::yesterday, 14);
}

TEST_F(Startup, TheServersFirstOfMarchFollowsItsOwnYear) {
  // The device's calendar says neither year: the server's does.
  for (const auto& [year, february] : {std::pair{2028, 29}, std::pair{2027, 28}}) {
    SCOPED_TRACE(year);
    startGame(config());
    // Sets the server to 1 March, 01:00 UTC, so yesterday is the last day of February: 29 in 2028
    // and 28 in 2027.
    server->setClock(std::chrono::sys_days{std::chrono::year{year} / 3 / 1} +
                     std::chrono::hours{1});
    startUp();
    // Start-up has read the day by now, so the clock can go back before the next round starts a
    // new game.
    server->resetClock();
    EXPECT_EQ(NetworkScript::curDay, 1);
    EXPECT_EQ(NetworkScript::month, 3);
    EXPECT_EQ(NetworkScript::serverYear, year);
    EXPECT_EQ(NetworkScript::yesterday, february);
  }
}

} // namespace
} // namespace zv::testing
