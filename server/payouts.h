#pragma once

// Pay-out requests: the request text a cash-out sends as "info2", the queue entry the server
// files for it under payouts/<id>, and the operators' changes to that queue.

#include "server/database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zv::server::payouts {

// Tokens taken by the four cash-out buttons; no other amount is ever asked for.
inline constexpr std::int64_t kAmounts[] = {10000, 20000, 50000, 100000};

inline constexpr const char* kPending = "pending";
inline constexpr const char* kNeedsAddress = "needs address";
inline constexpr const char* kPaid = "paid";
inline constexpr const char* kRefused = "refused";

struct Request {
  std::int64_t tokens = 0;
  std::string uid;
  std::string account; // the pay-out address the player typed
};

// Reads "Withdrawal of <tokens> by <uid> to Acct: <account>  - Bal: <balance>"; nullopt for any
// other shape or an amount no button offers, with what is wrong in `problem` when given.
std::optional<Request> parseRequest(const std::string& text, std::string* problem = nullptr);

// The queue entry: uid, amount, address, balance (the server's, after the tokens left), time
// (UTC) and status, "pending", or "needs address" when the address is blank; also the request
// text, the client's date and the key of the transaction entry of the save that filed it.
nlohmann::json entry(const std::string& text, const Request& request, double balance,
                     const std::string& date, const std::string& childDate,
                     const std::string& time);

// The requests a player's saves sent lately, kept in the ledger so that the same text sent again
// by every later save of the run is known: what became of each (`outcome`: {"id"} when filed,
// {"refused": reason} when not). Keeps the newest few.
void remember(nlohmann::json& ledger, const std::string& text, nlohmann::json outcome,
              std::int64_t now);
bool known(const nlohmann::json& ledger, const std::string& text);

// The operators' queue, oldest first, each entry with its "id"; only those of `status` unless
// it is empty. Throws HttpError(400) for a status no entry can have.
nlohmann::json list(Instance& main, const std::string& status);
// The same as a table for people.
std::string table(const nlohmann::json& entries);

// An entry that is "pending" or "needs address" becomes "paid", or "refused" with `reason` and
// its tokens credited back to the player with a transaction entry the player sees (paid once,
// however often the refusal is run). Both write `by` and the time into the entry. Throws
// HttpError: 404 for an unknown id, 409 for an entry that is paid or refused already, 400 for a
// blank reason.
nlohmann::json markPaid(Instance& main, const std::string& id, const std::string& by,
                        std::int64_t now);
nlohmann::json refuse(Instance& main, const std::string& id, const std::string& reason,
                      const std::string& by, std::int64_t now);

} // namespace zv::server::payouts
