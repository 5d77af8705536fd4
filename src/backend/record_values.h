#pragma once

// Values of the player record and of info are read as text and converted; a value that does not
// convert counts as missing.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string>

namespace zv::backend {

inline std::optional<std::string> textOf(const nlohmann::json& v) {
  if (v.is_string()) {
    return v.get<std::string>();
  }
  if (v.is_number() || v.is_boolean()) {
    return v.dump();
  }
  return std::nullopt;
}

// A whole number or a decimal: the whole text must convert.
template <typename T> std::optional<T> numberOf(const nlohmann::json& v) {
  auto t = textOf(v);
  T out{};
  if (!t || t->empty()) {
    return std::nullopt;
  }
  auto [end, ec] = std::from_chars(t->data(), t->data() + t->size(), out);
  if (ec != std::errc() || end != t->data() + t->size()) {
    return std::nullopt;
  }
  return out;
}

// The member `key` of a record, or null.
inline const nlohmann::json& member(const nlohmann::json& record, const char* key) {
  static const nlohmann::json none;
  if (!record.is_object()) {
    return none;
  }
  auto it = record.find(key);
  return it == record.end() ? none : *it;
}

inline std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

inline std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) {
    return "";
  }
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace zv::backend
