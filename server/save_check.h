#pragma once

// The server's own view of each player, kept under ledger/<uid>, and the check that a save fits
// it: every rise of a balance must be explained by the save's transaction entry, by credits the
// server paid, or by what play since the last save can bring; a save older than one already
// taken from the same device changes nothing. server/README.md gives the rules.

#include "server/database.h"
#include "server/payouts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zv::server::savecheck {

// The "uploadData" fields the check reads, already parsed; empty when the save does not send one.
struct Save {
  std::optional<double> cash;
  std::optional<double> pendingCash;
  std::optional<double> pendSurvey;
  std::optional<double> cashout; // "cashx_out"
  std::optional<std::int64_t> apples;
  std::optional<std::int64_t> greenApples;
  std::optional<std::int64_t> money;
  std::optional<std::int64_t> score;
  std::optional<std::int64_t> games;
  std::optional<std::int64_t> today;
  std::optional<std::int64_t> rewardDay; // "rewardDayXY"
  std::optional<std::string> refID;
  // What the server paid into cash itself, as far as the client knows.
  std::optional<double> directCredits;
  // The installation and the number of this save on it; sent together.
  std::optional<std::string> device;
  std::optional<std::int64_t> seq;
  std::string childDate; // the key the entry is stored under
  std::string info;
  std::string info2;
};

// A refused save: 403 when it holds more than the server can explain, 409 when it holds less
// cash than the server already counted and no pay-out accounts for it (an older save arriving
// after a newer one). `field` names the payload field at fault.
struct Refused : HttpError {
  Refused(int status, std::string field, const std::string& message)
      : HttpError(status, message), field(std::move(field)) {}
  std::string field;
};

struct Outcome {
  // The device already sent a save numbered this or higher: nothing is to be written.
  bool stale = false;
  nlohmann::json ledger; // the new ledger/<uid>
  // What the record is to hold where it differs from what the client sent (or, for the pending
  // credits, where the server changes a value the client did not send); empty: leave it.
  std::optional<double> cash;
  std::optional<double> pendingCash;
  std::optional<double> pendSurvey;
  std::optional<double> directCredits; // users/<uid>/directCredits, when the server paid cash
  std::optional<std::int64_t> score;
  std::optional<std::int64_t> games;
  std::optional<payouts::Request> payout; // a request this save took the tokens for
  // Why a request ("info2") this save sent is not filed, when it is not one an earlier save of
  // the player sent already.
  std::optional<std::string> payoutRefused;
  // Transaction entries the server adds (key, {"date", "info"}): a remainder it paid in itself.
  std::vector<std::pair<std::string, nlohmann::json>> entries;
};

// Checks a save of `uid` against ledger/<uid> (or, for a player without one, the record) as of
// `now`, seconds since the epoch. Reads main only; the caller holds the player's lock and writes
// the outcome. Throws Refused.
Outcome check(const Instance& main, const std::string& uid, const Save& save, std::int64_t now);

// ledger/<uid>, or for a player without one the view the server takes from the record.
nlohmann::json ledgerOf(const Instance& main, const std::string& uid);

// The ledger once the player joined the "top" tournament `id` for `fee` apples: the fee and the
// apples the ledger held then (or before its last save, when that was more), kept so that a
// save may give back that fee once. Empty when it is noted already.
std::optional<nlohmann::json> withTopFee(const Instance& main, const std::string& uid,
                                         const std::string& id, std::int64_t fee);

// A stored number, as a number or numeric text.
std::optional<double> numberOf(const nlohmann::json& v);

// True for the record keys the ledger keeps its own copy of.
bool kept(const std::string& recordKey);

// "yyyy-MM-dd HH:mm:ss" in UTC.
std::string utcText(std::int64_t seconds);

} // namespace zv::server::savecheck
