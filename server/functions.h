#pragma once

#include "server/accounts.h"
#include "server/database.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zv::server {

struct FunctionContext {
  Instance& main;
  Accounts& accounts;
  std::int64_t security;
  std::function<std::string()> newKey; // time-ordered key for server-side entries
  std::function<std::chrono::system_clock::time_point()> now;
  std::function<void(const std::string&)> log;
};

// Holds one player's lock for its lifetime. Whatever reads users/<uid> or ledger/<uid> to decide
// what to write there (or in the player's pay-out requests) holds it, so two of them cannot both
// pass a check that only one should. One table for the process: uids are unique across servers.
class PlayerLock {
public:
  explicit PlayerLock(const std::string& uid);
  ~PlayerLock();
  PlayerLock(const PlayerLock&) = delete;
  PlayerLock& operator=(const PlayerLock&) = delete;

private:
  struct Slot;
  static std::mutex& slotsMutex();
  static std::unordered_map<std::string, Slot>& slots();
  std::string uid_;
  Slot* slot_ = nullptr;
};

// Runs a callable function for the verified uid, under the player's lock. Throws HttpError (404
// unknown name, 400 bad payload, 403 wrong security, foreign id or a save the server cannot
// explain, 409 a save older than what the server already counted).
nlohmann::json callFunction(FunctionContext& ctx, const std::string& name, const std::string& uid,
                            const nlohmann::json& data);

} // namespace zv::server
