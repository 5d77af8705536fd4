#pragma once

// The two engines behind the store's connections.

#include "server/store.h"

#include <filesystem>
#include <memory>
#include <string>

namespace zv::server {

// readOnly opens an existing file without creating it or taking part in writes.
std::unique_ptr<Connection> connectSqlite(const std::filesystem::path& file, bool readOnly);
std::unique_ptr<Connection> connectPostgres(const std::string& url);

} // namespace zv::server
