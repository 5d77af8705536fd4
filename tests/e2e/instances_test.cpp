// Two zolvane-server instances in front of one PostgreSQL database, players' games on either:
// sign-in, saves, the day's leaderboard and a bid draw come out as on one server.

#include "server_walk.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>

#include <unistd.h>

namespace zv::e2e {
namespace {

using nlohmann::json;

constexpr int kLeastBid = 50;
constexpr int kBidPrize = 40;

// A game from the menu to its end, its spears thrown until one hits another.
std::string aGame() {
  std::string s = "click surveyDialogClose\nclick single\nwait 1.5\n";
  for (int i = 0; i < 30; ++i) {
    s += "tap 360 200\nwait 0.4\n";
  }
  return s + "wait 9\nsettle\ndump\n";
}

constexpr const char* kOpenList = "click tournamentButton\nsettle\nwait 2\nsettle\nwait 1.2\n";

std::string isoIn(std::chrono::seconds from) {
  const std::time_t t =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + from);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buf;
}

class InstancesE2eTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* cluster = std::getenv("ZOLVANE_TEST_PG");
    if (cluster == nullptr) {
      GTEST_SKIP() << "needs a PostgreSQL cluster: set ZOLVANE_TEST_PG=postgresql://… (a "
                      "cluster's maintenance database; scripts/test.sh starts one)";
    }
    dir = freshDir("instances");
    database = "zv_e2e_" + std::to_string(getpid());
    maintenance = cluster;
    auto [made, why] = runCommand("psql '" + maintenance +
                                  "' -v ON_ERROR_STOP=1 -qc 'CREATE DATABASE " + database + "'");
    ASSERT_EQ(made, 0) << why;
    const std::size_t slash = maintenance.find('/', maintenance.find("://") + 3);
    const std::string url = maintenance.substr(0, slash) + "/" + database;

    // The second instance shares the first one's settings and signing key: a session signed by
    // either is taken by both.
    std::filesystem::create_directories(dir / "a");
    std::ofstream(dir / "a" / "settings.json") << json{{"store", url}}.dump() << "\n";
    a = std::make_unique<ServerProcess>(dir / "a");
    ASSERT_FALSE(a->url().empty()) << "instance A did not start";
    std::filesystem::create_directories(dir / "b");
    for (const char* file : {"settings.json", "signing.key"}) {
      std::filesystem::copy_file(dir / "a" / file, dir / "b" / file);
    }
    b = std::make_unique<ServerProcess>(dir / "b");
    ASSERT_FALSE(b->url().empty()) << "instance B did not start";
    auto [code, config] = a->command("config");
    ASSERT_EQ(code, 0) << config;
    std::ofstream(dir / "server.json") << config;
  }
  void TearDown() override {
    a.reset();
    b.reset();
    if (!database.empty()) {
      runCommand("psql '" + maintenance + "' -qc 'DROP DATABASE IF EXISTS " + database +
                 " WITH (FORCE)'");
    }
    if (!dir.empty()) {
      std::filesystem::remove_all(dir);
    }
  }

  RunResult play(const ServerProcess& via, const std::string& player, const std::string& body) {
    RunResult r = playAgainst(via.url(), dir / "server.json", dir / player, body);
    EXPECT_EQ(r.exitCode, 0) << player << ":\n" << r.out << r.err;
    return r;
  }

  std::string signUp(const ServerProcess& via, const std::string& player) {
    const auto d = dumps(play(via, player,
                              "click loginButton\nclick openSignUpButton\ntype userText " + player +
                                  "\ntype emailText " + player +
                                  "@instances.test\ntype passwordText password123\n"
                                  "click signUpButton\nsettle 15\ndump\n"));
    return d.empty() ? std::string()
                     : d.back()["state"]["NetworkScript"]["me"]["id"].get<std::string>();
  }

  static json row(const ServerProcess& via, const std::string& id) {
    for (const auto& r : via.jsonOf("tournament list --json")) {
      if (r.value("id", "") == id) {
        return r;
      }
    }
    return json();
  }

  std::filesystem::path dir;
  std::string maintenance;
  std::string database;
  std::unique_ptr<ServerProcess> a;
  std::unique_ptr<ServerProcess> b;
};

TEST_F(InstancesE2eTest, PlayersOnEitherInstanceSeeOneTruth) {
  // Each signs up on one instance and plays on the other, its session taken there.
  const std::string ann = signUp(*a, "ann");
  const std::string bob = signUp(*b, "bob");
  ASSERT_FALSE(ann.empty());
  ASSERT_FALSE(bob.empty());
  // Verified, so that their games enter the day's lists.
  EXPECT_EQ(a->openVerification("ann@instances.test"), "200");
  EXPECT_EQ(b->openVerification("bob@instances.test"), "200");
  const auto annGame = dumps(play(*b, "ann", aGame()));
  const auto bobGame = dumps(play(*a, "bob", aGame()));
  ASSERT_EQ(annGame.size(), 1u);
  ASSERT_EQ(bobGame.size(), 1u);
  const int annScore = annGame[0]["state"]["ZolvaneGameCode"]["score"];
  const int bobScore = bobGame[0]["state"]["ZolvaneGameCode"]["score"];

  // Saves made through one instance are what the other serves.
  for (const auto& [uid, score] : std::map<std::string, int>{{ann, annScore}, {bob, bobScore}}) {
    for (const ServerProcess* via : {a.get(), b.get()}) {
      EXPECT_EQ(via->read("users/" + uid + "/games"), 1) << uid;
      EXPECT_EQ(via->read("users/" + uid + "/score"), score) << uid;
    }
  }

  // The day's leaderboard, opened on either, lists both: each merged in through another one.
  // Each device opens it for the first time, so it explains the list and its switch first.
  for (const auto& [via, player] : {std::pair{a.get(), "ann"}, std::pair{b.get(), "bob"}}) {
    const auto board = dumps(play(*via, player,
                                  "click surveyDialogClose\nclick leaderboard\nsettle\nwait 1\n"
                                  "click infoClose\nclick leaderboardGuidePanelClose\n"
                                  "click switchButton\nclick todaysScoresButton\nsettle\ndump\n"));
    ASSERT_EQ(board.size(), 1u);
    std::vector<std::string> names = texts(board[0], "name");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ann", "bob"})) << board[0]["texts"].dump();
  }

  // A bid tournament: added on A, bid on both, ended on B, drawn once.
  auto [added, why] =
      a->command("tournament add --type bid --name 'Lucky Draw' --id a_bid --fee " +
                 std::to_string(kLeastBid) + " --prize " + std::to_string(kBidPrize) + " --ends " +
                 isoIn(std::chrono::hours(2)));
  ASSERT_EQ(added, 0) << why;
  for (const std::string& uid : {ann, bob}) {
    ASSERT_EQ(b->command("users set " + uid + " apples 1000").first, 0);
  }
  const std::string bid = std::string(kOpenList) + "click tournamentChild#1\ntype newBid ";
  const auto annBid = dumps(
      play(*a, "ann", "click surveyDialogClose\n" + bid + "50\nclick bidButton\nsettle\ndump\n"));
  const auto bobBid = dumps(
      play(*b, "bob", "click surveyDialogClose\n" + bid + "120\nclick bidButton\nsettle\ndump\n"));
  ASSERT_EQ(annBid.size(), 1u);
  ASSERT_EQ(bobBid.size(), 1u);
  EXPECT_EQ(text(annBid[0], "bid"), "50");
  EXPECT_EQ(text(bobBid[0], "bid"), "120");
  for (const ServerProcess* via : {a.get(), b.get()}) {
    const json r = row(*via, "a_bid");
    EXPECT_EQ(r.value("bids", 0), 2) << r.dump();
    EXPECT_EQ(r.value("bidTotal", 0), kLeastBid + 120) << r.dump();
  }

  const json ended = b->jsonOf("tournament end a_bid");
  EXPECT_FALSE(ended.value("already", false)) << ended.dump();
  EXPECT_TRUE(a->jsonOf("tournament end a_bid").value("already", false))
      << "the other instance knows it ended";
  const json draw = row(*a, "a_bid");
  ASSERT_EQ(draw["winners"].size(), 2u) << draw.dump(1);
  for (const auto& w : draw["winners"]) {
    EXPECT_EQ(w["share"], kBidPrize / 2);
    EXPECT_TRUE(w["paid"].get<bool>());
  }
  EXPECT_NE(draw["winners"][0]["uid"], draw["winners"][1]["uid"]);

  // Each winner's next sign-in, on the instance that did not draw, pays its share once.
  for (const auto& [uid, player] : std::map<std::string, std::string>{{ann, "ann"}, {bob, "bob"}}) {
    EXPECT_EQ(a->read("users/" + uid + "/pendingCash"), kBidPrize / 2) << player;
    const double before = a->read("users/" + uid + "/cash").get<double>();
    const auto paid = dumps(play(*a, player, "dump\n"));
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(text(paid[0], "infoText"), "Awarded Cash Tokens for winning competition !");
    EXPECT_EQ(paid[0]["state"]["NetworkScript"]["myCash"], before + kBidPrize / 2);
    EXPECT_EQ(b->read("users/" + uid + "/cash"), before + kBidPrize / 2) << player;
  }
}

} // namespace
} // namespace zv::e2e
