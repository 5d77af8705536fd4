#pragma once

// The competition lists as the game reads them.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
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

} // namespace zv::backend
