#pragma once

// The rewarded-video service interface the game sees, with its events.

#include <functional>
#include <map>
#include <string>

namespace zv {

// A list of handlers that can be added and removed by a handle.
template <class... Args> class AdEvent {
public:
  using Handler = std::function<void(Args...)>;
  int add(Handler h) {
    handlers_[++last_] = std::move(h);
    return last_;
  }
  void remove(int id) { handlers_.erase(id); }
  void fire(Args... args) {
    // A handler may unsubscribe others while the event runs.
    auto copy = handlers_;
    for (auto& [id, h] : copy) {
      if (handlers_.count(id)) {
        h(args...);
      }
    }
  }
  std::size_t size() const { return handlers_.size(); }

private:
  std::map<int, Handler> handlers_;
  int last_ = 0;
};

// What went wrong with a load or a display.
struct AdError {
  int code = 0;
  std::string message;
};

// The rewarded-video ad service as the game uses it. Events arrive on the
// main thread.
class AdService {
public:
  virtual ~AdService() = default;

  virtual void setSdkKey(const std::string& key) = 0;
  virtual void initialize() = 0;
  virtual void loadRewardedAd(const std::string& unitId) = 0;
  virtual bool isRewardedAdReady(const std::string& unitId) const = 0;
  virtual void showRewardedAd(const std::string& unitId) = 0;

  AdEvent<> initialized;
  AdEvent<const std::string&> rewardedLoaded;
  AdEvent<const std::string&, const AdError&> rewardedLoadFailed;
  AdEvent<const std::string&> rewardedDisplayed;
  AdEvent<const std::string&, const AdError&> rewardedDisplayFailed;
  AdEvent<const std::string&> rewardedClicked;
  AdEvent<const std::string&> rewardedHidden;
  // Label and amount of the reward, as the service reports them.
  AdEvent<const std::string&, const std::string&, int> rewardedReceived;
  AdEvent<const std::string&, double> rewardedRevenuePaid;
};

// The forms the service's keys take.
bool isValidAdSdkKey(const std::string& key);
bool isValidAdUnitId(const std::string& unitId);

} // namespace zv
