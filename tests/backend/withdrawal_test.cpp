// Cash-outs and the transaction history against a real server: the panel's labels and texts,
// the gates and their notices, what a cash-out takes and saves, and the history's rows.

#include "backend_fixture.h"

#include "ui/strings.h"
#include "ui/transaction_child.h"

namespace zv::testing {
namespace {

using Json = nlohmann::json;

// Tests here first call player() to get a signed-in account with a known balance, then act through
// the panel and compare the game's static state with what the server stored.
class Withdrawal : public BackendFixture {
protected:
  // A player signed up in an earlier run, signed in again in a fresh run with `cash` tokens on
  // the server and, when `verified`, a verified e-mail.
  std::string player(const std::string& who, float cash, bool verified = true) {
    startUp();
    const std::string mail = uniqueEmail(who);
    signUp(uniqueName(who), mail, "password123");
    // Waits until the sign-up is saved, so the account exists on the server before its balance is
    // set and the run is replaced. EXPECT is used because gtest's fatal ASSERT cannot stand in a
    // function that returns a value.
    EXPECT_TRUE(pumpUntil([&] { return net->validAuth && net->savesWaiting() == 0; }));
    const std::string uid = FruitUI::userID;
    // The balance is written on the server side, behind the running game, so it reaches the game
    // through the load in the next run.
    admin("userSet", {{"uid", uid}, {"key", "cash"}, {"value", cash}});
    startGame(config());
    startUp();
    logIn(mail, "password123");
    EXPECT_TRUE(pumpUntil([&] { return net->signed_ && net->savesWaiting() == 0; }));
    EXPECT_FLOAT_EQ(NetworkScript::myCash, cash);
    // Set by hand after the login, in the game's own state; no verification link is opened.
    NetworkScript::isMailVerfied = verified;
    return uid;
  }

  // The panel opened from the menu, the address typed and an amount button pressed.
  void cashOut(const std::string& address, int button) {
    click("withdrawButton");
    type("accountDetails", address);
    click("withdraw" + std::to_string(button) + "Button");
  }

  // Keeps the requests of one player, so those of others do not affect the counts. Without any
  // stored payouts the result is an empty array.
  static Json queueOf(const std::string& uid) {
    Json mine = Json::array();
    const Json all = stored("payouts");
    if (all.is_object()) {
      for (const auto& e : all) {
        if (e.value("uid", "") == uid) {
          mine.push_back(e);
        }
      }
    }
    return mine;
  }

  // The texts the history's rows show, top to bottom.
  std::vector<std::string> historyRows() {
    std::vector<std::string> rows;
    for (GameObject* row : ZolvaneGameCode::transactionItems) {
      auto* child = row->get<TransactionChild>();
      // A row without its text still yields an entry, so it shows up as a mismatch instead of
      // shortening the list.
      rows.push_back(child && child->info ? child->info->text : "?");
    }
    return rows;
  }
  bool historyShown() {
    ui->openTransactionList();
    return pumpUntil([] {
      // The rows must be there and match the loaded transactions in number; without the first
      // check two empty lists would pass as ready. An empty history passes too, as it shows one
      // row saying so.
      return !ZolvaneGameCode::transactionItems.empty() &&
             ZolvaneGameCode::transactionItems.size() == NetworkScript::transactions.size();
    });
  }
};

TEST_F(Withdrawal, ThePanelShowsTheFourAmountsAndTheTermsAndClosesOntoEarnMore) {
  // At most two decimals are shown, rounded, and trailing zeros are dropped: 2.456 becomes $2.46
  // and 2.5 stays $2.5.
  for (const auto& [amount, label] : std::vector<std::pair<float, std::string>>{
           {2, "$2"}, {4, "$4"}, {20, "$20"}, {2.5f, "$2.5"}, {2.456f, "$2.46"}, {0.1f, "$0.1"}}) {
    EXPECT_EQ(FruitUI::getCurrency(amount), label) << amount;
  }

  // Runs before player(), so nobody is signed in yet.
  ui->openWithdrawPanel();
  EXPECT_FALSE(ui->withdrawPanel->activeSelf()) << "a guest is asked to log in";
  EXPECT_TRUE(net->userNamePanel->activeSelf());
  EXPECT_EQ(net->loginText->text, "Log Into Your Account");

  player("panel", 500);
  struct Case {
    float paydate;
    std::string terms;
  };
  // A pay date of 0 selects the general terms; 15 puts the day into the text as "15th". The panel
  // is opened anew for each case after the date is set.
  for (const Case& c :
       {Case{0, Strings::withdrawal2}, Case{15, "(" + Strings::withdrawal4 + "15th)"}}) {
    NetworkScript::paydate = c.paydate;
    click("withdrawButton");
    EXPECT_TRUE(ui->withdrawPanel->activeSelf());
    const std::vector<Text*> labels = {ui->cash1, ui->cash2, ui->cash3, ui->cash4};
    const std::vector<std::string> amounts = {"$2", "$4", "$10", "$20"};
    for (std::size_t i = 0; i < labels.size(); ++i) {
      EXPECT_EQ(labels[i]->text, amounts[i]);
    }
    EXPECT_EQ(ui->withdrawal1Text->text, Strings::withdrawal1);
    EXPECT_EQ(ui->withdrawal2Text->text, c.terms);
    EXPECT_EQ(ui->withdrawal3Text->text, Strings::withdrawal3);
    click("withdrawPanelClose");
    EXPECT_FALSE(ui->withdrawPanel->activeSelf());
    EXPECT_TRUE(ui->freeCashPanel->activeSelf()) << "closing offers the ways to earn more";
    // Closes the follow-up panel as well, so the next round starts from the menu again.
    click("freeCashClose");
  }
}

TEST_F(Withdrawal, EachGateStopsACashOutWithItsNoticeAndChangesNothing) {
  // 19999 is one token short of the 20000 that $4 costs but covers the 10000 for $2, so button 1
  // gets past the balance check and reaches the address and e-mail checks.
  const std::string uid = player("gates", 19999, false);
  struct Case {
    const char* what;
    std::string address;
    int button;
    bool verified;
    const char* notice;
  };
  // Each case fails a single gate and satisfies the others, so its notice can come from that gate
  // alone.
  const Case cases[] = {
      {"too few tokens for $4", "amy@pay.example", 2, true,
       "You don't have up to 20000 cash tokens"},
      {"$20", "amy@pay.example", 4, true, "You don't have up to 100000 cash tokens"},
      {"no address", "", 1, true, "Enter your Paypal email"},
      {"e-mail not verified", "amy@pay.example", 1, false, "Verify your Email to Withdraw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetworkScript::isMailVerfied = c.verified;
    cashOut(c.address, c.button);
    EXPECT_TRUE(noticeShows(c.notice));
    EXPECT_FLOAT_EQ(NetworkScript::myCash, 19999);
    EXPECT_FLOAT_EQ(net->cashout, 0);
    EXPECT_EQ(NetworkScript::accountDet, "");
    // A stopped cash-out must not start a save either; otherwise the unchanged balance would still
    // be sent.
    EXPECT_EQ(net->savesWaiting(), 0u);
    click("withdrawPanelClose");
    click("freeCashClose");
  }
  EXPECT_TRUE(queueOf(uid).empty());
}

TEST_F(Withdrawal, ACashOutOfTheWholeBalanceLeavesFiveAndQueuesTheRequestOnce) {
  const std::string uid = player("whole", 10000);
  cashOut("amy@pay.example", 1);
  EXPECT_TRUE(noticeShows("Withdrawal request sent successfully!"));
  EXPECT_FLOAT_EQ(NetworkScript::myCash, 5) << "0 would read as a failed load";
  EXPECT_FLOAT_EQ(net->cashout, 10000);
  // The balance in the request is the one after the cash-out, 5. The comparison is exact,
  // including the two spaces before the dash.
  const std::string request =
      "Withdrawal of 10000 by " + uid + " to Acct: amy@pay.example  - Bal: 5";
  EXPECT_EQ(NetworkScript::accountDet, request);
  // The server's copy is read below, so the saves have to be through first.
  ASSERT_TRUE(pumpUntil([&] { return net->savesWaiting() == 0; }));

  int withdrawals = 0;
  const Json entries = stored("users/" + uid + "/transactions");
  for (const auto& [key, entry] : entries.items()) {
    // Picks out cash-outs by the marker in the key, so other kinds of transaction do not count.
    if (key.find(" (Withdraw) Txn ID:") != std::string::npos) {
      ++withdrawals;
      EXPECT_EQ(entry["info"], "Withdrawal of 10000. Bal: 5");
    }
  }
  EXPECT_EQ(withdrawals, 1);
  EXPECT_EQ(stored("users/" + uid + "/cash"), 5);
  EXPECT_EQ(stored("users/" + uid + "/cashx_out"), 10000);

  // Every later save of the run sends the request again.
  for (int save = 0; save < 3; ++save) {
    net->updateDatabase();
    ASSERT_TRUE(pumpUntil([&] { return net->savesWaiting() == 0; }));
  }
  EXPECT_FALSE(logged("uploadData failed"));
  const Json queue = queueOf(uid);
  // Three more saves have carried the same request, and the queue must still hold it once.
  ASSERT_EQ(queue.size(), 1u) << queue.dump(2);
  EXPECT_EQ(queue[0]["request"], request);
  EXPECT_EQ(queue[0]["status"], "pending");
}

TEST_F(Withdrawal, AnAddressOfBlanksCountsAsFilledAndIsQueuedForTheOperatorToAsk) {
  const std::string uid = player("blank", 20000);
  // Three spaces are not an empty string, so the address gate lets them through and the tokens are
  // taken: 20000 for $4, leaving 5. The missing address shows in the status of the queued request
  // instead.
  cashOut("   ", 2);
  EXPECT_TRUE(noticeShows("Withdrawal request sent successfully!"));
  EXPECT_FLOAT_EQ(NetworkScript::myCash, 5);
  ASSERT_TRUE(pumpUntil([&] { return net->savesWaiting() == 0; }));
  const Json queue = queueOf(uid);
  ASSERT_EQ(queue.size(), 1u) << queue.dump(2);
  EXPECT_EQ(queue[0]["amount"], 20000);
  EXPECT_EQ(queue[0]["status"], "needs address");
}

TEST_F(Withdrawal, TheHistoryListsTheEntriesNewestFirstOrSaysThereAreNone) {
  const std::string uid = player("history", 500);
  // Clears what the account's earlier runs may have recorded, so the list is really empty.
  admin("userSet", {{"uid", uid}, {"key", "transactions"}, {"value", nullptr}});
  ASSERT_TRUE(historyShown());
  EXPECT_EQ(historyRows(), std::vector<std::string>{"You have no previous transactions"});
  EXPECT_TRUE(NetworkScript::isEmpty);
  EXPECT_TRUE(logged("1 transactions on the list"));

  // The three entries are given as the 5th, 7th and 6th and use three forms of key, with and
  // without a time or a Txn ID. The rows must come out as 7th, 6th, 5th.
  admin(
      "userSet",
      {{"uid", uid},
       {"key", "transactions"},
       {"value",
        {{"2021-03-05 09:00:00 Txn ID:1001",
          {{"date", "2021/03/05 09:00:00"}, {"info", "50 cash tokens from Daily Reward. Bal: 55"}}},
         {"2021-03-07 18:30:00 (Withdraw) Txn ID:4321",
          {{"date", "2021/03/07 18:30:00"}, {"info", "Withdrawal of 10000. Bal: 5"}}},
         {"2021-03-06 (Token)",
          {{"date", "2021/03/06 20:00:00"}, {"info", "3 Cash Tokens collected. Bal: 58"}}}}}});
  ASSERT_TRUE(historyShown());
  // Rows are built from the date and info fields, not from the key: the key of the entry of the
  // 6th has no time, yet its row shows 20:00:00.
  EXPECT_EQ(historyRows(),
            (std::vector<std::string>{
                "Date: 2021/03/07 18:30:00\nTxn: Withdrawal of 10000. Bal: 5",
                "Date: 2021/03/06 20:00:00\nTxn: 3 Cash Tokens collected. Bal: 58",
                "Date: 2021/03/05 09:00:00\nTxn: 50 cash tokens from Daily Reward. Bal: 55"}));
  // The flag was true after the empty list above, so this shows that loading entries resets it.
  EXPECT_FALSE(NetworkScript::isEmpty);
  EXPECT_EQ(ui->listHead->text, "Transactions");
  EXPECT_EQ(ui->listHead2->text, "");
}

} // namespace
} // namespace zv::testing
