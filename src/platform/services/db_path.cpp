// Database paths: splitting, checking and pruning trees.

#include "platform/services/db_path.h"

#include <array>
#include <chrono>
#include <mutex>
#include <random>

namespace zv::services {

// The loop also runs with start equal to the size, where it finds an empty piece and drops it.
// After the last piece, end is the size, so start moves one past it and the loop ends.
std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    if (end > start) {
      keys.emplace_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return keys;
}

std::string joinPath(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& key : keys) {
    if (!out.empty()) {
      out.push_back('/');
    }
    out += key;
  }
  return out;
}

std::optional<std::string> keyProblem(std::string_view key) {
  if (key.empty()) {
    return "empty key";
  }
  // Read as unsigned, so that the bytes of non-ASCII UTF-8 text count as 0x80 and up and do not
  // fall below 0x20 as negative numbers.
  for (unsigned char c : key) {
    if (c < 0x20 || c == 0x7f || c == '.' || c == '$' || c == '#' || c == '[' || c == ']' ||
        c == '/') {
      return "key \"" + std::string(key) + "\" holds a character keys cannot hold";
    }
  }
  return std::nullopt;
}

// Reports the first bad key. splitPath has already dropped empty pieces, so "a//b" and the root
// path "" pass.
std::optional<std::string> pathProblem(std::string_view path) {
  for (const auto& key : splitPath(path)) {
    if (auto problem = keyProblem(key)) {
      return problem;
    }
  }
  return std::nullopt;
}

std::string makePushKey() {
  // The characters stand in ascending ASCII order, so comparing two keys as text gives the same
  // order as comparing the numbers they encode.
  static constexpr char alphabet[] =
      "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  static std::mutex mutex;
  static long long lastTime = -1;
  static std::array<int, 12> lastRandom{};
  static std::mt19937_64 random{std::random_device{}()};

  std::lock_guard lock(mutex);
  long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  if (now <= lastTime) {
    // Same (or an earlier) millisecond: keep the time part and count the random part up.
    now = lastTime;
    int i = 11;
    // Adds one with carry from the right: an ending of 5, 63, 63 becomes 6, 0, 0.
    while (i >= 0 && lastRandom[static_cast<std::size_t>(i)] == 63) {
      lastRandom[static_cast<std::size_t>(i)] = 0;
      --i;
    }
    if (i >= 0) {
      ++lastRandom[static_cast<std::size_t>(i)];
    } else {
      // All twelve digits were 63 and are now 0, so the key moves on to the next millisecond to
      // still sort after the last one.
      ++now;
    }
  } else {
    for (auto& r : lastRandom) {
      r = static_cast<int>(random() % 64);
    }
  }
  lastTime = now;
  std::string key(20, ' ');
  long long t = now;
  // Writes the time in base 64 from the last place to the first: 130 is 2 * 64 + 2, which gives
  // "------11".
  for (int i = 7; i >= 0; --i) {
    key[static_cast<std::size_t>(i)] = alphabet[t % 64];
    t /= 64;
  }
  for (std::size_t i = 0; i < 12; ++i) {
    key[8 + i] = alphabet[lastRandom[i]];
  }
  return key;
}

void prune(nlohmann::json& value) {
  if (!value.is_object()) {
    return;
  }
  for (auto it = value.begin(); it != value.end();) {
    // Children go first, so an object emptied by its own pruning is removed too: {"a":{"b":null}}
    // ends as {}. The outermost value stays even when empty, and arrays are left as they are.
    prune(*it);
    if (it->is_null() || (it->is_object() && it->empty())) {
      it = value.erase(it);
    } else {
      ++it;
    }
  }
}

} // namespace zv::services
