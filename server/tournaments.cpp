// Tournaments on the server's side: catalogue children, the entry guard and each end, once.
#include "server/tournaments.h"

#include "server/admin.h"
#include "server/clock.h"
#include "server/credits.h"
#include "server/push.h"
#include "server/save_check.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>
#include <set>

namespace zv::server::tournaments {

using nlohmann::json;

namespace {

using Sets = std::vector<std::pair<tree::Path, json>>;

// A player joins a "target" or "time" tournament at most this often.
constexpr std::int64_t kMostAttempts = 3;

// One end (or add) at a time in this process: the minute check and an operator's command.
std::mutex running;

std::int64_t secondsOf(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// gmtime_r fills the caller's own struct, so threads working out times at once do not share a
// buffer as they would with gmtime.
std::tm utcOf(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

std::string isoOf(std::int64_t seconds) {
  return formatIsoTime(TimePoint(std::chrono::seconds(seconds)));
}

enum class Form { Whole, Decimal, Text };

// How one key of a catalogue child is read from an option by converted() and range-checked by
// checkValue(). Text keys use neither bound. A whole number may equal its bounds, a decimal must
// lie above least and has no upper one: a fee of 0 passes, a prize of 0 does not.
struct Key {
  const char* name;
  Form form;
  // Whole numbers from least to most; decimals above least.
  double least = 0;
  double most = std::numeric_limits<std::int32_t>::max();
};

// What every child carries (beside "valid", "day" and "hour", which add() writes).
const std::vector<Key> kCommon = {{"name", Form::Text},        {"id", Form::Text},
                                  {"type", Form::Text},        {"info", Form::Text},
                                  {"goal", Form::Text},        {"fee", Form::Whole, 0},
                                  {"prize", Form::Decimal, 0}, {"ends", Form::Whole, 0, 9e15}};

// The keys each type has beyond kCommon. This map is also the list of types that exist:
// childFromOptions() and add() refuse a type without an entry, so "bid" stands here with an empty
// list.
const std::map<std::string, std::vector<Key>>& typeKeys() {
  static const std::map<std::string, std::vector<Key>> keys = {
      {"bid", {}},
      {"top", {{"max", Form::Whole, 1}}},
      {"target",
       {{"amount", Form::Whole, 1},
        {"shots", Form::Whole, 1},
        {"decoys", Form::Whole, 0},
        {"speed", Form::Decimal, 0}}},
      {"time", {{"shots", Form::Whole, 1}, {"decoys", Form::Whole, 0}, {"time", Form::Whole, 1}}}};
  return keys;
}

// There must be a name for each of the kMostWinners places. A larger kMostWinners with no more
// names would leave null pointers here, which add() and endOne() turn into strings.
const char* const kWinnerKeys[kMostWinners] = {"winner1", "winner2", "winner3"};

// Reads a stored value leniently, since lists and entries need not hold clean integers: 5.0 gives
// 5, while 5.5, a missing value or a non-number gives nothing. Below 9e15 a double still holds
// whole numbers exactly, so the cast loses nothing and cannot overflow.
std::optional<std::int64_t> wholeOf(const json& v) {
  if (v.is_number_integer()) {
    return v.get<std::int64_t>();
  }
  auto d = savecheck::numberOf(v);
  if (d && std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < 9e15) {
    return static_cast<std::int64_t>(*d);
  }
  return std::nullopt;
}

// Turns the text of a command option into the JSON type its key is stored as. The whole text has
// to be used up, so "12x" and "1e3" are no whole numbers. Ranges are not looked at here; add()
// does that through checkValue().
json converted(const Key& key, const std::string& text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (key.form == Form::Text) {
    return text;
  }
  if (key.form == Form::Whole) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (ec == std::errc() && end == last) {
      return v;
    }
  } else {
    double v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    // from_chars also accepts "inf" and "nan", which JSON cannot hold, hence the isfinite test.
    if (ec == std::errc() && end == last && std::isfinite(v)) {
      return v;
    }
  }
  throw HttpError(400, std::string("--") + key.name + " needs a " +
                           (key.form == Form::Whole ? "whole number" : "number") + ", not \"" +
                           text + "\"");
}

// Stricter than wholeOf(), because it guards what goes into the catalogue: a whole number must be
// a JSON integer, so 5.0 is refused for "fee" although wholeOf() would read it as 5.
void checkValue(const Key& key, const json& v, const std::string& type) {
  const std::string named = "\"" + std::string(key.name) + "\" of a " + type + " tournament";
  switch (key.form) {
  case Form::Text:
    if (!v.is_string()) {
      throw HttpError(400, named + " must be text");
    }
    return;
  case Form::Whole:
    if (!v.is_number_integer() || v.get<std::int64_t>() < key.least ||
        v.get<std::int64_t>() > key.most) {
      throw HttpError(400, named + " must be a whole number from " +
                               std::to_string(static_cast<long long>(key.least)) + " to " +
                               std::to_string(static_cast<long long>(key.most)));
    }
    return;
  case Form::Decimal:
    if (!v.is_number() || !std::isfinite(v.get<double>()) || !(v.get<double>() > key.least)) {
      throw HttpError(400, named + " must be a number above " +
                               std::to_string(static_cast<long long>(key.least)));
    }
    return;
  }
}

struct Child {
  std::string key; // its key under tournaments
  json value;
};

// Searches by the "id" inside each child and not by the key, as the two may differ. The key is
// returned too, since endOne() writes back under it. Comparing JSON values lets an id that is not
// text simply fail to match instead of throwing.
std::optional<Child> childOf(const Instance& main, const std::string& id) {
  const json all = main.read({"tournaments"}, {}).value;
  if (!all.is_object()) {
    return std::nullopt;
  }
  for (const auto& [key, t] : all.items()) {
    if (t.is_object() && t.value("id", json()) == json(id)) {
      return Child{key, t};
    }
  }
  return std::nullopt;
}

// Empty for an entry that names no usable player, and callers skip those. The id is checked with
// keyProblem() because it becomes part of a path in entryOf() and in the payment marker.
std::string uidIn(const json& entry) {
  if (!entry.is_object()) {
    return "";
  }
  const json id = entry.value("id", json());
  if (!id.is_string() || id.get_ref<const std::string&>().empty() ||
      !tree::keyProblem(id.get<std::string>()).empty()) {
    return "";
  }
  return id.get<std::string>();
}

// The player's own entry of the tournament, as "uploadTournaments" stored it.
json entryOf(const Instance& main, const std::string& uid, const std::string& id) {
  return main.read({"users", uid, "tournaments", id}, {}).value;
}

// Calling value() on JSON that is not an object throws, so a player without an entry, read as
// null, has to be caught here and gives null.
json memberOf(const json& node, const char* key) {
  return node.is_object() ? node.value(key, json()) : json();
}

std::size_t listSize(const Instance& competition, const tree::Path& path) {
  std::size_t n = 0;
  for (const json& e : tree::listElements(competition.read(path, {}).value)) {
    n += e.is_object() ? 1 : 0;
  }
  return n;
}

// Needs a child whose "id" is text; callers make sure of that with idOf() first. A missing or zero
// "max" means the tournament never counts as full. With a max of 10, the tenth object in the
// competitors list fills it.
bool full(const Instance& competition, const json& child) {
  const auto places = wholeOf(child.value("max", json()));
  return places && *places > 0 &&
         listSize(competition, {"competitors", child["id"].get<std::string>()}) >=
             static_cast<std::size_t>(*places);
}

struct Winner {
  std::string uid;
  double share = 0;
  long long value = 0; // the bid or the score that won
};

std::uint64_t uniformRandom(std::uint64_t n) {
  return randombytes_uniform(static_cast<std::uint32_t>(std::min<std::uint64_t>(n, UINT32_MAX)));
}

// The bid list's bidders, each weighted by its total bid, but never above the total its entry
// recorded through "uploadTournaments": that one is guarded, the list is written by the client.
std::vector<Winner> bidWinners(const Instance& main, const Instance& competition,
                               const std::string& id, double prize, const Log& log) {
  // Keyed by uid, so a player gets a single place in the draw however often the list names them.
  std::map<std::string, long long> weights;
  for (const json& entry :
       tree::listElements(competition.read({"competitors", id, "top"}, {}).value)) {
    const std::string uid = uidIn(entry);
    const auto bid = entry.is_object() ? wholeOf(entry.value("bid", json())) : std::nullopt;
    if (uid.empty() || !bid || *bid <= 0) {
      continue;
    }
    const auto recorded = wholeOf(memberOf(entryOf(main, uid, id), "plays"));
    // A list bid of 500 with 300 recorded is drawn with 300. A player who has no entry gets weight
    // 0, which draw() drops, so being in the list alone wins nothing.
    const long long weight = std::min<long long>(*bid, recorded.value_or(0));
    if (weight < *bid) {
      log("tournament " + id + ": " + uid + " bid " + std::to_string(*bid) + " in the list but " +
          std::to_string(recorded.value_or(0)) + " in its entry; drawn with " +
          std::to_string(weight));
    }
    // For a player listed twice the larger weight counts, not the sum: each line was already
    // capped by the same recorded total, and adding them could exceed it.
    weights[uid] = std::max(weights[uid], weight);
  }
  std::vector<Bidder> bidders;
  for (const auto& [uid, weight] : weights) {
    bidders.push_back({uid, weight});
  }
  const std::vector<std::string> drawn = draw(bidders, uniformRandom);
  // Split by the number really drawn, which can be lower than the number of bidders once zero
  // weights are gone, so that the whole prize is shared out.
  const std::vector<double> parts = shares(prize, drawn.size());
  std::vector<Winner> out;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    out.push_back({drawn[i], parts[i], weights[drawn[i]]});
  }
  return out;
}

// The best score of the list wins, equal scores in list order; only a player who joined counts.
std::vector<Winner> topWinner(const Instance& main, const Instance& competition,
                              const std::string& id, double prize, const Log& log) {
  std::vector<std::pair<long long, std::string>> ranked;
  for (const json& entry : tree::listElements(competition.read({"competitors", id}, {}).value)) {
    const std::string uid = uidIn(entry);
    const auto score = entry.is_object() ? wholeOf(entry.value("score", json())) : std::nullopt;
    if (!uid.empty() && score) {
      ranked.emplace_back(*score, uid);
    }
  }
  // Compares scores only. Comparing whole pairs would order equal scores by uid; this way, with a
  // at 40, b at 70 and c at 70 in the list, b stays ahead of c, and c wins if b never joined.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [score, uid] : ranked) {
    if (entryOf(main, uid, id).is_object()) {
      return {{uid, prize, score}};
    }
    log("tournament " + id + ": " + uid + " scored " + std::to_string(score) +
        " but never joined; passed over");
  }
  return {};
}

// Ends one tournament in steps that are stored one after another: the draw, each payment, the
// message, then "done". A call that finds a record without "done" skips the draw and takes up what
// is left. The caller must hold the running mutex and pass a child whose "id" is text.
json endOne(Instance& main, Instance& competition, const Child& found, TimePoint now, bool byHand,
            const Log& log) {
  const json& child = found.value;
  const std::string id = child["id"].get<std::string>();
  const std::string type = child.value("type", "");
  const std::string tag = "tournament " + id;
  json record = main.read({kNode, id}, {}).value;
  if (record.is_object() && record.value("done", false)) {
    return {{"id", id}, {"ended", false}, {"already", true}, {"endedAt", record["endedAt"]}};
  }
  const std::int64_t seconds = secondsOf(now);
  // A record means the winners are already drawn. Drawing again could choose other players after
  // some of the first ones were paid.
  if (!record.is_object()) {
    const double prize = savecheck::numberOf(child.value("prize", json())).value_or(0);
    // Stays empty for "target" and "time" tournaments: their record lists no winners, nothing is
    // paid, and the same call marks them done.
    std::vector<Winner> winners;
    if (type == "bid") {
      winners = bidWinners(main, competition, id, prize, log);
    } else if (type == "top") {
      winners = topWinner(main, competition, id, prize, log);
    }
    json listed = json::array();
    for (const Winner& w : winners) {
      listed.push_back(
          {{"uid", w.uid}, {"share", w.share}, {type == "bid" ? "bid" : "score", w.value}});
    }
    Sets sets = {{{kNode, id, "type"}, type},
                 {{kNode, id, "endedAt"}, isoOf(seconds)},
                 {{kNode, id, "by"}, byHand ? "hand" : "clock"},
                 {{kNode, id, "winners"}, listed}};
    if (type == "bid") {
      // Writes every winner key, also the places nobody won: with two drawn, "winner3" is stored
      // as empty text.
      for (std::size_t i = 0; i < kMostWinners; ++i) {
        sets.push_back({{"tournaments", found.key, kWinnerKeys[i]},
                        i < winners.size() ? winners[i].uid : std::string()});
      }
    }
    const auto ends = wholeOf(child.value("ends", json()));
    // Only an end that still lies ahead, or is missing, is moved to now. A tournament that is past
    // its end keeps its stored times even when ended by hand.
    if (byHand && (!ends || *ends > seconds)) {
      // Ended now: every device sees it ended from here on.
      const std::tm last = utcOf(seconds - 1);
      // Day and hour come from the second before the end, the same rule as in add(): ending at
      // exactly 14:00:00 stores hour 13. The three values go in with the draw, in the same
      // commitSets call.
      sets.push_back({{"tournaments", found.key, "ends"}, seconds});
      sets.push_back({{"tournaments", found.key, "day"}, last.tm_mday});
      sets.push_back({{"tournaments", found.key, "hour"}, last.tm_hour});
    }
    // The draw is kept before anything is paid, so a pass cut short pays these same winners.
    commitSets(main, {}, std::move(sets));
    log(tag + ": ended" + (byHand ? " by hand" : "") + ", " + std::to_string(winners.size()) +
        " winner(s)");
    // Read back so that the steps below work on the stored record, whether it was written just now
    // or by an earlier call.
    record = main.read({kNode, id}, {}).value;
  }
  // Set by any step that fails. The others still run, so one player who cannot be paid does not
  // hold up the rest, but "done" stays unset and a later pass tries again.
  bool failed = false;
  json paid = json::array();
  const std::vector<json> winners = tree::listElements(record.value("winners", json()));
  for (const json& w : winners) {
    const std::string uid = w.value("uid", "");
    const double share = w.value("share", 0.0);
    try {
      // The marker under paid/<uid> makes a repeat harmless: a winner paid by an earlier call
      // comes back as "already" and is neither logged nor listed in this call's "paid".
      json credited = credits::credit(main, uid, share, credits::Kind::Prize, seconds,
                                      tree::Path{kNode, id, "paid", uid});
      if (!credited.value("already", false)) {
        log(tag + ": paid " + uid + " " + credits::amountText(share) + " cash tokens");
        paid.push_back(credited);
      }
    } catch (const std::exception& e) {
      failed = true;
      log(tag + ": cannot pay " + uid + " yet: " + e.what());
    }
  }
  // Only bid tournaments with at least one winner are announced. The "pushed" mark is handed over
  // together with the message, and a record that carries it is not announced again. A failed
  // payment does not hold the message back.
  if (type == "bid" && !winners.empty() && !record.contains("pushed")) {
    try {
      push::sendToTopic(main, id, "The winners of " + child.value("name", id) + " are drawn!",
                        {{{kNode, id, "pushed"}, true}});
    } catch (const std::exception& e) {
      failed = true;
      log(tag + ": cannot tell its players: " + e.what());
    }
  }
  // Once this is stored, passAlone() skips the tournament and endOne() answers "already", so it
  // may be written only when nothing is left to retry.
  if (!failed) {
    commitSets(main, {kNode, id}, {{{kNode, id, "done"}, true}});
  }
  return {{"id", id},
          {"ended", true},
          {"done", !failed},
          {"winners", record.value("winners", json::array())},
          {"paid", paid}};
}

// Adds to each stored winner whether the payment marker for their uid exists. A tournament with no
// record yet gives an empty list.
json describeWinners(const json& record) {
  json out = json::array();
  if (!record.is_object()) {
    return out;
  }
  const json paid = record.value("paid", json::object());
  // Takes each winner by value, as the copy gets its "paid" flag and is then moved into the
  // result.
  for (json w : tree::listElements(record.value("winners", json()))) {
    w["paid"] = paid.is_object() && paid.contains(w.value("uid", ""));
    out.push_back(std::move(w));
  }
  return out;
}

// A catalogue child's id, empty for a child that can't be one (no object, no id, not a key).
std::string idOf(const json& child) {
  if (!child.is_object() || !child.value("id", json()).is_string()) {
    return {};
  }
  std::string id = child["id"].get<std::string>();
  return tree::keyProblem(id).empty() ? id : std::string();
}

} // namespace

// Splits the prize by place; the parts always add up to all of it. A prize of 100 gives 100 to a
// single winner, 50 and 50 to two, and 50, 25 and 25 to three.
std::vector<double> shares(double prize, std::size_t winners) {
  switch (winners) {
  case 0:
    return {};
  case 1:
    return {prize};
  case 2:
    return {prize * 0.5, prize * 0.5};
  default:
    return {prize * 0.5, prize * 0.25, prize * 0.25};
  }
}

// Draws without putting back, each bidder's chance being their weight over the total of those
// still in. uniform(n) must return a number below n; n itself would send the search past the last
// bidder.
std::vector<std::string> draw(std::vector<Bidder> bidders,
                              const std::function<std::uint64_t(std::uint64_t)>& uniform) {
  // A negative weight would become a huge number in the unsigned sum, and weights of nothing but 0
  // would ask uniform() for a number below 0.
  std::erase_if(bidders, [](const Bidder& b) { return b.weight <= 0; });
  std::vector<std::string> out;
  while (out.size() < kMostWinners && !bidders.empty()) {
    std::uint64_t total = 0;
    for (const Bidder& b : bidders) {
      total += static_cast<std::uint64_t>(b.weight);
    }
    std::uint64_t at = uniform(total);
    auto it = bidders.begin();
    // Walks the weights laid end to end. With weights 5, 3 and 2 the total is 10; a draw of 6
    // passes the first bidder, leaving 1, and 1 is below 3, so the second wins. The next round
    // then draws below 7.
    while (at >= static_cast<std::uint64_t>(it->weight)) {
      at -= static_cast<std::uint64_t>(it->weight);
      ++it;
    }
    out.push_back(it->uid);
    bidders.erase(it);
  }
  return out;
}

// Finds the next end for a day of the month and an hour in UTC, returned as the end of that hour.
// At 14:20 on the 10th, day 10 and hour 14 give 15:00 today; at 15:00 or later they give next
// month's.
std::int64_t endsFor(int day, int hour, TimePoint now) {
  const std::tm today = utcOf(secondsOf(now));
  for (int ahead = 0; ahead < 24; ++ahead) {
    std::tm at{};
    at.tm_year = today.tm_year;
    // May run past December; timegm carries the extra months over into the following years.
    at.tm_mon = today.tm_mon + ahead;
    at.tm_mday = day;
    at.tm_hour = hour;
    const std::int64_t start = timegm(&at);
    const std::tm check = utcOf(start);
    // timegm also rolls over a day the month lacks, turning 31 April into 1 May. Comparing the day
    // and hour after the round trip skips such a month instead of ending on the wrong day.
    if (check.tm_mday == day && check.tm_hour == hour && start + 3600 > secondsOf(now)) {
      return start + 3600;
    }
  }
  throw HttpError(400, "no day " + std::to_string(day) + " in the next two years");
}

// Builds a child from command options, which are all text. It settles which options are needed and
// what type each value has; the ranges, the id and the end time are left to add(), which its
// result goes to.
json childFromOptions(const std::map<std::string, std::string>& options) {
  auto typeIt = options.find("type");
  if (typeIt == options.end() || typeKeys().count(typeIt->second) == 0) {
    throw HttpError(400, "--type must be bid, top, target or time");
  }
  const std::string& type = typeIt->second;
  std::vector<Key> keys = kCommon;
  const auto& own = typeKeys().at(type);
  keys.insert(keys.end(), own.begin(), own.end());
  json child = json::object();
  std::set<std::string> known;
  for (const Key& key : keys) {
    known.insert(key.name);
    auto it = options.find(key.name);
    // The end is given as a time and stored as seconds since the epoch, so it cannot go through
    // converted() like the other whole numbers.
    if (std::string(key.name) == "ends") {
      if (it == options.end()) {
        throw HttpError(400, "a " + type + " tournament needs --ends");
      }
      const auto at = parseIsoTime(it->second);
      if (!at) {
        throw HttpError(400, std::string("--ends needs ") + kIsoTimeForm + ", not \"" + it->second +
                                 "\"");
      }
      child["ends"] = secondsOf(*at);
    } else if (it != options.end()) {
      // The default texts for "info" and "goal" are filled in further down, so these two may be
      // left out.
      child[key.name] = converted(key, it->second);
    } else if (std::string(key.name) != "info" && std::string(key.name) != "goal") {
      throw HttpError(400, "a " + type + " tournament needs --" + key.name);
    }
  }
  // Refuses an option the type does not have, so a misspelt name or, say, --shots on a bid
  // tournament is reported and not silently dropped.
  for (const auto& [name, value] : options) {
    if (known.count(name) == 0) {
      throw HttpError(400, "--" + name + " is no option of a " + type + " tournament");
    }
  }
  // Relies on the loop above having stored every number the type needs: with shots 8 and time 30,
  // the "time" text reads "Plant 8 spears in 30 seconds".
  auto num = [&](const char* key) { return child[key].dump(); };
  std::string info;
  std::string goal;
  if (type == "bid") {
    info = "Bid apples, three bidders win the prize";
    goal = "Place a bid of at least the minimum. Winners are drawn at the end.";
  } else if (type == "top") {
    info = "The best score of " + num("max") + " players wins the prize";
    goal = "Score as high as you can. The best score wins.";
  } else if (type == "target") {
    info = "Hit " + num("amount") + " targets with " + num("shots") + " spears";
    goal = "Hit all " + num("amount") + " targets with your " + num("shots") + " spears to win.";
  } else {
    info = "Plant " + num("shots") + " spears in " + num("time") + " seconds";
    goal = "Plant all " + num("shots") + " spears before the " + num("time") +
           " seconds run out to win.";
  }
  if (!child.contains("info")) {
    child["info"] = info;
  }
  if (!child.contains("goal")) {
    child["goal"] = goal;
  }
  return child;
}

// Checks a complete child, fills in the keys the server sets itself and stores it; the answer is
// the child as stored. Unlike childFromOptions(), it demands "info" and "goal" too.
json add(Instance& main, json child, TimePoint now) {
  if (!child.is_object()) {
    throw HttpError(400, "a tournament is an object of its keys");
  }
  const json typeValue = child.value("type", json());
  if (!typeValue.is_string() || typeKeys().count(typeValue.get<std::string>()) == 0) {
    throw HttpError(400, "\"type\" must be bid, top, target or time");
  }
  const std::string type = typeValue.get<std::string>();
  std::vector<Key> keys = kCommon;
  const auto& own = typeKeys().at(type);
  keys.insert(keys.end(), own.begin(), own.end());
  // These three may be given without being required. "day" and "hour" are accepted but overwritten
  // below from "ends", so they cannot disagree with it.
  std::set<std::string> known = {"valid", "day", "hour"};
  for (const Key& key : keys) {
    known.insert(key.name);
    if (!child.contains(key.name)) {
      throw HttpError(400, "a " + type + " tournament needs \"" + key.name + "\"");
    }
    checkValue(key, child[key.name], type);
  }
  if (type == "bid") {
    // Winner keys start out empty whatever the caller sent, and only endOne() fills them. For the
    // other types they are not known keys and are refused.
    for (const char* w : kWinnerKeys) {
      known.insert(w);
      child[w] = "";
    }
  }
  for (const auto& [key, value] : child.items()) {
    if (known.count(key) == 0) {
      throw HttpError(400, "\"" + key + "\" is no key of a " + type + " tournament");
    }
  }
  const std::string id = child["id"].get<std::string>();
  if (std::string problem = tree::keyProblem(id); !problem.empty()) {
    throw HttpError(400, "bad tournament id: " + problem);
  }
  const std::int64_t ends = child["ends"].get<std::int64_t>();
  // An end equal to the current second is refused as well, because passAlone() would treat it as
  // due at once.
  if (ends <= secondsOf(now)) {
    throw HttpError(400, "it would end at " + isoOf(ends) + ", not after the server's clock (" +
                             isoOf(secondsOf(now)) + ")");
  }
  if (!child.contains("valid")) {
    // Stored as the text "true", not as a boolean; the check below refuses a boolean sent by the
    // caller.
    child["valid"] = "true";
  }
  checkValue({"valid", Form::Text}, child["valid"], type);
  // The hour it ends in: the time left the game works out from "day" and "hour" ends with it.
  const std::tm last = utcOf(ends - 1);
  // With an end at 15:00:00 the last second is 14:59:59, so hour 14 is stored. An end at midnight
  // gives hour 23 of the day before.
  child["day"] = last.tm_mday;
  child["hour"] = last.tm_hour;
  // The search for the id and the write must happen under one lock, or two calls with the same id
  // could both find it free. The checks above touch only the caller's child and need no lock.
  std::lock_guard guard(running);
  if (childOf(main, id)) {
    throw HttpError(409, "a tournament with id " + id + " is in the catalogue already");
  }
  commitSets(main, {"tournaments"}, {{{"tournaments", id}, child}});
  return child;
}

namespace {

// Looks at every child once and ends those that are due. A child without a usable id is passed
// over, and a failure in ending one is logged without stopping the others.
json passAlone(Instance& main, Instance& competition, TimePoint now, const Log& log) {
  std::lock_guard guard(running);
  const json all = main.read({"tournaments"}, {}).value;
  json out = json::array();
  if (!all.is_object()) {
    return out;
  }
  const std::int64_t seconds = secondsOf(now);
  for (const auto& [key, child] : all.items()) {
    const std::string id = idOf(child);
    if (id.empty()) {
      continue;
    }
    const json record = main.read({kNode, id}, {}).value;
    if (record.is_object() && record.value("done", false)) {
      continue;
    }
    const auto ends = wholeOf(child.value("ends", json()));
    // Due in three cases: a record exists but is not done, so an earlier end has to be completed;
    // the end time is reached, that second included; or a "top" tournament has all its players
    // before its time is up.
    const bool due = record.is_object() || (ends && seconds >= *ends) ||
                     (child.value("type", "") == "top" && full(competition, child));
    if (!due) {
      continue;
    }
    try {
      out.push_back(endOne(main, competition, {key, child}, now, false, log));
    } catch (const StoreConflict&) {
      // StoreConflict is a std::runtime_error, so this handler has to come before the general one,
      // which would merely log it and carry on with outdated data.
      throw; // judged again on fresh data
    } catch (const std::exception& e) {
      log("tournament " + id + ": cannot end it: " + e.what());
    }
  }
  return out;
}

} // namespace

json pass(Instance& main, Instance& competition, TimePoint now, const Log& log) {
  json out;
  // Of two server instances, one draws and pays; the other then finds it done.
  runAlone(main, "tournaments", [&] { out = passAlone(main, competition, now, log); });
  return out;
}

// Ends a tournament whether or not it is due. One that is done already is answered with "already",
// and one that was cut short is completed with its stored winners. Unlike in pass(), an error
// reaches the caller.
json end(Instance& main, Instance& competition, const std::string& id, TimePoint now,
         const Log& log) {
  json out;
  runAlone(main, "tournaments", [&] {
    // endOne() expects this lock to be held. The mutex is not recursive, so nothing called from
    // here may go through add(), pass() or end() again.
    std::lock_guard guard(running);
    auto found = childOf(main, id);
    if (!found) {
      throw HttpError(404, "no tournament with id " + id);
    }
    out = endOne(main, competition, *found, now, true, log);
  });
  return out;
}

// Only reads, and does so without the running mutex, so a tournament that is being ended at that
// moment may show up as "ending".
json states(Instance& main, Instance& competition, TimePoint now) {
  const json all = main.read({"tournaments"}, {}).value;
  json rows = json::array();
  if (!all.is_object()) {
    return rows;
  }
  const std::int64_t seconds = secondsOf(now);
  for (const auto& [key, child] : all.items()) {
    const std::string id = idOf(child);
    if (id.empty()) {
      continue;
    }
    const std::string type = child.value("type", "");
    const json record = main.read({kNode, id}, {}).value;
    const auto ends = wholeOf(child.value("ends", json()));
    std::string state = "open";
    // The record decides before the clock does: once the winners are drawn the state is "ending"
    // until "done" is stored, then "ended". "due" and "full" mean that the next pass will end it.
    if (record.is_object()) {
      state = record.value("done", false) ? "ended" : "ending";
    } else if (ends && seconds >= *ends) {
      state = "due";
    } else if (type == "top" && full(competition, child)) {
      state = "full";
    }
    json row = {{"key", key},
                {"id", id},
                {"name", child.value("name", json(""))},
                {"type", type},
                {"fee", child.value("fee", json())},
                {"prize", child.value("prize", json())},
                {"ends", ends ? json(*ends) : json()},
                {"endsAt", ends ? json(isoOf(*ends)) : json("")},
                {"state", state},
                {"winners", describeWinners(record)},
                {"stored", child}};
    if (type == "bid") {
      const std::vector<json> list =
          tree::listElements(competition.read({"competitors", id, "top"}, {}).value);
      long long total = 0;
      for (const json& e : list) {
        // Adds up the bids as the list states them. The draw may use lower weights, because
        // bidWinners() caps each bid by the player's own entry.
        total += e.is_object() ? wholeOf(e.value("bid", json())).value_or(0) : 0;
      }
      const std::vector<json> counter =
          tree::listElements(competition.read({"competitors", id, "bids"}, {}).value);
      long long count = 0;
      for (const json& c : counter) {
        // Keeps the last readable "count" of the list; elements without one leave the number as it
        // was.
        count = c.is_object() ? wholeOf(c.value("count", json())).value_or(count) : count;
      }
      row["entries"] = list.size();
      row["bids"] = count;
      row["bidTotal"] = total;
    } else if (type == "top") {
      row["entries"] = listSize(competition, {"competitors", id});
      row["max"] = child.value("max", json());
    } else {
      // These types keep counters instead of a list of players, so "entries" here is the number of
      // finished attempts, won and lost together.
      long long results = 0;
      for (const json& t : tree::listElements(competition.read({"competitors", id}, {}).value)) {
        if (t.is_object()) {
          results += wholeOf(t.value("won", json())).value_or(0) +
                     wholeOf(t.value("lost", json())).value_or(0);
        }
      }
      row["entries"] = results;
    }
    rows.push_back(std::move(row));
  }
  // The catalogue is walked by key, which may differ from the id, so the rows are put in id order
  // here.
  std::sort(rows.begin(), rows.end(),
            [](const json& a, const json& b) { return a["id"] < b["id"]; });
  return rows;
}

// Folds the rows of states() into one text cell per column: a "top" tournament with 4 of 10 places
// taken shows 4/10, and a winner whose payment marker is missing has a question mark after the
// amount.
std::string table(const json& rows) {
  if (rows.empty()) {
    return "no tournaments\n";
  }
  json shown = json::array();
  for (const json& r : rows) {
    std::string entries = r["entries"].dump();
    if (r.contains("max")) {
      entries += "/" + r["max"].dump();
    }
    std::string bids;
    if (r.contains("bids")) {
      bids = r["bids"].dump() + " (" + r["bidTotal"].dump() + " apples)";
    }
    std::string winners;
    for (const json& w : r["winners"]) {
      winners += (winners.empty() ? "" : ", ") + w.value("uid", "") + " " +
                 credits::amountText(w.value("share", 0.0)) + (w.value("paid", false) ? "" : "?");
    }
    shown.push_back({{"id", r["id"]},
                     {"type", r["type"]},
                     {"name", r["name"]},
                     {"endsAt", r["endsAt"]},
                     {"state", r["state"]},
                     {"entries", entries},
                     {"bids", bids},
                     {"winners", winners}});
  }
  return admin::textTable({{"id", "ID"},
                           {"type", "TYPE"},
                           {"name", "NAME"},
                           {"endsAt", "ENDS (UTC)"},
                           {"state", "STATE"},
                           {"entries", "ENTRIES"},
                           {"bids", "BIDS"},
                           {"winners", "WINNERS (? unpaid)"}},
                          shown);
}

// Judges one step of a player's entry against the stored one: it returns when the step is allowed
// and throws otherwise, writing nothing. "plays" is the total bid in a bid tournament and the
// number of attempts in "target" and "time".
void checkEntry(const Instance& main, const std::string& uid, const std::string& id,
                const std::string& status, std::int64_t plays) {
  if (status != "none" && status != "won" && status != "lost") {
    throw HttpError(400, "\"stat\" is none, won or lost, not \"" + status + "\"");
  }
  const auto found = childOf(main, id);
  if (!found) {
    throw HttpError(404, "no tournament \"" + id + "\" in the catalogue");
  }
  const std::string type = found->value.value("type", "");
  if (type != "bid" && type != "target" && type != "time") {
    return;
  }
  const json stored = entryOf(main, uid, id);
  const std::int64_t before = wholeOf(memberOf(stored, "plays")).value_or(0);
  const json statusBefore = memberOf(stored, "status");
  // Has to come before the rules below, which would refuse a repeat: a resent bid does not go up,
  // and a resent "won" meets a tournament that is won already.
  if (stored.is_object() && statusBefore == json(status) && before == plays) {
    return; // the same entry again
  }
  const std::string step = std::to_string(before) + " to " + std::to_string(plays);
  if (type == "bid") {
    const std::int64_t fee = wholeOf(found->value.value("fee", json())).value_or(0);
    if (status != "none") {
      throw HttpError(403, "a bid entry's status is none");
    }
    // With a fee of 50, a total of 100 may go to 150 but not to 130. The first test matters when
    // the fee is 0, where an unchanged total would pass the second one.
    if (plays <= before || plays - before < fee) {
      throw HttpError(403, "a bid total only goes up, by at least the fee of " +
                               std::to_string(fee) + ": not " + step);
    }
    return;
  }
  if (statusBefore == json("won")) {
    throw HttpError(403, "this " + type + " tournament is won already");
  }
  if (status == "none") {
    // Joining counts the attempt before it is played, so one left without a result is still used
    // up. An allowed course is none 1, lost 1, none 2, won 2; after "won" nothing more is
    // accepted.
    if (plays != before + 1) {
      throw HttpError(403, "joining adds one attempt: not " + step);
    }
    if (plays > kMostAttempts) {
      throw HttpError(403, "at most " + std::to_string(kMostAttempts) + " attempts");
    }
    return;
  }
  // A result is taken once per attempt: the stored status must still be "none" and the count
  // unchanged, so "lost" at 1 cannot turn into "won" at 1. A count below 1 means the player never
  // joined.
  if (statusBefore != json("none") || plays != before || before < 1) {
    throw HttpError(403, "a result comes with the plays of a joined attempt: not " + step);
  }
}

// Nothing when no "top" tournament has this id, which callers can tell apart from 0, the answer
// for one without a readable fee.
std::optional<std::int64_t> topFee(const Instance& main, const std::string& id) {
  const auto found = childOf(main, id);
  if (!found || found->value.value("type", json()) != "top") {
    return std::nullopt;
  }
  return wholeOf(found->value.value("fee", json())).value_or(0);
}

// Carries out an operator's command by its name. An empty result means the name is none of these
// three, while a command that fails throws.
std::optional<json> adminOp(const std::string& op, const json& body, Instance& main,
                            Instance& competition, TimePoint now, const Log& log) {
  if (op == "tournamentCreate") {
    std::map<std::string, std::string> options;
    const json given = body.value("options", json::object());
    for (const auto& [name, value] : given.items()) {
      // Numbers have to arrive as text too, because converted() parses them and reports a bad one
      // under its option name.
      if (!value.is_string()) {
        throw HttpError(400, "--" + name + " needs a value");
      }
      options[name] = value.get<std::string>();
    }
    return add(main, childFromOptions(options), now);
  }
  if (op == "tournamentEnd") {
    const json id = body.value("id", json());
    if (!id.is_string()) {
      throw HttpError(400, "\"id\" must be text");
    }
    return end(main, competition, id.get<std::string>(), now, log);
  }
  if (op == "tournamentStates") {
    return states(main, competition, now);
  }
  return std::nullopt;
}

} // namespace zv::server::tournaments
