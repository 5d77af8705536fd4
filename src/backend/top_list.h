#pragma once

// The competition lists as the game reads them.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zv::backend {

// The entries of a list node in order. A list is stored as an array, but one with a hole (an
// entry removed by hand or by another client) comes back as an object with keys "0", "1", ...:
// that is the same list, not an absent one. Entries that are not objects are not players.
inline std::vector<nlohmann::json> listOf(const nlohmann::json& node) {
  std::vector<nlohmann::json> out;
  if (node.is_array()) {
    for (const auto& entry : node) {
      if (entry.is_object()) {
        out.push_back(entry);
      }
    }
    return out;
  }
  if (!node.is_object()) {
    return out;
  }
  std::vector<std::pair<long long, const nlohmann::json*>> keyed;
  for (const auto& [key, entry] : node.items()) {
    long long index = 0;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
    if (ec == std::errc() && end == key.data() + key.size() && index >= 0 && entry.is_object()) {
      keyed.emplace_back(index, &entry);
    }
  }
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [index, entry] : keyed) {
    out.push_back(*entry);
  }
  return out;
}

// What one top-list merge did to the list.
enum class MergeOutcome {
  Kept,          // the player's own entry stays as it was
  Updated,       // the player's own entry was replaced by the new value
  Added,         // the list had room for a new entry
  NotUpToMinimum // the list stays as it was
};

// Who merges: the entry's "userName", "id" and "photo".
struct OwnEntry {
  std::string userName;
  std::string id;
  std::string photo;
};

struct MergeResult {
  nlohmann::json list; // the value to commit, always an array
  MergeOutcome outcome = MergeOutcome::Kept;
  // The least value this device should still try to enter next time; none leaves it as it was.
  std::optional<long long> minimum;
  // How many entries of the list were compared, and the lowest of them.
  std::size_t counted = 0;
  std::optional<long long> lowest;
};

// One run of the top-list merge of `value` into `list`, capped at `cap` entries; an entry at or
// above `ceiling` is never pushed out. The entry carries the value's whole part under `member`
// ("score", or "bid" in a bid list); comparisons use the value itself. Pure, so a transaction may
// run it again on a newer list.
MergeResult mergeTopList(const nlohmann::json& list, const OwnEntry& own, double value,
                         std::size_t cap, long long ceiling, const std::string& member = "score");

} // namespace zv::backend
