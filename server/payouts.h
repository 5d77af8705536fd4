#pragma once

// Pay-out requests: the request text a cash-out sends as "info2", and the entry the server files
// for it under payouts/<uid> for the operators' queue.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zv::server::payouts {

// Tokens taken by the four cash-out buttons; no other amount is ever asked for.
inline constexpr std::int64_t kAmounts[] = {10000, 20000, 50000, 100000};

struct Request {
  std::int64_t tokens = 0;
  std::string uid;
  std::string account; // the pay-out address the player typed
};

// Reads "Withdrawal of <tokens> by <uid> to Acct: <account>  - Bal: <balance>"; nullopt for any
// other shape or an amount no button offers.
std::optional<Request> parseRequest(const std::string& text);

// The filed entry: request text, amount, account, uid, the client's date, the transaction key of
// the save that took the tokens, when it was filed (UTC) and its status, "queued".
nlohmann::json entry(const std::string& text, const Request& request, const std::string& date,
                     const std::string& childDate, const std::string& filedAt);

} // namespace zv::server::payouts
