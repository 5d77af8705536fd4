#pragma once

// The tournament rules that need no database: reading a catalogue child, time left, the tally and
// bid-counter steps, and the winners' shares.

#include "backend/top_list.h"
#include "competition/tournament.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace zv::backend {

// A catalogue child as the list reads it. `problem` is set when a key the child's type needs is
// missing or does not convert (the reading stops); none without a problem means "valid" is not
// "true" and the child is skipped.
std::optional<Tournament> catalogueEntry(const nlohmann::json& child, std::string& problem);

// The player's entries (ids and plays, "won" read as 10) applied to a listed tournament.
void applyEntries(Tournament& t, const std::vector<std::string>& ids,
                  const std::vector<int>& plays);

struct TimeLeft {
  std::string text; // "" for an open "top", "N Hrs Left", "N Days Left" or "Ended"
  bool ended = false;
};
// Time left at `now` (UTC seconds), the same on every device. "ends" decides where the child has
// it: whole calendar days between the two UTC dates, so an end early next month is days away.
// Else `day` and `hour` in UTC, comparing days of the month only. `shortWords` gives " Hrs" and
// " Days" (the bid panel).
TimeLeft timeLeft(const Tournament& t, std::time_t now, bool shortWords = false);

// Winners drawn: 3 when the third slot is filled, else 2 when the second is, else 1 or 0.
int winnerCount(const Tournament& t);
// The prize shares of `winners` (1 to 3) winners.
std::vector<float> prizeShares(float prize, int winners);

// One run of the tally step for a result ("won" or "lost"): the tally counted afresh from
// `current`; an element whose counts are not whole-number texts counts as 0.
nlohmann::json tallyStep(const nlohmann::json& current, const std::string& status);
// One run of the bid counter: the last counted element's count + 1, or 1.
nlohmann::json bidCountStep(const nlohmann::json& current);

// The bid list a bid merge leaves: capped at 10, totals at or above 500000 never pushed out.
constexpr std::size_t kBidListCap = 10;
constexpr long long kBidCeiling = 500000;
// The local minimum after a bid merge of the player's `total`: the list's lowest bid once it holds
// more than 4, else the total itself.
int bidListMinimum(const MergeResult& merged, int total);

} // namespace zv::backend
