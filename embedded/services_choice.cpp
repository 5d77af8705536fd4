// Where the game's services are: a named server, the addresses of the settings file, or the
// embedded server. Knows the server only through startEmbeddedServer.

#include "embedded/embedded.h"

namespace zv::services {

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
        servicesFile, serverValues(base, serverSettings.value_or(nlohmann::json::object())));
    return choice;
  }
  if (!needsServer(servicesFile)) {
    choice.config = loadServicesConfig(servicesFile);
    return choice;
  }
  choice.server = startEmbeddedServer(dataDir / "server", servicesFile);
  choice.config = choice.server->config();
  return choice;
}

} // namespace zv::services
