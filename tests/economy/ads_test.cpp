/*
 * Checks how the game asks for rewarded videos, retries failed loads and reacts to the service's
 * events. One group of tests uses a scripted service whose events are fired by hand, so exact load
 * times and counts can be compared. The other uses the local ad service from the fixture, which
 * loads and plays videos in engine time. Both run the real scene, and time moves only when a test
 * advances the engine.
 */
#include "economy_fixture.h"

namespace zv::testing {
namespace {

// An ad service the test drives: it records what the game asks and fires the
// events the test chooses.
class ScriptedAdService : public AdService {
public:
  void setSdkKey(const std::string& k) override { key = k; }
  void initialize() override { ++initializations; }
  void loadRewardedAd(const std::string& unitId) override {
    // Engine time is kept for each load, so a test can measure the gap between a failure and its
    // retry.
    loads.push_back(Engine::current().time());
    lastUnit = unitId;
  }
  // Readiness is a plain switch for the test: firing a loaded event does not change it.
  bool isRewardedAdReady(const std::string&) const override { return ready; }
  void showRewardedAd(const std::string& unitId) override {
    ++shows;
    lastUnit = unitId;
  }
  std::string key;
  std::string lastUnit;
  int initializations = 0;
  int shows = 0;
  bool ready = false;
  std::vector<double> loads;
};

TEST(AdBackOffTest, DelaysDoubleUpTo64Seconds) {
  const double expected[] = {2, 4, 8, 16, 32, 64, 64, 64};
  // The delay is two to the power n, capped at 64: the sixth failure reaches 64, and the seventh
  // stays there instead of going to 128.
  for (int n = 1; n <= 8; ++n) {
    EXPECT_DOUBLE_EQ(ZolvaneGameCode::retryDelay(n), expected[n - 1]) << n;
  }
}

class ScriptedAdsTest : public EconomyFixture {
protected:
  void SetUp() override {
    // Passing a service makes boot skip the local one, so the failure rate and video length here
    // have no effect and the ads pointer stays null.
    boot(1, 0, 5, true, &service);
    game->setupAds();
    // The game waits for this event before it asks for its first video, so each test below starts
    // with one load already recorded.
    service.initialized.fire();
  }
  void fail() { service.rewardedLoadFailed.fire(kUnitId, AdError{204, "no fill"}); }
  // Seconds from a failure to the retry it schedules.
  double waitAfterFailure() {
    // The count is taken before the failure, so only a load that follows it can end the wait. The
    // limit of 100 leaves room for the longest delay of 64 seconds.
    const std::size_t before = service.loads.size();
    const double failedAt = engine->time();
    fail();
    if (!runUntil([&] { return service.loads.size() > before; }, 100)) {
      ADD_FAILURE() << "no retry";
      return 0;
    }
    return service.loads.back() - failedAt;
  }
  ScriptedAdService service;
};

TEST_F(ScriptedAdsTest, SetUpOnceWithTheKeyThenLoadsTheUnit) {
  EXPECT_EQ(service.key, kSdkKey);
  EXPECT_EQ(service.initializations, 1);
  EXPECT_TRUE(game->adLoaded);
  EXPECT_TRUE(logged("Ads Ready to use"));
  EXPECT_TRUE(logged("Finished Setting up Ads"));
  ASSERT_EQ(service.loads.size(), 1u);
  EXPECT_EQ(service.lastUnit, kUnitId);
  // Setting up again must neither initialize the service nor log a second time.
  game->setupAds();
  EXPECT_EQ(service.initializations, 1);
  EXPECT_EQ(count("Setting up Ads"), 1);
}

TEST_F(ScriptedAdsTest, FailedLoadsBackOffAndASuccessResetsTheCount) {
  std::vector<double> waits;
  for (int i = 0; i < 7; ++i) {
    waits.push_back(waitAfterFailure());
  }
  const double expected[] = {2, 4, 8, 16, 32, 64, 64};
  for (std::size_t i = 0; i < waits.size(); ++i) {
    EXPECT_NEAR(waits[i], expected[i], 0.05) << "failure " << i + 1;
  }
  EXPECT_EQ(game->retryAttempt2, 7);

  // A loaded video clears the failure count, so the next failure waits 2 seconds again and not 64.
  service.rewardedLoaded.fire(kUnitId);
  EXPECT_EQ(game->retryAttempt2, 0);
  EXPECT_TRUE(logged("Reward AD Ready"));
  EXPECT_NEAR(waitAfterFailure(), 2, 0.05);
}

TEST_F(ScriptedAdsTest, ARetryFindingAVideoReadyLoadsNothing) {
  const std::size_t before = service.loads.size();
  fail();
  // The video becomes ready while the retry is pending. Three seconds pass the first delay of 2,
  // so the retry has had its turn and must have found nothing to load.
  service.ready = true;
  engine->advance(3);
  EXPECT_EQ(service.loads.size(), before);
}

TEST_F(ScriptedAdsTest, ReviveRequestWithoutAVideoShowsNoNoticeAndStartsALoad) {
  game->singlePlayer();
  engine->frame();
  // The revive offer of a clash: the game has stopped.
  Game::running = false;
  ui->extraLifePanel->setActive(true);
  // Counted after the game has started, so the difference belongs to the revive request alone.
  const std::size_t before = service.loads.size();
  ui->getExtraLife();
  EXPECT_FALSE(ui->extraLifePanel->activeSelf());
  EXPECT_EQ(Game::rewardMode, Game::RewardMode::Revive);
  EXPECT_FALSE(logged("Video Ad was unable to load, check internet connection and try again"));
  EXPECT_EQ(service.loads.size(), before + 1);
  EXPECT_EQ(service.shows, 0);
  EXPECT_TRUE(game->gameOverPanel->activeSelf()) << "the stopped game ends instead";

  // Any other request says why nothing plays.
  ui->getCoinReward();
  EXPECT_TRUE(logged("Video Ad was unable to load, check internet connection and try again"));
  EXPECT_EQ(service.loads.size(), before + 2);
  EXPECT_EQ(service.shows, 0);
}

TEST_F(ScriptedAdsTest, EventHandlersFollowTheControllersActivity) {
  // One handler per event is the rule: switching the controller off must remove it, and switching
  // it on again must give one, not two.
  EXPECT_EQ(service.rewardedLoaded.size(), 1u);
  EXPECT_EQ(service.rewardedReceived.size(), 1u);
  game->gameObject().setActive(false);
  EXPECT_EQ(service.rewardedLoaded.size(), 0u);
  EXPECT_EQ(service.rewardedHidden.size(), 0u);
  game->gameObject().setActive(true);
  EXPECT_EQ(service.rewardedLoaded.size(), 1u);
  EXPECT_EQ(service.rewardedRevenuePaid.size(), 1u);
}

TEST_F(ScriptedAdsTest, DisplayedHiddenAndDisplayFailedEachStartALoad) {
  // The expected count is raised inside each check, so every event must add exactly one load.
  std::size_t loads = service.loads.size();
  service.rewardedDisplayed.fire(kUnitId);
  EXPECT_EQ(service.loads.size(), ++loads);
  service.rewardedHidden.fire(kUnitId);
  EXPECT_EQ(service.loads.size(), ++loads);
  EXPECT_TRUE(logged("Reward AD is Hidden"));
  service.rewardedDisplayFailed.fire(kUnitId, AdError{1, "broken"});
  EXPECT_EQ(service.loads.size(), ++loads);
  EXPECT_TRUE(logged("Reward AD Failed to Display"));
}

using AdsTest = EconomyFixture;

TEST_F(AdsTest, ACoinRequestBeforeSetUpSaysTheAdHasNotLoaded) {
  // The fixture has run a single frame and the start-up has not set the ads up yet, so the request
  // meets a game without ads.
  ui->getCoinReward();
  EXPECT_TRUE(logged(" Ad hasn't loaded"));
  EXPECT_FALSE(ads->playing());
}

TEST_F(AdsTest, ShowingAVideoSetsAdIntervalToZeroEvenWhenClosedEarly) {
  videoReady();
  // A value other than zero is needed here to see that showing the video resets it.
  Game::adInterval = 5;
  ui->getCoinReward();
  ASSERT_TRUE(ads->playing());
  EXPECT_EQ(Game::adInterval, 0);
  EXPECT_TRUE(shows(LocalAdService::kPanelName));
  // Two of the video's five seconds have passed, so closing it now is an early close and earns no
  // reward.
  engine->advance(2);
  click("adClose");
  engine->frame();
  EXPECT_FALSE(ads->playing());
  EXPECT_EQ(Game::adInterval, 0);
  EXPECT_FALSE(logged("Reward AD Completed"));
  EXPECT_FALSE(shows("awardPanel")) << "a video closed early pays nothing";
  EXPECT_TRUE(logged("Reward AD is Hidden"));
  // The next video is already on its way.
  EXPECT_TRUE(runUntil([&] { return ads->isRewardedAdReady(kUnitId); }, 3));
}

TEST_F(AdsTest, TheStartUpSetsAdsUpAndKeepsOneVideoInStock) {
  EXPECT_FALSE(game->adLoaded);
  // The start-up sets the ads up by itself after about three seconds; no test call does it here.
  engine->advance(3.1);
  EXPECT_TRUE(game->adLoaded);
  EXPECT_TRUE(runUntil([&] { return ads->isRewardedAdReady(kUnitId); }, 3));
}

TEST_F(AdsTest, WithEveryLoadFailingTheGameKeepsRetryingAndNothingPlays) {
  // A failure rate of 1.0 makes every load fail. This second boot replaces the engine and the
  // service that the fixture made.
  boot(1, 1.0);
  game->setupAds();
  // The third failure comes after delays of 2 and 4 seconds, so 20 seconds leave room for at least
  // three.
  engine->advance(20);
  EXPECT_GE(game->retryAttempt2, 3);
  EXPECT_FALSE(ads->isRewardedAdReady(kUnitId));
  ui->getCoinReward();
  EXPECT_TRUE(logged("Video Ad was unable to load, check internet connection and try again"));
  EXPECT_FALSE(ads->playing());
}

TEST_F(AdsTest, TournamentInterstitialCountsAndShowsNothing) {
  // Set beforehand so that its clearing can be seen. Each call adds one to the interval, and no
  // video starts.
  game->isRestart = true;
  game->showTournamentInterstitial();
  game->showTournamentInterstitial();
  EXPECT_EQ(Game::adInterval, 2);
  EXPECT_FALSE(game->isRestart);
  EXPECT_FALSE(ads->playing());
}

TEST_F(AdsTest, InterstitialHookRestartsOnlyWhenAsked) {
  // The first call leaves the game stopped because no restart was asked for; with the flag set,
  // the same call starts a run at stage 1.
  game->showInterstitialAd();
  EXPECT_FALSE(Game::running);
  game->isRestart = true;
  game->showInterstitialAd();
  EXPECT_TRUE(Game::running);
  EXPECT_EQ(Game::stage, 1);
}

} // namespace
} // namespace zv::testing
