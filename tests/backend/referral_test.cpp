// Referrals against a real server: the code a new player types on the invite panel, the invite
// it records, the codes new players get, and the inviter's check that lists and pays invites.

#include "backend_fixture.h"

#include "backend/invites.h"
#include "backend/record_values.h"

#include <algorithm>

namespace zv::testing {
namespace {

using Json = nlohmann::json;

class Referral : public BackendFixture {
protected:
  void TearDown() override {
    admin("infoSet", {{"key", "invite_reward"}, {"value", "0"}});
    BackendFixture::TearDown();
  }

  struct Player {
    std::string uid;
    std::string code;
    std::string name;
    std::string mail;
    // The balance a new record starts with.
    float cash = 0;
  };

  // A player signed up through the e-mail dialog of a fresh run, once its code is stored.
  Player inviter(const std::string& who) {
    startGame(config());
    startUp();
    const std::string mail = uniqueEmail(who);
    signUp(uniqueName(who), mail, "password123");
    EXPECT_TRUE(pumpUntil([] {
      return !FruitUI::userID.empty() &&
             stored("users/" + FruitUI::userID + "/refID") == Json(FruitUI::refID);
    })) << "the first save with the code never came back";
    return {FruitUI::userID, FruitUI::refID,
            stored("users/" + FruitUI::userID + "/name").get<std::string>(), mail};
  }

  // A new player signing in through Facebook in a fresh run, up to the panel asking for a code.
  Player invitee(const std::string& who) {
    startGame(config());
    startUp();
    net->openLogInDialog();
    engine->frame();
    pressLogInDialogButton("facebookButton");
    type("chooserEmailText", uniqueEmail(who));
    type("chooserNameText", uniqueName(who));
    click("chooserOkButton");
    EXPECT_TRUE(pumpUntil([&] { return shows("invitePanel"); })) << "no invite panel";
    return {FruitUI::userID, FruitUI::refID, FruitUI::userName, "", NetworkScript::myCash};
  }

  // A new player who enters `code` and has had its first save, with the bonus.
  std::string joinWith(const std::string& who, const std::string& code) {
    const Player p = invitee(who);
    enter(code);
    EXPECT_TRUE(pumpUntil([&] { return bonusStored(p); })) << stored("users/" + p.uid).dump();
    EXPECT_EQ(stored("invites/" + code + "/" + p.uid), (Json{{"id", p.uid}}));
    return p.uid;
  }

  // The inviter signing in again in a run of its own, with the reward the server configures.
  void signInAgain(const Player& p, const std::string& reward) {
    admin("infoSet", {{"key", "invite_reward"}, {"value", reward}});
    startGame(config());
    startUp();
    logIn(p.mail, "password123");
    ASSERT_TRUE(pumpUntil([&] {
      return FruitUI::userID == p.uid && FruitUI::refID == p.code && net->savesWaiting() == 0;
    }));
  }

  // One referral check, to its counter text and the saves it started.
  void check() {
    NetworkScript::inviteLeftMessage.clear();
    net->retreiveInvites();
    ASSERT_TRUE(pumpUntil([] { return !NetworkScript::inviteLeftMessage.empty(); }));
    ASSERT_TRUE(pumpUntil([&] { return net->savesWaiting() == 0; }));
  }

  // An invitee made at the server, not in a game run: an account of the development provider
  // that records its own invite under the inviter's code as the invite panel writes it, with a
  // record the operator writes.
  static std::string inviteeAtServer(const std::string& who, const Player& inviter, double cash) {
    const std::string key = server->config()["identityApiKey"];
    const auto [made, idp] =
        send("POST", "/dev-idp/facebook", {{"email", uniqueEmail(who)}, {"displayName", who}});
    EXPECT_EQ(made, 200) << idp.dump();
    const auto [signedIn, session] =
        send("POST", "/v1/accounts:signInWithIdp?key=" + key,
             {{"providerId", "facebook.com"}, {"providerToken", idp.value("providerToken", "")}});
    EXPECT_EQ(signedIn, 200) << session.dump();
    const std::string uid = session.value("localId", "");
    const auto [wrote, reply] = send("PATCH", "/db/main/.json",
                                     {{"invites/" + inviter.code + "/" + uid + "/id", uid},
                                      {"users/" + uid + "/referredBy", inviter.uid}},
                                     session.value("idToken", ""));
    EXPECT_EQ(wrote, 200) << reply.dump();
    admin("userSet", {{"uid", uid}, {"key", "name"}, {"value", who}});
    admin("userSet", {{"uid", uid}, {"key", "cash"}, {"value", cash}});
    return uid;
  }

  // An inviter from before the ledger whose record already lists one paid-for invitee per
  // balance in `paidBalances`, and two invitees not paid for yet.
  Player inviterWithPaidInvites(const std::string& who, const std::vector<double>& paidBalances) {
    Player p;
    p.mail = uniqueEmail(who);
    p.name = uniqueName(who);
    p.uid = accountWithoutRecord(p.mail, p.name);
    p.code = backend::referralCode(p.name, p.uid);
    p.cash = 50;
    for (const auto& [key, value] : {std::pair<std::string, Json>{"name", p.name},
                                     {"id", p.uid},
                                     {"refID", p.code},
                                     {"cash", p.cash},
                                     {"score", 0},
                                     {"games", 0}}) {
      admin("userSet", {{"uid", p.uid}, {"key", key}, {"value", value}});
    }
    Json paid = Json::object();
    for (std::size_t i = 0; i < paidBalances.size(); ++i) {
      const std::string id = inviteeAtServer(who + "p" + std::to_string(i), p, paidBalances[i]);
      paid[id] = {{"id", id}};
    }
    admin("userSet", {{"uid", p.uid}, {"key", "invites"}, {"value", paid}});
    for (const char* unpaid : {"u1", "u2"}) {
      inviteeAtServer(who + unpaid, p, 0);
    }
    return p;
  }

  // What the inviter is paid per invite for its two unpaid ones at a configured reward of 100,
  // its paid-for invitees holding `paidBalances`.
  float rewardPerInvite(const std::vector<double>& paidBalances) {
    const Player a = inviterWithPaidInvites("tier", paidBalances);
    signInAgain(a, "100");
    const float cash = NetworkScript::myCash;
    check();
    EXPECT_TRUE(noticeShows("Awarded Cash Tokens for 2 referrals !"));
    EXPECT_TRUE(pumpUntil([&] { return net->savesWaiting() == 0; }));
    EXPECT_EQ(NetworkScript::inviteTokens.size(), paidBalances.size());
    const float paid = NetworkScript::myCash - cash;
    EXPECT_EQ(backend::numberOf<double>(stored("users/" + a.uid + "/cash")), double(a.cash + paid))
        << "the server took the save that pays";
    // The server's view started from the record before the check marked the two.
    EXPECT_EQ(stored("ledger/" + a.uid + "/invitesPaid"), Json(paidBalances.size() + 2));
    return paid / 2;
  }

  static bool bonusStored(const Player& p) {
    return backend::numberOf<double>(stored("users/" + p.uid + "/cash")) == p.cash + 300.0;
  }

  static std::vector<std::string> rows(const std::string& paid) {
    std::vector<std::string> ids;
    for (const User& u : NetworkScript::invites) {
      if (u.email == paid) {
        ids.push_back(u.id);
      }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // What the typed code does once the lookup and the write have answered.
  void enter(const std::string& typed) {
    type("inviteText", typed);
    click("inviteConfirm");
    pumpUntil([&] { return !net->close && !shows("loadPanel"); }, 10);
    // The half-second pass that closes the panels.
    pumpUntil([] { return false; }, 0.7);
  }

  static std::string upper(std::string s) {
    for (char& c : s) {
      c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
  }
};

TEST_F(Referral, RefusedCodesWriteNothingAndKeepThePanel) {
  const Player a = inviter("refa");
  const Player b = invitee("refb");
  ASSERT_FALSE(b.code.empty());
  struct Case {
    std::string typed;
    std::string notice;
  };
  const Case cases[] = {
      {"  ", "No Invite? Close the dialog"},
      {" " + upper(b.code) + " ", "You cannot use your own refferal code"},
      {a.code + "zz", "User not found, ensure the referral code is correct"},
      // Cleaned before the lookup, never used raw as a path.
      {"../" + a.code + "zz", "User not found, ensure the referral code is correct"},
  };
  for (const auto& c : cases) {
    logs.clear();
    enter(c.typed);
    EXPECT_TRUE(logged(c.notice)) << "'" << c.typed << "'";
    EXPECT_TRUE(shows("invitePanel")) << "'" << c.typed << "'";
  }
  EXPECT_TRUE(stored("invites/" + b.code).is_null());
  EXPECT_TRUE(stored("invites/" + a.code).is_null());
  EXPECT_TRUE(stored("users/" + b.uid + "/referredBy").is_null());
  EXPECT_EQ(NetworkScript::myCash, b.cash) << "no bonus before the panel closes";

  // Closing without a code pays the same bonus, once.
  click("invitePanelClose");
  EXPECT_FALSE(shows("invitePanel"));
  EXPECT_TRUE(noticeShows("Awarded Cash Tokens for registeration bonus !"));
  ASSERT_TRUE(pumpUntil([&] { return bonusStored(b); })) << stored("users/" + b.uid).dump();
  EXPECT_TRUE(stored("users/" + b.uid + "/referredBy").is_null() ||
              stored("users/" + b.uid + "/referredBy") == Json(""));
}

TEST_F(Referral, TypedCodeWithBlanksAndCapitalsRecordsTheInvite) {
  const Player a = inviter("refc");
  const Player b = invitee("refd");
  enter(" " + upper(a.code) + " ");
  EXPECT_TRUE(logged("You were invited by " + a.name));
  EXPECT_FALSE(shows("invitePanel"));
  EXPECT_EQ(stored("invites/" + a.code + "/" + b.uid), (Json{{"id", b.uid}}));
  EXPECT_EQ(stored("users/" + b.uid + "/referredBy"), Json(a.uid));
  EXPECT_EQ(net->inviteID, a.uid);
  // Closed by the lookup: the registration bonus follows, once, and the save keeps the inviter.
  ASSERT_TRUE(pumpUntil([&] { return bonusStored(b); })) << stored("users/" + b.uid).dump();
  EXPECT_EQ(NetworkScript::myCash, b.cash + 300);
  EXPECT_EQ(stored("users/" + b.uid + "/referredBy"), Json(a.uid));
  EXPECT_EQ(count("Awarded Cash Tokens for registeration bonus !"), 1);
}

// A code another player holds already is made free with digits; the rule's code otherwise.
TEST_F(Referral, ATakenCodeGetsDigits) {
  const Player a = inviter("refe");
  EXPECT_EQ(a.code, backend::referralCode(a.name, a.uid));
  // Another record, found first, that holds the same code.
  admin("userSet", {{"uid", "0000taken"}, {"key", "refID"}, {"value", a.code}});
  net->generateRefID();
  ASSERT_TRUE(pumpUntil([&] { return FruitUI::refID != a.code; }, 10));
  EXPECT_EQ(FruitUI::refID, a.code + "1");
  EXPECT_EQ(NetworkScript::me.refID, a.code + "1");
}

// An invitee whose record names another inviter is no invite of this one; one valid invite is
// not enough to be paid.
TEST_F(Referral, OneValidInviteIsListedUnpaidAndOthersAreNotListed) {
  const Player a = inviter("refg");
  const Player x = inviter("refh");
  const std::string b = joinWith("refi", a.code);
  const std::string d = joinWith("refj", a.code);
  admin("userSet", {{"uid", d}, {"key", "referredBy"}, {"value", x.uid}});
  signInAgain(a, "100");
  const float cash = NetworkScript::myCash;
  // Through the "EARN MORE!" panel, as a player opens it.
  ui->openFreeCashPanel();
  engine->frame();
  click("refButton");
  EXPECT_FALSE(shows("freeCashPanel"));
  EXPECT_EQ(textOf("refText"), a.code);
  ASSERT_TRUE(pumpUntil([] { return ZolvaneGameCode::inviteItems.size() == 1; }));
  ASSERT_TRUE(pumpUntil([&] { return net->savesWaiting() == 0 && NetworkScript::state.empty(); }));
  EXPECT_EQ(rows("no"), std::vector<std::string>{b});
  EXPECT_TRUE(rows("yes").empty());
  EXPECT_EQ(NetworkScript::inviteLeftMessage, "Invite 1 more friends to get cash reward");
  ASSERT_TRUE(pumpUntil([] {
    return FruitUI::instance()->inviteLeftText->text == "Invite 1 more friends to get cash reward";
  }));
  // The row: its place, the invitee's name and the star of an invite still to be paid.
  GameObject* row = ZolvaneGameCode::inviteItems[0];
  EXPECT_EQ(row->findChild("refChildIndex")->get<Text>()->text, "1");
  EXPECT_EQ(row->findChild("refChildName")->get<Text>()->text,
            stored("users/" + b + "/name").get<std::string>());
  EXPECT_TRUE(row->findChild("refChildStar")->activeSelf());
  EXPECT_EQ(NetworkScript::myCash, cash);
  EXPECT_TRUE(stored("users/" + a.uid + "/invites").is_null());

  click("inviteFriendButton");
  EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [&](const std::string& l) {
    return l.rfind("share text: Hey, So I just recently started playing", 0) == 0 &&
           l.find("Use my code '" + a.code + "' to get rewards.\n\n") != std::string::npos;
  }));
}

TEST_F(Referral, TwoUnpaidInvitesArePaidOnceInTheRun) {
  const Player a = inviter("refk");
  const std::string b = joinWith("refl", a.code);
  const std::string c = joinWith("refm", a.code);
  signInAgain(a, "100");
  const float cash = NetworkScript::myCash;
  check();
  EXPECT_TRUE(noticeShows("Awarded Cash Tokens for 2 referrals !"));
  ASSERT_TRUE(pumpUntil([&] { return net->savesWaiting() == 0; }));
  EXPECT_EQ(NetworkScript::myCash, cash + 200);
  EXPECT_EQ(rows("no"), (std::vector<std::string>{std::min(b, c), std::max(b, c)}));
  EXPECT_EQ(NetworkScript::inviteLeftMessage, "Invite 2 more friends to get cash reward");
  // Marked on the server, and the save that pays them was taken.
  EXPECT_EQ(stored("users/" + a.uid + "/invites/" + b), (Json{{"id", b}}));
  EXPECT_EQ(stored("users/" + a.uid + "/invites/" + c), (Json{{"id", c}}));
  EXPECT_EQ(backend::numberOf<double>(stored("users/" + a.uid + "/cash")), cash + 200.0);

  // The next check of the run shows both as paid and pays nothing.
  check();
  EXPECT_TRUE(rows("no").empty());
  EXPECT_EQ(rows("yes").size(), 2u);
  // Time for a call and a save that should not come.
  pumpUntil([] { return false; }, 1.5);
  EXPECT_EQ(count("uploadInvites: " + Json{{"count", 2}, {"saved", true}, {"skipped", 0}}.dump()),
            1);
  EXPECT_EQ(count("Awarded Cash Tokens for 2 referrals !"), 1);
  EXPECT_EQ(NetworkScript::myCash, cash + 200);
}

// The average balance of the paid-for invitees sets the reward only once more than 50 are known.
TEST_F(Referral, PastFiftyPaidInvitesTheirAverageBalanceSetsTheReward) {
  struct Case {
    const char* what;
    std::size_t paid;
    float reward;
  };
  for (const Case& c : {Case{"50 paid: as configured", 50, 100}, Case{"51 paid", 51, 150}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rewardPerInvite(std::vector<double>(c.paid, 800)), c.reward);
    EXPECT_EQ(NetworkScript::inviteReward, c.reward);
  }
}

// A balance counts up to 9000: 12000 and fifty of 800 average 960.8 (150 each), not 1019.6.
TEST_F(Referral, APaidInviteeBalanceCountsAtMost9000) {
  std::vector<double> balances(50, 800);
  balances.push_back(12000);
  EXPECT_EQ(rewardPerInvite(balances), 150);
  EXPECT_EQ(
      std::count(NetworkScript::inviteTokens.begin(), NetworkScript::inviteTokens.end(), 9000), 1);
  EXPECT_EQ(
      *std::max_element(NetworkScript::inviteTokens.begin(), NetworkScript::inviteTokens.end()),
      9000);
}

} // namespace
} // namespace zv::testing
