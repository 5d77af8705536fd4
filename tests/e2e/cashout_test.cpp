// A cash-out from the panel to the operators' queue and back: the game with its embedded server,
// then the server's commands on the folder the game left.

#include "server_walk.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <regex>

namespace zv::e2e {
namespace {

using nlohmann::json;

class CashOutE2eTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = freshDir("cashout");
    std::filesystem::create_directories(dir / "data");
    std::ofstream(dir / "data" / "settings.json") << R"({"language": "english"})";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // One run of the game on the same data folder (its stored session signs it in again).
  RunResult play(const std::string& name, const std::string& body) {
    const auto file = dir / (name + ".script");
    std::ofstream(file) << kStartUp << body;
    return runGame(
        {"--headless", "--data-dir", (dir / "data").string(), "--script", file.string()});
  }

  // `zolvane-server --data DATA/server args...`: its exit code and output.
  std::pair<int, std::string> server(const std::string& args) {
    const std::string command = std::string(ZOLVANE_SERVER_BIN) + " --data " +
                                (dir / "data" / "server").string() + " " + args;
    return runCommand(command);
  }
  json serverJson(const std::string& args) {
    auto [code, out] = server(args);
    EXPECT_EQ(code, 0) << args << ": " << out;
    return json::parse(out, nullptr, false);
  }

  // Opens the verification link the sign-up sent, on the game's server run on its own for it
  // (the link names the port of the game's embedded server, gone with the game).
  void verifyEmail(const std::string& mail) {
    const ServerProcess server(dir / "data" / "server");
    ASSERT_FALSE(server.url().empty()) << "the server did not start";
    EXPECT_EQ(server.openVerification(mail), "200");
  }

  // The last line the script's `dump` printed.
  static json lastDump(const RunResult& r) {
    json last;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (const json j = json::parse(line, nullptr, false); j.is_object() && j.contains("state")) {
        last = j;
      }
    }
    return last;
  }

  std::filesystem::path dir;
};

// A game from the menu to its end, its spears thrown until one hits another.
std::string aGame() {
  std::string s = "click single\nwait 1.5\n";
  for (int i = 0; i < 30; ++i) {
    s += "tap 360 200\nwait 0.4\n";
  }
  return s + "wait 9\nsettle\n";
}

TEST_F(CashOutE2eTest, ACashOutFromThePanelIsQueuedOnceAndARefusalBringsTheTokensBack) {
  RunResult signedIn =
      play("signin", "click loginButton\nclick openSignUpButton\ntype userText Pat\n"
                     "type emailText pat@pay.test\ntype passwordText password123\n"
                     "click signUpButton\nsettle 15\ndump\n");
  ASSERT_EQ(signedIn.exitCode, 0) << signedIn.out << signedIn.err;
  const std::string uid = lastDump(signedIn)["state"]["NetworkScript"]["me"]["id"];
  ASSERT_FALSE(uid.empty()) << signedIn.out;
  verifyEmail("pat@pay.test");
  ASSERT_EQ(server("users set " + uid + " cash 20000").first, 0);

  RunResult cashedOut = play(
      "cashout", "click surveyDialogClose\nclick withdrawButton\ntype accountDetails pat@pay.test\n"
                 "click withdraw1Button\nsettle\nclick withdrawPanelClose\n"
                 "click freeCashClose\n" +
                     aGame() + "click home\n" + aGame() + "dump\n");
  ASSERT_EQ(cashedOut.exitCode, 0) << cashedOut.out << cashedOut.err;
  // The games may pick up a few tokens more.
  const double left = lastDump(cashedOut)["state"]["NetworkScript"]["myCash"];
  EXPECT_GE(left, 10000);
  EXPECT_LT(left, 11000);
  const int games = serverJson("read users/" + uid + "/games").get<int>();
  EXPECT_GE(games, 2) << "two games were saved after the cash-out";

  const json queue = serverJson("payouts list --json");
  ASSERT_EQ(queue.size(), 1u) << queue.dump(2);
  EXPECT_EQ(queue[0]["uid"], uid);
  EXPECT_EQ(queue[0]["amount"], 10000);
  EXPECT_EQ(queue[0]["address"], "pat@pay.test");
  EXPECT_EQ(queue[0]["status"], "pending");
  const std::string id = queue[0]["id"];

  const int before = serverJson("read users/" + uid + "/cash").get<int>();
  const json refused = serverJson("payouts refuse " + id + " 'test: not paid' --by e2e");
  EXPECT_EQ(refused["status"], "refused");
  const int after = serverJson("read users/" + uid + "/cash").get<int>();
  EXPECT_EQ(after, before + 10000);

  RunResult history = play("history", "click surveyDialogClose\nclick withdrawButton\nclick "
                                      "historyButton\nsettle\nwait 2\nsettle\ndump\n");
  ASSERT_EQ(history.exitCode, 0) << history.out << history.err;
  const json shown = lastDump(history);
  EXPECT_EQ(shown["state"]["NetworkScript"]["myCash"], after);
  bool withdrawal = false;
  bool refund = false;
  for (const auto& t : shown["texts"]) {
    const std::string text = t.is_string() ? t.get<std::string>() : t.dump();
    withdrawal =
        withdrawal || text.find("Txn: Withdrawal of 10000. Bal: 10000") != std::string::npos;
    refund = refund || text.find("Txn: 10000 cash tokens from refused Withdrawal. Bal: " +
                                 std::to_string(after)) != std::string::npos;
  }
  EXPECT_TRUE(withdrawal) << shown["texts"].dump(2);
  EXPECT_TRUE(refund) << shown["texts"].dump(2);
}

} // namespace
} // namespace zv::e2e
