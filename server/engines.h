#pragma once

// The two engines behind the store's connections.

#include "server/store.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace zv::server {

// readOnly opens an existing file without creating it or taking part in writes.
std::unique_ptr<Connection> connectSqlite(const std::filesystem::path& file, bool readOnly);
std::unique_ptr<Connection> connectPostgres(const std::string& url);

// A PostgreSQL connection of its own that hears NOTIFY on one channel.
class Listener {
public:
  virtual ~Listener() = default;
  // True once a notice came (all that came are taken), false when the time ran out; throws
  // std::runtime_error when the connection is lost.
  virtual bool wait(std::chrono::milliseconds within) = 0;
};
std::unique_ptr<Listener> listenPostgres(const std::string& url, const std::string& channel);

} // namespace zv::server
