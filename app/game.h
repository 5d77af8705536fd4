#pragma once

// What the app builds for a game: the behaviours, the scene and the GameServices hand-over,
// with the settings files they come from.

#include "platform/ads/local_ad_service.h"
#include "platform/engine/engine.h"
#include "platform/services/services.h"
#include "platform/services/survey_service.h"
#include "platform/share/local_share_sheet.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zv::app {

// The folder the scene files are read from.
std::filesystem::path sceneDir();

// The rewarded-video settings of this build.
struct AdSettings {
  std::string adSdkKey;
  std::string rewardedAdUnitId;
  // Share of video loads that fail, 0 to 1.
  double failureRate = 0;
  double loadSeconds = 1;
  double videoSeconds = 5;
};

// Reads the key and the unit from the build's service settings and how the
// local video service behaves from its own file. A missing or damaged file,
// or a key or unit of the wrong form, is logged as an error; without a key
// and a unit ads stay off for the run.
AdSettings loadAdSettings(const std::filesystem::path& servicesFile,
                          const std::filesystem::path& localFile);
std::filesystem::path servicesFile();
std::filesystem::path adSettingsFile();

// The outside pages of this build. The store page is storePageUrl followed
// by the app's identifier.
struct LinkSettings {
  std::string storePageUrl;
  std::string developerPageUrl;
  std::string privacyPolicyUrl;
  std::string termsUrl;
  std::string facebookPageUrl;
  std::string instagramPageUrl;
};

// Reads the six addresses from the build's service settings. A missing file
// or address, or one that is not a web address, is logged as an error and
// left empty: that page then does not open.
LinkSettings loadLinkSettings(const std::filesystem::path& servicesFile);

// What the app builds for the game and keeps alive while the engine runs:
// the local ad service, the share sheet and, when the game has a server, the
// back-end client. The engine is handed pointers to them (GameServices);
// letting this go takes them back from the engine first.
class AppServices {
public:
  AppServices() = default;
  AppServices(AppServices&& other) noexcept;
  AppServices& operator=(AppServices&& other) noexcept;
  ~AppServices();

  std::unique_ptr<LocalAdService> ads;
  std::unique_ptr<LocalShareSheet> share;
  std::unique_ptr<services::Services> backend;
  // Only with a back end: the reward goes to the player's record on the server.
  std::unique_ptr<LocalSurveyService> surveys;

private:
  friend AppServices setupGame(Engine&, const std::optional<services::ServicesConfig>&);
  void release();
  Engine* engine_ = nullptr;
};

// Every behaviour class the game's scene files name, of every subsystem.
void registerBehaviours(BehaviourRegistry& registry);

// Registers every behaviour class of the game, loads the scene files and
// hands the game its services: the back-end client at `backend` when given,
// none (offline) when not. Throws SceneError naming what is wrong.
AppServices setupGame(Engine& engine,
                      const std::optional<services::ServicesConfig>& backend = std::nullopt);

} // namespace zv::app
