// Older account data carried over into the player record, and its import by operators.

#include "server/migration.h"

#include "server/credits.h"
#include "server/functions.h"
#include "server/rules.h"
#include "server/save_check.h"

#include <cmath>

namespace zv::server::migration {

using nlohmann::json;

namespace {

constexpr double kStartingCash = 5;

// Subtrees merged child by child; the record's own children win.
constexpr const char* kSubtrees[] = {"transactions", "tournaments", "invites"};

// Counts every record holds.
constexpr const char* kCounts[] = {"score", "games"};

bool isSubtree(const std::string& key) {
  for (const char* s : kSubtrees) {
    if (key == s) {
      return true;
    }
  }
  return false;
}

// What the game's first save writes for an account that has no data yet; such a value never
// wins over older data.
bool placeholder(const std::string& key, const json& value) {
  if (value.is_null() || value == json("") || value == json("no")) {
    return true;
  }
  const auto number = savecheck::numberOf(value);
  if (!number) {
    return false;
  }
  return *number == 0 || (key == "cash" && *number == kStartingCash);
}

double amountOf(const json& value) {
  const auto number = savecheck::numberOf(value);
  return number && std::isfinite(*number) && *number > 0 ? *number : 0;
}

} // namespace

json migrate(Instance& main, const std::string& uid, std::int64_t now) {
  const json legacy = main.read({"legacy", uid}, {}).value;
  json record = main.read({"users", uid}, {}).value;
  if (!record.is_object()) {
    record = json::object();
  }
  const bool hasLedger = main.read({"ledger", uid}, {}).value.is_object();
  std::vector<std::pair<tree::Path, json>> sets;
  json out = {{"migrated", false}};
  if (legacy.is_object()) {
    json merged = json::object();
    // A numeric "coins" is the older game's coin count ("apples" now); a text one is the
    // cash-out approval the record keeps under the same key.
    double coins = 0;
    double cash = 0;
    for (const auto& [key, value] : legacy.items()) {
      if ((key == "coins" && value.is_number()) || key == "apples") {
        coins += amountOf(value);
      } else if (key == "cash") {
        cash += amountOf(value);
      } else if (isSubtree(key)) {
        if (!value.is_object()) {
          continue;
        }
        const json have = record.value(key, json::object());
        int added = 0;
        for (const auto& [child, entry] : value.items()) {
          if (!have.is_object() || !have.contains(child)) {
            sets.push_back({{"users", uid, key, child}, entry});
            ++added;
          }
        }
        out[key] = added;
      } else if (!record.contains(key) || placeholder(key, record[key])) {
        merged[key] = value;
      }
    }
    if (coins > 0) {
      merged["apples"] =
          static_cast<std::int64_t>(std::llround(coins + amountOf(record.value("apples", json()))));
    }
    if (cash > 0) {
      const json had = record.value("cash", json());
      merged["cash"] = cash + (placeholder("cash", had) ? 0 : amountOf(had));
    }
    // The game loads no record without these counts: an older record that never held them
    // starts them at 0.
    for (const char* count : kCounts) {
      if (!merged.contains(count) && !record.contains(count)) {
        merged[count] = 0;
      }
    }
    for (const auto& [key, value] : merged.items()) {
      sets.push_back({{"users", uid, key}, value});
      // Old data comes from the server's side, so the server's view takes it over too.
      if (hasLedger && savecheck::kept(key)) {
        sets.push_back({{"ledger", uid, key}, value});
      }
    }
    json invites = json::object();
    if (legacy.contains("invites") && legacy["invites"].is_object()) {
      for (const auto& [id, entry] : legacy["invites"].items()) {
        invites[id] = {{"id", id}};
      }
    }
    const std::string at = savecheck::utcText(now);
    const json balance = merged.value("cash", record.value("cash", json(0)));
    json handOver = {{"key", at + " (Migrated)"},
                     {"info", "Carried over from your older account: " + credits::amountText(cash) +
                                  " cash tokens and " + std::to_string(std::llround(coins)) +
                                  " coins. Bal: " + credits::amountText(amountOf(balance))},
                     {"invites", invites.empty() ? std::string() : invites.dump()}};
    sets.push_back({{"users", uid, "migrated"}, handOver});
    sets.push_back({{"legacy", uid}, json()});
    sets.push_back({{std::string(rules::kLegacyWaiting), uid}, json()});
    out["migrated"] = true;
    out["coins"] = std::llround(coins);
    out["cash"] = cash;
  }
  sets.push_back({{"users", uid, "id"}, uid});
  sets.push_back({{"users", uid, "isSecure"}, "true"});
  commitSets(main, {"users", uid}, std::move(sets));
  return out;
}

json import(Instance& main, const json& records) {
  if (!records.is_object()) {
    throw HttpError(400, "legacy records must be a JSON object with one member per uid");
  }
  for (const auto& [uid, record] : records.items()) {
    if (const std::string problem = tree::keyProblem(uid); !problem.empty()) {
      throw HttpError(400, "bad uid \"" + uid + "\": " + problem);
    }
    if (!record.is_object() || record.empty()) {
      throw HttpError(400, "the legacy record of \"" + uid + "\" must be a non-empty object");
    }
  }
  json imported = json::array();
  for (const auto& [uid, record] : records.items()) {
    // Not between a migration's read of the node and its removal.
    PlayerLock lock(uid);
    commitSets(main, {"legacy", uid},
               {{{"legacy", uid}, record}, {{std::string(rules::kLegacyWaiting), uid}, true}});
    imported.push_back(uid);
  }
  return {{"imported", imported}};
}

} // namespace zv::server::migration
