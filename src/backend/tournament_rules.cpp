// The tournament rules that need no database.

#include "backend/tournament_rules.h"

#include "backend/record_values.h"

#include <algorithm>

namespace zv::backend {
namespace {

using Json = nlohmann::json;

// Reads `key` of `child` into `out`; false (with `problem` set) when it is missing or does not
// convert.
template <typename T> bool read(const Json& child, const char* key, T& out, std::string& problem) {
  const Json& v = member(child, key);
  bool ok = false;
  // The type of `out` picks the converter at compile time. On failure `out` keeps the value it
  // had.
  if constexpr (std::is_same_v<T, std::string>) {
    if (auto t = textOf(v)) {
      out = *t;
      ok = true;
    }
  } else if (auto n = numberOf<T>(v)) {
    out = *n;
    ok = true;
  }
  // A problem noted earlier is kept, so the message names the key that failed first.
  if (!ok && problem.empty()) {
    problem = std::string("\"") + key + "\" is missing or does not convert";
  }
  return ok;
}

bool readWinner(const Json& child, const char* key, std::optional<std::string>& out,
                std::string& problem) {
  // Read through a plain string because read() compares T with std::string exactly; an optional
  // would be sent to the number converter. An empty text still fills the slot, and counts()
  // decides later whether it names a winner.
  std::string text;
  if (!read(child, key, text, problem)) {
    return false;
  }
  out = text;
  return true;
}

long long wholeOrZero(const Json& element, const char* key) {
  return numberOf<long long>(member(element, key)).value_or(0);
}

// The list's elements when it is one; anything else counts as no list.
std::optional<std::vector<Json>> elementsOf(const Json& node) {
  if (node.is_array()) {
    return std::vector<Json>(node.begin(), node.end());
  }
  return std::nullopt;
}

Json withFirst(std::vector<Json> elements, Json first) {
  // An empty list has no front to assign to, so the element is added instead; either way the
  // result is an array whose first element is the new one.
  if (elements.empty()) {
    elements.push_back(std::move(first));
  } else {
    elements.front() = std::move(first);
  }
  return Json(std::move(elements));
}

// A slot holding only blanks is treated like one that was never filled.
bool counts(const std::optional<std::string>& slot) {
  return slot && !trim(*slot).empty();
}

} // namespace

std::optional<Tournament> catalogueEntry(const Json& child, std::string& problem) {
  problem.clear();
  Tournament t;
  std::string valid;
  // The chain stops at the first key that fails. As "valid" is compared only afterwards, a child
  // marked not valid must still carry all the common keys, or it is reported as a problem instead
  // of being skipped.
  const bool common =
      read(child, "name", t.name, problem) && read(child, "id", t.id, problem) &&
      read(child, "type", t.type, problem) && read(child, "info", t.info, problem) &&
      read(child, "goal", t.goal, problem) && read(child, "valid", valid, problem) &&
      read(child, "fee", t.fee, problem) && read(child, "prize", t.prize, problem) &&
      read(child, "day", t.day, problem) && read(child, "hour", t.hour, problem);
  if (!common || valid != "true") {
    return std::nullopt;
  }
  // A type that matches none of the branches needs no further keys and is accepted.
  bool own = true;
  if (t.type == "bid") {
    own = readWinner(child, "winner1", t.winner1ID, problem) &&
          readWinner(child, "winner2", t.winner2ID, problem) &&
          readWinner(child, "winner3", t.winner3ID, problem);
  } else if (t.type == "top") {
    own = read(child, "max", t.max, problem);
  } else if (t.type == "target") {
    own = read(child, "amount", t.amount, problem) && read(child, "shots", t.shots, problem) &&
          read(child, "decoys", t.spears, problem) && read(child, "speed", t.speed, problem);
  } else if (t.type == "time") {
    own = read(child, "shots", t.shots, problem) && read(child, "decoys", t.spears, problem) &&
          read(child, "time", t.time, problem);
  }
  if (!own) {
    return std::nullopt;
  }
  // A child written before "ends" existed keeps its day and hour.
  t.ends = numberOf<long long>(member(child, "ends"));
  return t;
}

void applyEntries(Tournament& t, const std::vector<std::string>& ids,
                  const std::vector<int>& plays) {
  const auto it = std::find(ids.begin(), ids.end(), t.id);
  if (it == ids.end()) {
    return;
  }
  if (t.type == "top") {
    t.used = true;
    return;
  }
  const auto at = std::size_t(it - ids.begin());
  // The two lists run in parallel, the count at a position belonging to the id at the same
  // position; a missing count reads as 0.
  t.plays = at < plays.size() ? plays[at] : 0;
  // Two plays leave a tournament open and the third uses it up; a win, read as 10, does so as
  // well. Bids are exempt because their `plays` holds the total bid, not a number of attempts.
  t.used = t.plays >= 3 && t.type != "bid";
}

TimeLeft timeLeft(const Tournament& t, std::time_t now, bool shortWords) {
  if (t.type == "top") {
    // Past "ends" the server has paid its best score: a fee taken then could win nothing.
    if (t.ends && now >= *t.ends) {
      return {"Ended", true};
    }
    return {};
  }
  const std::string hrs = shortWords ? " Hrs" : " Hrs Left";
  const std::string days = shortWords ? " Days" : " Days Left";
  std::tm today{};
  gmtime_r(&now, &today);
  long long dayGap = 0;
  int endHour = t.hour;
  if (t.ends) {
    if (now >= *t.ends) {
      return {"Ended", true};
    }
    const auto end = static_cast<std::time_t>(*t.ends);
    std::tm endTm{};
    gmtime_r(&end, &endTm);
    endHour = endTm.tm_hour;
    // Each time is divided on its own to get calendar days: from 23:00 to 01:00 the gap is 1,
    // although only two hours lie between. Dividing the difference would give 0.
    dayGap = *t.ends / 86400 - now / 86400;
  } else {
    dayGap = t.day - today.tm_mday;
  }
  // Minutes are ignored: an end hour of 18 seen at 15:40 gives 3, and the last hour shows 0. With
  // only day and hour to go by, an hour already past today falls through to "Ended".
  if (dayGap == 0 && endHour - today.tm_hour >= 0) {
    return {std::to_string(endHour - today.tm_hour) + hrs, false};
  }
  if (dayGap > 0) {
    // An end tomorrow at an earlier clock hour is less than a day away, so it is shown in hours:
    // 22 now and 5 tomorrow give 5 - 22 + 24 = 7.
    if (endHour < today.tm_hour && dayGap < 2) {
      return {std::to_string(endHour - today.tm_hour + 24) + hrs, false};
    }
    return {std::to_string(dayGap) + days, false};
  }
  return {"Ended", true};
}

int winnerCount(const Tournament& t) {
  if (counts(t.winner3ID)) {
    return 3;
  }
  if (counts(t.winner2ID)) {
    return 2;
  }
  return counts(t.winner1ID) ? 1 : 0;
}

std::vector<float> prizeShares(float prize, int winners) {
  // The shares add up to the whole prize: 100 among three gives 50, 25 and 25. A count outside 1
  // to 3 gives an empty list.
  switch (winners) {
  case 1:
    return {prize};
  case 2:
    return {0.5f * prize, 0.5f * prize};
  case 3:
    return {0.5f * prize, 0.25f * prize, 0.25f * prize};
  default:
    return {};
  }
}

Json tallyStep(const Json& current, const std::string& status) {
  long long won = 0;
  long long lost = 0;
  std::vector<Json> elements = elementsOf(current).value_or(std::vector<Json>{});
  for (const Json& e : elements) {
    if (e.is_object()) {
      won += wholeOrZero(e, "won");
      lost += wholeOrZero(e, "lost");
    }
  }
  // A stored tally of "4" won and "2" lost becomes "5" and "2" after a win. A status that is
  // neither word leaves both sums unchanged.
  won += status == "won" ? 1 : 0;
  lost += status == "lost" ? 1 : 0;
  return withFirst(std::move(elements),
                   Json{{"won", std::to_string(won)}, {"lost", std::to_string(lost)}});
}

Json bidCountStep(const Json& current) {
  long long count = 1;
  std::vector<Json> elements = elementsOf(current).value_or(std::vector<Json>{});
  for (const Json& e : elements) {
    if (e.is_object()) {
      // A stored "7" gives 8; a count that cannot be read is taken as 0 and so gives 1.
      count = wholeOrZero(e, "count") + 1;
    }
  }
  return withFirst(std::move(elements), Json{{"count", std::to_string(count)}});
}

int bidListMinimum(const MergeResult& merged, int total) {
  // mergeTopList() takes both figures before it removes or adds an entry. With five bids compared
  // and 40 the lowest, the result is 40; with four it is the player's total.
  return merged.counted > 4 && merged.lowest ? int(*merged.lowest) : total;
}

} // namespace zv::backend
