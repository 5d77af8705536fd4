#pragma once

#include "server/clock.h"
#include "server/store.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zv::server {

struct Options {
  std::filesystem::path dataDir; // created if missing; holds the SQLite file, key, outbox, config
  // A postgresql:// URL for the data; empty: the settings' "store", else SQLite in dataDir.
  std::string store;
  std::string bind = "127.0.0.1";
  int port = 0; // 0 picks a free port
  // Where log lines go; stderr when empty. Never given secrets.
  std::function<void(const std::string&)> log;
  // The server's clock (ID token expiry, the day in `info`, key times); the system clock when
  // empty. Server::setClock moves it on top.
  std::function<std::chrono::system_clock::time_point()> clock;
};

class Server {
public:
  explicit Server(Options options);
  ~Server(); // stops if running
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Throws std::runtime_error with a clear message on failure; returns once listening.
  void start();
  void stop();
  int port() const;
  std::string baseUrl() const; // "http://127.0.0.1:<port>"
  // The settings in effect (same as `zolvane-server --data DIR config`), never the signing key.
  nlohmann::json config() const;
  // Answers one raw HTTP/1.1 request the way a connection would be answered, without a socket
  // (for fuzzing): the reply's bytes, or "" while the request is incomplete. Needs start().
  std::string answer(std::string_view request);

  // The server's clock runs on from `at`, now or from start() when not yet started;
  // info/day and info/month follow it before this returns.
  void setClock(std::chrono::system_clock::time_point at);
  // Back to Options::clock, the machine's clock when that is empty.
  void resetClock();
  std::chrono::system_clock::time_point clockNow() const;

  struct Impl;

private:
  Options options_;
  Clock clock_;
  std::unique_ptr<Impl> impl_;
};

// The settings of a data folder as `config` shows them for a server at baseUrl; creates the
// settings file with its defaults when missing.
nlohmann::json configFor(const std::filesystem::path& dataDir, const std::string& baseUrl);

// Where a folder's data lives: url when given, else its settings' "store", else its SQLite file.
// Reads the settings without creating them.
StoreLocation storeFor(const std::filesystem::path& dataDir, const std::string& url);

} // namespace zv::server
