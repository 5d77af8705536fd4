// Starts zolvane-server inside the game's process, on a free loopback port, with its data in the
// game's folder. The only place outside server/ that includes the server: the app links this
// library when the build has the server (ZOLVANE_SERVER), no_server.cpp stands in when not.

#include "embedded/embedded.h"
#include "platform/engine/log.h"

#include "server/server.h"

namespace zv::services {

struct EmbeddedServer::Impl {
  std::unique_ptr<server::Server> server;
};

EmbeddedServer::EmbeddedServer(std::unique_ptr<Impl> impl, ServicesConfig config,
                               nlohmann::json settings)
    : impl_(std::move(impl)), config_(std::move(config)), settings_(std::move(settings)) {}

EmbeddedServer::~EmbeddedServer() {
  if (impl_ && impl_->server) {
    impl_->server->stop();
  }
}

std::string EmbeddedServer::baseUrl() const {
  return impl_->server->baseUrl();
}

void EmbeddedServer::setClock(std::optional<std::chrono::system_clock::time_point> at) {
  if (at) {
    impl_->server->setClock(*at);
  } else {
    impl_->server->resetClock();
  }
}

std::unique_ptr<EmbeddedServer> startEmbeddedServer(const std::filesystem::path& dataDir,
                                                    const std::filesystem::path& servicesFile) {
  auto impl = std::make_unique<EmbeddedServer::Impl>();
  server::Options options;
  options.dataDir = dataDir;
  options.bind = "127.0.0.1";
  options.port = 0;
  options.log = [](const std::string& line) { logInfo("server: " + line); };
  impl->server = std::make_unique<server::Server>(options);
  impl->server->start();
  auto settings = impl->server->config();
  auto config = loadServicesConfig(servicesFile, serverValues(impl->server->baseUrl(), settings));
  logInfo("embedded server listening at " + impl->server->baseUrl());
  return std::make_unique<EmbeddedServer>(std::move(impl), std::move(config), std::move(settings));
}

} // namespace zv::services
