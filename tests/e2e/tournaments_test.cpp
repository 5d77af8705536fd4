// The tournaments from the operator's catalogue to the winners' pay: one server on its test clock,
// two players on their own devices, each step shown by `dump` and checked on the server.

#include "server_walk.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace zv::e2e {
namespace {

using nlohmann::json;

// The server's clock starts before the machine's, so `tournament add` with these ends goes through
// only when the running server, not the machine's clock, judges it.
constexpr const char* kStart = "2025-03-10T10:00:00Z";
constexpr const char* kEnds = "2025-03-10T12:00:00Z";
constexpr const char* kPastEnds = "2025-03-10T12:00:30Z";

// Each prize share above 10 reaches the winner through its next sign-in (smaller ones the server
// pays into the cash at once).
constexpr double kTargetPrize = 10;
constexpr double kTimePrize = 4;
constexpr double kTopPrize = 30;
constexpr double kBidPrize = 40;
constexpr int kFee = 20;
constexpr int kLeastBid = 50;
constexpr int kTargetShots = 25;

// A target game: the fruit stops turning while a spear flies and every landing clears the planted
// spears, so a throw hits the target or nothing. The target is dropped where spears land as the
// game starts and turns at a steady 150 degrees a second ("speed" 150 is where the turning starts
// and stays) through the 5 to 6 second countdown, so throws open with it 30 to 180 degrees past
// the landing point, whatever the tick the game started on. A throw flies some 0.2 s, so throws
// 0.3 s apart land about 15 degrees apart: one of the first 22 lands on the target (it spans some
// 37 degrees) and the next one wins, within the 25 spears.
std::string targetWinningThrows() {
  std::string s;
  for (int i = 0; i < 40; ++i) {
    s += "tap 360 200\nwait 0.3\n";
  }
  return s;
}

// Throws as fast as taps go (one every two frames) land a few degrees apart: the 25 spears sweep
// little more than 100 degrees and run out long before they come round to the target.
std::string targetLosingThrows() {
  std::string s;
  for (int i = 0; i < 700; ++i) {
    s += "tap 360 200\n";
  }
  return s;
}

// A "time" game of one spear and no decoys: the first throw after the countdown plants the only
// spear, which wins; a player who never throws runs out of time.
std::string timeWinningThrows() {
  std::string s;
  for (int i = 0; i < 20; ++i) {
    s += "tap 360 200\nwait 0.5\n";
  }
  return s;
}

// A "top" game: throws until one spear hits another; the revive offer, if a video is ready, is let
// run out.
std::string topThrows() {
  std::string s;
  for (int i = 0; i < 30; ++i) {
    s += "tap 360 200\nwait 0.4\n";
  }
  return s + "wait 10\n";
}

// The list opened from the menu: its rows placed by the screen controller's tick, the players of
// "top" rows counted a moment later.
constexpr const char* kOpenList = "click tournamentButton\nsettle\nwait 2\nsettle\nwait 1.2\n";

class TournamentsE2eTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = freshDir("tournaments");
    for (const char* player : {"ann", "bob"}) {
      std::filesystem::create_directories(dir / player);
      std::ofstream(dir / player / "settings.json") << R"({"language": "english"})";
    }
    // On its test clock, from kStart.
    running = std::make_unique<ServerProcess>(dir / "server",
                                              std::vector<std::string>{"--clock", kStart});
    ASSERT_FALSE(running->url().empty()) << "the server did not start";
    auto [code, config] = server("config");
    ASSERT_EQ(code, 0) << config;
    std::ofstream(dir / "server.json") << config;
  }
  void TearDown() override {
    running.reset();
    std::filesystem::remove_all(dir);
  }

  std::pair<int, std::string> server(const std::string& args) { return running->command(args); }
  json serverJson(const std::string& args) { return running->jsonOf(args); }
  json stored(const std::string& path) { return running->read(path); }

  // One run of a player's game on its own device against the server, on the server's clock.
  RunResult play(const std::string& player, const std::string& name, const std::string& body) {
    const std::string now = serverJson("clock show").value("now", "");
    const auto file = dir / (player + "-" + name + ".script");
    std::ofstream(file) << "clock " << now << "\n" << kStartUp << body;
    return runGame({"--headless", "--data-dir", (dir / player).string(), "--server", running->url(),
                    "--server-config", (dir / "server.json").string(), "--script", file.string()});
  }

  // The texts of the walk's own four rows, listed before the catalogue's others.
  static std::vector<std::string> ourRows(std::vector<std::string> all) {
    all.resize(std::min<std::size_t>(all.size(), 4));
    return all;
  }
  static double cash(const json& dump) { return dump["state"]["NetworkScript"]["myCash"]; }
  static int coins(const json& dump) { return dump["state"]["NetworkScript"]["coins"]; }

  // The catalogue row of `id` as `tournament list --json` shows it.
  json listed(const std::string& id) {
    for (const auto& row : serverJson("tournament list --json")) {
      if (row.value("id", "") == id) {
        return row;
      }
    }
    return json();
  }

  std::string signUp(const std::string& player) {
    RunResult r = play(player, "signup",
                       "click loginButton\nclick openSignUpButton\ntype userText " + player +
                           "\ntype emailText " + player +
                           "@walk.test\ntype passwordText password123\n"
                           "click signUpButton\nsettle 15\ndump\n");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto all = dumps(r);
    return all.empty() ? std::string()
                       : all.back()["state"]["NetworkScript"]["me"]["id"].get<std::string>();
  }

  std::filesystem::path dir;
  std::unique_ptr<ServerProcess> running;
};

TEST_F(TournamentsE2eTest, TwoPlayersPlayEachTypeAndTheWinnersArePaidOnce) {
  // The operator's catalogue, through the running server: its clock, not the machine's, decides.
  const std::string common = " --fee " + std::to_string(kFee) + " --ends " + kEnds;
  for (const std::string& add :
       {"--type bid --name 'Lucky Draw' --id a_bid --fee " + std::to_string(kLeastBid) +
            " --prize " + std::to_string(int(kBidPrize)) + " --ends " + kEnds,
        "--type target --name 'Sharp Eye' --id a_target --prize " +
            std::to_string(int(kTargetPrize)) + common + " --amount 1 --shots " +
            std::to_string(kTargetShots) + " --decoys 0 --speed 150",
        "--type time --name 'Quick Hands' --id a_time --prize " + std::to_string(int(kTimePrize)) +
            common + " --shots 1 --decoys 0 --time 20",
        "--type top --name 'High Roller' --id a_top --prize " + std::to_string(int(kTopPrize)) +
            common + " --max 5"}) {
    auto [code, out] = server("tournament add " + add);
    ASSERT_EQ(code, 0) << add << ": " << out;
  }
  auto [early, refusal] = server("tournament add --type bid --name Late --id a_late --fee 5 "
                                 "--prize 5 --ends 2025-03-10T09:00:00Z");
  EXPECT_EQ(early, 1);
  EXPECT_NE(refusal.find("not after the server's clock (2025-03-10T10:0"), std::string::npos)
      << refusal;
  for (const char* id : {"a_bid", "a_target", "a_time", "a_top"}) {
    EXPECT_EQ(listed(id).value("state", ""), "open") << id;
  }

  const std::string ann = signUp("ann");
  const std::string bob = signUp("bob");
  ASSERT_FALSE(ann.empty());
  ASSERT_FALSE(bob.empty());
  for (const std::string& uid : {ann, bob}) {
    ASSERT_EQ(server("users set " + uid + " apples 1000").first, 0);
  }

  // Ann wins the target and the time game, plays "top" and bids the least bid.
  const std::string annScript =
      std::string("click surveyDialogClose\n") + kOpenList + "dump\n" +
      "click tournamentChild#2\nclick joinPlayButton\nsettle\ndump\n" + targetWinningThrows() +
      "wait 2\nsettle\ndump\nclick cashClose\nclick resClose\n" + kOpenList +
      "click tournamentChild#3\nclick joinPlayButton\nsettle\n" + timeWinningThrows() +
      "wait 2\nsettle\ndump\nclick cashClose\nclick resClose\n" + kOpenList +
      "click tournamentChild#4\nclick joinPlayButton\nsettle\nwait 2\n" + topThrows() +
      "settle\ndump\nclick resClose\nsettle\nwait 2\nsettle\ndump\nclick listPanelClose\n" +
      kOpenList + "click tournamentChild#1\ntype newBid " + std::to_string(kLeastBid) +
      "\nclick bidButton\nsettle\ndump\n";
  RunResult annPlays = play("ann", "play", annScript);
  ASSERT_EQ(annPlays.exitCode, 0) << annPlays.err;
  const auto a = dumps(annPlays);
  ASSERT_EQ(a.size(), 7u) << annPlays.out;

  // The list: the operator's apples, the four sorted by id before the catalogue's own, the
  // fee labels and the time left on the server's clock.
  EXPECT_EQ(coins(a[0]), 1000);
  EXPECT_EQ(text(a[0], "tournamentSize"), "8");
  const std::vector<std::string> names = texts(a[0], "tName");
  ASSERT_EQ(names.size(), 8u);
  EXPECT_EQ(ourRows(names),
            (std::vector<std::string>{"Lucky Draw", "Sharp Eye", "Quick Hands", "High Roller"}));
  const std::vector<std::string> labels = texts(a[0], "tFeeLabel");
  EXPECT_EQ(ourRows(labels),
            (std::vector<std::string>{"Minimum:", "Entry Fee:", "Entry Fee:", "Entry Fee:"}));
  const std::vector<std::string> left = texts(a[0], "tTime");
  EXPECT_EQ(ourRows(left),
            (std::vector<std::string>{"2 Hrs Left", "2 Hrs Left", "2 Hrs Left", ""}));
  EXPECT_EQ(ourRows(texts(a[0], "tInfo")).at(3), "(0/5 Players)");

  // Entering the target game: its panel, the fee taken at once.
  EXPECT_EQ(text(a[1], "joinName"), "Play 'Sharp Eye' ?");
  EXPECT_EQ(text(a[1], "joinFee"), std::to_string(kFee));
  EXPECT_EQ(text(a[1], "noticeText"), "You have 3 attempts remaining");
  EXPECT_EQ(coins(a[1]), 1000 - kFee);
  // Won: the prize is paid at once by the game.
  EXPECT_EQ(text(a[2], "resResult"), "You Won!");
  EXPECT_EQ(text(a[2], "resGoal"), "Remaining Targets - 0");
  EXPECT_EQ(cash(a[2]), cash(a[0]) + kTargetPrize);
  EXPECT_EQ(text(a[2], "infoText"), "Awarded Cash Tokens for Tournament 'Sharp Eye' !");
  EXPECT_EQ(text(a[3], "resResult"), "You Won!");
  EXPECT_EQ(cash(a[3]), cash(a[2]) + kTimePrize);
  const int annScore = a[4]["state"]["ZolvaneGameCode"]["score"];
  EXPECT_EQ(text(a[4], "resScore"), "Your Score: " + std::to_string(annScore));
  // The standings after the game: Ann alone so far.
  EXPECT_EQ(text(a[5], "listHead"), "High Roller");
  EXPECT_EQ(texts(a[5], "name"), std::vector<std::string>{"ann"});
  EXPECT_EQ(text(a[5], "listHead2"), "(4 players remaining)");
  EXPECT_EQ(text(a[6], "bid"), std::to_string(kLeastBid));
  EXPECT_EQ(text(a[6], "bidTimeLeft"), "2 Hrs");
  EXPECT_EQ(text(a[6], "noticeText"), "Your Total Bid is " + std::to_string(kLeastBid) + " Apples");

  // What the server keeps of it.
  const json annEntries = stored("users/" + ann + "/tournaments");
  EXPECT_EQ(annEntries["a_target"]["status"], "won") << annEntries.dump();
  EXPECT_EQ(annEntries["a_target"]["plays"], 1);
  EXPECT_EQ(annEntries["a_time"]["status"], "won");
  EXPECT_EQ(annEntries["a_top"]["plays"], annScore);
  EXPECT_EQ(annEntries["a_bid"]["plays"], kLeastBid);
  EXPECT_EQ(stored("users/" + ann + "/cash"), cash(a[6]));

  // Bob misses the target, lets the time run out, plays "top" and bids 120.
  const std::string bobScript =
      std::string("click surveyDialogClose\n") + kOpenList +
      "click tournamentChild#2\nclick joinPlayButton\nsettle\n" + targetLosingThrows() +
      "wait 2\nsettle\ndump\nclick resClose\n" + kOpenList +
      "click tournamentChild#3\nclick joinPlayButton\nsettle\nwait 30\nsettle\ndump\n"
      "click resClose\n" +
      kOpenList + "click tournamentChild#4\nclick joinPlayButton\nsettle\nwait 2\n" + topThrows() +
      "settle\ndump\nclick resClose\nsettle\nwait 2\nsettle\ndump\nclick listPanelClose\n" +
      kOpenList + "dump\nclick tournamentChild#1\ntype newBid 120\nclick bidButton\nsettle\ndump\n";
  RunResult bobPlays = play("bob", "play", bobScript);
  ASSERT_EQ(bobPlays.exitCode, 0) << bobPlays.err;
  const auto b = dumps(bobPlays);
  ASSERT_EQ(b.size(), 6u) << bobPlays.out;
  const double bobCash = cash(b[0]);
  EXPECT_EQ(text(b[0], "resResult"), "You Missed...");
  EXPECT_EQ(text(b[0], "resScore"), "Targets Hit - 0");
  EXPECT_NE(text(b[1], "resResult"), "You Won!");
  EXPECT_EQ(text(b[1], "resGoal"), "Remaining Spears - 1");
  EXPECT_EQ(cash(b[1]), bobCash) << "a lost game pays nothing";
  const int bobScore = b[2]["state"]["ZolvaneGameCode"]["score"];
  // The standings show both, best first.
  const std::vector<std::string> standing = texts(b[3], "name");
  const std::vector<std::string> scores = texts(b[3], "score");
  ASSERT_EQ(standing.size(), 2u) << b[3]["texts"].dump();
  const bool annBest = annScore >= bobScore;
  if (annScore != bobScore) {
    EXPECT_EQ(standing, (annBest ? std::vector<std::string>{"ann", "bob"}
                                 : std::vector<std::string>{"bob", "ann"}));
  }
  EXPECT_EQ(scores, (std::vector<std::string>{std::to_string(std::max(annScore, bobScore)),
                                              std::to_string(std::min(annScore, bobScore))}));
  EXPECT_EQ(text(b[3], "listHead2"), "(3 players remaining)");
  EXPECT_EQ(ourRows(texts(b[4], "tInfo")).at(3), "(2/5 Players)");
  EXPECT_EQ(text(b[5], "bid"), "120");
  EXPECT_EQ(coins(b[5]), coins(b[4]) - 120);

  const json bobEntries = stored("users/" + bob + "/tournaments");
  EXPECT_EQ(bobEntries["a_target"]["status"], "lost") << bobEntries.dump();
  EXPECT_EQ(bobEntries["a_time"]["status"], "lost");
  EXPECT_EQ(bobEntries["a_bid"]["plays"], 120);
  EXPECT_EQ(listed("a_target").value("entries", 0), 2) << "one win and one loss in the tally";
  EXPECT_EQ(listed("a_time").value("entries", 0), 2);
  const json bidRow = listed("a_bid");
  EXPECT_EQ(bidRow.value("bids", 0), 2);
  EXPECT_EQ(bidRow.value("bidTotal", 0), kLeastBid + 120);

  // Past the end on the server's clock: each ends once, the draw and the best score are paid.
  ASSERT_EQ(server(std::string("clock set ") + kPastEnds).first, 0);
  bool ended = false;
  for (int i = 0; i < 60 && !ended; ++i) {
    ended = true;
    for (const char* id : {"a_bid", "a_target", "a_time", "a_top"}) {
      ended = ended && listed(id).value("state", "") == "ended";
    }
    if (!ended) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
  ASSERT_TRUE(ended) << serverJson("tournament list --json").dump(1);
  const json draw = listed("a_bid");
  ASSERT_EQ(draw["winners"].size(), 2u) << draw.dump(1);
  std::map<std::string, double> won;
  for (const auto& w : draw["winners"]) {
    EXPECT_EQ(w["share"], kBidPrize / 2);
    EXPECT_TRUE(w["paid"].get<bool>());
    won[w["uid"]] += w["share"].get<double>();
  }
  EXPECT_EQ(won.size(), 2u) << "both bidders drawn, each once";
  const std::string first = draw["winners"][0]["uid"];
  EXPECT_EQ(draw["stored"]["winner1"], first);
  EXPECT_EQ(draw["stored"]["winner2"], draw["winners"][1]["uid"]);
  EXPECT_EQ(draw["stored"]["winner3"], "");
  const json top = listed("a_top");
  ASSERT_EQ(top["winners"].size(), 1u) << top.dump(1);
  if (annScore != bobScore) {
    EXPECT_EQ(top["winners"][0]["uid"], annBest ? ann : bob);
  }
  EXPECT_EQ(top["winners"][0]["score"], std::max(annScore, bobScore));
  EXPECT_EQ(top["winners"][0]["share"], kTopPrize);
  won[top["winners"][0]["uid"]] += kTopPrize;
  EXPECT_TRUE(listed("a_target")["winners"].empty());
  for (const std::string& uid : {ann, bob}) {
    EXPECT_EQ(stored("users/" + uid + "/pendingCash"), won[uid]) << uid;
  }
  const json again = serverJson("tournament end a_bid");
  EXPECT_EQ(again.value("already", false), true) << again.dump();

  // Each player's next run: the sign-in pays the pending prize, opening the list shows the
  // draw once by itself, opening the ended draw shows it again, and the history has the entry.
  const std::string after =
      "dump\nclick cashClose\nclick surveyDialogClose\n" + std::string(kOpenList) +
      "dump\nclick winnerPanelClose\nclick listPanelClose\n" + kOpenList +
      "dump\nclick tournamentChild#1\nsettle\nwait 2\nsettle\ndump\nclick winnerPanelClose\n"
      "click tournamentChild#4\ndump\nsettle\nwait 2\nsettle\ndump\nclick listPanelClose\n"
      "click withdrawButton\nclick historyButton\nsettle\nwait 2\nsettle\ndump\n";
  const std::map<std::string, std::string> nameOf = {{ann, "ann"}, {bob, "bob"}};
  for (const auto& [uid, player] : nameOf) {
    SCOPED_TRACE(player);
    const double before = stored("users/" + uid + "/cash").get<double>();
    RunResult r = play(player, "after", after);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto d = dumps(r);
    ASSERT_EQ(d.size(), 7u) << r.out;
    EXPECT_EQ(text(d[0], "infoText"), "Awarded Cash Tokens for winning competition !");
    EXPECT_EQ(cash(d[0]), before + won[uid]);
    EXPECT_TRUE(active(d[1], "winnerPanel"));
    EXPECT_EQ(text(d[1], "winnerTitle"), "Winners Of Lucky Draw");
    EXPECT_EQ(text(d[1], "winner1Name"), nameOf.at(first));
    EXPECT_EQ(text(d[1], "winner2Name"), nameOf.at(draw["winners"][1]["uid"]));
    EXPECT_EQ(text(d[1], "winner1Prize"), "20");
    EXPECT_EQ(text(d[1], "winner2Prize"), "20");
    EXPECT_FALSE(active(d[2], "winnerPanel")) << "shown by itself once on a device";
    const std::vector<std::string> ends = texts(d[2], "tTime");
    EXPECT_EQ(ourRows(ends), (std::vector<std::string>{"Ended", "Ended", "Ended", "Ended"}));
    EXPECT_TRUE(active(d[3], "winnerPanel")) << "opening the ended draw shows it again";
    EXPECT_EQ(text(d[3], "winner2Name"), nameOf.at(draw["winners"][1]["uid"]));
    // The paid "top" opens onto its standings, ended.
    EXPECT_EQ(text(d[4], "noticeText"), "This Tournament has ended");
    EXPECT_EQ(text(d[5], "listHead"), "High Roller");
    EXPECT_EQ(texts(d[5], "name").size(), 2u);
    std::ostringstream entry;
    entry << "Txn: " << won[uid] << " cash tokens for winning competition. Bal: " << cash(d[0]);
    const auto history = texts(d[6], "transactionChildText");
    EXPECT_EQ(std::count_if(history.begin(), history.end(),
                            [&](const std::string& t) {
                              return t.find(" for winning competition") != std::string::npos;
                            }),
              1);
    EXPECT_NE(std::find_if(
                  history.begin(), history.end(),
                  [&](const std::string& t) { return t.find(entry.str()) != std::string::npos; }),
              history.end())
        << entry.str() << " in " << d[6]["texts"].dump();
    EXPECT_EQ(stored("users/" + uid + "/cash"), cash(d[6]));
  }
}

} // namespace
} // namespace zv::e2e
