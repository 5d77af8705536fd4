#pragma once

#include "platform/ads/local_ad_service.h"
#include "platform/engine/engine.h"
#include "platform/share/local_share_sheet.h"

#include <filesystem>
#include <memory>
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

// What the game is handed besides its scene. Kept alive while the engine
// runs; letting it go takes the services away from the game first.
class GameServices {
public:
  GameServices() = default;
  GameServices(GameServices&&) = default;
  GameServices& operator=(GameServices&&) = default;
  ~GameServices();

  std::unique_ptr<LocalAdService> ads;
  std::unique_ptr<LocalShareSheet> share;
};

// Registers every behaviour class of the game, loads the scene files and
// hands the game its services. Throws SceneError naming what is wrong.
GameServices setupGame(Engine& engine);

} // namespace zv::app
