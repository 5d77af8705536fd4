// The back end of a cash-out (its gates, the tokens taken, the request saved with its entry) and
// the read of the player's transaction history.

#include "backend/network_script.h"

#include "backend/ledger.h"
#include "backend/record_values.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/widgets.h"

#include <algorithm>

namespace zv {

namespace {

// What the save check reads as a record that did not load.
constexpr float kEmptiedBalance = 5;

} // namespace

int NetworkScript::withdrawalTokens(int index) {
  switch (index) {
  case 2:
    return 20000;
  case 3:
    return 50000;
  case 4:
    return 100000;
  default:
    return 10000;
  }
}

void NetworkScript::withdrawFunds(int index) {
  const int tokens = withdrawalTokens(index);
  NetworkScreen* s = screen();
  if (s) {
    s->playButtonSound();
  }
  const std::string account = accountDetails ? accountDetails->text : "";
  auto notice = [s](const std::string& text) {
    if (s) {
      s->showNotice(text);
    }
  };
  if (backend::Identity::userName.empty()) {
    openNamePanel("Log Into Your Account");
    return;
  }
  if (myCash < float(tokens)) {
    notice("You don't have up to " + std::to_string(tokens) + " cash tokens");
    return;
  }
  // Only an empty field is refused: blanks count as an address.
  if (account.empty()) {
    notice("Enter your Paypal email");
    return;
  }
  if (!isMailVerfied) {
    notice("Verify your Email to Withdraw");
    return;
  }
  if (s) {
    s->playCoinSound();
  }
  accountDet = account;
  recordWithdrawal(float(tokens));
}

void NetworkScript::recordWithdrawal(float amount) {
  myCash -= amount;
  cashout += amount;
  // A saved balance of 0 would read as a record that failed to load.
  if (myCash == 0) {
    myCash = kEmptiedBalance;
  }
  const std::time_t now = wallClock().seconds();
  const std::string key = backend::withdrawalKey(now, backend::transactionId());
  const std::string entry = backend::withdrawalText(amount, myCash);
  accountDet = backend::payoutRequest(amount, backend::Identity::userID, accountDet, myCash);
  finalizeUpdateData(key, entry);
  if (approved == "yes") {
    uploadCashOut();
  }
  if (NetworkScreen* s = screen()) {
    s->showNotice("Withdrawal request sent successfully!");
  }
}

void NetworkScript::retreiveTransactionHistory() {
  transactions.clear();
  transactionReady = false;
  isEmpty = false;
  const int read = ++transactionRead;
  if (!reference.valid()) {
    logError("Error retreiving Transaction List");
    return;
  }
  reference.child("users/" + backend::Identity::userID + "/transactions")
      .getValue([this, g = guard(), read](const services::Result<services::Snapshot>& r) {
        if (g.expired() || read != transactionRead) {
          return;
        }
        if (!r.done()) {
          logError("Error retreiving Transaction List");
          return;
        }
        if (!r.value.exists() || !r.value.value.is_object()) {
          noTrans();
          return;
        }
        // Keys start with the date and time, so their order is the order the entries were made.
        for (const auto& [key, child] : r.value.value.items()) {
          transactions.push_back(
              "Date: " + backend::textOf(backend::member(child, "date")).value_or("") +
              "\nTxn: " + backend::textOf(backend::member(child, "info")).value_or(""));
        }
        std::reverse(transactions.begin(), transactions.end());
        transactionReady = true;
        logInfo("Transaction List ready to proceed");
      });
}

void NetworkScript::noTrans() {
  transactions = {"You have no previous transactions"};
  transactionReady = true;
  isEmpty = true;
}

} // namespace zv
