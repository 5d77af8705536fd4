#pragma once

// The texts of the player record's transaction entries, which the back-end client writes with
// every cash award.

#include <ctime>
#include <string>

namespace zv::backend {

// `t` in `format` (strftime's), in UTC or in the device's local time.
std::string timeText(std::time_t t, bool utc, const char* format);

// "yyyy-MM-dd HH:mm:ss Txn ID:<n>" in the device's local time.
std::string transactionKey(std::time_t now, int id);

// The number of a new entry's key, 1001 to 9998: never from the game's seeded random, whose
// draws every run and every device started with one seed repeat.
int transactionId();

// "<amount> cash tokens<text>. Bal: <balance>".
std::string transactionText(float amount, const std::string& text, float balance);

// A cash-out's entry: "yyyy-MM-dd HH:mm:ss (Withdraw) Txn ID:<n>" (local time) and
// "Withdrawal of <amount>. Bal: <balance>".
std::string withdrawalKey(std::time_t now, int id);
std::string withdrawalText(float amount, float balance);
// The pay-out request every later save sends as "info2":
// "Withdrawal of <amount> by <uid> to Acct: <account>  - Bal: <balance>".
std::string payoutRequest(float amount, const std::string& uid, const std::string& account,
                          float balance);

} // namespace zv::backend
