// ZolvaneGameCode's rewarded videos and their pacing: set-up with the
// handed-over ad service, loads with back-off, the events of a video, and the
// interstitial turns between games.

#include "play/game_parts.h"

namespace zv {

using namespace game_parts;

void ZolvaneGameCode::setupAds() {
  // adLoaded records that set-up has run, not that a video is loaded. It stays false when there is
  // no ad service, so a later call can try again and showRewardAd takes its early way out.
  if (adLoaded) {
    return;
  }
  AdService* ads = adService();
  if (!ads) {
    logWarning("No ad service in this run");
    return;
  }
  logInfo("Setting up Ads");
  // The handler is added once, and before initialize(), so an event raised during that call is not
  // missed. The first video is requested from here.
  if (!adsInitHandler_) {
    adsInitHandler_ = ads->initialized.add([this] {
      logInfo("Ads Ready to use");
      loadRewardAd();
      logInfo("Finished Setting up Ads");
    });
  }
  ads->setSdkKey(handedOver().adSdkKey);
  ads->initialize();
  adLoaded = true;
}

void ZolvaneGameCode::loadRewardAd() {
  // Callers may ask freely: with a video ready or no service, nothing is requested.
  if (isRewardAdReady() || !adService()) {
    return;
  }
  adService()->loadRewardedAd(rewardAdID);
  logInfo("Loading Reward AD");
}

bool ZolvaneGameCode::isRewardAdReady() {
  const bool ready = adService() && adService()->isRewardedAdReady(rewardAdID);
  logInfo(ready ? "Reward ad available" : "Reward ad not available");
  return ready;
}

void ZolvaneGameCode::showRewardAd() {
  if (!adLoaded) {
    notice(" Ad hasn't loaded");
    startRoutine(checkInternet2());
    return;
  }
  if (!isRewardAdReady()) {
    // A failed revive gets no notice here, as its outcome is settled below.
    if (rewardMode != RewardMode::Revive) {
      notice("Video Ad was unable to load, check internet connection and try again");
    }
    // This only prepares a later attempt; the present request is not resumed when the load ends.
    loadRewardAd();
    // The revive offer has gone and no video will bring the game back: end
    // it on the game-over panel rather than leave the player on a stopped
    // game with no way out.
    if (rewardMode == RewardMode::Revive && !running) {
      finalizeGameOver();
    }
    return;
  }
  logInfo("Showing Reward AD");
  if (auto* ui = screen()) {
    ui->hideReviveOffer();
  }
  adService()->showRewardedAd(rewardAdID);
  videoShowing_ = true;
  // Starts the count again that showTournamentInterstitial raises.
  adInterval = 0;
}

// Doubles with each failure up to a cap: 1 gives 2, 3 gives 8, and 6 or more gives 64.
double ZolvaneGameCode::retryDelay(int failures) {
  return std::pow(2.0, std::min(6, failures));
}

void ZolvaneGameCode::subscribeAds() {
  // A filled list means the handlers are already in place; adding them twice would run
  // finalizeReward twice for one video.
  if (!adService() || !adUnsubscribers_.empty()) {
    return;
  }
  AdService& s = *adService();
  // Each remover keeps a reference to the service's own event, so it may run only while that
  // service exists.
  auto hook = [this](auto& event, auto handler) {
    const int id = event.add(handler);
    adUnsubscribers_.push_back([&event, id] { event.remove(id); });
  };
  hook(s.rewardedLoaded, [this](const std::string& u) { onRewardedAdLoaded(u); });
  hook(s.rewardedLoadFailed,
       [this](const std::string& u, const AdError& e) { onRewardedAdLoadFailed(u, e); });
  hook(s.rewardedDisplayed, [this](const std::string& u) { onRewardedAdDisplayed(u); });
  hook(s.rewardedDisplayFailed,
       [this](const std::string& u, const AdError& e) { onRewardedAdDisplayFailed(u, e); });
  hook(s.rewardedClicked, [this](const std::string& u) { onRewardedAdClicked(u); });
  hook(s.rewardedHidden, [this](const std::string& u) { onRewardedAdHidden(u); });
  hook(s.rewardedReceived, [this](const std::string& u, const std::string& label, int amount) {
    onRewardedAdReceivedReward(u, label, amount);
  });
  hook(s.rewardedRevenuePaid,
       [this](const std::string& u, double revenue) { onRewardedAdRevenuePaid(u, revenue); });
}

void ZolvaneGameCode::unsubscribeAds() {
  // A service already taken away keeps no handlers to remove.
  if (adService()) {
    for (auto& off : adUnsubscribers_) {
      off();
    }
  }
  // Emptied even when the service has gone, since subscribeAds refuses to run while entries
  // remain.
  adUnsubscribers_.clear();
}

void ZolvaneGameCode::onRewardedAdLoaded(const std::string& /*unitId*/) {
  logInfo("Reward AD Ready");
  // The next failure starts again from the shortest delay.
  retryAttempt2 = 0;
}

void ZolvaneGameCode::onRewardedAdLoadFailed(const std::string& /*unitId*/, const AdError& error) {
  logInfo("Reward AD Failed to Load");
  logError("rewarded video load failed: " + std::to_string(error.code) + " " + error.message);
  // Counted before the delay is worked out, so the first retry uses 2, not 1. The retry goes
  // through loadRewardAd, which requests nothing if a video has become ready meanwhile.
  retryAttempt2 += 1;
  invoke(retryDelay(retryAttempt2), [this] { loadRewardAd(); });
}

void ZolvaneGameCode::onRewardedAdDisplayed(const std::string& /*unitId*/) {
  videoShowing_ = true;
  loadRewardAd();
}

void ZolvaneGameCode::onRewardedAdDisplayFailed(const std::string& /*unitId*/,
                                                const AdError& error) {
  logInfo("Reward AD Failed to Display");
  // showRewardAd raised this flag as it asked for the video, so a failed display must lower it.
  videoShowing_ = false;
  logError("rewarded video display failed: " + std::to_string(error.code) + " " + error.message);
  loadRewardAd();
}

void ZolvaneGameCode::onRewardedAdClicked(const std::string& /*unitId*/) {}

void ZolvaneGameCode::onRewardedAdHidden(const std::string& /*unitId*/) {
  logInfo("Reward AD is Hidden");
  videoShowing_ = false;
  loadRewardAd();
  // A revive video closed before it paid leaves a stopped game with its offer gone: the game
  // ends on its results, as when the offer runs out. A paid one has set the game running.
  if (rewardMode == RewardMode::Revive && !running) {
    finalizeGameOver();
  }
}

void ZolvaneGameCode::onRewardedAdReceivedReward(const std::string& /*unitId*/,
                                                 const std::string& /*label*/, int /*amount*/) {
  logInfo("Reward AD Completed");
  finalizeReward();
}

void ZolvaneGameCode::onRewardedAdRevenuePaid(const std::string& /*unitId*/, double /*revenue*/) {}

// Shows nothing itself: it counts a turn and clears isRestart, so a following showInterstitialAd
// does not restart the game.
void ZolvaneGameCode::showTournamentInterstitial() {
  isRestart = false;
  adInterval += 1;
}

void ZolvaneGameCode::showInterstitialAd() {
  if (isRestart) {
    restart();
  }
}

} // namespace zv
