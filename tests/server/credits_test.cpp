// Credits the server gives (held pending, or paid into cash when small), saves taken in order per
// device, and entry keys the tree refuses: against the real server and its executable.
#include "command.h"
#include "saves.h"

#include <regex>
#include <thread>

namespace zv::server::testing {
namespace {

// Adds a search of the player's record by entry text. The tests count the keys it finds, so one
// payment stored under two keys shows up as a size of 2.
class Credits : public SaveChecks {
protected:
  // The entries whose text is `info`.
  std::vector<std::string> entriesWith(const User& u, const std::string& info) {
    std::vector<std::string> keys;
    // items() refers to the object it walks, so the node is copied into a local that lives as long
    // as the loop.
    const json entries = record(u)["transactions"];
    for (const auto& [key, entry] : entries.items()) {
      // An entry with no "info" compares as empty text instead of throwing.
      if (entry.value("info", "") == info) {
        keys.push_back(key);
      }
    }
    return keys;
  }
};

// Runs the same story for a game that numbers its saves and one that does not, because a repeated
// save is answered differently for each. Both must end with 305 + 55 = 360 cash and a single
// entry.
TEST_F(Credits, APrizeWaitsUntilPaidInAndCountsOnceWhenTheSaveArrivesTwice) {
  struct Case {
    const char* email;
    bool numbered; // the game sends "device" and "seq"
    double mark;   // what the record holds for nothing pending
  };
  for (const Case c :
       {Case{"numbered@example.com", true, 5}, Case{"plain@example.com", false, 0}}) {
    SCOPED_TRACE(c.email);
    Game g = registered(c.email);
    if (c.numbered) {
      g.state["device"] = "0123456789abcdef";
    }
    // Saved first so that the credit meets this mark in the record. Both 5 and 0 stand for nothing
    // pending, so the credit of 25 below must give 25 and not 30.
    g.state["pendingCash"] = c.mark;
    ASSERT_EQ(save(g).status, 200);

    Reply first = credit(g.user.uid, 25);
    ASSERT_EQ(first.status, 200) << first.raw;
    EXPECT_EQ(first.body["pendingCash"], 25);
    EXPECT_EQ(first.body["paid"], 0);
    ASSERT_EQ(credit(g.user.uid, 30).status, 200);
    EXPECT_EQ(record(g.user)["pendingCash"], 55) << "a credit adds to what is pending";

    // The next sign-in reads 55 and pays it in; the reply is lost and the save goes again.
    g.state["pendingCash"] = 0;
    ASSERT_EQ(giveCash(g, 55, " for winning competition").status, 200);
    Reply again = send(g.user, g.lastSent);
    ASSERT_EQ(again.status, 200) << again.raw;
    // With "device" and "seq" the repeat is recognised and dropped. Without them it is stored
    // again, but it carries the same balance and entry, so nothing is credited twice.
    const json expected =
        c.numbered ? json{{"saved", false}, {"stale", true}} : json{{"saved", true}};
    EXPECT_EQ(again.body["result"], expected);
    const json rec = record(g.user);
    EXPECT_EQ(rec["cash"], 360);
    EXPECT_EQ(rec["pendingCash"], 0);
    EXPECT_EQ(entriesWith(g.user, "55 cash tokens for winning competition. Bal: 360").size(), 1u);
    EXPECT_EQ(committed({"ledger", g.user.uid})["cash"], 360);

    advance(10);
    // Nothing is pending any more, so the same claim has no credit behind it.
    EXPECT_EQ(giveCash(g, 55, " for winning competition").status, 403) << "paid in already";
    EXPECT_EQ(record(g.user)["cash"], 360);
  }
}

// Covers the gap between the game reading its record and saving it. The server must keep its own
// pending amounts when a save carries older ones, and take off just what a pay-in claims.
TEST_F(Credits, ACreditMadeAfterTheGameReadTheRecordSurvivesItsSaves) {
  Game g = registered("between@example.com");
  g.state["pendingCash"] = 5;
  g.state["pendSurvey"] = 5;
  ASSERT_EQ(save(g).status, 200);
  ASSERT_EQ(credit(g.user.uid, 40).status, 200);
  ASSERT_EQ(credit(g.user.uid, 12, "survey").status, 200);

  // The game still holds what it read: nothing pending.
  for (double mark : {5.0, 0.0}) {
    g.state["pendingCash"] = mark;
    g.state["pendSurvey"] = mark;
    advance(5);
    ASSERT_EQ(save(g).status, 200) << mark;
    const json rec = record(g.user);
    EXPECT_EQ(rec["pendingCash"], 40) << mark;
    EXPECT_EQ(rec["pendSurvey"], 12) << mark;
  }

  // The next sign-in pays in what it read; a credit made after that read stays pending.
  ASSERT_EQ(credit(g.user.uid, 15).status, 200);
  g.state["pendingCash"] = 0;
  // The record holds 40 + 15 = 55 here. Paying in 40 leaves 15, which is above 10 and so stays
  // pending instead of going straight into the cash.
  ASSERT_EQ(giveCash(g, 40, " for winning competition").status, 200);
  g.state["pendSurvey"] = 0;
  ASSERT_EQ(giveCash(g, 12, " for completing Survey").status, 200);
  const json rec = record(g.user);
  EXPECT_EQ(rec["pendingCash"], 15);
  EXPECT_EQ(rec["pendSurvey"], 0);
  // 305 from registration + 40 prize + 12 survey = 357; the pending 15 is not part of it.
  EXPECT_EQ(rec["cash"], 357);
  // Saving an outdated pending amount is normal for a game that is still online, so it must not
  // flag the player.
  EXPECT_TRUE(flagged(g.user.uid).is_null()) << flagged(g.user.uid).dump();
}

// A credit that brings the pending sum to 10 or less goes straight into the cash, and
// "directCredits" totals what was paid that way. The game sends back how much of that total it has
// seen, which lets the server add the unseen part to the older balance in a save.
TEST_F(Credits, SmallCreditsArePaidIntoTheCashAndOnlineSavesKeepThem) {
  struct Case {
    const char* what;
    const char* kind;
    const char* field;
    const char* reason;
    double before; // pending in the record before the credit
    double amount;
    double paid;
    double pendingAfter;
  };
  // In the third case 7 + 3 = 10 is paid as one sum. The field then ends at 5, which is the mark
  // for nothing pending and not an amount still owed.
  const Case cases[] = {
      {"a prize of 2", "prize", "pendingCash", " for winning competition", 0, 2, 2, 0},
      {"a survey reward of 2", "survey", "pendSurvey", " for completing Survey", 0, 2, 2, 0},
      {"a credit that makes 10 with one left from before", "prize", "pendingCash",
       " for winning competition", 7, 3, 10, 5},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Game g = registered("small" + std::to_string(n++) + "@example.com");
    if (c.before > 0) {
      // credit() would pay 7 straight into the cash, so the leftover is put into the record
      // another way.
      creditFromServer(g.user.uid, c.field, c.before);
      g.state[c.field] = c.before; // what the game read
    }
    // Zero says the game has seen no direct credit. Without the field the save would count as
    // having seen it, and the game's older balance would replace the credited one.
    g.state["directCredits"] = 0;
    Reply r = credit(g.user.uid, c.amount, c.kind);
    ASSERT_EQ(r.status, 200) << r.raw;
    const double cash = 305 + c.paid;
    EXPECT_EQ(r.body["paid"], c.paid);
    EXPECT_EQ(r.body["cash"], cash);
    EXPECT_EQ(r.body["directCredits"], c.paid);
    json rec = record(g.user);
    EXPECT_EQ(rec["cash"], cash);
    EXPECT_EQ(rec["directCredits"], c.paid);
    EXPECT_EQ(rec[c.field], c.pendingAfter);
    const std::string key = r.body.value("transaction", "");
    ASSERT_TRUE(rec["transactions"].contains(key)) << rec["transactions"].dump();
    const json entry = rec["transactions"][key];
    // One entry covers the whole payment: in the third case it names the 10 paid, not the 3
    // credited, with a balance of 305 + 10 = 315.
    EXPECT_EQ(entry["info"],
              amountText(c.paid) + " cash tokens" + c.reason + ". Bal: " + amountText(cash));
    EXPECT_TRUE(
        std::regex_match(entry.value("date", ""), std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)")))
        << entry.dump();

    // The game, still online, knows nothing of it: two games later its saves keep the credit.
    for (int game = 1; game <= 2; ++game) {
      // Each game adds 2 to the game's own balance. In the first case the first save sends 307
      // with "directCredits" 0, and the server adds the unseen 2 to store 309.
      playGame(g, 60, 0, 0, 2, 10);
      ASSERT_EQ(save(g).status, 200);
      EXPECT_EQ(record(g.user)["cash"], cash + 2 * game);
      EXPECT_EQ(record(g.user)[c.field], c.pendingAfter);
    }
    advance(5);
    // A save cannot claim to have seen more than the server paid: with 2 paid, a claim of 3 is
    // refused and flagged.
    g.state["directCredits"] = c.paid + 1;
    Reply more = save(g);
    EXPECT_EQ(more.status, 403) << more.raw;
    EXPECT_EQ(flagged(g.user.uid)["field"], "directCredits");

    // After a new sign-in the game holds the credit and says it saw it; a save without the
    // field counts as having seen it too.
    g.state["cash"] = cash + 4;
    g.state["directCredits"] = c.paid;
    ASSERT_EQ(save(g).status, 200);
    g.state.erase("directCredits");
    ASSERT_EQ(save(g).status, 200);
    EXPECT_EQ(record(g.user)["cash"], cash + 4);
    EXPECT_EQ(committed({"ledger", g.user.uid})["cash"], cash + 4);
  }
}

// The limit of 10 applies to the pending sum, both when a credit arrives and when a pay-in leaves
// a remainder.
TEST_F(Credits, WhatAPayInLeavesAtTenOrLessIsPaidByTheServer) {
  Game g = registered("remainder@example.com");
  g.state["directCredits"] = 0;
  ASSERT_EQ(credit(g.user.uid, 25).status, 200);
  g.state["pendingCash"] = 25; // the game read it
  Reply small = credit(g.user.uid, 2);
  ASSERT_EQ(small.status, 200);
  EXPECT_EQ(small.body["pendingCash"], 27) << "added to a pending 25 it is no small credit";
  EXPECT_EQ(small.body["paid"], 0);

  g.state["pendingCash"] = 0;
  // Of the 27 pending the game pays in the 25 it read. The 2 left are within the limit, so the
  // server pays them itself: 305 + 25 = 330, then 332, each step with its own entry.
  ASSERT_EQ(giveCash(g, 25, " for winning competition").status, 200);
  const json rec = record(g.user);
  EXPECT_EQ(rec["cash"], 332);
  EXPECT_EQ(rec["pendingCash"], 0);
  EXPECT_EQ(rec["directCredits"], 2);
  EXPECT_EQ(entriesWith(g.user, "25 cash tokens for winning competition. Bal: 330").size(), 1u);
  EXPECT_EQ(entriesWith(g.user, "2 cash tokens for winning competition. Bal: 332").size(), 1u)
      << rec["transactions"].dump();

  advance(10);
  // Back to the mark for nothing pending. The save carries 330 and "directCredits" 0, so the
  // server has to add the unseen 2 again.
  g.state["pendingCash"] = 5;
  ASSERT_EQ(save(g).status, 200) << "the game holds 330 and knows of no direct credit";
  EXPECT_EQ(record(g.user)["cash"], 332);
}

// Each credit of 1 is small enough to go into the cash at once, so a lost update shows in the
// balance, and two credits sharing a key leave fewer than 21 entries.
TEST_F(Credits, CreditsAtOnceEachCountAndGetTheirOwnEntry) {
  Game g = registered("race@example.com");
  constexpr int kCredits = 20;
  // Sized up front so that each thread writes its own element without a lock; growing the vector
  // while threads run would move the elements.
  std::vector<int> statuses(kCredits, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCredits; ++i) {
    threads.emplace_back(
        [&, i] { statuses[static_cast<std::size_t>(i)] = credit(g.user.uid, 1).status; });
  }
  // Joined before statuses is read and before the locals captured by reference go out of scope.
  for (auto& t : threads) {
    t.join();
  }
  for (int s : statuses) {
    EXPECT_EQ(s, 200);
  }
  const json rec = record(g.user);
  EXPECT_EQ(rec["cash"], 305 + kCredits);
  EXPECT_EQ(rec["directCredits"], kCredits);
  EXPECT_EQ(rec["transactions"].size(), 1u + kCredits) << "the registration bonus and each credit";
  EXPECT_EQ(committed({"ledger", g.user.uid})["cash"], 305 + kCredits);
}

TEST_F(Credits, AnAmountOrPlayerTheCreditCannotTakeIsRefused) {
  Game g = registered("refused@example.com");
  struct Case {
    std::string uid;
    // Text, because JSON has no number for nan or inf, and "5x" has to reach the server as
    // written.
    std::string amount;
    std::string kind;
    int status;
  };
  // "1e999" is too large for a double, while "3e9" fits in one and is still refused as an amount.
  // The rows with a plain "5" fail because of the player or the kind.
  const Case cases[] = {
      {"nobody", "5", "prize", 404},     {g.user.uid, "0", "prize", 400},
      {g.user.uid, "-3", "prize", 400},  {g.user.uid, "nan", "prize", 400},
      {g.user.uid, "inf", "prize", 400}, {g.user.uid, "1e999", "prize", 400},
      {g.user.uid, "5x", "prize", 400},  {g.user.uid, "5", "bonus", 400},
      {g.user.uid, "3e9", "prize", 400},
  };
  const json before = record(g.user);
  // The real admin token is sent, so the refusals come from the fields and not from a missing
  // login.
  std::ifstream in(dir.path / "admin.json");
  const std::string token = json::parse(in)["token"];
  for (const auto& c : cases) {
    Reply r = http().send("POST", "/admin/credit",
                          json{{"uid", c.uid}, {"amount", c.amount}, {"kind", c.kind}}.dump(),
                          {{"X-Admin-Token", token}});
    EXPECT_EQ(r.status, c.status) << c.uid << " " << c.amount << " " << c.kind << ": " << r.raw;
  }
  EXPECT_EQ(record(g.user), before);
  EXPECT_TRUE(committed({"users", "nobody"}).is_null());
}

TEST_F(Credits, SavesOfOneDeviceTakeEffectInTheOrderTheyWereMade) {
  Game g = registered("order@example.com");
  g.state["device"] = "phone-A";
  playGame(g, 60, 0, 0, 2, 10);
  // Both states are copies, so each keeps its own moment: 305 + 2 = 307 after the first game and
  // 308 after the second.
  json older = g.state;
  older["seq"] = 1;
  playGame(g, 60, 0, 0, 1, 12);
  json newer = g.state;
  newer["seq"] = 2;

  ASSERT_EQ(send(g.user, newer).status, 200);
  Reply late = send(g.user, older);
  ASSERT_EQ(late.status, 200) << late.raw;
  // The late save gets a success status but is dropped, or its 307 and single game would replace
  // the newer 308 and two games.
  EXPECT_EQ(late.body["result"], (json{{"saved", false}, {"stale", true}}));
  json rec = record(g.user);
  EXPECT_EQ(rec["cash"], 308);
  EXPECT_EQ(rec["games"], 2);
  EXPECT_TRUE(flagged(g.user.uid).is_null());

  // Numbers count per device: another device's first save is new. Sixteen devices are kept;
  // the one that saved longest ago makes way.
  for (int i = 0; i < 16; ++i) {
    // Gives each device a later save time than the one before, which makes phone-A the oldest.
    advance(1);
    json other = newer;
    other["device"] = "tablet-" + std::to_string(i);
    // 1 is below the 2 that phone-A reached, yet it is accepted. The last round brings a
    // seventeenth device, so phone-A is dropped.
    other["seq"] = 1;
    Reply r = send(g.user, other);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["result"]["saved"], true) << i;
  }
  const json devices = committed({"ledger", g.user.uid, "devices"});
  EXPECT_EQ(devices.size(), 16u);
  EXPECT_FALSE(devices.contains("phone-A")) << devices.dump();
  EXPECT_TRUE(devices.contains("tablet-15"));
  EXPECT_EQ(devices["tablet-15"]["seq"], 1);
}

TEST_F(Credits, MalformedDeviceSeqOrDirectCreditsAre400sThatNameTheField) {
  Game g = registered("numbers@example.com");
  g.state["device"] = "phone-A";
  g.state["seq"] = 1;
  const json before = record(g.user);
  const std::vector<std::pair<const char*, json>> cases = {
      {"device", ""},        {"device", "has space"},
      {"device", "dot.ted"}, {"device", std::string(65, 'a')},
      {"device", 12},        {"seq", 0},
      {"seq", -1},           {"seq", 1.5},
      {"seq", "x"},          {"seq", 1e17},
      {"directCredits", -1}, {"directCredits", "some"},
  };
  // Each round spoils one field of an otherwise good save, so the refusal and the quoted name must
  // come from that field.
  for (const auto& [name, value] : cases) {
    json data = g.state;
    data[name] = value;
    Reply r = send(g.user, data);
    EXPECT_EQ(r.status, 400) << name << " = " << value.dump() << ": " << r.raw;
    EXPECT_NE(r.body.value("error", "").find(std::string("\"") + name + "\""), std::string::npos)
        << r.raw;
  }
  // The two fields go together: one without the other is refused, while a save with neither is
  // accepted, as the plain game in the first test shows.
  for (const char* missing : {"device", "seq"}) {
    json data = g.state;
    data.erase(missing);
    Reply r = send(g.user, data);
    EXPECT_EQ(r.status, 400) << r.raw;
    EXPECT_NE(r.body.value("error", "").find(std::string("\"") + missing + "\" is missing"),
              std::string::npos)
        << r.raw;
  }
  EXPECT_EQ(record(g.user), before);
  EXPECT_TRUE(flagged(g.user.uid).is_null());
  EXPECT_EQ(send(g.user, g.state).status, 200) << "the well-formed save";
}

TEST_F(Credits, AnEntryKeyTheTreeRefusesIsStoredUnderASafeOne) {
  Game g = registered("keys@example.com");
  struct Case {
    std::string sent;
    std::string stored; // empty: a key the server makes from it
  };
  // Refused characters are replaced one for one by "_", while spaces and colons stay.
  const Case cases[] = {
      {"2021.03.07 10:00:00 Txn ID:7", "2021_03_07 10:00:00 Txn ID:7"},
      {"a/b#c$d[e]", "a_b_c_d_e_"},
      {"tab\there", "tab_here"},
      {std::string(800, 'k'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.empty() ? "800 characters" : c.stored);
    advance(5);
    add(g, "cash", 50);
    // The balance differs in each round (355, 405, 455, 505), so the search by text finds this
    // round's entry alone.
    const std::string info =
        "50 cash tokens from Fortune Wheel!. Bal: " + amountText(g.state["cash"].get<double>());
    Reply r = save(g, c.sent, info);
    ASSERT_EQ(r.status, 200) << r.raw;
    const auto keys = entriesWith(g.user, info);
    ASSERT_EQ(keys.size(), 1u);
    if (c.stored.empty()) {
      // rfind from position 0 is a prefix test; the rest of the generated key is left open.
      EXPECT_EQ(keys[0].rfind("Txn ID:h", 0), 0u) << keys[0];
    } else {
      EXPECT_EQ(keys[0], c.stored);
    }
    EXPECT_EQ(record(g.user)["cash"], g.state["cash"]);

    // The key used is no longer new, so the same entry cannot credit again.
    add(g, "cash", 50);
    EXPECT_EQ(save(g, c.sent, info).status, 403);
    // Takes the refused 50 back, or the game would start the next round ahead of the record.
    add(g, "cash", -50);
  }
}

// The credit command, on a running server and on a folder with none.
TEST(CreditCommand, CreditsThroughTheRunningServerOrStraightOnTheFolder) {
  TempDir dir;
  std::string uid;
  std::string token;
  // uid is captured by reference and the cases are built on each call, so they use the id that the
  // sign-up below fills in.
  auto refusals = [&](const char* when) {
    struct Case {
      std::vector<std::string> args;
      int exitCode;
      const char* says;
    };
    // Exit code 1 means a well-formed command was refused, 2 that the arguments do not form a
    // command.
    const Case cases[] = {
        {{"credit", "nobody", "5"}, 1, "no player nobody"},
        {{"credit", uid, "0"}, 1, "above 0"},
        {{"credit", uid, "-2"}, 1, "above 0"},
        {{"credit", uid, "many"}, 1, "above 0"},
        {{"credit", uid, "inf"}, 1, "above 0"},
        {{"credit", uid}, 2, "usage"},
        {{"credit", uid, "5", "--bonus"}, 2, "usage"},
    };
    for (const auto& c : cases) {
      CommandResult r = run(dir.path, c.args);
      EXPECT_EQ(r.exitCode, c.exitCode) << when << ": " << r.out;
      EXPECT_NE(r.out.find(c.says), std::string::npos) << when << ": " << r.out;
    }
  };
  {
    // Lives in an inner block so that it is gone before the commands below work on the folder
    // alone.
    ServerProcess server(dir.path);
    ASSERT_GT(server.port(), 0);
    std::ifstream in(dir.path / "settings.json");
    const json settings = json::parse(in);
    Reply signedUp =
        Http(server.port())
            .send("POST",
                  "/v1/accounts:signUp?key=" + settings["identityApiKey"].get<std::string>(),
                  json{{"email", "cmd@example.com"}, {"password", "12345678"}}.dump());
    uid = signedUp.body.value("localId", "");
    token = signedUp.body.value("idToken", "");
    ASSERT_FALSE(uid.empty()) << signedUp.raw;

    CommandResult prize = run(dir.path, {"credit", uid, "25"});
    ASSERT_EQ(prize.exitCode, 0) << prize.out;
    EXPECT_EQ(json::parse(prize.out, nullptr, false)["pendingCash"], 25) << prize.out;
    Http player(server.port());
    player.token = token;
    EXPECT_EQ(player.get("/db/main/users/" + uid + "/pendingCash.json").body, 25)
        << "the running server holds the change";

    // The 3 is paid at once although 25 of the prize kind are pending: each kind is measured
    // against the limit by its own pending sum.
    CommandResult survey = run(dir.path, {"credit", uid, "3", "--survey"});
    ASSERT_EQ(survey.exitCode, 0) << survey.out;
    const json surveyOut = json::parse(survey.out, nullptr, false);
    EXPECT_EQ(surveyOut["paid"], 3) << survey.out;
    EXPECT_EQ(player.get("/db/main/users/" + uid + "/directCredits.json").body, 3);
    refusals("running");
  }

  // 25 + 30 = 55 shows that the folder kept what the running server had accepted.
  CommandResult stopped = run(dir.path, {"credit", uid, "30"});
  ASSERT_EQ(stopped.exitCode, 0) << stopped.out;
  EXPECT_EQ(json::parse(stopped.out, nullptr, false)["pendingCash"], 55) << stopped.out;
  ASSERT_EQ(run(dir.path, {"credit", uid, "4", "--survey"}).exitCode, 0);
  EXPECT_EQ(admin::committedNode(dir.path, {"users", uid, "pendingCash"}), 55);
  // 3 from the running server + 4 from the stopped one; with the starting 5 that makes the 12 cash
  // checked next, so the refusals added nothing.
  EXPECT_EQ(admin::committedNode(dir.path, {"users", uid, "directCredits"}), 7);
  EXPECT_EQ(admin::committedNode(dir.path, {"ledger", uid, "cash"}), 12)
      << "a player with no cash yet starts at 5";
  refusals("stopped");
}

} // namespace
} // namespace zv::server::testing
