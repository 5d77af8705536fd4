#pragma once

#include "server/accounts.h"
#include "server/database.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace zv::server {

struct FunctionContext {
  Instance& main;
  Accounts& accounts;
  std::int64_t security;
  std::function<std::string()> newKey; // time-ordered key for server-side entries
};

// Runs a callable function for the verified uid. Throws HttpError (404 unknown name, 400 bad
// payload, 403 wrong security or foreign id).
nlohmann::json callFunction(FunctionContext& ctx, const std::string& name, const std::string& uid,
                            const nlohmann::json& data);

} // namespace zv::server
