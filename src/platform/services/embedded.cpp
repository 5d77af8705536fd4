/*
 * Decides where the game's services are found and, when the services file needs one, runs a server
 * inside this process. chooseServices takes a given server address first, then a services file
 * that needs no server, and starts the embedded server last. In the first and last case the
 * address and settings of the server reach loadServicesConfig through valuesFrom. The embedded
 * server runs until its EmbeddedServer is destroyed.
 */
#include "platform/services/embedded.h"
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

namespace {

// The lookup owns its copy of the settings, so it can outlive the caller's. The contains check has
// to come first: settings is const inside the lambda, and operator[] on a const object must not be
// given a missing key.
ServerValues valuesFrom(std::string baseUrl, nlohmann::json settings) {
  return ServerValues{
      std::move(baseUrl),
      [settings = std::move(settings)](const std::string& name) -> std::optional<nlohmann::json> {
        if (settings.is_object() && settings.contains(name)) {
          return settings[name];
        }
        return std::nullopt;
      }};
}

} // namespace

std::unique_ptr<EmbeddedServer> startEmbeddedServer(const std::filesystem::path& dataDir,
                                                    const std::filesystem::path& servicesFile) {
  auto impl = std::make_unique<EmbeddedServer::Impl>();
  server::Options options;
  options.dataDir = dataDir;
  options.bind = "127.0.0.1";
  // Port 0 lets the system pick a free port, so the address is read from baseUrl() after start().
  options.port = 0;
  options.log = [](const std::string& line) { logInfo("server: " + line); };
  impl->server = std::make_unique<server::Server>(options);
  impl->server->start();
  auto settings = impl->server->config();
  auto config = loadServicesConfig(servicesFile, valuesFrom(impl->server->baseUrl(), settings));
  logInfo("embedded server listening at " + impl->server->baseUrl());
  return std::make_unique<EmbeddedServer>(std::move(impl), std::move(config), std::move(settings));
}

ServicesChoice chooseServices(const std::filesystem::path& dataDir,
                              const std::optional<std::string>& serverUrl,
                              const std::optional<nlohmann::json>& serverSettings,
                              const std::filesystem::path& servicesFile) {
  ServicesChoice choice;
  if (serverUrl) {
    std::string base = *serverUrl;
    while (!base.empty() && base.back() == '/') {
      base.pop_back();
    }
    choice.config = loadServicesConfig(
        servicesFile, valuesFrom(base, serverSettings.value_or(nlohmann::json::object())));
    return choice;
  }
  if (!needsServer(servicesFile)) {
    choice.config = loadServicesConfig(servicesFile);
    return choice;
  }
  choice.server = startEmbeddedServer(dataDir / "server", servicesFile);
  // The configuration points at the server just started, so choice.server has to be kept as long
  // as the configuration is in use. The two cases above leave it unset.
  choice.config = choice.server->config();
  return choice;
}

} // namespace zv::services
