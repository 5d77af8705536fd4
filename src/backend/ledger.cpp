// The transaction entries' key and text (see ledger.h).

#include "backend/ledger.h"

#include "platform/engine/decimal.h"

#include <random>

namespace zv::backend {

// Builds the keys and texts of the player's transaction entries from a time, a number, amounts and
// a balance. Keys start with the local time, year first, so sorting them as text follows the
// device's clock; the balance is passed in by the caller and is expected to be the one after the
// change.
std::string timeText(std::time_t t, bool utc, const char* format) {
  std::tm tm{};
  if (utc) {
    gmtime_r(&t, &tm);
  } else {
    localtime_r(&t, &tm);
  }
  // The result and its terminator must fit in 40 bytes, as strftime leaves the buffer unspecified
  // otherwise. The format used for keys takes 19 characters.
  char buf[40];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

namespace {

std::string localTime(std::time_t now) {
  return timeText(now, false, "%Y-%m-%d %H:%M:%S");
}

} // namespace

std::string transactionKey(std::time_t now, int id) {
  return localTime(now) + " Txn ID:" + std::to_string(id);
}

std::string withdrawalKey(std::time_t now, int id) {
  return localTime(now) + " (Withdraw) " + "Txn ID:" + std::to_string(id);
}

std::string withdrawalText(float amount, float balance) {
  return "Withdrawal of " + decimalText(amount) + ". Bal: " + decimalText(balance);
}

std::string payoutRequest(float amount, const std::string& uid, const std::string& account,
                          float balance) {
  return "Withdrawal of " + decimalText(amount) + " by " + uid + " to Acct: " + account +
         "  - Bal: " + decimalText(balance);
}

int transactionId() {
  // Shared by all calls, so the device is opened once. Both bounds are inclusive, which keeps the
  // number at four digits.
  static std::random_device device;
  return std::uniform_int_distribution<int>(1001, 9998)(device);
}

std::string transactionText(float amount, const std::string& text, float balance) {
  return decimalText(amount) + " cash tokens" + text + ". Bal: " + decimalText(balance);
}

} // namespace zv::backend
