// Stands in for the embedded server in a build without server/ (ZOLVANE_SERVER=OFF): the game
// then reaches its services only through --server, or plays offline.

#include "embedded/embedded.h"

#include <stdexcept>

namespace zv::services {

struct EmbeddedServer::Impl {};

EmbeddedServer::EmbeddedServer(std::unique_ptr<Impl> impl, ServicesConfig config,
                               nlohmann::json settings)
    : impl_(std::move(impl)), config_(std::move(config)), settings_(std::move(settings)) {}

EmbeddedServer::~EmbeddedServer() = default;

std::string EmbeddedServer::baseUrl() const {
  return {};
}

void EmbeddedServer::setClock(std::optional<std::chrono::system_clock::time_point> /*at*/) {}

std::unique_ptr<EmbeddedServer> startEmbeddedServer(const std::filesystem::path& /*dataDir*/,
                                                    const std::filesystem::path& /*servicesFile*/) {
  throw std::runtime_error("this build has no embedded server; name one with --server URL");
}

} // namespace zv::services
