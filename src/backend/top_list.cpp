// The top-list merge: how one player's value enters a capped competition list.

#include "backend/top_list.h"

#include <algorithm>
#include <map>

namespace zv::backend {
namespace {

using Json = nlohmann::json;

// "0", "1", ... as the database writes an array's keys.
bool isIndex(const std::string& key) {
  return !key.empty() && key.size() <= 18 && (key.size() == 1 || key[0] != '0') &&
         std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every element of a list node in order, those that are not players too (they are kept). A list
// with a hole comes back as an object keyed by its indices and is still that list; anything else
// is no list.
std::optional<std::vector<Json>> elementsOf(const Json& node) {
  if (node.is_array()) {
    return std::vector<Json>(node.begin(), node.end());
  }
  if (!node.is_object() || node.empty()) {
    return std::nullopt;
  }
  std::map<std::size_t, const Json*> byIndex;
  for (const auto& [key, element] : node.items()) {
    if (!isIndex(key)) {
      return std::nullopt;
    }
    byIndex.emplace(std::stoull(key), &element);
  }
  std::vector<Json> out;
  out.reserve(byIndex.size());
  for (const auto& [index, element] : byIndex) {
    out.push_back(*element);
  }
  return out;
}

// An element's value, none when it is no entry the merge can compare.
std::optional<long long> scoreOf(const Json& element, const std::string& member) {
  if (!element.is_object()) {
    return std::nullopt;
  }
  const auto it = element.find(member);
  if (it == element.end() || !it->is_number_integer()) {
    return std::nullopt;
  }
  return it->get<long long>();
}

bool isOwn(const Json& element, const std::string& id) {
  const auto it = element.find("id");
  return it != element.end() && it->is_string() && it->get_ref<const std::string&>() == id;
}

} // namespace

MergeResult mergeTopList(const Json& list, const OwnEntry& own, double value, std::size_t cap,
                         long long ceiling, const std::string& member) {
  MergeResult result;
  const auto whole = static_cast<long long>(value);
  bool found = false;
  std::optional<std::size_t> victim;
  long long floor = ceiling;
  std::vector<long long> collected;

  std::vector<Json> elements;
  if (auto read = elementsOf(list)) {
    elements = std::move(*read);
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const auto s = scoreOf(elements[i], member);
      if (!s) {
        continue;
      }
      if (isOwn(elements[i], own.id)) {
        found = true;
        victim = double(*s) < value ? std::optional(i) : std::nullopt;
      }
      if (*s < floor && !found) {
        floor = *s;
        victim = i;
      }
      collected.push_back(*s);
    }
    if (!collected.empty()) {
      const long long lowest = *std::min_element(collected.begin(), collected.end());
      result.minimum = value > double(lowest) ? whole : lowest;
      result.lowest = lowest;
    }
    result.counted = collected.size();
    // A list already above its cap only refuses: pushing an entry out there would let none in.
    const bool makesRoom =
        !found && value > double(floor) && elements.size() == cap && victim.has_value();
    if ((found && victim) || makesRoom) {
      elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(*victim));
    }
  } else {
    result.minimum = whole;
  }

  const bool kept = found && !victim;
  if (kept) {
    result.outcome = MergeOutcome::Kept;
  } else if (found || elements.size() < cap) {
    elements.push_back(
        Json{{"userName", own.userName}, {"id", own.id}, {"photo", own.photo}, {member, whole}});
    result.outcome = found ? MergeOutcome::Updated : MergeOutcome::Added;
  } else {
    result.outcome = MergeOutcome::NotUpToMinimum;
  }
  result.list = Json(std::move(elements));
  return result;
}

} // namespace zv::backend
