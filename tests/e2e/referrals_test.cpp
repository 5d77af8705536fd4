// Referrals, a paid survey and an older account carried over, walked by players in game runs of
// their own against one separate server; the server's commands check what each step left.

#include "server_walk.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <sstream>

namespace zv::e2e {
namespace {

using nlohmann::json;

std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return q + "'";
}

class ReferralsE2eTest : public ::testing::Test {
protected:
  // One server for the whole walk, on a port of its own.
  static void SetUpTestSuite() {
    dir = freshDir("referrals");
    server = std::make_unique<ServerProcess>(dir / "server");
    std::ofstream(dir / "server-config.json") << server->command("config").second;
  }

  static void TearDownTestSuite() {
    server.reset();
    std::filesystem::remove_all(dir);
  }

  void SetUp() override {
    ASSERT_FALSE(server->url().empty()) << "the server did not start";
    ASSERT_TRUE(serverJson("config").contains("surveyServiceKey"));
  }

  static json serverJson(const std::string& args) { return server->jsonOf(args); }
  // `zolvane-server read PATH`: the committed node, null when there is none.
  static json read(const std::string& path) { return serverJson("read " + quoted(path)); }

  // One run of the game for a player, with a data folder of its own: its stored session signs
  // it in again at the next run.
  static RunResult play(const std::string& player, const std::string& name,
                        const std::string& body) {
    const auto data = dir / player;
    if (!std::filesystem::exists(data)) {
      std::filesystem::create_directories(data);
      std::ofstream(data / "settings.json") << R"({"language": "english"})";
    }
    const auto file = dir / (player + "-" + name + ".script");
    std::ofstream(file) << kStartUp << body;
    RunResult r = runGame({"--headless", "--data-dir", data.string(), "--server", server->url(),
                           "--server-config", (dir / "server-config.json").string(), "--script",
                           file.string()});
    EXPECT_EQ(r.exitCode, 0) << player << " " << name << ":\n" << r.out << r.err;
    return r;
  }

  // The last line the script's `dump` printed.
  static json lastDump(const RunResult& r) {
    const auto all = dumps(r);
    return all.empty() ? json() : all.back();
  }
  static int textsWith(const json& dump, const std::string& part) {
    int n = 0;
    for (const auto& t : dump["texts"]) {
      const std::string text = t.is_string() ? t.get<std::string>() : t.dump();
      n += text.find(part) != std::string::npos ? 1 : 0;
    }
    return n;
  }
  static double cashOf(const json& dump) { return dump["state"]["NetworkScript"]["myCash"]; }
  static double number(const json& value) {
    return value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>();
  }

  // A new player through the Facebook button and the development account chooser, which asks
  // for a code; `code` typed as a player might, in capitals.
  static json joinThroughFacebook(const std::string& player, const std::string& mail,
                                  const std::string& name, const std::string& code) {
    std::string upper = code;
    for (char& c : upper) {
      c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    const RunResult r = play(player, "join",
                             "click loginButton\nclick facebookButton#2\ntype chooserEmailText " +
                                 mail + "\ntype chooserNameText " + name +
                                 "\nclick chooserOkButton\nsettle 15\nexpect active invitePanel\n"
                                 "click surveyDialogClose\n"
                                 "type inviteText " +
                                 upper + "\nclick inviteConfirm\nsettle\nwait 1\nsettle\ndump\n");
    return lastDump(r);
  }

  // A signed-in run: the survey prompt put aside, the "EARN MORE!" panel reached from the
  // cash-out panel, then its referral panel with the check run to its end.
  static std::string openReferrals() {
    return "click surveyDialogClose\nclick withdrawButton\nclick withdrawPanelClose\n"
           "click refButton\nsettle\nwait 1\nsettle\ndump\n";
  }

  static inline std::filesystem::path dir;
  static inline std::unique_ptr<ServerProcess> server;
};

TEST_F(ReferralsE2eTest, TwoInvitesPayTheInviterOnceAndASurveyPaysAtTheNextSignIn) {
  ASSERT_EQ(serverJson("info set invite_reward 100"), (json{{"invite_reward", 100}}));

  // A signs up with an e-mail and gets a code.
  const json a = lastDump(play("a", "signup",
                               "click loginButton\nclick openSignUpButton\ntype userText Annika\n"
                               "type emailText annika@ref.test\ntype passwordText password123\n"
                               "click signUpButton\nsettle 15\ndump\n"));
  const std::string aUid = a["state"]["NetworkScript"]["me"]["id"];
  const std::string code = a["state"]["NetworkScript"]["me"]["refID"];
  ASSERT_FALSE(aUid.empty()) << a.dump();
  EXPECT_EQ(code.substr(0, 5), "annik");
  EXPECT_EQ(read("users/" + aUid + "/refID"), code);

  // B and C are asked for a code and type A's.
  std::vector<std::string> invitees;
  for (const auto& [player, name] : {std::pair{"b", "Bea"}, std::pair{"c", "Cyd"}}) {
    SCOPED_TRACE(player);
    const json d = joinThroughFacebook(player, std::string(player) + "@ref.test", name, code);
    const std::string uid = d["state"]["NetworkScript"]["me"]["id"];
    ASSERT_FALSE(uid.empty()) << d.dump();
    EXPECT_EQ(d["state"]["NetworkScript"]["inviteID"], aUid);
    EXPECT_FALSE(active(d, "invitePanel")) << d["active"];
    EXPECT_EQ(textsWith(d, "Awarded Cash Tokens for registeration bonus !"), 1) << d["texts"];
    EXPECT_EQ(read("invites/" + code + "/" + uid), (json{{"id", uid}}));
    EXPECT_EQ(read("users/" + uid + "/referredBy"), aUid);
    EXPECT_EQ(number(read("users/" + uid + "/cash")), cashOf(d));
    invitees.push_back(uid);
  }
  const std::string bUid = invitees[0];

  // A opens the referral panel: paid for two, once; opened again in the run, nothing more.
  const RunResult paid = play("a", "referrals",
                              openReferrals() + "click cashClose\nclick refPanelClose\n" +
                                  "click withdrawButton\nclick withdrawPanelClose\n"
                                  "click refButton\nsettle\nwait 1\nsettle\ndump\n");
  std::vector<json> dumps;
  {
    std::istringstream lines(paid.out);
    for (std::string line; std::getline(lines, line);) {
      if (const json j = json::parse(line, nullptr, false); j.is_object() && j.contains("state")) {
        dumps.push_back(j);
      }
    }
  }
  ASSERT_EQ(dumps.size(), 2u) << paid.out;
  const double before = number(a["state"]["NetworkScript"]["myCash"]);
  for (const json& d : dumps) {
    EXPECT_EQ(d["state"]["ZolvaneGameCode"]["inviteItems"], 2);
    EXPECT_DOUBLE_EQ(cashOf(d), before + 200);
  }
  EXPECT_EQ(textsWith(dumps[0], "Awarded Cash Tokens for 2 referrals !"), 1) << dumps[0]["texts"];
  EXPECT_EQ(textsWith(dumps[1], "Awarded Cash Tokens for 2 referrals !"), 0) << dumps[1]["texts"];
  EXPECT_EQ(textsWith(dumps[1], "Invite 2 more friends to get cash reward"), 1);
  for (const std::string& uid : invitees) {
    EXPECT_EQ(read("users/" + aUid + "/invites/" + uid), (json{{"id", uid}}));
  }
  EXPECT_EQ(number(read("users/" + aUid + "/cash")), before + 200);

  // A later run pays nothing more, and the history holds the one payment.
  const json later = lastDump(play("a", "later",
                                   openReferrals() + "click refPanelClose\nclick withdrawButton\n"
                                                     "click historyButton\nsettle\nwait 2\n"
                                                     "settle\ndump\n"));
  EXPECT_DOUBLE_EQ(cashOf(later), before + 200);
  EXPECT_EQ(textsWith(later, "200 cash tokens for 2 referrals. Bal: "), 1) << later["texts"];
  EXPECT_EQ(number(read("users/" + aUid + "/cash")), before + 200);

  // B completes a survey: nothing is paid in the run; the service's side credits it.
  const json bJoined = lastDump(play("b", "look", "dump\n"));
  const RunResult survey =
      play("b", "survey",
           "wait 2\nsettle\nexpect active surveyDialog\nclick surveyDialogButton\n"
           "click preSurveyButton\nexpect active surveyServicePanel\nclick surveyAnswer1\n"
           "click surveyAnswer1\nclick surveyAnswer1\nexpect hidden surveyServicePanel\n"
           "settle\ndump\n");
  const json surveyed = lastDump(survey);
  EXPECT_DOUBLE_EQ(cashOf(surveyed), cashOf(bJoined));
  EXPECT_NE((survey.out + survey.err).find("survey service: credited local-101"), std::string::npos)
      << survey.err;
  EXPECT_EQ(read("surveyCredits/" + bUid + "/local-101"), 10.5);
  EXPECT_EQ(number(read("users/" + bUid + "/pendSurvey")), 10.5);

  // B's next sign-in pays it in.
  const json payday = lastDump(play("b", "payday", "wait 1\nsettle\ndump\n"));
  EXPECT_DOUBLE_EQ(cashOf(payday), cashOf(bJoined) + 10.5);
  EXPECT_EQ(payday["state"]["NetworkScript"]["awardMessage"],
            "Awarded Cash Tokens for completing Survey !");
  EXPECT_EQ(number(read("users/" + bUid + "/cash")), cashOf(bJoined) + 10.5);
  EXPECT_EQ(number(read("users/" + bUid + "/pendSurvey")), 0);
}

TEST_F(ReferralsE2eTest, AnImportedOlderRecordIsCarriedOverAtSignIn) {
  // An account from before records existed: made at the server, no record yet.
  const json key = serverJson("config")["identityApiKey"];
  const auto [made, reply] = runCommand(
      "curl -s -X POST -H 'Content-Type: application/json' " +
      quoted(server->url() + "/v1/accounts:signUp?key=" + key.get<std::string>()) + " -d " +
      quoted(R"({"email": "olga@old.test", "password": "password123", "displayName": "Olga"})"));
  ASSERT_EQ(made, 0) << reply;
  const std::string uid = json::parse(reply, nullptr, false).value("localId", "");
  ASSERT_FALSE(uid.empty()) << reply;
  EXPECT_TRUE(read("users/" + uid).is_null());

  const json older = {
      {"coins", 640},
      {"cash", 320},
      {"name", "olga"},
      {"transactions",
       {{"2019-03-04 10:00:00 Txn ID:7",
         {{"date", "2019/03/04 10:00:00"}, {"info", "Txn: 20 cash tokens from Daily Reward"}}}}},
      {"tournaments", {{"t-old", {{"id", "t-old"}, {"status", "played"}, {"plays", 2}}}}},
      {"invites", {{"uidFriend", {{"id", "uidFriend"}}}}}};
  std::ofstream(dir / "legacy.json") << json{{uid, older}}.dump();
  EXPECT_EQ(serverJson("legacy import " + quoted((dir / "legacy.json").string()))["imported"],
            json::array({uid}));
  EXPECT_EQ(read("legacy/" + uid), older);

  const json d = lastDump(play("olga", "signin",
                               "click loginButton\ntype loginEmailText olga@old.test\n"
                               "type loginPasswordText password123\nclick logInButton\n"
                               "settle 15\nwait 1\nsettle\ndump\n"));
  const json& net = d["state"]["NetworkScript"];
  EXPECT_EQ(net["me"]["id"], uid);
  EXPECT_EQ(net["coins"], 640);
  EXPECT_DOUBLE_EQ(cashOf(d), 320);
  EXPECT_EQ(net["isSecure"], "true");

  EXPECT_TRUE(read("legacy/" + uid).is_null());
  const json record = read("users/" + uid);
  EXPECT_EQ(record["apples"], 640);
  EXPECT_EQ(number(record["cash"]), 320);
  EXPECT_EQ(record["isSecure"], "true");
  EXPECT_EQ(record["transactions"]["2019-03-04 10:00:00 Txn ID:7"],
            older["transactions"]["2019-03-04 10:00:00 Txn ID:7"]);
  EXPECT_EQ(record["tournaments"]["t-old"], older["tournaments"]["t-old"]);
  EXPECT_EQ(record["invites"]["uidFriend"], (json{{"id", "uidFriend"}}));
  // The hand-over entry the first save wrote.
  int handOvers = 0;
  for (const auto& [k, entry] : record["transactions"].items()) {
    handOvers += entry.value("info", "").rfind("Carried over from your older account: 320", 0) == 0;
  }
  EXPECT_EQ(handOvers, 1) << record["transactions"].dump(1);
}

} // namespace
} // namespace zv::e2e
