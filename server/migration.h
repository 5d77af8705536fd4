#pragma once

// Carrying an older account's data (legacy/<uid>) over into its player record, and the
// operators' import of such data.

#include "server/database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace zv::server::migration {

// Merges legacy/<uid> into users/<uid> as of `now` (seconds since the epoch) and secures the
// record, in one commit with the legacy node's removal; the caller holds PlayerLock(uid).
// Coins and cash are added to the record's; the record's other values win, except the values
// the game's first save writes before any data is there (cash 5, "coins" "no", 0 and "");
// transactions, tournament entries and invites the record lacks are added. The texts the next
// save carries are left under users/<uid>/migrated. Answers {"migrated": bool, ...}; without a
// legacy node it changes nothing but "isSecure".
nlohmann::json migrate(Instance& main, const std::string& uid, std::int64_t now);

// Loads legacy records: `records` is an object with one member per uid, each an object.
// Replaces what legacy/<uid> held and marks it waiting. Throws HttpError(400) for a bad uid or
// record. Answers {"imported": [uids]}. The game cannot read legacy/: legacyWaiting/<uid>, which
// only that uid reads, tells it to ask for "migrateData" at a sign-in without a record.
nlohmann::json import(Instance& main, const nlohmann::json& records);

} // namespace zv::server::migration
