#pragma once

// The server's day: at the start of each UTC day it pays yesterday's green-apple winners and
// clears the daily lists of the day number that starts. server/README.md gives the rules.

#include "server/database.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>

namespace zv::server::dayjob {

// Where the job keeps what it did on each date (main, server-only): dayJobs/<yyyy-MM-dd>.
inline constexpr const char* kNode = "dayJobs";

using Log = std::function<void(const std::string&)>;

// Runs the job of the UTC date of `now` unless it ran already on that date, then moves info/day,
// info/month and info/year to that date. Returns what it did, as `day run` prints it.
nlohmann::json pass(Instance& main, Instance& competition,
                    std::chrono::system_clock::time_point now, const Log& log);

} // namespace zv::server::dayjob
