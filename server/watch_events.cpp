// Turns a write's sets into the one event a watch at a given path is sent.
#include "server/watch_events.h"

#include <algorithm>

namespace zv::server {

namespace {

bool startsWith(const tree::Path& path, const tree::Path& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

tree::Path after(const tree::Path& path, std::size_t n) {
  return tree::Path(path.begin() + static_cast<std::ptrdiff_t>(n), path.end());
}

std::string event(const char* name, const tree::Path& path, const tree::Json& data) {
  return std::string("event: ") + name +
         "\ndata: " + tree::Json{{"path", "/" + tree::joinPath(path)}, {"data", data}}.dump() +
         "\n\n";
}

} // namespace

std::string watchEvent(const tree::Path& at, const Instance::Change& change) {
  static const tree::Json kNull;
  // Each set as the watch sees it: a path below `at` and the value put there.
  std::vector<std::pair<tree::Path, const tree::Json*>> seen;
  for (const auto& [path, value] : change.sets) {
    if (startsWith(path, at)) {
      seen.emplace_back(after(path, at.size()), &value);
    } else if (startsWith(at, path)) {
      const tree::Json* below = tree::find(value, after(at, path.size()));
      seen.emplace_back(tree::Path{}, below != nullptr ? below : &kNull);
    }
  }
  if (seen.empty()) {
    return {};
  }
  if (seen.size() == 1) {
    return event("put", seen[0].first, tree::toClient(*seen[0].second));
  }
  tree::Path common = seen[0].first;
  for (const auto& [path, value] : seen) {
    auto [end, ignored] = std::mismatch(common.begin(), common.end(), path.begin(), path.end());
    common.erase(end, common.end());
  }
  // A set of the common path itself replaces all before it, and those after it land inside it.
  std::size_t last = seen.size();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].first.size() == common.size()) {
      last = i;
    }
  }
  if (last < seen.size()) {
    tree::Json value = *seen[last].second;
    for (std::size_t i = last + 1; i < seen.size(); ++i) {
      tree::set(value, after(seen[i].first, common.size()), *seen[i].second);
    }
    return event("put", common, tree::toClient(value));
  }
  // Keys of a patch are applied in any order, so none may lie inside another: a set inside an
  // earlier one is folded into it, and a set over earlier ones replaces them.
  std::vector<std::pair<tree::Path, tree::Json>> keys;
  for (const auto& [path, value] : seen) {
    tree::Path rest = after(path, common.size());
    auto holder = std::find_if(keys.begin(), keys.end(),
                               [&](const auto& key) { return startsWith(rest, key.first); });
    if (holder != keys.end()) {
      tree::set(holder->second, after(rest, holder->first.size()), *value);
      continue;
    }
    std::erase_if(keys, [&](const auto& key) { return startsWith(key.first, rest); });
    keys.emplace_back(std::move(rest), *value);
  }
  tree::Json data = tree::Json::object();
  for (const auto& [path, value] : keys) {
    data[tree::joinPath(path)] = tree::toClient(value);
  }
  return event("patch", common, data);
}

} // namespace zv::server
