// The day job: yesterday's green-apple prizes, once per date, and fresh daily lists.
#include "server/day_job.h"

#include "server/admin.h"
#include "server/clock.h"
#include "server/credits.h"
#include "server/save_check.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>
#include <set>

namespace zv::server::dayjob {

using nlohmann::json;

namespace {

std::tm utc(std::chrono::system_clock::time_point at) {
  std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

std::string dateOf(const std::tm& tm) {
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// The number is the day of the month without padding, so the 7th gives apple_leaderboard_day_7,
// and the same name returns in later months.
std::string appleList(int day) {
  return "apple_leaderboard_day_" + std::to_string(day);
}

std::string scoreList(int day) {
  return "leaderboard_day_" + std::to_string(day);
}

// One prize band of the info node: how many ranks it holds and what each is paid.
struct Band {
  // Also the info key of the amount; with win_ in front it is the key of the size.
  const char* name;
  long long size = 0;
  double amount = 0;
};

struct Winner {
  std::string uid;
  std::string name;
  long long score = 0;
  std::size_t rank = 0;
  // Points into the vector given to winnersOf, which must outlive the winners and not be resized.
  const Band* band = nullptr;
};

// The list's entries ranked as the game shows them: highest first, equal scores in list order.
// A list with a hole is the list it is. Entries without a whole score are not ranked.
std::vector<json> ranked(const json& stored) {
  std::vector<json> out;
  for (json& entry : tree::listElements(stored)) {
    if (!entry.is_object()) {
      continue;
    }
    auto score = savecheck::numberOf(entry.value("score", json()));
    if (!score || *score != std::floor(*score)) {
      continue;
    }
    entry["score"] = static_cast<long long>(*score);
    out.push_back(std::move(entry));
  }
  std::stable_sort(out.begin(), out.end(), [](const json& a, const json& b) {
    return a["score"].get<long long>() > b["score"].get<long long>();
  });
  return out;
}

std::vector<Winner> winnersOf(const json& stored, const std::vector<Band>& bands, long long minimum,
                              const Log& log, const std::string& tag) {
  std::vector<Winner> out;
  std::set<std::string> seen;
  const std::vector<json> rows = ranked(stored);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const json& row = rows[i];
    const std::size_t rank = i + 1;
    const long long score = row["score"].get<long long>();
    if (score < minimum) {
      // Rows run from high to low, so no later one can reach the minimum.
      break;
    }
    long long last = 0;
    const Band* band = nullptr;
    // `last` is the last rank of each band in turn: sizes 1, 2 and 3 give 1, 3 and 6, so rank 3
    // falls in the second band and rank 7 in none. A negative size counts as 0.
    for (const auto& b : bands) {
      last += std::max<long long>(b.size, 0);
      if (static_cast<long long>(rank) <= last) {
        band = &b;
        break;
      }
    }
    if (band == nullptr) {
      break;
    }
    const json id = row.value("id", json());
    // The rank stays used up, so nobody below moves into a better band; the same holds for a
    // repeated player.
    if (!id.is_string() || id.get_ref<const std::string&>().empty() ||
        !tree::keyProblem(id.get<std::string>()).empty()) {
      log(tag + ": rank " + std::to_string(rank) + " has no player id; nothing paid for it");
      continue;
    }
    if (!seen.insert(id.get<std::string>()).second) {
      log(tag + ": rank " + std::to_string(rank) + " is " + id.get<std::string>() +
          " again; paid once, at the better rank");
      continue;
    }
    const json name = row.value("userName", json(""));
    out.push_back({id.get<std::string>(), name.is_string() ? name.get<std::string>() : name.dump(),
                   score, rank, band});
  }
  return out;
}

// One job at a time in this process; runAlone keeps out the other server instances on the store.
std::mutex running;

json passAlone(Instance& main, Instance& competition, std::chrono::system_clock::time_point now,
               const Log& log) {
  std::lock_guard guard(running);
  const std::tm today = utc(now);
  const std::tm yesterday = utc(now - std::chrono::hours(24));
  const std::string date = dateOf(today);
  const std::string prizeDate = dateOf(yesterday);
  const std::string tag = "day job " + date;
  const json done = main.read({kNode, date}, {}).value;
  json out = {{"date", date}};
  if (done.is_object() && done.value("done", false)) {
    admin::keepDayCurrent(main, now);
    out["ran"] = false;
    out["ranAt"] = done.value("ranAt", json());
    return out;
  }
  const json info = main.read({"info"}, {}).value;
  auto infoNumber = [&](const char* key) {
    return info.is_object() ? savecheck::numberOf(info.value(key, json())) : std::nullopt;
  };
  const std::int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();

  // Yesterday's list holds only yesterday's entries when its own day began with this job; a list
  // the job did not open may still hold those of a month ago.
  const std::string list = "leaderboards/" + appleList(yesterday.tm_mday);
  const bool opened = main.read({kNode, prizeDate, "cleared"}, {}).value == json(true);
  const bool green = info.is_object() && info.value("green", json()) == json("true");
  json paid = json::array();
  double total = 0;
  if (!opened) {
    log(tag + ": no prizes for " + prizeDate + ": its lists were not opened by the day job");
  } else if (!green) {
    log(tag + ": no prizes for " + prizeDate + ": the green-apple leaderboard is off");
  } else {
    std::vector<Band> bands;
    for (const char* name : {"gold", "silver", "bronze", "extra1", "extra2"}) {
      const std::string size = std::string("win_") + name;
      bands.push_back({name, static_cast<long long>(infoNumber(size.c_str()).value_or(0)),
                       infoNumber(name).value_or(0)});
    }
    const auto minimum = static_cast<long long>(infoNumber("minimum").value_or(0));
    const json stored = competition.read(tree::parsePath(list), {}).value;
    for (const Winner& w : winnersOf(stored, bands, minimum, log, tag)) {
      json line = {{"uid", w.uid},     {"userName", w.name},   {"rank", w.rank},
                   {"score", w.score}, {"band", w.band->name}, {"amount", w.band->amount}};
      const std::string who = "rank " + std::to_string(w.rank) + " " + w.uid + " (" + w.name +
                              ", " + std::to_string(w.score) + " green apples, " + w.band->name;
      if (!(w.band->amount > 0) || !std::isfinite(w.band->amount)) {
        log(tag + ": " + who + "): the band pays nothing");
        continue;
      }
      try {
        json credited = credits::credit(main, w.uid, w.band->amount, credits::Kind::Prize, seconds,
                                        tree::Path{kNode, date, "paid", w.uid});
        if (credited.value("already", false)) {
          log(tag + ": " + who + "): paid already");
          continue;
        }
        line["credit"] = credited;
        total += w.band->amount;
        paid.push_back(line);
        log(tag + ": " + who + "): " + credits::amountText(w.band->amount) + " cash tokens");
      } catch (const HttpError& e) {
        // The player's own fault (no such player, a balance past what the game holds) is logged
        // and passed over; anything else stops the pass before it is marked done, and the next
        // pays the rest.
        if (e.status >= 500) {
          throw;
        }
        log(tag + ": " + who + "): cannot pay: " + e.what());
      }
    }
  }

  // The day number that starts was last used a month ago: its lists start empty. When info/day
  // already shows it, the day began before this job existed and its lists are in use.
  const bool starts = infoNumber("day") != std::optional<double>(today.tm_mday);
  json cleared = json::array();
  if (starts) {
    commitSets(competition, {},
               {{{"leaderboards", scoreList(today.tm_mday)}, json()},
                {{"leaderboards", appleList(today.tm_mday)}, json()}});
    cleared = {"leaderboards/" + scoreList(today.tm_mday),
               "leaderboards/" + appleList(today.tm_mday)};
    log(tag + ": cleared " + cleared[0].get<std::string>() + " and " +
        cleared[1].get<std::string>());
  }
  const std::string ranAt = formatIsoTime(now);
  commitSets(main, {},
             {{{kNode, date, "ranAt"}, ranAt},
              {{kNode, date, "prizesOf"}, prizeDate},
              {{kNode, date, "list"}, list},
              {{kNode, date, "cleared"}, starts},
              {{kNode, date, "done"}, true}});
  admin::keepDayCurrent(main, now);
  log(tag + ": done, " + std::to_string(paid.size()) + " prizes of " + prizeDate + " paid, " +
      credits::amountText(total) + " cash tokens in all");
  out["ran"] = true;
  out["ranAt"] = ranAt;
  out["prizesOf"] = prizeDate;
  out["list"] = list;
  out["paid"] = paid;
  out["cleared"] = cleared;
  return out;
}

} // namespace

json pass(Instance& main, Instance& competition, std::chrono::system_clock::time_point now,
          const Log& log) {
  json out;
  // One server instance at a time: two would both clear the day's lists, the second clear taking
  // the entries sent in between.
  runAlone(main, "day job", [&] { out = passAlone(main, competition, now, log); });
  return out;
}

} // namespace zv::server::dayjob
