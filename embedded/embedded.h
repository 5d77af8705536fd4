#pragma once

// The app's side of the hosted services: the game's own server started in this process, and
// the choice between it, a named server and the addresses of the settings file.

#include "platform/services/config.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zv::services {

// The game's own server, running in this process on a free loopback port. The server stops when
// the handle goes.
class EmbeddedServer {
public:
  ~EmbeddedServer();
  EmbeddedServer(const EmbeddedServer&) = delete;
  EmbeddedServer& operator=(const EmbeddedServer&) = delete;

  const ServicesConfig& config() const { return config_; }
  std::string baseUrl() const;
  // The server's own settings, as `zolvane-server config` prints them (no secrets but the API
  // key every client needs anyway).
  const nlohmann::json& serverSettings() const { return settings_; }
  // Puts the server's clock on `at` (it runs on from there), or back on the machine's clock.
  void setClock(std::optional<std::chrono::system_clock::time_point> at);

  struct Impl;
  EmbeddedServer(std::unique_ptr<Impl> impl, ServicesConfig config, nlohmann::json settings);

private:
  std::unique_ptr<Impl> impl_;
  ServicesConfig config_;
  nlohmann::json settings_;
};

// Starts the server with its data under `dataDir` and reads `servicesFile` with its placeholders
// filled in from that server. Throws std::runtime_error when the server cannot start and
// ServicesConfigError when the file is wrong.
std::unique_ptr<EmbeddedServer>
startEmbeddedServer(const std::filesystem::path& dataDir,
                    const std::filesystem::path& servicesFile = defaultServicesFile());

// Where the game's services are: the server named by `serverUrl` (the --server option; its own
// settings, as `zolvane-server config` prints them, fill the file's "{server:NAME}" values),
// the addresses written in the settings file when it names no server, or else the embedded
// server with its data in `<dataDir>/server`.
struct ServicesChoice {
  ServicesConfig config;
  std::unique_ptr<EmbeddedServer> server; // set when embedded
};
ServicesChoice chooseServices(const std::filesystem::path& dataDir,
                              const std::optional<std::string>& serverUrl,
                              const std::optional<nlohmann::json>& serverSettings = std::nullopt,
                              const std::filesystem::path& servicesFile = defaultServicesFile());

} // namespace zv::services
