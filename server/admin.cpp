/*
 * Turns operators' text into typed values in the main instance, and reads stored nodes back out
 * for them. Text input goes through one converter driven by two tables, one for info keys and one
 * for tournament keys by type, so a malformed number is refused before anything is written.
 * Changes then go through the running Instance, either as path and value pairs given to commitSets
 * or through tournaments::add. Flagged players take another path: their node is rebuilt from the
 * store's rows without an Instance, sorted, and laid out as aligned text.
 */
#include "server/admin.h"

#include "server/accounts.h"
#include "server/server.h"
#include "server/tournaments.h"

#include <algorithm>
#include <ctime>
#include <set>
#include <sstream>

namespace zv::server::admin {

using nlohmann::json;

namespace {

// Calendar fields in UTC, whatever time zone the host is set to. The tm conventions remain: tm_mon
// counts from 0 and tm_year from 1900, so callers add 1 and 1900 before storing them.
std::tm utc(std::chrono::system_clock::time_point now) {
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

// How an operator's text becomes JSON: an integer, a finite floating-point number, or the string
// unchanged.
enum class Form { Whole, Decimal, Text };

// Forms for the known info keys. A key that is absent here is stored as text by infoSet, so a new
// numeric key needs an entry or it would become a string. "green" and "cash_leaderboard" are Text
// because their values are the strings "true" and the like, not JSON booleans.
const std::map<std::string, Form>& infoForms() {
  static const std::map<std::string, Form> forms = {
      {"day", Form::Whole},        {"month", Form::Whole},
      {"year", Form::Whole},       {"version", Form::Whole},
      {"message", Form::Text},     {"notif", Form::Text},
      {"green", Form::Text},       {"cash_leaderboard", Form::Text},
      {"rules2", Form::Text},      {"invite_reward", Form::Decimal},
      {"paydate", Form::Decimal},  {"gold", Form::Decimal},
      {"silver", Form::Decimal},   {"bronze", Form::Decimal},
      {"extra1", Form::Decimal},   {"extra2", Form::Decimal},
      {"win_gold", Form::Whole},   {"win_silver", Form::Whole},
      {"win_bronze", Form::Whole}, {"win_extra1", Form::Whole},
      {"win_extra2", Form::Whole}, {"minimum", Form::Whole}};
  return forms;
}

json convert(Form form, const std::string& key, const std::string& text) {
  // stoll and stod stop at the first character they cannot use, so `used` must reach the end of
  // the text: "12abc" parses as 12 with used at 2 of 5 and is refused. Empty or out-of-range text
  // makes them throw, which is swallowed here so that both kinds of failure end in the same
  // HttpError below.
  try {
    std::size_t used = 0;
    if (form == Form::Whole) {
      long long v = std::stoll(text, &used);
      if (used == text.size()) {
        return v;
      }
    } else if (form == Form::Decimal) {
      double v = std::stod(text, &used);
      // stod also accepts "nan" and "inf", which JSON has no number for.
      if (used == text.size() && std::isfinite(v)) {
        return v;
      }
    } else {
      return text;
    }
  } catch (const std::exception&) {
  }
  throw HttpError(400, "\"" + text + "\" is not a " +
                           (form == Form::Whole ? "whole number" : "decimal") + " (for " + key +
                           ")");
}

struct TournamentKey {
  const char* key;
  Form form;
};

// Keys every tournament carries, then the ones of each type.
const std::vector<TournamentKey> kCommon = {
    {"name", Form::Text}, {"id", Form::Text},    {"type", Form::Text}, {"info", Form::Text},
    {"goal", Form::Text}, {"valid", Form::Text}, {"fee", Form::Whole}, {"prize", Form::Decimal},
    {"day", Form::Whole}, {"hour", Form::Whole}};

// The keys particular to each type. The map's own keys are also the list of valid types that
// tournamentAdd checks against, so a new type needs an entry here and matching defaults in
// defaultsFor.
const std::map<std::string, std::vector<TournamentKey>>& typeFields() {
  static const std::map<std::string, std::vector<TournamentKey>> fields = {
      {"bid", {{"winner1", Form::Text}, {"winner2", Form::Text}, {"winner3", Form::Text}}},
      {"top", {{"max", Form::Whole}}},
      {"target",
       {{"amount", Form::Whole},
        {"shots", Form::Whole},
        {"decoys", Form::Whole},
        {"speed", Form::Decimal}}},
      {"time", {{"shots", Form::Whole}, {"decoys", Form::Whole}, {"time", Form::Whole}}}};
  return fields;
}

// Texts for the keys a caller may leave out, in the same form an operator would type them, so they
// pass through convert too. Together with the id and type that tournamentAdd sets, they must cover
// kCommon and the type's own fields, because the lookup there uses at(), which throws for a gap.
std::map<std::string, std::string> defaultsFor(const std::string& type,
                                               std::chrono::system_clock::time_point now) {
  // The end day is the day of the month one week ahead: on 28 January it is "4", for 4 February.
  std::tm end = utc(now + std::chrono::hours(24 * 7));
  std::map<std::string, std::string> d = {
      {"valid", "true"}, {"day", std::to_string(end.tm_mday)}, {"hour", "20"}};
  if (type == "bid") {
    d.insert({{"name", "lucky draw"},
              {"info", "Bid apples, three bidders win the prize"},
              {"goal", "Place a bid of at least the minimum. Winners are drawn at the end."},
              {"fee", "50"},
              {"prize", "5"},
              {"winner1", ""},
              {"winner2", ""},
              {"winner3", ""}});
  } else if (type == "top") {
    d.insert({{"name", "top ten"},
              {"info", "The best score of 10 players wins the prize"},
              {"goal", "Score as high as you can. The best score wins."},
              {"fee", "100"},
              {"prize", "10"},
              {"max", "10"}});
  } else if (type == "target") {
    d.insert({{"name", "sharp shooter"},
              {"info", "Hit 5 targets with 10 spears"},
              {"goal", "Hit all 5 targets with your 10 spears to win."},
              {"fee", "80"},
              {"prize", "3"},
              {"amount", "5"},
              {"shots", "10"},
              {"decoys", "3"},
              {"speed", "2.5"}});
  } else if (type == "time") {
    d.insert({{"name", "beat the clock"},
              {"info", "Plant 20 spears in 60 seconds"},
              {"goal", "Plant all 20 spears before the 60 seconds run out to win."},
              {"fee", "60"},
              {"prize", "2"},
              {"shots", "20"},
              {"decoys", "2"},
              {"time", "60"}});
  }
  return d;
}

} // namespace

// Only the missing keys are written, so values an operator has changed survive a restart. When
// nothing is missing there is no commit.
void seedInfo(Instance& main, std::chrono::system_clock::time_point now) {
  std::tm tm = utc(now);
  const json defaults = {{"day", tm.tm_mday},
                         {"month", tm.tm_mon + 1},
                         {"year", tm.tm_year + 1900},
                         {"version", 1},
                         {"message", ""},
                         {"notif", ""},
                         {"green", "true"},
                         {"cash_leaderboard", "true"},
                         {"rules2", "The best players of the day share the prizes."},
                         {"invite_reward", 0.5},
                         {"paydate", 15},
                         {"gold", 10},
                         {"silver", 5},
                         {"bronze", 2},
                         {"extra1", 1},
                         {"extra2", 0.5},
                         {"win_gold", 1},
                         {"win_silver", 2},
                         {"win_bronze", 3},
                         {"win_extra1", 5},
                         {"win_extra2", 10},
                         {"minimum", 50}};
  json current = main.read({"info"}, {}).value;
  std::vector<std::pair<tree::Path, json>> sets;
  for (const auto& [key, value] : defaults.items()) {
    // If info is absent or not an object, every default counts as missing.
    if (!current.is_object() || !current.contains(key)) {
      sets.push_back({{"info", key}, value});
    }
  }
  if (!sets.empty()) {
    commitSets(main, {"info"}, std::move(sets));
  }
}

// The ids are fixed, such as "t_top_1", and replace the random one tournamentAdd would pick.
void seedTournaments(Instance& main, std::chrono::system_clock::time_point now) {
  for (const char* type : {"target", "time", "top", "bid"}) {
    tournamentAdd(main, {{"type", type}, {"id", std::string("t_") + type + "_1"}}, now);
  }
}

// Compares the stored date with the clock first, so calling it repeatedly within one day commits
// once at most. The three parts go into one commitSets call, even if only the day has changed.
bool keepDayCurrent(Instance& main, std::chrono::system_clock::time_point now) {
  std::tm tm = utc(now);
  json info = main.read({"info"}, {}).value;
  auto differs = [&](const char* key, int want) {
    // A missing key counts as different, and so does a value of another type, such as the text "5"
    // where the number 5 is wanted. The contains test must come before info[key], which would
    // otherwise insert a null.
    return !info.is_object() || !info.contains(key) || info[key] != json(want);
  };
  // The year tells the client whether a 1st of March follows a 29th of February.
  if (!differs("day", tm.tm_mday) && !differs("month", tm.tm_mon + 1) &&
      !differs("year", tm.tm_year + 1900)) {
    return false;
  }
  commitSets(main, {"info"},
             {{{"info", "day"}, tm.tm_mday},
              {{"info", "month"}, tm.tm_mon + 1},
              {{"info", "year"}, tm.tm_year + 1900}});
  return true;
}

// The key is checked before the value is converted, and the result is an object holding the key
// with its value as stored.
json infoSet(Instance& main, const std::string& key, const std::string& value) {
  if (std::string problem = tree::keyProblem(key); !problem.empty()) {
    throw HttpError(400, problem);
  }
  auto it = infoForms().find(key);
  json converted = convert(it != infoForms().end() ? it->second : Form::Text, key, value);
  commitSets(main, {"info"}, {{{"info", key}, converted}});
  return {{key, converted}};
}

// Builds the tournament in layers: the type's defaults, then the type and a random id, then the
// caller's fields, which win over both. Conversion and checks finish before tournaments::add is
// called, so refused input adds nothing.
json tournamentAdd(Instance& main, const std::map<std::string, std::string>& fields,
                   std::chrono::system_clock::time_point now) {
  auto typeIt = fields.find("type");
  if (typeIt == fields.end() || typeFields().count(typeIt->second) == 0) {
    throw HttpError(400, "type must be one of bid, top, target, time");
  }
  const std::string& type = typeIt->second;
  std::map<std::string, std::string> all = defaultsFor(type, now);
  all["type"] = type;
  all["id"] = "t_" + randomToken(6);
  for (const auto& [key, value] : fields) {
    all[key] = value;
  }
  std::vector<TournamentKey> keys = kCommon;
  const auto& extra = typeFields().at(type);
  keys.insert(keys.end(), extra.begin(), extra.end());
  std::set<std::string> known;
  json tournament = json::object();
  for (const auto& k : keys) {
    known.insert(k.key);
    tournament[k.key] = convert(k.form, k.key, all.at(k.key));
  }
  // Keys outside the type's set are refused, not ignored: "max" is accepted for "top" but not for
  // "bid". "ends" is refused as well, since it is computed below from day and hour.
  for (const auto& [key, value] : fields) {
    if (known.count(key) == 0) {
      throw HttpError(400, "\"" + key + "\" is not a key of a " + type + " tournament");
    }
  }
  const std::string id = tournament["id"].get<std::string>();
  if (std::string problem = tree::keyProblem(id); !problem.empty()) {
    throw HttpError(400, "bad tournament id: " + problem);
  }
  int hour = tournament["hour"].get<int>();
  int day = tournament["day"].get<int>();
  if (hour < 0 || hour > 23 || day < 1 || day > 31) {
    throw HttpError(400, "day must be 1 to 31 and hour 0 to 23");
  }
  tournament["ends"] = tournaments::endsFor(day, hour, now);
  return tournaments::add(main, std::move(tournament), now);
}

// Yields an empty object when there are no tournaments, so callers can iterate without testing for
// null.
json tournamentList(Instance& main) {
  json all = main.read({"tournaments"}, {}).value;
  return all.is_null() ? json::object() : all;
}

bool tournamentRemove(Instance& main, const std::string& id) {
  if (!tree::keyProblem(id).empty()) {
    return false;
  }
  json all = tournamentList(main);
  std::vector<std::pair<tree::Path, json>> sets;
  for (const auto& [key, t] : all.items()) {
    // A tournament matches by the key it is stored under or by its own "id" field. Whatever
    // matches is removed in one commit, by setting it to null.
    if (key == id || (t.is_object() && t.value("id", json()) == json(id))) {
      sets.push_back({{"tournaments", key}, json()});
    }
  }
  if (sets.empty()) {
    return false;
  }
  commitSets(main, {"tournaments"}, std::move(sets));
  return true;
}

// Rebuilds the node from its leaf rows. For "flagged" the range takes in "flagged/u1" but not a
// sibling such as "flagged-old" or "flaggedX", as '-' sorts before '/' and 'X' after '0'. An empty
// path gives null, not the whole tree.
json committedNode(const std::filesystem::path& dataDir, const tree::Path& path,
                   const std::string& storeUrl) {
  if (path.empty()) {
    return json();
  }
  // Leaves are stored by their full path: the node itself, or everything between "<path>/" and
  // "<path>0" ('0' follows '/').
  const std::string at = tree::joinPath(path);
  json root;
  readStored(storeFor(dataDir, storeUrl), [&](Sql& sql) {
    auto q = sql.query("SELECT path, value FROM nodes WHERE inst = 0 AND (path = ?1 OR (path > ?2 "
                       "AND path < ?3))");
    q.bind(1, at).bind(2, at + "/").bind(3, at + "0");
    while (q.step()) {
      tree::set(root, tree::parsePath(q.text(0)), json::parse(q.text(1)));
    }
  });
  // Rows were placed under their full paths from the root, so the wanted node has to be looked up
  // again; with no rows root is still null.
  return tree::get(root, path);
}

json flaggedPlayers(const std::filesystem::path& dataDir, const std::string& storeUrl) {
  json players = json::array();
  const json flagged = committedNode(dataDir, {"flagged"}, storeUrl);
  if (flagged.is_object()) {
    // Only the values are kept, so the uid column of the table comes from a "uid" field inside the
    // record, not from its key.
    for (const auto& player : flagged) {
      players.push_back(player);
    }
  }
  // Compares lastAt as text, descending; records without one count as "" and sort last.
  std::sort(players.begin(), players.end(), [](const json& a, const json& b) {
    return a.value("lastAt", "") > b.value("lastAt", "");
  });
  return players;
}

std::string flaggedTable(const json& players) {
  if (players.empty()) {
    return "no flagged players\n";
  }
  return textTable({{"uid", "UID"},
                    {"name", "NAME"},
                    {"refusals", "REFUSALS"},
                    {"lastAt", "LAST (UTC)"},
                    {"field", "FIELD"},
                    {"reason", "REASON"}},
                   players);
}

// Works in two passes, since a column's width is known only once the heads and all rows have been
// turned into text. A missing key gives an empty cell, and values other than strings are shown as
// their JSON.
std::string textTable(const std::vector<std::pair<const char*, const char*>>& columns,
                      const json& rows) {
  std::vector<std::vector<std::string>> cells = {{}};
  for (const auto& [key, head] : columns) {
    cells[0].push_back(head);
  }
  for (const auto& r : rows) {
    std::vector<std::string> row;
    for (const auto& [key, head] : columns) {
      const json v = r.value(key, json(""));
      row.push_back(v.is_string() ? v.get<std::string>() : v.dump());
    }
    cells.push_back(std::move(row));
  }
  std::vector<std::size_t> widths(columns.size(), 0);
  for (const auto& row : cells) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      widths[i] = std::max(widths[i], row[i].size());
    }
  }
  std::ostringstream out;
  for (const auto& row : cells) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      out << row[i];
      if (i + 1 < row.size()) {
        // Pads to the widest cell plus two spaces: with a width of 6, "abc" is followed by 5
        // spaces. The last column gets no padding, so lines carry no trailing filler.
        out << std::string(widths[i] - row[i].size() + 2, ' ');
      }
    }
    out << "\n";
  }
  return out.str();
}

} // namespace zv::server::admin
