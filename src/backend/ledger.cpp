// The transaction entries' key and text (see ledger.h).

#include "backend/ledger.h"

#include "platform/engine/decimal.h"

#include <random>

namespace zv::backend {

// Fixed-width fields, largest first, make the keys sort as text by local time; the id separates
// entries of the same second.
std::string transactionKey(std::time_t now, int id) {
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(buf) + " Txn ID:" + std::to_string(id);
}

int transactionId() {
  static std::random_device device;
  return std::uniform_int_distribution<int>(1001, 9998)(device);
}

// The text directly follows "tokens", so it must bring its own leading space.
std::string transactionText(float amount, const std::string& text, float balance) {
  return decimalText(amount) + " cash tokens" + text + ". Bal: " + decimalText(balance);
}

} // namespace zv::backend
