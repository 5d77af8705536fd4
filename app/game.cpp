#include "app/game.h"

#include "platform/engine/log.h"
#include "play/play.h"
#include "play/zolvane_game_code.h"

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

namespace zv::app {
namespace {

std::filesystem::path assetsDir() {
  if (const char* dir = std::getenv("ZOLVANE_ASSETS")) {
    return dir;
  }
  return ZOLVANE_ASSETS_DIR;
}

} // namespace

std::filesystem::path sceneDir() {
  return assetsDir() / "scene";
}

std::filesystem::path adSettingsFile() {
  return assetsDir() / "ads.json";
}

AdSettings loadAdSettings(const std::filesystem::path& file) {
  AdSettings s;
  std::ifstream in(file);
  if (!in) {
    logError("ad settings: cannot read " + file.string() + "; ads stay off");
    return s;
  }
  try {
    const auto j = nlohmann::json::parse(in);
    s.adSdkKey = j.value("adSdkKey", "");
    s.rewardedAdUnitId = j.value("rewardedAdUnitId", "");
    s.failureRate = j.value("adFailureRate", s.failureRate);
    s.loadSeconds = j.value("adLoadSeconds", s.loadSeconds);
    s.videoSeconds = j.value("adVideoSeconds", s.videoSeconds);
  } catch (const nlohmann::json::exception& e) {
    logError("ad settings: " + file.string() + ": " + e.what() + "; ads stay off");
    return {};
  }
  if (!isValidAdSdkKey(s.adSdkKey)) {
    logError("ad settings: adSdkKey is not 86 letters, digits or \"-\"; ads stay off");
    s.adSdkKey.clear();
  }
  if (!isValidAdUnitId(s.rewardedAdUnitId)) {
    logError("ad settings: rewardedAdUnitId is not 16 lower-case hexadecimal digits; ads "
             "stay off");
    s.rewardedAdUnitId.clear();
  }
  return s;
}

GameServices::~GameServices() {
  if (ads && ZolvaneGameCode::adService == ads.get()) {
    ZolvaneGameCode::adService = nullptr;
  }
}

GameServices setupGame(Engine& engine) {
  play::registerBehaviours(engine.behaviours());
  engine.scene().loadDirectory(sceneDir());

  GameServices services;
  const AdSettings ad = loadAdSettings(adSettingsFile());
  services.ads = std::make_unique<LocalAdService>(
      engine,
      LocalAdService::Config{ad.rewardedAdUnitId, ad.loadSeconds, ad.failureRate, ad.videoSeconds});
  ZolvaneGameCode::adService = services.ads.get();
  ZolvaneGameCode::adSdkKey = ad.adSdkKey;
  ZolvaneGameCode::rewardAdID = ad.rewardedAdUnitId;
  return services;
}

} // namespace zv::app
