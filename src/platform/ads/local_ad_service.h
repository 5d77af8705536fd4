#pragma once

// LocalAdService, the desktop stand-in for a rewarded-video SDK, and the checks of its key
// and placement.

#include "platform/ads/ad_service.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/random.h"

#include <deque>
#include <functional>

namespace zv {

class Engine;
class Text;

// An ad service that runs on this machine: loads take a moment and may fail,
// a video plays full screen with a countdown and a close button, and only a
// video watched to its end pays.
class LocalAdService : public AdService {
public:
  struct Config {
    // The unit the game was given; loads and shows of any other fail.
    std::string unitId;
    double loadSeconds = 1.0;
    // Share of loads that fail, 0 to 1.
    double failureRate = 0.0;
    double videoSeconds = 5.0;
  };

  // Adds the video panel to the engine's scene.
  LocalAdService(Engine& engine, Config config);
  ~LocalAdService() override;

  void setSdkKey(const std::string& key) override;
  void initialize() override;
  void loadRewardedAd(const std::string& unitId) override;
  bool isRewardedAdReady(const std::string& unitId) const override;
  void showRewardedAd(const std::string& unitId) override;

  bool playing() const { return playing_; }
  // The player closes the video, early or after it ended.
  void close();
  // Runs once per frame from the service's own object.
  void tick();

  static constexpr const char* kPanelName = "adVideoPanel";

private:
  void post(std::function<void()> event) { events_.push_back(std::move(event)); }

  Engine& engine_;
  Config config_;
  Random random_;
  std::string key_;
  bool initialized_ = false;
  bool initializing_ = false;
  double initAt_ = 0;
  bool loading_ = false;
  double loadDoneAt_ = 0;
  bool ready_ = false;
  bool playing_ = false;
  bool rewarded_ = false;
  double videoStartedAt_ = 0;
  GameObject* panel_ = nullptr;
  Text* countdown_ = nullptr;
  GameObject* picture_ = nullptr;
  GameObject* progress_ = nullptr;
  GameObject* holder_ = nullptr;
  std::deque<std::function<void()>> events_;
};

} // namespace zv
