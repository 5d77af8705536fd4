#pragma once

// The settings fixed per build (addresses and keys) and how they are read.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace zv::services {

// The settings fixed per build: addresses and keys of the hosted and outside services.
struct ServicesConfig {
  std::string mainDatabaseUrl;
  std::string competitionDatabaseUrl;
  std::string geoLookupUrl;
  std::string connectivityCheckUrl;
  std::string identityApiBase;
  std::string identityApiKey;
  std::string googleWebClientId;
  std::string supportMailbox;
  std::string functionsUrl;
  std::string healthCheckUrl;
  std::string devIdentityProviderUrl;
  long long security = 0;
  std::string adSdkKey;
  std::string rewardedAdUnitId;
  std::string surveyApiKey;
  // The survey service's side: where it credits rewards on the game's server, and its key there.
  std::string surveyCreditUrl;
  std::string surveyServiceKey;
  std::string storePageUrl;
  std::string developerPageUrl;
  std::string privacyPolicyUrl;
  std::string termsUrl;
  std::string facebookPageUrl;
  std::string instagramPageUrl;
};

class ServicesConfigError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Where the placeholders of the settings file come from: "{server}" in a text is the server's
// base address; a whole value "{server:NAME}" is the server's own setting NAME (its API key and
// the like, which only the server knows). Without a server, either placeholder is an error.
struct ServerValues {
  std::string baseUrl;
  std::function<std::optional<nlohmann::json>(const std::string& name)> setting;
};

// The values of a server at `baseUrl` whose own settings are `settings`, as `zolvane-server
// config` prints them.
ServerValues serverValues(std::string baseUrl, nlohmann::json settings);

// Reads the settings file. Every setting must be present and of the right kind; the message of
// the error names the file and the setting.
ServicesConfig loadServicesConfig(const std::filesystem::path& file,
                                  const std::optional<ServerValues>& server = std::nullopt);
ServicesConfig parseServicesConfig(const nlohmann::json& settings, const std::string& origin,
                                   const std::optional<ServerValues>& server = std::nullopt);

// True when the file's addresses point at a server started or named at run time.
bool needsServer(const std::filesystem::path& file);

// The settings file shipped with the game.
std::filesystem::path defaultServicesFile();

} // namespace zv::services
