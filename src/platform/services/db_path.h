#pragma once

// Helpers for database paths and JSON trees, shared by the client and its in-memory stand-in.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zv::services {

// Splits "a/b//c/" into its keys; empty pieces are dropped.
std::vector<std::string> splitPath(std::string_view path);
std::string joinPath(const std::vector<std::string>& keys);
// Why a key cannot be stored, or nullopt when it can: empty, ".", "$", "#", "[", "]", "/" or
// control characters are refused by the database.
std::optional<std::string> keyProblem(std::string_view key);
std::optional<std::string> pathProblem(std::string_view path);

// A new child key: 8 characters of milliseconds since the epoch then 12 random ones, so keys
// made later sort later, also within one millisecond on this device. Thread-safe.
std::string makePushKey();

// Drops nulls and the empty objects they leave, as the stored tree does.
void prune(nlohmann::json& value);

} // namespace zv::services
