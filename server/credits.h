#pragma once

// Prize and survey credits from the server's side: a credit waits in the record until the client
// pays it in, unless it is too small for the client to pay, in which case the server pays it into
// the cash itself and counts it in directCredits. server/README.md gives the rules.

#include "server/database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace zv::server::credits {

// A refund gives back the tokens of a refused pay-out: always paid into the cash at once.
enum class Kind { Prize, Survey, Refund };

// The client pays in only a pending value above this.
inline constexpr double kPendingFloor = 10;

// "pendingCash" or "pendSurvey"; a refund waits in neither.
const char* pendingField(Kind kind);
// The text a transaction entry of this kind carries after its amount.
const char* reason(Kind kind);
// 0 and 5 are the client's marks for nothing pending.
bool nothingPending(double value);
// How the game writes an amount: the fewest digits that read the 32-bit value back, no exponent.
std::string amountText(double value);

// The entry of cash the server paid in itself, under a key of the client's form that is new
// among the player's transactions (and is not `taken`); counts it in ledger["serverEntries"].
std::pair<std::string, nlohmann::json> directEntry(const Instance& main, const std::string& uid,
                                                   nlohmann::json& ledger, Kind kind, double amount,
                                                   double balance, std::int64_t now,
                                                   const std::string& taken = "");

// The command line's texts; both throw HttpError(400) for anything else.
Kind kindNamed(const std::string& name); // "prize" or "survey"
double parseAmount(const std::string& text);

// Credits `amount` (> 0, finite) to the player `uid`, who must have a record or an account
// (else HttpError 404), as of `now` (seconds since the epoch). Takes PlayerLock(uid) itself, so a
// caller must not hold it. Returns what it did. With `once`, a node of main that marks this very
// credit: it is written (the amount) in the credit's own commit, and a credit whose mark is there
// already pays nothing and answers {"uid", "already": true}, so a job cut short and run again
// pays nobody twice.
nlohmann::json credit(Instance& main, const std::string& uid, double amount, Kind kind,
                      std::int64_t now, const std::optional<tree::Path>& once = std::nullopt);

} // namespace zv::server::credits
