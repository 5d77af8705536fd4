// The pay-out queue against the real server and its executable: which requests the saves queue,
// the operators' list, payment and refusal with its refund, approvals, and entries of the older
// shape.
#include "command.h"
#include "saves.h"

#include "server/credits.h"

#include <pwd.h>
#include <unistd.h>

namespace zv::server::testing {
namespace {

// The player holds 20005 tokens: 305 from the first save and 19700 of a prize paid in.
class Payouts : public SaveChecks {
protected:
  // The base SetUp comes first because registering needs the server. The prize is then made in two
  // steps: the server records 19700 as pending, and a save claims it, giving 305 + 19700 = 20005.
  // That covers two cash-outs of 10000 with 5 left over.
  void SetUp() override {
    SaveChecks::SetUp();
    g = registered("queue@example.com");
    g.state["device"] = "0123456789abcdef";
    g.state["directCredits"] = 0;
    creditFromServer(g.user.uid, "pendingCash", 19700);
    ASSERT_EQ(giveCash(g, 19700, " for winning competition").status, 200);
  }

  // The request is plain text, and the queue entry's amount, address and balance are checked
  // against it. Its wording and spacing, including the two spaces before "- Bal:", are therefore
  // part of the format.
  std::string request(int tokens, const std::string& address, double balance) {
    return "Withdrawal of " + std::to_string(tokens) + " by " + g.user.uid +
           " to Acct: " + address + "  - Bal: " + amountText(balance);
  }
  // The cash-out save: the tokens leave the balance, the request goes as "info2".
  Reply cashOut(int tokens, const std::string& address) {
    // The tokens come off before the text is built, because the request states the balance that
    // remains: 20005 - 10000 = 10005 for the first one.
    add(g, "cash", -tokens);
    add(g, "cashx_out", tokens);
    g.state["info2"] = request(tokens, address, g.state["cash"].get<double>());
    // The counter goes up with each cash-out, so two of them in one test get different transaction
    // keys.
    return save(g, "2021-03-07 12:00:00 (Withdraw) Txn ID:" + std::to_string(g.txn++),
                "Withdrawal of " + std::to_string(tokens) +
                    ". Bal: " + amountText(g.state["cash"].get<double>()));
  }

  // Reads the committed store. With no pay-outs there it is null, which becomes an empty object so
  // that callers can treat both cases alike.
  json queue() {
    json all = committed({"payouts"});
    return all.is_null() ? json::object() : all;
  }
  CommandResult command(std::vector<std::string> args) { return run(dir.path, std::move(args)); }
  // For commands expected to succeed. Output that is not JSON gives a discarded value instead of
  // an exception, after the exit code has been checked.
  json commandJson(std::vector<std::string> args) {
    CommandResult r = command(std::move(args));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return json::parse(r.out, nullptr, false);
  }

  Game g;
};

// "info2" stays in the game's state after a cash-out, so each later save sends the old request
// again. The server must recognise it, or one cash-out would be paid several times.
TEST_F(Payouts, ARequestIsQueuedOnceThoughEveryLaterSaveSendsItAgain) {
  Reply filed = cashOut(10000, "amy@pay.example");
  ASSERT_EQ(filed.status, 200) << filed.raw;
  ASSERT_TRUE(filed.body["result"].contains("payout")) << filed.raw;
  const std::string id = filed.body["result"]["payout"]["id"];
  EXPECT_EQ(filed.body["result"]["payout"]["status"], "pending");

  for (int later = 0; later < 3; ++later) {
    playGame(g, 60, 4, 1, 2, 20);
    Reply r = save(g);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_FALSE(r.body["result"].contains("payout")) << "save " << later << ": " << r.raw;
  }

  const json all = queue();
  ASSERT_EQ(all.size(), 1u) << all.dump(2);
  const json& e = all[id];
  EXPECT_EQ(e["uid"], g.user.uid);
  EXPECT_EQ(e["amount"], 10000);
  EXPECT_EQ(e["address"], "amy@pay.example");
  // The balance after the tokens left, as the request states it, not the 20005 from before.
  EXPECT_EQ(e["balance"], 10005);
  EXPECT_EQ(e["status"], "pending");
  EXPECT_EQ(e["request"], request(10000, "amy@pay.example", 10005));
  // 19 characters is the length of a time such as "2021-03-07 12:00:00".
  EXPECT_EQ(e["time"].get<std::string>().size(), 19u) << e.dump();

  // A second cash-out, with its own text, is a request of its own.
  Reply second = cashOut(10000, "amy@pay.example");
  // Amount and address equal the first request's; the balance in the text differs, and that is
  // enough to make it a new one.
  ASSERT_EQ(second.status, 200) << second.raw;
  EXPECT_EQ(queue().size(), 2u);
  // 20005 less two cash-outs of 10000 leaves 5, and the three games played in between added 6.
  EXPECT_EQ(record(g.user)["cash"], 11);
}

// A request the server will not queue must not cost the player the rest of the save, so the status
// stays 200 and the refusal is reported in the "payout" part of the result.
TEST_F(Payouts, ANewRequestThatTakesNoTokensIsRefusedAndTheSaveIsKept) {
  struct Case {
    const char* what;
    std::string text;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"no tokens taken", request(10000, "amy@pay.example", 10005), "the save takes no tokens"},
      {"an amount no button offers", request(10005, "amy@pay.example", 0), "10005 tokens"},
      {"another player's request",
       "Withdrawal of 10000 by someone to Acct: x@pay.example  - Bal: 5", "another player"},
      {"no request at all", "thanks", "no pay-out request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Sets the text without going through cashOut(), so no tokens leave the balance in any of
    // these cases.
    g.state["info2"] = c.text;
    playGame(g, 60, 0, 0, 1, 0);
    Reply r = save(g);
    ASSERT_EQ(r.status, 200) << r.raw;
    const std::string reason = r.body["result"]["payout"].value("refused", "");
    EXPECT_NE(reason.find(c.reason), std::string::npos) << r.raw;
    EXPECT_EQ(record(g.user)["cash"], g.state["cash"]) << "the rest of the save is stored";

    // The refused text is still in the state and is sent again. The server has to remember
    // refusals too, not just queued requests.
    playGame(g, 60, 0, 0, 1, 0);
    Reply again = save(g);
    ASSERT_EQ(again.status, 200) << again.raw;
    EXPECT_FALSE(again.body["result"].contains("payout")) << "refused once, not every save";
  }
  EXPECT_TRUE(queue().empty()) << queue().dump(2);
  // A refused request alone does not get the player flagged.
  EXPECT_TRUE(flagged(g.user.uid).is_null());
}

// The tokens have already left the balance, so the request is kept and marked for a question
// instead of being dropped. Spaces alone count as blank.
TEST_F(Payouts, ABlankAddressIsQueuedForTheOperatorToAsk) {
  for (const std::string address : {"", "   "}) {
    Reply r = cashOut(10000, address);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["result"]["payout"]["status"], "needs address") << "'" << address << "'";
  }
  const json all = queue();
  EXPECT_EQ(all.size(), 2u);
  for (const auto& e : all) {
    EXPECT_EQ(e["status"], "needs address") << e.dump();
  }
}

// One entry is paid and the other refused, then each possible second decision is tried on both.
TEST_F(Payouts, OperatorsListPayAndRefuseEachEntryOnceWithWhoAndWhen) {
  ASSERT_EQ(cashOut(10000, "paid@pay.example").status, 200);
  ASSERT_EQ(cashOut(10000, "").status, 200);
  std::string paidId;
  std::string askId;
  const json all = queue();
  // The server chooses the ids, so the address tells the two entries apart. The conditional picks
  // which of the two strings is assigned.
  for (const auto& [id, e] : all.items()) {
    (e["address"] == "" ? askId : paidId) = id;
  }

  const std::string table = command({"payouts", "list"}).out;
  // rfind with position 0 can match at the very start alone, so this checks that the table begins
  // with its header.
  EXPECT_EQ(table.rfind("ID", 0), 0u) << table;
  EXPECT_NE(table.find("paid@pay.example"), std::string::npos) << table;
  EXPECT_NE(table.find("needs address"), std::string::npos) << table;
  const json pending = commandJson({"payouts", "list", "--status", "pending", "--json"});
  ASSERT_EQ(pending.size(), 1u) << pending.dump(2);
  EXPECT_EQ(pending[0]["id"], paidId);
  EXPECT_EQ(commandJson({"payouts", "list", "--status", "needs address", "--json"}).size(), 1u);

  const json paid = commandJson({"payouts", "paid", paidId, "--by", "olu"});
  EXPECT_EQ(paid["status"], "paid");
  EXPECT_EQ(paid["by"], "olu");
  EXPECT_EQ(committed({"payouts", paidId, "at"}).get<std::string>().size(), 19u);

  // Taken after the payment and right before the refusal, so the difference to "after" is the
  // refund and nothing else.
  const json before = record(g.user);
  const json refused = commandJson({"payouts", "refuse", askId, "no address given"});
  EXPECT_EQ(refused["status"], "refused");
  EXPECT_EQ(refused["reason"], "no address given");
  // The command runs under the same system user as the test, so both arrive at the same login
  // name.
  EXPECT_EQ(refused["by"], getpwuid(geteuid())->pw_name) << "the login name without --by";
  EXPECT_EQ(refused["refund"], 10000);
  const json after = record(g.user);
  EXPECT_EQ(after["cash"], before["cash"].get<double>() + 10000);
  // The refund has to raise the server's own ledger along with the record; raising one alone would
  // leave the two balances apart.
  EXPECT_EQ(committed({"ledger", g.user.uid, "cash"}), after["cash"]);
  const std::string entry = refused["refundEntry"];
  EXPECT_EQ(after["transactions"][entry]["info"],
            "10000 cash tokens from refused Withdrawal. Bal: " +
                amountText(after["cash"].get<double>()))
      << after["transactions"].dump(2);

  // Neither entry changes again, whatever is asked, and nothing is paid twice.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  // Exit code 1 means that the command understood the request and refused it, 2 that it was called
  // wrongly. A blank reason is still an argument and gives 1, while leaving it out gives 2.
  const Case cases[] = {
      {{"payouts", "paid", paidId}, 1, "is paid already (by olu"},
      {{"payouts", "refuse", paidId, "late"}, 1, "is paid already"},
      {{"payouts", "refuse", askId, "again"}, 1, "is refused already"},
      {{"payouts", "paid", askId}, 1, "is refused already"},
      {{"payouts", "paid", "nosuchid"}, 1, "no pay-out nosuchid"},
      {{"payouts", "refuse", paidId, " "}, 1, "needs a reason"},
      {{"payouts", "list", "--status", "queued"}, 1, "not \"queued\""},
      {{"payouts", "refuse", paidId}, 2, "usage"},
  };
  for (const auto& c : cases) {
    CommandResult r = command(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  EXPECT_EQ(record(g.user)["cash"], after["cash"]);
  EXPECT_EQ(committed({"payouts", paidId, "status"}), "paid");

  // The running game never saw the refund: its next save, sending the request again, keeps it.
  playGame(g, 60, 0, 0, 1, 0);
  Reply next = save(g);
  ASSERT_EQ(next.status, 200) << next.raw;
  EXPECT_FALSE(next.body["result"].contains("payout")) << next.raw;
  // The game's own balance lacks the 10000, so the record must be ahead of it by exactly that much
  // after the save.
  EXPECT_EQ(record(g.user)["cash"], g.state["cash"].get<double>() + 10000);
}

// Recreates the state after an interruption between the two steps of a refusal: the money is back,
// but the entry still looks open. From there it must be possible to finish the refusal, and
// impossible to pay.
TEST_F(Payouts, ARefusalCutShortIsFinishedWithoutASecondRefund) {
  ASSERT_EQ(cashOut(20000, "amy@pay.example").status, 200);
  const std::string id = queue().begin().key();
  // The refund's commit went through, the status change did not.
  server->stop();
  {
    // Opened in the test's own process, which is why the server was stopped first. The block
    // closes the store again before the commands below use the folder.
    Store store(dir.store(), [](const std::string&) {});
    Instance main(0, "main", store);
    loadInstances(store, {&main});
    // The credit is given the path of the entry's "refund" field, the one a completed refusal also
    // shows. The status is left alone, which is the interruption being imitated.
    credits::credit(main, g.user.uid, 20000, credits::Kind::Refund, 1700000000,
                    tree::Path{"payouts", id, "refund"});
  }
  const double refunded = committed({"users", g.user.uid, "cash"}).get<double>();
  // 20005 - 20000 + 20000: the cash-out and its refund cancel out. A second refund would make it
  // 40005.
  EXPECT_EQ(refunded, 20005);
  CommandResult paid = command({"payouts", "paid", id});
  EXPECT_EQ(paid.exitCode, 1) << "a refunded entry is not paid too: " << paid.out;
  const json done = commandJson({"payouts", "refuse", id, "duplicate"});
  EXPECT_EQ(done["status"], "refused");
  EXPECT_EQ(committed({"users", g.user.uid, "cash"}), refunded) << "refunded twice";
}

// Older entries lie one level deeper, under the uid, and use other names: "account" becomes the
// address, "filedAt" the time and "queued" the status "pending".
TEST_F(Payouts, EntriesOfTheOlderShapeJoinTheQueueAsOpenRequests) {
  // The older entry has no balance field of its own, so the 10005 expected in the list can come
  // from this text alone.
  const std::string text = request(10000, "old@pay.example", 10005);
  server->stop();
  {
    Store store(dir.store(), [](const std::string&) {});
    Instance main(0, "main", store);
    loadInstances(store, {&main});
    commitSets(main, {"payouts"},
               {{{"payouts", g.user.uid, "-Nold1"},
                 json{{"request", text},
                      {"amount", 10000},
                      {"account", "old@pay.example"},
                      {"uid", g.user.uid},
                      {"date", "2021/03/07 12:00:00"},
                      {"childDate", "2021-03-07 12:00:00 (Withdraw) Txn ID:4321"},
                      {"filedAt", "2021-03-07 11:00:00"},
                      {"status", "queued"}}}});
  }
  // On the stopped folder first, then nothing is left to move once the server runs.
  const json listed = commandJson({"payouts", "list", "--json"});
  ASSERT_EQ(listed.size(), 1u) << listed.dump(2);
  // The entry keeps its id when it moves, so operators can still refer to it by the same name.
  EXPECT_EQ(listed[0]["id"], "-Nold1");
  EXPECT_EQ(listed[0]["status"], "pending");
  EXPECT_EQ(listed[0]["address"], "old@pay.example");
  EXPECT_EQ(listed[0]["balance"], 10005);
  EXPECT_EQ(listed[0]["time"], "2021-03-07 11:00:00");
  // The old place must be empty afterwards, or the same request would exist twice and could be
  // handled twice.
  EXPECT_TRUE(committed({"payouts", g.user.uid}).is_null());
  startServer();
  EXPECT_EQ(commandJson({"payouts", "paid", "-Nold1"})["status"], "paid");
}

// An approval has two sides: the record's "coins" turns from "no" to "yes", which the game sees,
// while who gave it is stored under "approvals", which the player may not read.
TEST_F(Payouts, ApprovingAPlayerLetsTheirCashOutsIntoTheListAndIsKeptServerSide) {
  EXPECT_EQ(record(g.user)["coins"], "no");
  const json approved = commandJson({"users", "approve", g.user.uid, "--by", "ada"});
  EXPECT_EQ(approved["approval"]["by"], "ada");
  EXPECT_EQ(record(g.user)["coins"], "yes");
  EXPECT_EQ(committed({"approvals", g.user.uid, "by"}), "ada");
  EXPECT_EQ(as(g.user).get("/db/main/approvals/" + g.user.uid + ".json").status, 403);
  // An unknown uid is refused by name, so a mistyped id does not pass for an approval.
  CommandResult nobody = command({"users", "approve", "nobody"});
  EXPECT_EQ(nobody.exitCode, 1) << nobody.out;
  EXPECT_NE(nobody.out.find("no player nobody"), std::string::npos) << nobody.out;
}

} // namespace
} // namespace zv::server::testing
