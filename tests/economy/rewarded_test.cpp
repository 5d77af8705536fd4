/*
 * Drives the offers a player can pay for with a rewarded video or with coins, through the real
 * headless scene: free spears, stage skips, coins, green apples and the revive. A request records
 * its kind in Game::rewardMode and starts the video; the reward follows only when the video has
 * run to its end, and coins wait further until the award panel closes. Much of the state checked
 * is class-wide, so the tests rely on boot() having started a fresh run.
 */
#include "economy_fixture.h"

#include <functional>
#include <set>

namespace zv::testing {
namespace {

// boot() creates the ad service but does not set the ads up, so a test that wants a video calls
// videoReady() before asking for one.
class RewardedTest : public EconomyFixture {
protected:
  // Ownership is a stored 1 under "spear" plus the number. Offers come from looks 1 to 16, so
  // ownUpTo(11) leaves the five looks 12 to 16 to choose from.
  void ownUpTo(int last) {
    for (int n = 1; n <= last; ++n) {
      stored().setInt("spear" + std::to_string(n), 1);
    }
  }
  // A failed assert here ends only this helper, not the test that called it.
  void play() {
    game->singlePlayer();
    engine->frame();
    ASSERT_TRUE(Game::running);
  }
};

TEST_F(RewardedTest, FreeSpearOfferWithFiveUnownedLooksOffersThreeOfThem) {
  ownUpTo(11);
  play();
  ui->giveFreeSpears();
  ASSERT_TRUE(shows("freeSpearDialog"));
  // The offer holds the game: both flags stay clear until a spear is picked.
  EXPECT_FALSE(Game::running);
  EXPECT_FALSE(Game::ready);
  ASSERT_EQ(ui->spears.size(), 3u);
  const std::set<int> offered(ui->spears.begin(), ui->spears.end());
  // Three entries that still make a set of three contain no duplicate.
  EXPECT_EQ(offered.size(), 3u);
  for (int n : offered) {
    EXPECT_GE(n, 12);
    EXPECT_LE(n, 16);
  }
  // The buttons count from 1 and the list from 0, so freeSpear2 shows spears[1].
  EXPECT_EQ(ui->freeSpear2->picture, "Spears/spear" + std::to_string(ui->spears[1]));

  // Copied before the click, so the checks below do not depend on what the pick does to the list.
  const int chosen = ui->spears[1];
  click("freeSpear2");
  EXPECT_FALSE(shows("freeSpearDialog"));
  EXPECT_TRUE(Game::running);
  EXPECT_TRUE(Game::ready);
  EXPECT_EQ(FruitUI::equippedItem, chosen);
  EXPECT_EQ(stored().getInt("spear" + std::to_string(chosen)), 1);
  EXPECT_EQ(stored().getInt("currentSpear"), chosen);
  EXPECT_EQ(FruitUI::currentSpear->name, "Spears/spear" + std::to_string(chosen));
}

TEST_F(RewardedTest, OfferedLooksAreAlwaysDifferentAndNeverOwned) {
  // Owned looks scattered over 1 to 16, and the market's looks above 16 owned
  // too: they are never offered.
  for (int n : {1, 3, 4, 7, 9, 10, 13, 17, 20, 24}) {
    stored().setInt("spear" + std::to_string(n), 1);
  }
  // A single offer could keep the rule by luck. Seven of the looks 1 to 16 are owned, which leaves
  // nine to draw from, and each call must replace the previous three rather than add to them.
  for (int round = 0; round < 30; ++round) {
    ui->giveFreeSpears();
    const std::set<int> offered(ui->spears.begin(), ui->spears.end());
    ASSERT_EQ(offered.size(), 3u) << round;
    for (int n : offered) {
      EXPECT_LE(n, 16) << round;
      EXPECT_NE(stored().getInt("spear" + std::to_string(n)), 1) << n << " is owned";
    }
  }
}

TEST_F(RewardedTest, WithFourUnownedLooksNoOfferIsMade) {
  // Looks 13 to 16 are left. Four would fill the three buttons, yet the offer needs one more, and
  // a refused offer must not pause the game.
  ownUpTo(12);
  play();
  ui->giveFreeSpears();
  EXPECT_TRUE(logged("Not up to 3 available spears"));
  EXPECT_FALSE(shows("freeSpearDialog"));
  EXPECT_TRUE(Game::running);
  EXPECT_TRUE(Game::ready);
}

TEST_F(RewardedTest, SkippingStageFourWithCoinsBringsTheBossThenTheNextFruit) {
  play();
  Game::stage = 4;
  NetworkScript::coins = 250;
  click("skipButton");
  ASSERT_TRUE(shows("skipStagePanel"));
  click("skipCoin");
  EXPECT_FALSE(shows("skipStagePanel"));
  // The skip costs 100: 250 becomes 150 here and 50 after the second skip. Skipping stage 4 only
  // brings on its boss, so the stage number stays.
  EXPECT_EQ(NetworkScript::coins, 150);
  EXPECT_TRUE(Game::bossFight);
  EXPECT_EQ(Game::stage, 4);
  EXPECT_EQ(Game::spearCount, 14);
  EXPECT_EQ(Game::fruitStage, 0);

  // This skip is made during the boss fight, and passing the boss is what moves the stage to 5.
  click("skipButton");
  click("skipCoin");
  EXPECT_EQ(NetworkScript::coins, 50);
  EXPECT_FALSE(Game::bossFight);
  EXPECT_EQ(Game::stage, 5);
  EXPECT_EQ(Game::fruitStage, 1);
}

TEST_F(RewardedTest, SkippingWithoutHundredCoinsKeepsThePanelOpen) {
  play();
  // One short of the price, so nothing may be taken and the panel stays up for another choice.
  NetworkScript::coins = 99;
  const int stage = Game::stage;
  click("skipButton");
  click("skipCoin");
  EXPECT_TRUE(logged("You don't have up to 100 apples"));
  EXPECT_TRUE(shows("skipStagePanel"));
  EXPECT_EQ(NetworkScript::coins, 99);
  EXPECT_EQ(Game::stage, stage);
  click("skipClose");
  EXPECT_FALSE(shows("skipStagePanel"));
}

TEST_F(RewardedTest, SkipVideoPassesTheStageWhenWatched) {
  play();
  videoReady();
  const int stage = Game::stage;
  click("skipButton");
  click("skipAd");
  EXPECT_FALSE(shows("skipStagePanel"));
  EXPECT_EQ(Game::rewardMode, Game::RewardMode::Skip);
  // Asking for the video must not pass the stage yet; that waits for the reward.
  EXPECT_EQ(Game::stage, stage);
  watchToTheEnd();
  EXPECT_EQ(Game::stage, stage + 1);
}

TEST_F(RewardedTest, CoinVideoPaysTwentyFiveWhenTheAwardPanelCloses) {
  videoReady();
  ui->getCoinReward();
  EXPECT_EQ(Game::rewardMode, Game::RewardMode::Coins);
  watchToTheEnd();
  EXPECT_TRUE(logged("Reward AD Completed"));
  EXPECT_TRUE(logged("User Rewarded"));
  ASSERT_TRUE(shows("awardPanel"));
  EXPECT_EQ(textOf("awardText"), "+25");
  // The panel announces the amount before it is credited; closing it makes the payment.
  EXPECT_EQ(NetworkScript::coins, 0);
  click("awardClose");
  EXPECT_EQ(NetworkScript::coins, 25);
}

TEST_F(RewardedTest, GreenAppleRewardNeedsAReadyVideoAndPaysFive) {
  ui->getGreenAppleReward();
  EXPECT_TRUE(logged("Reward is not Ready"));
  // Coins is the mode before any request, so finding it unchanged shows that the refusal came
  // before the mode was set.
  EXPECT_EQ(Game::rewardMode, Game::RewardMode::Coins) << "no request was made";
  EXPECT_FALSE(ads->playing());

  videoReady();
  ui->getGreenAppleReward();
  EXPECT_EQ(Game::rewardMode, Game::RewardMode::Green);
  watchToTheEnd();
  EXPECT_EQ(textOf("greenAwardText"), "+5");
  click("greenAwardClose");
  EXPECT_EQ(NetworkScript::greenApples, 5);
}

TEST_F(RewardedTest, EarnMorePanelShowsTheLocalisedText) {
  // Strings::setLanguage() takes its language from this field, so the field has to be set first.
  FruitUI::currency = "french";
  Strings::setLanguage();
  ui->openFreeCashPanel();
  EXPECT_TRUE(shows("freeCashPanel"));
  EXPECT_EQ(textOf("earnText"), "GAGNE PLUS!");
  click("freeCashClose");
  EXPECT_FALSE(shows("freeCashPanel"));
}

} // namespace
} // namespace zv::testing

namespace zv::testing {
namespace {

TEST_F(RewardedTest, ReviveVideoBringsTheGameBackWithTheSameSpearsLeft) {
  play();
  videoReady();
  // Stands in for a lost throw: the revive offer is opened on a game that is no longer running.
  Game::running = false;
  SpearPhysics::giveExtraLife();
  ASSERT_TRUE(shows("extraLifePanel"));
  const int spearsLeft = Game::spearCount;
  click("extraLifeButton");
  EXPECT_FALSE(shows("extraLifePanel"));
  EXPECT_EQ(Game::rewardMode, Game::RewardMode::Revive);
  EXPECT_FALSE(Game::running);
  watchToTheEnd();
  EXPECT_TRUE(logged("Revived"));
  EXPECT_TRUE(Game::running);
  EXPECT_EQ(Game::spearCount, spearsLeft);
  EXPECT_FALSE(shows("gameOverPanel"));
}

} // namespace
} // namespace zv::testing

namespace zv::testing {
namespace {

TEST_F(RewardedTest, TapsDuringAVideoAreTheVideosNotThrows) {
  play();
  videoReady();
  engine->advance(1);
  // Finds a spear not yet thrown, or null when there is none. The cast gives both returns the same
  // type, which the lambda's deduced return type requires.
  auto waiting = [] {
    for (GameObject* s : Game::spears) {
      if (auto* p = s->get<SpearPhysics>(); p && !p->hasShot) {
        return p;
      }
    }
    return static_cast<SpearPhysics*>(nullptr);
  };
  ASSERT_NE(waiting(), nullptr);
  click("skipButton");
  click("skipAd");
  ASSERT_TRUE(ads->playing());
  // Press and release each get a frame of their own, so the game has the chance to see a whole
  // tap.
  engine->input().touchDown({360, 128});
  engine->frame();
  engine->input().touchUp();
  engine->frame();
  ASSERT_NE(waiting(), nullptr) << "the tap threw the waiting spear behind the video";
  watchToTheEnd();
  EXPECT_FALSE(game->rewardedVideoShowing());
  // The watched video passed the stage, so time is given for a spear to be waiting again before
  // the same tap is repeated.
  engine->advance(1);
  ASSERT_NE(waiting(), nullptr);
  engine->input().touchDown({360, 128});
  engine->frame();
  engine->input().touchUp();
  engine->frame();
  EXPECT_EQ(waiting(), nullptr) << "after the video a tap throws again";
}

} // namespace
} // namespace zv::testing

namespace zv::testing {
namespace {

// Every rewarded video closed before its end: the player is back where an unpaid request
// leaves them, and nothing is paid.
TEST_F(RewardedTest, AVideoClosedEarlyPaysNothingAndLeavesThePlayerWhereTheyCanGoOn) {
  struct Case {
    const char* what;
    // Brings the player to the offer and asks for the video.
    std::function<void()> request;
    // Closes with the back key instead of X.
    bool byBackKey;
    // The screen the player is left on.
    std::function<void()> check;
  };
  // The table is built once, but boot() replaces the engine, game and ui for each case. The
  // lambdas therefore capture this and read those pointers when called; a copied pointer would
  // dangle.
  const Case cases[] = {
      {"revive",
       [this] {
         play();
         Game::running = false;
         SpearPhysics::giveExtraLife();
         click("extraLifeButton");
       },
       false,
       [this] {
         EXPECT_TRUE(shows("gameOverPanel")) << "the game's results, as when the offer ends";
         EXPECT_FALSE(shows("extraLifePanel"));
         EXPECT_FALSE(Game::running);
         EXPECT_FALSE(logged("Revived"));
         EXPECT_TRUE(logged("Finalize Game Over"));
       }},
      {"wheel",
       [this] {
         // With spins at 0 the spin button starts a video, and maxSpins still at 20 afterwards
         // shows that no spin was granted or spent.
         SpinScripct::spins = 0;
         SpinScripct::maxSpins = 20;
         show(ui->spinPanel, true);
         engine->frame();
         click("spinButton");
       },
       false,
       [this] {
         EXPECT_TRUE(shows("spinPanel"));
         EXPECT_FALSE(SpinScripct::find()->turn);
         EXPECT_EQ(SpinScripct::maxSpins, 20) << "no spin was used";
       }},
      {"skip",
       [this] {
         play();
         click("skipButton");
         click("skipAd");
       },
       true,
       [this] {
         EXPECT_EQ(Game::stage, 1);
         EXPECT_TRUE(Game::running) << "the same stage goes on";
         EXPECT_FALSE(shows("skipStagePanel"));
         EXPECT_TRUE(shows("UIPanel"));
       }},
      {"coins from the earn-more panel",
       [this] {
         ui->openFreeCashPanel();
         engine->frame();
         click("rewAd");
       },
       false, [this] { EXPECT_TRUE(shows("freeCashPanel")); }},
      {"coins from the game-over offer",
       [this] {
         play();
         game->finalizeGameOver();
         // Set after finalizeGameOver() and shown by hand, so the case does not depend on which
         // offer the game over itself picked.
         Game::action = 2;
         show(engine->scene().findAny("actionButton"), true);
         engine->frame();
         click("actionButton");
       },
       false,
       [this] {
         EXPECT_TRUE(shows("gameOverPanel"));
         EXPECT_TRUE(shows("restrt")) << "the game-over buttons are there to go on";
       }},
      {"free apples",
       [this] {
         engine->advance(2);
         click("greenRewardButton");
       },
       false, [this] { EXPECT_TRUE(shows("menuPanel")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh run for each case, so the zero balances below are not affected by the case before.
    boot();
    videoReady();
    c.request();
    ASSERT_TRUE(ads->playing());
    // Two seconds into a video of five, so the close comes before the reward is earned.
    engine->advance(2);
    if (c.byBackKey) {
      engine->input().pressBack();
      engine->frame();
    } else {
      click("adClose");
    }
    ASSERT_FALSE(ads->playing());
    // Leaves time for the closing events to arrive, so a late payment would be caught by the
    // checks below.
    engine->advance(1);
    EXPECT_TRUE(logged("Reward AD is Hidden"));
    EXPECT_FALSE(logged("User Rewarded"));
    EXPECT_FALSE(shows("awardPanel"));
    EXPECT_FALSE(shows("greenAwardPanel"));
    EXPECT_EQ(NetworkScript::coins, 0);
    EXPECT_EQ(NetworkScript::greenApples, 0);
    EXPECT_EQ(NetworkScript::myCash, 0);
    EXPECT_FALSE(shows(LocalAdService::kPanelName));
    c.check();
  }
}

} // namespace
} // namespace zv::testing
