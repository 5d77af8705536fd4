/*
 * Turns amounts and times into the wallet's texts: decimalText formats a single number,
 * transactionText builds a balance line from two of them, and transactionKey labels an entry by
 * local time and id.
 */
#include "economy/wallet.h"

#include <charconv>
#include <cmath>

namespace zv::economy {

std::string decimalText(float value) {
  // 170 takes this path and 0.5 goes on to to_chars. The size limit keeps the cast well within
  // range.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e9f) {
    return std::to_string(static_cast<long long>(value));
  }
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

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

} // namespace zv::economy
