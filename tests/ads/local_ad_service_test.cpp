/*
 * Checks the form rules for ad keys and the life of a rewarded ad in the local service, from
 * start-up through loading and showing to the reward. The fixture turns the service's events into
 * lines of a log, most of them stamped with the engine's time, and the tests compare that log
 * after moving the engine's clock by hand. No real time has to pass. A test calls make first, then
 * either ready or the key, initialize and load steps one by one, and shows the video last.
 */
#include "platform/ads/local_ad_service.h"

#include "platform/engine/engine.h"
#include "platform/engine/widgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

// A well-formed key of 86 characters and a unit id of 16 lower-case hex digits, the forms
// AdKeysTest checks.
const std::string kKey(86, 'a');
const std::string kUnit = "0123456789abcdef";

// The engine is declared before the service that is built on it, so it is destroyed after it.
class LocalAdServiceTest : public ::testing::Test {
protected:
  // Loads take 1 second and the video 5, which the expected times below rely on. The listeners are
  // added before initialize is called, so the log holds the first event too.
  void make(double failureRate = 0) {
    ads = std::make_unique<LocalAdService>(engine,
                                           LocalAdService::Config{kUnit, 1.0, failureRate, 5.0});
    ads->initialized.add([this] { log.push_back("initialized@" + at()); });
    ads->rewardedLoaded.add([this](const std::string&) { log.push_back("loaded@" + at()); });
    ads->rewardedLoadFailed.add(
        [this](const std::string&, const AdError&) { log.push_back("loadFailed@" + at()); });
    ads->rewardedDisplayed.add([this](const std::string&) { log.push_back("displayed"); });
    ads->rewardedDisplayFailed.add(
        [this](const std::string&, const AdError&) { log.push_back("displayFailed"); });
    ads->rewardedHidden.add([this](const std::string&) { log.push_back("hidden@" + at()); });
    ads->rewardedReceived.add(
        [this](const std::string&, const std::string&, int) { log.push_back("reward@" + at()); });
  }
  // Engine time in whole tenths of a second, rounded to the nearest so that small sums of frame
  // times don't shift a stamp: 2.49 s gives 24.9 + 0.5, cut to 25.
  std::string at() const { return std::to_string(int(engine.time() * 10 + 0.5)); }
  // Brings the service to a loaded video. 0.6 s outlasts the half second of start-up and 1.1 s the
  // one-second load; the log is then cleared, so tests see just what follows.
  void ready() {
    ads->setSdkKey(kKey);
    ads->initialize();
    engine.advance(0.6);
    ads->loadRewardedAd(kUnit);
    engine.advance(1.1);
    ASSERT_TRUE(ads->isRewardedAdReady(kUnit));
    log.clear();
  }
  GameObject* panel() { return engine.scene().find(LocalAdService::kPanelName); }

  Engine engine{EngineOptions{}};
  std::unique_ptr<LocalAdService> ads;
  std::vector<std::string> log;
};

TEST(AdKeysTest, FormsOfKeyAndUnit) {
  // 43 + 42 + 1 makes 86 characters, with "-" allowed inside. The next two cases fail for being
  // one short and for ending in "_".
  EXPECT_TRUE(isValidAdSdkKey(std::string(43, 'A') + std::string(42, '-') + "9"));
  EXPECT_FALSE(isValidAdSdkKey(std::string(85, 'a')));
  EXPECT_FALSE(isValidAdSdkKey(std::string(85, 'a') + "_"));
  EXPECT_TRUE(isValidAdUnitId("0123456789abcdef"));
  EXPECT_FALSE(isValidAdUnitId("0123456789ABCDEF"));
  EXPECT_FALSE(isValidAdUnitId("0123456789abcde"));
  EXPECT_FALSE(isValidAdUnitId("0123456789abcdeg"));
}

// The bad key yields no event in 2 s. The second initialize at 2.0 s is answered at 2.5 s, and the
// load asked for at 3.0 s is done at 4.0 s, hence the stamps 25 and 40.
TEST_F(LocalAdServiceTest, InitialisesOnlyWithAValidKeyThenLoadsInAboutASecond) {
  make();
  ads->setSdkKey("short");
  ads->initialize();
  engine.advance(2);
  EXPECT_TRUE(log.empty());

  ads->setSdkKey(kKey);
  ads->initialize();
  engine.advance(1);
  ads->loadRewardedAd(kUnit);
  EXPECT_FALSE(ads->isRewardedAdReady(kUnit));
  engine.advance(1.2);
  // Times in tenths of a second.
  EXPECT_EQ(log, (std::vector<std::string>{"initialized@25", "loaded@40"}));
  EXPECT_TRUE(ads->isRewardedAdReady(kUnit));
  EXPECT_FALSE(ads->isRewardedAdReady("ffffffffffffffff"));
}

TEST_F(LocalAdServiceTest, AFailureRateOfOneFailsEveryLoad) {
  make(1.0);
  ads->setSdkKey(kKey);
  ads->initialize();
  engine.advance(0.6);
  for (int i = 0; i < 3; ++i) {
    ads->loadRewardedAd(kUnit);
    engine.advance(1.1);
  }
  // One "initialized" line and three failed loads make the four entries.
  EXPECT_EQ(log.size(), 4u);
  EXPECT_EQ(
      std::count_if(log.begin(), log.end(), [](auto& e) { return e.rfind("loadFailed", 0) == 0; }),
      3);
  EXPECT_FALSE(ads->isRewardedAdReady(kUnit));
  // Showing without a loaded video reports a failure by the next frame and builds no panel.
  ads->showRewardedAd(kUnit);
  engine.frame();
  EXPECT_EQ(log.back(), "displayFailed");
  EXPECT_EQ(panel(), nullptr);
}

TEST_F(LocalAdServiceTest, AWatchedVideoPaysThenCloses) {
  make();
  ready();
  const std::string start = at();
  ads->showRewardedAd(kUnit);
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(engine.scene().find("adCountdown")->get<Text>()->text, "Reward in 5");
  EXPECT_FALSE(ads->isRewardedAdReady(kUnit)) << "the video is used up";
  // With 2.5 s of 5 left the countdown reads 3, so it rounds up.
  engine.advance(2.5);
  EXPECT_EQ(engine.scene().find("adCountdown")->get<Text>()->text, "Reward in 3");
  // Half the video played: half the bar filled, from its left end.
  const GameObject* bar = engine.scene().find("adProgress");
  const GameObject* fill = engine.scene().find("adProgressFill");
  EXPECT_NEAR(fill->size.x, bar->size.x / 2, bar->size.x * 0.02f);
  // A position is the object's centre, so the left end is the centre less half the width. In a bar
  // 400 wide, a half fill is 200 wide and centred at -100, and its left end is at -200, the same
  // as the bar's.
  EXPECT_NEAR(fill->localPosition().x - fill->size.x / 2, -bar->size.x / 2, 0.5f);
  engine.advance(3);
  // The 5 seconds are 50 tenths. Reward and closing carry the same stamp, with the reward first.
  const int end = std::stoi(start) + 50;
  EXPECT_EQ(log, (std::vector<std::string>{"displayed", "reward@" + std::to_string(end),
                                           "hidden@" + std::to_string(end)}));
  EXPECT_EQ(panel(), nullptr);
}

TEST_F(LocalAdServiceTest, AVideoClosedEarlyPaysNothing) {
  make();
  ready();
  ads->showRewardedAd(kUnit);
  engine.advance(2);
  engine.scene().find("adClose")->get<Button>()->click();
  // Runs well past the moment the video would have ended, so a reward still pending would show up
  // in the log.
  engine.advance(5);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "displayed");
  EXPECT_EQ(log[1].rfind("hidden", 0), 0u);
  EXPECT_EQ(panel(), nullptr);
}

TEST_F(LocalAdServiceTest, LoadsOfAnUnknownUnitFail) {
  make();
  ready();
  ads->loadRewardedAd("ffffffffffffffff");
  engine.frame();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("loadFailed", 0), 0u);
  // The failed load of another unit leaves the video already loaded for kUnit in place.
  EXPECT_TRUE(ads->isRewardedAdReady(kUnit));
}

} // namespace
} // namespace zv
