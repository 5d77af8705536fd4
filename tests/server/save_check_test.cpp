// Saves against the real server: honest play passes, forged rises are refused and flagged, and a
// pay-out request is filed once, only when its tokens are taken.
#include "saves.h"

#include <cstdio>
#include <thread>

namespace zv::server::testing {
namespace {

// Each test plays a client that keeps its own totals, changes them and sends the whole state as a
// save; the server decides whether the rise can be explained. The tests compare the reply's status
// with the stored player record, the flag entry and the pay-out queue. A registered player starts
// from 305 cash tokens and 500 apples, and most expected numbers build on these. The info line
// sent with a save names the source of a cash credit, and the test clock is moved forward to give
// play its time. The client's state is not rolled back when a save is refused, so a test that goes
// on must restore it itself.
TEST_F(SaveChecks, AnHonestPlayersSavesAllPass) {
  Game g = registered("honest@example.com");
  g.state["apples"] = 550; // the daily reward of day 1: 50 coins
  ASSERT_EQ(save(g).status, 200);

  // Coins go to apples and tokens to both money and cash: apples 550 to 556, greenApples 0 to 2,
  // money 0 to 2, cash 305 to 307.
  playGame(g, 90, 6, 2, 2, 31);
  ASSERT_EQ(save(g).status, 200) << "after a game with pick-ups";
  advance(60); // a boss beaten mid-game saves
  // Pick-ups may be saved without a finished game: "games" stays at 1 here.
  add(g, "apples", 9);
  add(g, "money", 1);
  add(g, "cash", 1);
  ASSERT_EQ(save(g).status, 200) << "after a passed stage";
  playGame(g, 40, 3, 1, 0, 58);
  ASSERT_EQ(save(g).status, 200) << "after a game with a new best";

  advance(20);
  ASSERT_EQ(giveCash(g, 200, " from Fortune Wheel!").status, 200) << "a wheel spin's cash";
  advance(20);
  add(g, "apples", 100);
  ASSERT_EQ(save(g).status, 200) << "a wheel spin's coins";
  advance(20);
  // The same source with a comma after it must be recognised as well.
  ASSERT_EQ(giveCash(g, 50, " from Fortune Wheel!,").status, 200);
  advance(30);
  add(g, "apples", 25);
  ASSERT_EQ(save(g).status, 200) << "a coin video";
  advance(30);
  add(g, "greenApples", 5);
  add(g, "watched", 1);
  ASSERT_EQ(save(g).status, 200) << "a green-apple video";
  add(g, "apples", -250);
  ASSERT_EQ(save(g).status, 200) << "a spear bought in the market";

  // A tournament game: the fee, the targets hit, the prize, then the game is counted.
  json joined = {{"id", "t_target_1"}, {"stat", "none"}, {"plays", 1}};
  ASSERT_EQ(
      as(g.user).send("POST", "/functions/uploadTournaments", json{{"data", joined}}.dump()).status,
      200);
  // The fee is saved before the prize is claimed, so the balance is seen to fall first.
  add(g, "apples", -80);
  ASSERT_EQ(save(g).status, 200);
  advance(45);
  add(g, "apples", 5);
  ASSERT_EQ(giveCash(g, 3, " for Tournament 'sharp shooter'").status, 200);
  // A score of 18 leaves the best at 58, so this save raises just the number of games.
  playGame(g, 1, 0, 0, 0, 18);
  ASSERT_EQ(save(g).status, 200);

  // The next day: the day's counters start again and reward day 2 pays 50 cash tokens.
  advance(86400);
  // ID tokens last an hour and the clock has just moved a whole day, so the next request needs a
  // new one.
  renew(g.user);
  // Fewer money and greenApples than the record holds are accepted here together with the new day
  // number.
  g.state["today"] = 8;
  g.state["money"] = 0;
  g.state["greenApples"] = 0;
  g.state["rewardDayXY"] = 2;
  ASSERT_EQ(save(g).status, 200) << "first save of the day";
  ASSERT_EQ(giveCash(g, 50, " from Daily Reward").status, 200) << "the daily reward";

  // A prize the server awarded is paid in once; the save after sends 0, the next 5.
  const double balance = g.state["cash"].get<double>();
  creditFromServer(g.user.uid, "pendingCash", 10000 - balance);
  g.state["pendingCash"] = 0;
  ASSERT_EQ(giveCash(g, 10000 - balance, " for winning competition").status, 200);
  EXPECT_EQ(record(g.user)["pendingCash"], 0);
  // A rise from 0 to 5 passes without a new award, while the forgery test below has a rise to 50
  // refused.
  g.state["pendingCash"] = 5;
  ASSERT_EQ(save(g).status, 200);
  ASSERT_EQ(g.state["cash"], 10000);

  // A cash-out of all 10000 tokens leaves 5, not 0.
  const std::string request =
      "Withdrawal of 10000 by " + g.user.uid + " to Acct: amy@pay.example  - Bal: 5";
  // The lower balance, the cash-out total and the request text must travel in one save; the
  // pay-out is filed when they agree.
  g.state["cash"] = 5;
  g.state["cashx_out"] = 10000;
  g.state["info2"] = request;
  ASSERT_EQ(
      save(g, "2021-03-08 10:00:00 (Withdraw) Txn ID:4321", "Withdrawal of 10000. Bal: 5").status,
      200)
      << "a cash-out";
  advance(30);
  playGame(g, 60, 4, 1, 0, 20);
  ASSERT_EQ(save(g).status, 200) << "a later save of the run sends the request again";

  json payouts = committed({"payouts"});
  // Two saves carried the request text, the cash-out and the game after it, yet one entry is
  // filed.
  ASSERT_EQ(payouts.size(), 1u) << payouts.dump();
  const json entry = payouts.begin().value();
  EXPECT_EQ(entry["request"], request);
  EXPECT_EQ(entry["amount"], 10000);
  EXPECT_EQ(entry["uid"], g.user.uid);
  // The address is taken out of the request text, from between "Acct: " and the balance.
  EXPECT_EQ(entry["address"], "amy@pay.example");
  EXPECT_EQ(entry["balance"], 5);
  EXPECT_EQ(entry["status"], "pending");
  // This is the save's "date" field, not the day in the transaction key, which is 2021-03-08.
  EXPECT_EQ(entry["date"], "2021/03/07 10:00:00");

  json rec = record(g.user);
  for (const char* key : {"cash", "apples", "money", "score", "games", "cashx_out"}) {
    EXPECT_EQ(rec[key], g.state[key]) << key;
  }
  // The record keeps the client's greenApples under another key, so it can't join the loop above.
  EXPECT_EQ(rec["greenXApples"], g.state["greenApples"]);
  EXPECT_TRUE(flagged(g.user.uid).is_null()) << flagged(g.user.uid).dump();
  EXPECT_EQ(committed({"ledger", g.user.uid})["cash"], 5);
}

TEST_F(SaveChecks, EachForgedRiseIsRefusedFlaggedAndLeavesTheRecord) {
  Game g = registered("forger@example.com");
  playGame(g, 90, 6, 2, 2, 31);
  ASSERT_EQ(save(g).status, 200);
  json joined = {{"id", "t_target_1"}, {"stat", "none"}, {"plays", 1}};
  ASSERT_EQ(
      as(g.user).send("POST", "/functions/uploadTournaments", json{{"data", joined}}.dump()).status,
      200);
  advance(40);
  ASSERT_EQ(giveCash(g, 3, " for Tournament 'sharp shooter'").status, 200);
  // The state each case starts from: cash 310, money 2, apples 506, greenApples 2, score 31 and
  // one game.
  const json honest = g.state;

  struct Case {
    const char* what;
    const char* field;
    json change;       // fields that differ from the honest state
    // When above 0 the case is sent through giveCash with the reason below; otherwise the changed
    // state goes out as an ordinary save.
    double credit = 0; // a credit entry of this many tokens, added to the cash
    std::string reason = "";
  };
  // Some cases are consistent in themselves and must still fail: money 502 with cash 810 raises
  // both by 500, and apples 6506 is a rise of 6000. The score of 99000 comes with a second game,
  // so its size is what gets refused, while the score of 500 comes without one. The tournament
  // prize of 3 was already paid once above.
  const std::vector<Case> cases = {
      {"cash from nowhere", "cash", {{"cash", 1e6}}},
      {"a billion cash tokens", "cash", {{"cash", 1e9}}},
      {"daily cash on a coin day", "cash", {}, 400, " from Daily Reward"},
      {"the registration bonus twice", "cash", {}, 300, " for  registeration bonus"},
      {"a wheel prize it does not have", "cash", {}, 1000, " from Fortune Wheel!"},
      {"a tournament prize twice", "cash", {}, 3, " for Tournament 'sharp shooter'"},
      {"a prize of a tournament not joined", "cash", {}, 2, " for Tournament 'beat the clock'"},
      {"referrals without invites", "cash", {}, 1, " for 2 referrals"},
      {"a competition prize not awarded", "cash", {}, 100, " for winning competition"},
      {"a survey reward not recorded", "cash", {}, 50, " for completing Survey"},
      {"tokens beyond what play places", "money", {{"money", 502}, {"cash", 810}}},
      {"a billion apples", "apples", {{"apples", 1000000000}}},
      {"apples beyond a day's awards", "apples", {{"apples", 6506}}},
      {"green apples from nowhere", "greenApples", {{"greenApples", 100000}}},
      {"a score above 98999", "score", {{"score", 99000}, {"games", 2}}},
      {"a best score with no game", "score", {{"score", 500}}},
      {"games jumping", "games", {{"games", 1000}}},
      {"a prize credit raised by the client", "pendingCash", {{"pendingCash", 50}}},
      {"a survey credit raised by the client", "pendSurvey", {{"pendSurvey", 500}}},
      {"cash-out total without a pay-out", "cashx_out", {{"cashx_out", 10000}}},
  };
  const json before = record(g.user);
  int refusals = 0;
  for (const auto& c : cases) {
    advance(10);
    // Undoes the previous case, since giveCash and update both leave the refused values in the
    // state.
    g.state = honest;
    // A case written with {} holds null, and update throws on anything that is not an object.
    if (c.change.is_object()) {
      g.state.update(c.change);
    }
    Reply r = c.credit > 0 ? giveCash(g, c.credit, c.reason) : save(g);
    EXPECT_EQ(r.status, 403) << c.what << ": " << r.raw;
    EXPECT_EQ(record(g.user), before) << c.what;
    const json f = flagged(g.user.uid);
    EXPECT_EQ(f["field"], c.field) << c.what << ": " << f.dump();
    // The count runs on over all cases, so it also shows that every refused save was counted
    // exactly once.
    EXPECT_EQ(f["refusals"], ++refusals) << c.what;
  }
  EXPECT_EQ(flagged(g.user.uid)["uid"], g.user.uid);
  EXPECT_EQ(flagged(g.user.uid)["name"], "amy");

  g.state = honest;
  advance(10);
  EXPECT_EQ(save(g).status, 200) << "the honest state still saves";
}

TEST_F(SaveChecks, MalformedFieldsAre400sThatNameTheField) {
  Game g = registered("malformed@example.com");
  const json before = record(g.user);
  // NaN, the infinities and 1e400 are sent as text because JSON numbers can't carry them.
  // 2147483648 is one more than a signed 32-bit integer holds, and 3e9 is beyond it too.
  const std::vector<std::pair<const char*, json>> cases = {
      {"apples", -1},
      {"cash", -1e18},
      {"cash", "NaN"},
      {"cash", "Infinity"},
      {"pendingCash", "-inf"},
      {"greenApples", "many"},
      {"score", "12abc"},
      {"money", " 3"},
      {"games", 12.5},
      {"apples", 1e300},
      {"cash", "1e400"},
      {"watched", 2147483648.0},
      {"cashx_out", 3e9},
      {"today", 40},
      {"b_strike", 32},
      {"name", 12},
      {"info2", json::array({"x"})},
  };
  for (const auto& [name, value] : cases) {
    json data = g.state;
    data[name] = value;
    // Sent directly rather than through save(), which reads money and cash as numbers to build its
    // info line and would throw on the text values.
    Reply r = send(g.user, data);
    EXPECT_EQ(r.status, 400) << name << " = " << value.dump() << ": " << r.raw;
    // The quotes are part of the search, so an error about "cashx_out" doesn't pass for one about
    // "cash".
    EXPECT_NE(r.body.value("error", "").find(std::string("\"") + name + "\""), std::string::npos)
        << r.raw;
  }
  EXPECT_EQ(record(g.user), before);
  EXPECT_TRUE(flagged(g.user.uid).is_null()) << "bad input is not a forgery";
}

// The player holds 10005 tokens: 305 from the first save and 9700 of a prize paid in.
class Withdrawals : public SaveChecks {
protected:
  void SetUp() override {
    // The base class comes first, because the calls below need its running server.
    SaveChecks::SetUp();
    g = registered("payout@example.com");
    creditFromServer(g.user.uid, "pendingCash", 9700);
    ASSERT_EQ(giveCash(g, 9700, " for winning competition").status, 200);
    request = "Withdrawal of 10000 by " + g.user.uid + " to Acct: amy@pay.example  - Bal: 5";
  }
  // The queue's entries of the player.
  json payouts() {
    // Starts as an array, so a missing queue gives size 0 and the entries can be indexed.
    json mine = json::array();
    const json all = committed({"payouts"});
    if (all.is_object()) {
      for (const auto& e : all) {
        // The queue is shared by all players, and one test files requests for two of them.
        if (e.value("uid", "") == g.user.uid) {
          mine.push_back(e);
        }
      }
    }
    return mine;
  }
  json withdrawal(double cash, const std::string& text) {
    // Works on a copy: g keeps its 10005 tokens, and the same arguments build the same payload
    // again.
    json data = g.state;
    data["cash"] = cash;
    // Fixed at 10000 whatever the cash and text say, so the cases below can make them disagree.
    data["cashx_out"] = 10000;
    data["info2"] = text;
    data["childDate"] = "2021-03-07 12:00:00 (Withdraw) Txn ID:4321";
    data["date"] = "2021/03/07 12:00:00";
    data["info"] = "Withdrawal of 10000. Bal: " + amountText(cash);
    return data;
  }
  Game g;
  std::string request;
};

TEST_F(Withdrawals, OneRequestIsFiledOnceWhateverTheRetriesOrRaces) {
  // Twice, then twenty at once; and twenty at once with none before, all racing to be first.
  for (int sequential : {2, 0}) {
    if (sequential == 0) {
      // A new player for the second round, because the first one's request is already filed. The
      // set-up is repeated since both g and the request text depend on the uid.
      g = registered("race@example.com");
      creditFromServer(g.user.uid, "pendingCash", 9700);
      ASSERT_EQ(giveCash(g, 9700, " for winning competition").status, 200);
      request = "Withdrawal of 10000 by " + g.user.uid + " to Acct: amy@pay.example  - Bal: 5";
    }
    const json data = withdrawal(5, request);
    for (int i = 0; i < sequential; ++i) {
      ASSERT_EQ(send(g.user, data).status, 200);
    }
    // Sized before the threads start, so each can write its own element without a lock or a
    // reallocation.
    std::vector<int> statuses(20, 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < statuses.size(); ++i) {
      // The index is captured by value because the loop goes on changing it; the rest is captured
      // by reference and outlives the threads, which are joined below.
      threads.emplace_back([&, i] { statuses[i] = send(g.user, data).status; });
    }
    for (auto& t : threads) {
      t.join();
    }
    for (int s : statuses) {
      // The senders that lose the race get 200 as well, so a client repeating its request sees
      // success and not an error.
      EXPECT_EQ(s, 200);
    }
    const json mine = payouts();
    ASSERT_EQ(mine.size(), 1u) << sequential << ": " << mine.dump(2);
    EXPECT_EQ(mine[0]["request"], request);
    EXPECT_EQ(mine[0]["amount"], 10000);
    EXPECT_EQ(record(g.user)["cash"], 5);
  }
}

TEST_F(Withdrawals, ARequestWithoutItsTokensTakenFilesNothing) {
  // The request text goes out with the full 10005 tokens still in the balance. The save itself is
  // stored, and the refusal is reported in the reply's payout part.
  json kept = g.state;
  kept["info2"] = request;
  Reply untouched = send(g.user, kept);
  EXPECT_EQ(untouched.status, 200) << "the balance is untouched: nothing to pay out";
  EXPECT_TRUE(untouched.body["result"]["payout"].contains("refused")) << untouched.raw;

  struct Case {
    const char* what;
    double cash;
    std::string text;
  };
  // The record holds 10005, so a valid request for 10000 must leave 5. The first case takes just
  // 5000. The others do leave 5, but their text asks for 10005, names someone other than the
  // sender, or is no request.
  const std::vector<Case> cases = {
      {"half the tokens", 5005, request},
      {"an amount no button offers", 5,
       "Withdrawal of 10005 by " + g.user.uid + " to Acct: amy@pay.example  - Bal: 0"},
      {"another player's request", 5,
       "Withdrawal of 10000 by someone to Acct: x@pay.example  - Bal: 5"},
      {"no request at all", 5, "thanks"},
  };
  for (const auto& c : cases) {
    Reply r = send(g.user, withdrawal(c.cash, c.text));
    EXPECT_EQ(r.status, 409) << c.what << ": " << r.raw;
  }
  // Checks the whole queue and not payouts(), so an entry filed under another uid would be noticed
  // too.
  EXPECT_TRUE(committed({"payouts"}).is_null()) << committed({"payouts"}).dump(2);
  EXPECT_EQ(record(g.user)["cash"], 10005);
  EXPECT_TRUE(flagged(g.user.uid).is_null()) << "cash going down is no forgery";
}

TEST_F(SaveChecks, AnOlderSaveArrivingLateIsNotStored) {
  Game g = registered("late@example.com");
  const json older = g.state;
  advance(20);
  ASSERT_EQ(giveCash(g, 200, " from Fortune Wheel!").status, 200);
  // Goes back to 305 tokens after 505 were stored. The save must get a 409 and not bring the lower
  // balance back.
  g.state = older;
  Reply r = save(g);
  EXPECT_EQ(r.status, 409) << r.raw;
  EXPECT_EQ(record(g.user)["cash"], 505);
  EXPECT_TRUE(flagged(g.user.uid).is_null());
}

TEST_F(SaveChecks, ReferralsPayForValidUnpaidInvitesOnce) {
  Game inviter = registered("inviter@example.com");
  std::vector<std::string> invitees;
  for (const char* email : {"friend1@example.com", "friend2@example.com", "friend3@example.com"}) {
    Game friendGame = registered(email);
    // The first two record their invite; the third names someone else as referrer.
    if (invitees.size() < 2) {
      const std::string& id = friendGame.user.uid;
      // One PATCH at the root writes two paths together: the entry under the inviter's referral
      // code and the friend's own referredBy.
      const json accept = {
          {"invites/" + inviter.state["refID"].get<std::string>() + "/" + id, {{"id", id}}},
          {"users/" + id + "/referredBy", inviter.user.uid}};
      ASSERT_EQ(as(friendGame.user).send("PATCH", "/db/main/.json", accept.dump()).status, 200);
    } else {
      friendGame.state["referredBy"] = "someone";
    }
    advance(5);
    ASSERT_EQ(save(friendGame).status, 200);
    invitees.push_back(friendGame.user.uid);
  }
  json used = json::object();
  for (const auto& id : invitees) {
    // The third friend is listed too, so the claim for three is refused by the server's check and
    // not for a missing name.
    used[id] = {{"id", id}};
  }
  ASSERT_EQ(
      as(inviter.user)
          .send("POST", "/functions/uploadInvites", json{{"data", {{"json", used.dump()}}}}.dump())
          .status,
      200);
  advance(5);
  Reply three = giveCash(inviter, 1.5, " for 3 referrals");
  EXPECT_EQ(three.status, 403) << "one invitee names another referrer: " << three.raw;
  // giveCash had raised the local cash to 306.5 before the refusal. Without taking the 1.5 back,
  // the next claim of 1 would show up as a rise of 2.5.
  add(inviter, "cash", -1.5);
  EXPECT_EQ(giveCash(inviter, 1, " for 2 referrals").status, 200) << "0.5 each, as info says";
  advance(5);
  EXPECT_EQ(giveCash(inviter, 1, " for 2 referrals").status, 403) << "already paid for";
}

// A "top" game that cannot start gives its fee back in an entry of its own: taken beyond the
// day's awards only as a fee of a joined "top" tournament that left the balance, once.
TEST_F(SaveChecks, ATopFeeComesBackOnlyWhenTakenForThatTournamentAndOnce) {
  // Says whether the lower balance is ever saved and on which side of the join; the server must
  // accept both sides.
  enum class Fee { Unsaved, SavedAfterJoin, SavedBeforeJoin };
  struct Case {
    const char* what;
    bool joined;
    Fee fee;
    int amount;
    const char* name;
    int claims;
    int status; // of the last claim
  };
  const Case cases[] = {
      {"saved after the join", true, Fee::SavedAfterJoin, 100, "top ten", 1, 200},
      {"saved before the join", true, Fee::SavedBeforeJoin, 100, "top ten", 1, 200},
      {"given back a second time", true, Fee::SavedAfterJoin, 100, "top ten", 2, 403},
      {"never joined", false, Fee::SavedAfterJoin, 100, "top ten", 1, 403},
      {"never taken from the balance", true, Fee::Unsaved, 100, "top ten", 1, 403},
      {"more than the fee", true, Fee::SavedAfterJoin, 200, "top ten", 1, 403},
      {"another tournament's name", true, Fee::SavedAfterJoin, 100, "sharp shooter", 1, 403},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new account for each case, so that spent awards and returned fees don't carry over.
    Game g = registered("fee" + std::to_string(++n) + "@example.com");
    // Today's awards spent: the claim's own save explains no more than 60 pick-ups.
    advance(60);
    // From 500 to 5560 apples. Paying the fee leaves 5460, and a good claim brings back exactly
    // 5560.
    add(g, "apples", 5060);
    ASSERT_EQ(save(g).status, 200) << c.what;
    auto payFee = [&] {
      add(g, "apples", -100);
      ASSERT_EQ(save(g).status, 200) << c.what;
    };
    if (c.fee == Fee::SavedBeforeJoin) {
      payFee();
    }
    if (c.joined) {
      const json joined = {{"id", "t_top_1"}, {"stat", "none"}, {"plays", 1}};
      ASSERT_EQ(as(g.user)
                    .send("POST", "/functions/uploadTournaments", json{{"data", joined}}.dump())
                    .status,
                200)
          << c.what;
    }
    if (c.fee == Fee::SavedAfterJoin) {
      payFee();
    }
    Reply last;
    for (int i = 0; i < c.claims; ++i) {
      const json before = record(g.user)["apples"];
      // The local apples rise on every claim. The second of two claims sends 5660 against a record
      // of 5560, with no fee left to explain it.
      add(g, "apples", c.amount);
      // txnKey gives each claim a new number, so the second is a claim of its own and not a resend
      // of the first.
      last = save(g, txnKey(g),
                  std::to_string(c.amount) + " Apples given back: Tournament '" + c.name +
                      "' could not start");
      if (last.status != 200) {
        EXPECT_EQ(record(g.user)["apples"], before) << c.what;
      }
    }
    EXPECT_EQ(last.status, c.status) << c.what << ": " << last.raw;
    if (c.status == 200) {
      EXPECT_EQ(record(g.user)["apples"], 5560) << c.what;
    }
  }
}

TEST_F(SaveChecks, OperatorsListFlaggedPlayersAsATableOrJson) {
  // Runs the command through the shell and returns its standard output. An exit code other than 0
  // fails the test, so listing nobody must succeed as well.
  auto run = [&](const std::string& args) {
    std::string command = std::string(ZV_SERVER_EXE) + " --data " + dir.path.string() + " " + args;
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buf[4096];
      std::size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        // fread adds no terminating zero, so the length has to be passed.
        out.append(buf, n);
      }
      EXPECT_EQ(pclose(p), 0) << command;
    }
    return out;
  };
  EXPECT_EQ(run("users flagged"), "no flagged players\n");

  Game g = registered("listed@example.com");
  // A rise from 305 to a million without a source creates the one flag that the listings must
  // show.
  g.state["cash"] = 1e6;
  ASSERT_EQ(save(g).status, 403);

  const std::string table = run("users flagged");
  // rfind with position 0 can match only at the start, so the table must begin with its heading.
  EXPECT_EQ(table.rfind("UID", 0), 0u) << table;
  EXPECT_NE(table.find(g.user.uid), std::string::npos) << table;
  EXPECT_NE(table.find("\"cash\" rose from 305"), std::string::npos) << table;

  // With exceptions off, bad output gives a value that is not an array, and the next line reports
  // it instead of the test ending in a throw.
  json listed = json::parse(run("users flagged --json"), nullptr, false);
  ASSERT_TRUE(listed.is_array()) << listed.dump();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["uid"], g.user.uid);
  EXPECT_EQ(listed[0]["name"], "amy");
  EXPECT_EQ(listed[0]["refusals"], 1);
  EXPECT_EQ(listed[0]["field"], "cash");

  server->stop();
  // The command must now read the data folder itself and give the same list as through the running
  // server.
  EXPECT_EQ(json::parse(run("users flagged --json")), listed) << "and with no server running";
}

} // namespace
} // namespace zv::server::testing
