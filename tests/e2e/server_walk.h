#pragma once

#include "run.h"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zv::e2e {

// A separate zolvane-server on a port of its own, for walks whose players' games reach it over
// loopback; stopped when this goes (and by itself after five minutes if a test hangs).
class ServerProcess {
public:
  // `zolvane-server --data DATA --port 0 ARGS...`; url() is empty when it did not start.
  ServerProcess(std::filesystem::path data, const std::vector<std::string>& args = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  const std::string& url() const { return url_; }
  const std::filesystem::path& data() const { return data_; }
  // `zolvane-server --data DATA ARGS`: its exit code and what it printed (complaints too).
  std::pair<int, std::string> command(const std::string& args) const;
  // The same, parsed; a failed command or a reply that is no JSON fails the test.
  nlohmann::json jsonOf(const std::string& args) const;
  // Opens the verification link the server wrote to its outbox for `mail`, on this server; the
  // HTTP status of the answer, or what went wrong.
  std::string openVerification(const std::string& mail) const;
  // `read PATH`: the committed node, null when there is none.
  nlohmann::json read(const std::string& path) const { return jsonOf("read " + path); }

private:
  std::filesystem::path data_;
  pid_t pid_ = -1;
  std::string url_;
};

// One run of a player's game on its own device (the folder `device`, made on first use with the
// language chosen) against the server at `url`, the script opening with the start-up's wait.
RunResult playAgainst(const std::string& url, const std::filesystem::path& serverConfig,
                      const std::filesystem::path& device, const std::string& body);

// Every line a script's `dump` printed, in order.
std::vector<nlohmann::json> dumps(const RunResult& r);
// The shown texts of the objects named `name`, in scene order, and the last of them.
std::vector<std::string> texts(const nlohmann::json& dump, const std::string& name);
std::string text(const nlohmann::json& dump, const std::string& name);
bool active(const nlohmann::json& dump, const std::string& panel);

} // namespace zv::e2e
