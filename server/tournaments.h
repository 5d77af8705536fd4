#pragma once

// Tournaments on the server's side: the operators' catalogue commands, the guard on the players'
// entries, and the end of each tournament on the server's clock (the bid draw, the "top" prize),
// each done once even across restarts. server/README.md gives the rules.

#include "server/database.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zv::server::tournaments {

// Where the end of each tournament is kept (main, server-only): tournamentEnds/<id>.
inline constexpr const char* kNode = "tournamentEnds";
// A bid tournament draws at most this many winners.
inline constexpr std::size_t kMostWinners = 3;

using Log = std::function<void(const std::string&)>;
using TimePoint = std::chrono::system_clock::time_point;

// The prize shares of `winners` drawn winners: P; P/2, P/2; P/2, P/4, P/4.
std::vector<double> shares(double prize, std::size_t winners);

struct Bidder {
  std::string uid;
  long long weight = 0;
};
// Up to kMostWinners different bidders, one after the other, each drawn with a chance in
// proportion to its weight among those left; weights of 0 are never drawn. `uniform(n)` gives a
// whole number from 0 to n - 1.
std::vector<std::string> draw(std::vector<Bidder> bidders,
                              const std::function<std::uint64_t(std::uint64_t)>& uniform);

// The "ends" of a tournament given by its end day of the month and hour (UTC): the end of that
// hour, on the first such day after `now`.
std::int64_t endsFor(int day, int hour, TimePoint now);

// A whole catalogue child from the operator's options (names without the dashes): type, name, id,
// fee, prize, ends (ISO time) and the type's own keys; info and goal are made from the type's
// keys when not given. Throws HttpError(400) naming what is missing or malformed.
nlohmann::json childFromOptions(const std::map<std::string, std::string>& options);

// Writes a catalogue child under tournaments/<id>, with "valid" "true", "day" and "hour" of the
// hour its "ends" falls in (UTC) and empty winner keys for "bid". Throws HttpError 400 for a
// child missing one of its keys or holding a malformed one, or ending before `now`, and 409 for
// an id already in the catalogue.
nlohmann::json add(Instance& main, nlohmann::json child, TimePoint now);

// The minute check: ends every tournament whose "ends" has passed, and every "top" tournament
// whose list is full, unless it ended already. Returns the ends it worked on.
nlohmann::json pass(Instance& main, Instance& competition, TimePoint now, const Log& log);
// Ends one now (by id), whatever its "ends". Throws HttpError(404) for an unknown id.
nlohmann::json end(Instance& main, Instance& competition, const std::string& id, TimePoint now,
                   const Log& log);

// One row per catalogue child, by id: the child, its state ("open", "full", "due", "ending",
// "ended"), entries, bids and winners.
nlohmann::json states(Instance& main, Instance& competition, TimePoint now);
std::string table(const nlohmann::json& states);

// The guard of "uploadTournaments": throws HttpError (404 for a tournament not in the catalogue,
// 400 for a status other than "none", "won", "lost", 403 for a step the player may not take)
// unless the entry (status, plays) may follow the player's stored one. The caller holds the
// player's lock.
void checkEntry(const Instance& main, const std::string& uid, const std::string& id,
                const std::string& status, std::int64_t plays);

// The fee of the "top" tournament `id`; empty for an id of another type or none in the catalogue.
std::optional<std::int64_t> topFee(const Instance& main, const std::string& id);

// The operators' tournament operations that admin.* does not run ("tournamentCreate",
// "tournamentEnd", "tournamentStates"); empty for any other op.
std::optional<nlohmann::json> adminOp(const std::string& op, const nlohmann::json& body,
                                      Instance& main, Instance& competition, TimePoint now,
                                      const Log& log);

} // namespace zv::server::tournaments
