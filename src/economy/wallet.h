#pragma once

#include <ctime>
#include <string>

namespace zv::economy {

// A balance or an amount as the player reads it: whole amounts without a
// fraction ("170"), others with the fewest digits that give the value back.
std::string decimalText(float value);

// "yyyy-MM-dd HH:mm:ss Txn ID:<n>" in the device's local time.
std::string transactionKey(std::time_t now, int id);

// "<amount> cash tokens<text>. Bal: <balance>".
std::string transactionText(float amount, const std::string& text, float balance);

} // namespace zv::economy
