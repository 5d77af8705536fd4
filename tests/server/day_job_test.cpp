// The server's day on its test clock: yesterday's green-apple bands paid once, even across
// restarts and runs by hand, and the daily lists of the day number that starts cleared.
#include "command.h"
#include "fixture.h"

#include "server/admin.h"
#include "server/clock.h"

#include <fstream>
#include <mutex>

namespace zv::server::testing {
namespace {

json entry(const std::string& id, long long value) {
  return {{"userName", "name " + id}, {"id", id}, {"photo", ""}, {"score", value}};
}

class DayJob : public ServerTest {
protected:
  json adminCall(const std::string& op, const json& body) {
    std::ifstream in(dir.path / "admin.json");
    json admin = json::parse(in);
    Reply r = http().send("POST", "/admin/" + op, body.dump(),
                          {{"X-Admin-Token", admin["token"].get<std::string>()}});
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body;
  }
  void setInfo(const std::map<std::string, std::string>& values) {
    for (const auto& [key, value] : values) {
      adminCall("infoSet", {{"key", key}, {"value", value}});
    }
  }

  // The player's own entry appended to a list that is not full, as the game's merge does.
  void enter(const User& u, const std::string& list, long long value) {
    Http h = as(u);
    const std::string path = "/db/competition/leaderboards/" + list + ".json";
    Reply current = h.get(path);
    json next = current.body.is_array() ? current.body : json::array();
    next.push_back(entry(u.uid, value));
    Reply written = h.put(path, next, {{"if-match", current.etag}});
    ASSERT_EQ(written.status, 200) << written.raw;
  }

  // The committed record, read from the file: ID tokens do not outlast the clock's jumps.
  json recordOf(const User& u) { return admin::committedNode(dir.path, {"users", u.uid}); }
  // Guests read the lists.
  json competition(const std::string& path) {
    return http().get("/db/competition/" + path + ".json").body;
  }
  // A fresh ID token on the clock as it is now.
  User signIn(std::size_t player) {
    Reply r = http().send("POST", v1("signInWithPassword"),
                          json{{"email", emailOf(player)}, {"password", "secret-password"}}.dump());
    EXPECT_EQ(r.status, 200) << r.raw;
    return {r.body.value("localId", ""), r.body.value("idToken", ""), ""};
  }
  static std::string emailOf(std::size_t player) {
    return "apples" + std::to_string(player) + "@example.com";
  }
};

TEST_F(DayJob, PaysYesterdaysBandsOnceAndClearsTheListsOfTheDayThatStarts) {
  startOn("2028-03-01T12:00:00Z");
  setInfo({{"win_gold", "1"},
           {"win_silver", "1"},
           {"win_bronze", "1"},
           {"win_extra1", "2"},
           {"win_extra2", "5"},
           {"minimum", "10"},
           {"gold", "50"},
           {"silver", "20"},
           {"bronze", "15"},
           {"extra1", "12"},
           {"extra2", "0.5"}});
  // Rank by score: 200 gold, 150 silver, 120 bronze, 110 and 100 extra1, 90 to 60 and the first
  // 10 extra2, the second 10 beyond the bands, 9 below the minimum. Entered out of order.
  const std::vector<long long> scores = {90, 200, 9, 110, 10, 150, 70, 120, 80, 10, 100, 60};
  const std::vector<const char*> bandOf = {"extra2", "gold",   "",       "extra1",
                                           "extra2", "silver", "extra2", "bronze",
                                           "extra2", "",       "extra1", "extra2"};
  std::vector<User> players;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    players.push_back(signUp(emailOf(i)));
    enter(players.back(), "apple_leaderboard_day_1", scores[i]);
  }
  // Day 2 was last used a month ago; day 1's high scores stay where they are.
  enter(players[0], "apple_leaderboard_day_2", 4000);
  enter(players[0], "leaderboard_day_2", 700);
  enter(players[1], "leaderboard_day_1", 800);

  server->setClock(at("2028-03-02T00:00:01Z"));
  EXPECT_EQ(http().get("/db/main/info/day.json").body, 2);
  const std::map<std::string, double> pending = {
      {"gold", 50}, {"silver", 20}, {"bronze", 15}, {"extra1", 12}};
  auto checkPaid = [&] {
    for (std::size_t i = 0; i < players.size(); ++i) {
      SCOPED_TRACE("score " + std::to_string(scores[i]) + " (list place " + std::to_string(i) +
                   ")");
      const json rec = recordOf(players[i]);
      const std::string band = bandOf[i];
      if (band.empty()) {
        EXPECT_TRUE(rec.is_null()) << rec.dump();
      } else if (band == "extra2") {
        // Too small to wait for the game: paid into the cash at once.
        EXPECT_EQ(rec.value("directCredits", json()), 0.5) << rec.dump();
        EXPECT_FALSE(rec.contains("pendingCash")) << rec.dump();
        ASSERT_TRUE(rec.contains("transactions")) << rec.dump();
        ASSERT_EQ(rec["transactions"].size(), 1u);
        EXPECT_EQ(rec["transactions"].begin()->value("info", ""),
                  "0.5 cash tokens for winning competition. Bal: 5.5");
      } else {
        EXPECT_EQ(rec.value("pendingCash", json()), pending.at(band)) << rec.dump();
      }
    }
  };
  checkPaid();
  EXPECT_TRUE(competition("leaderboards/apple_leaderboard_day_2").is_null());
  EXPECT_TRUE(competition("leaderboards/leaderboard_day_2").is_null());
  EXPECT_EQ(competition("leaderboards/leaderboard_day_1"),
            json::array({entry(players[1].uid, 800)}));
  EXPECT_EQ(competition("leaderboards/apple_leaderboard_day_1").size(), scores.size())
      << "yesterday's winners stay on show";
  EXPECT_EQ(logged("day job 2028-03-02: rank ").size(), 10u);
  EXPECT_EQ(logged("day job 2028-03-02: rank 1 " + players[1].uid).size(), 1u);
  EXPECT_EQ(logged("day job 2028-03-02: cleared leaderboards/leaderboard_day_2 and "
                   "leaderboards/apple_leaderboard_day_2")
                .size(),
            1u);
  EXPECT_EQ(logged("day job 2028-03-02: done, 10 prizes of 2028-03-01 paid").size(), 1u);

  // By hand, after a restart, and with the clock set to the same day again: nothing more.
  CommandResult byHand = run(dir.path, {"day", "run"});
  ASSERT_EQ(byHand.exitCode, 0) << byHand.out;
  const json shown = json::parse(byHand.out, nullptr, false);
  EXPECT_EQ(shown.value("date", ""), "2028-03-02") << byHand.out;
  EXPECT_EQ(shown.value("ran", true), false) << byHand.out;
  restartOn("2028-03-02T00:05:00Z");
  server->setClock(at("2028-03-02T09:00:00Z"));
  checkPaid();
  EXPECT_EQ(logged("day job 2028-03-02: done").size(), 1u);
  EXPECT_EQ(logged("day job 2028-03-02: asked to run by hand, done already").size(), 1u);

  // The next day pays its own list: rank 2 holds 9 green apples, below the minimum.
  enter(signIn(2), "apple_leaderboard_day_2", 30);
  enter(signIn(3), "apple_leaderboard_day_2", 9);
  server->setClock(at("2028-03-03T00:00:01Z"));
  EXPECT_EQ(recordOf(players[2]).value("pendingCash", json()), 50);
  EXPECT_EQ(recordOf(players[3]).value("pendingCash", json()), 12) << "as before";

  // A day the server never started may hold a month-old list: its winners are not paid again.
  enter(signIn(4), "apple_leaderboard_day_9", 500);
  server->setClock(at("2028-03-10T00:00:01Z"));
  EXPECT_FALSE(recordOf(players[4]).contains("pendingCash"));
  EXPECT_EQ(logged("day job 2028-03-10: no prizes for 2028-03-09").size(), 1u);
  EXPECT_EQ(logged("day job 2028-03-10: cleared").size(), 1u);
}

TEST_F(DayJob, RunsOnTheFolderWithNoServerOnceADay) {
  server->stop();
  dir.clear();
  CommandResult first = run(dir.path, {"day", "run"});
  ASSERT_EQ(first.exitCode, 0) << first.out;
  // The command's own log lines come first, on stderr; the JSON answer closes the output.
  const auto answer = first.out.find("{\n");
  ASSERT_NE(answer, std::string::npos) << first.out;
  const json ran = json::parse(first.out.substr(answer), nullptr, false);
  EXPECT_EQ(ran.value("ran", false), true) << first.out;
  EXPECT_NE(first.out.find("day job " + ran.value("date", "?") + ": done"), std::string::npos)
      << first.out;
  CommandResult second = run(dir.path, {"day", "run"});
  ASSERT_EQ(second.exitCode, 0) << second.out;
  const json again = json::parse(second.out.substr(second.out.find('{')), nullptr, false);
  EXPECT_EQ(again.value("ran", true), false) << second.out;
  EXPECT_EQ(again.value("date", ""), ran.value("date", "?"));
  startServer();
}

} // namespace
} // namespace zv::server::testing
