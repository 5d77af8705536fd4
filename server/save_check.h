#pragma once

// The server's own view of each player, kept under ledger/<uid>, and the check that a save fits
// it: every rise of a balance must be explained by the save's transaction entry, by credits the
// server paid, or by what play since the last save can bring. server/README.md gives the rules.

#include "server/database.h"
#include "server/payouts.h"

#include <cstdint>
#include <optional>
#include <string>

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
  std::string childDate;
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
  nlohmann::json ledger; // the new ledger/<uid>
  // What the record is to hold where it differs from what the client sent (or, for the pending
  // credits, where the server changes a value the client did not send); empty: leave it.
  std::optional<double> pendingCash;
  std::optional<double> pendSurvey;
  std::optional<std::int64_t> score;
  std::optional<std::int64_t> games;
  std::optional<payouts::Request> payout; // a request this save took the tokens for
};

// Checks a save of `uid` against ledger/<uid> (or, for a player without one, the record) as of
// `now`, seconds since the epoch. Reads main only; the caller holds the player's lock and writes
// the outcome. Throws Refused.
Outcome check(const Instance& main, const std::string& uid, const Save& save, std::int64_t now);

// True for the record keys the ledger keeps its own copy of.
bool kept(const std::string& recordKey);

// "yyyy-MM-dd HH:mm:ss" in UTC.
std::string utcText(std::int64_t seconds);

} // namespace zv::server::savecheck
