// The transaction entries' key and text (see ledger.h).

#include "backend/ledger.h"

#include "platform/engine/decimal.h"

namespace zv::backend {

std::string transactionKey(std::time_t now, int id) {
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(buf) + " Txn ID:" + std::to_string(id);
}

std::string transactionText(float amount, const std::string& text, float balance) {
  return decimalText(amount) + " cash tokens" + text + ". Bal: " + decimalText(balance);
}

} // namespace zv::backend
