/*
 * Tests the prize wheel: which sector an angle falls in, what a stop pays, when the wheel is
 * pushed on and how spins are counted. stopAt sets an angle and calls endSpin directly, so payouts
 * are checked without running a spin; other tests press the button and let the engine run until
 * turn is false. Balances, spin counts and the award message are static, so a second stop in a
 * test builds on what the first one left.
 */
#include "backend/ledger.h"
#include "economy_fixture.h"
#include "platform/engine/decimal.h"

#include <cmath>

namespace zv::testing {
namespace {

using economy::Sector;

// The 16 sectors are 22.5 degrees wide and closed at their upper end: 112.5 / 22.5 = 5 exactly and
// still belongs to sector 4, while 112.6 belongs to 5. Zero needs care, since rounding up and
// subtracting one would give -1 instead of 0.
TEST(WheelSectorTest, EachSectorHoldsItsUpperBound) {
  struct Case {
    float degrees;
    int sector;
  } cases[] = {{0, 0},      {22.5f, 0},   {22.6f, 1},   {45, 1},     {45.1f, 2},
               {112.5f, 4}, {112.6f, 5},  {135, 5},     {135.1f, 6}, {202.5f, 8},
               {202.6f, 9}, {337.5f, 14}, {337.6f, 15}, {360, 15}};
  for (const auto& c : cases) {
    EXPECT_EQ(economy::sectorIndex(c.degrees), c.sector) << c.degrees;
  }
}

TEST(WheelSectorTest, PushOddsByBalance) {
  struct Case {
    float cash;
    int m1;
    int m2;
  } cases[] = {{0, 3, 2},    {999, 3, 2},  {1000, 4, 2}, {1499, 4, 2},
               {1500, 5, 3}, {1999, 5, 3}, {2000, 0, 0}, {5000, 0, 0}};
  for (const auto& c : cases) {
    // Each band includes its lower bound: 1499 still gives 4 and 2, 1500 gives 5 and 3, and from
    // 2000 on both values are 0.
    const auto odds = economy::pushOdds(c.cash);
    EXPECT_EQ(odds.m1, c.m1) << c.cash;
    EXPECT_EQ(odds.m2, c.m2) << c.cash;
  }
}

class WheelTest : public EconomyFixture {
protected:
  void SetUp() override {
    EconomyFixture::SetUp();
    ui->spinPanel->setActive(true);
    // The frame gives behaviours on the panel just shown their start() before a test uses the
    // wheel.
    engine->frame();
    wheel = SpinScripct::find();
    ASSERT_NE(wheel, nullptr);
  }
  // Stops the wheel at `degrees` and pays that sector.
  void stopAt(float degrees) {
    wheel->wheel->setLocalRotation(degrees);
    // turn is set by hand so that endSpin finds a wheel in motion. The button is bypassed, so no
    // spin is used up.
    wheel->turn = true;
    wheel->endSpin();
  }
  // Spins with the button and waits for the wheel to stop.
  bool spinToTheEnd() {
    click("spinButton");
    // The condition is only that turn is false, which a refused click meets as well, so a true
    // result does not by itself prove that a spin was made.
    return runUntil([&] { return !wheel->turn; }, 60);
  }
  SpinScripct* wheel = nullptr;
};

TEST_F(WheelTest, StopAtTheBoundaryPaysTheCashSectorJustAfterItTheFreeSpin) {
  NetworkScript::myCash = 10;
  // 22.5 is still sector 0, worth 200: 10 + 200 = 210. A tenth of a degree further is sector 1,
  // which leaves the cash alone and adds one to spins.
  stopAt(22.5f);
  EXPECT_TRUE(logged("Awarded: 200"));
  EXPECT_FLOAT_EQ(NetworkScript::myCash, 210);
  EXPECT_EQ(NetworkScript::awardMessage, "Awarded Cash Tokens from Fortune Wheel! !");
  EXPECT_EQ(SpinScripct::spins, 0);

  stopAt(22.6f);
  EXPECT_FLOAT_EQ(NetworkScript::myCash, 210);
  EXPECT_EQ(SpinScripct::spins, 1);
  EXPECT_TRUE(logged("Awarded: Free Spin"));
  EXPECT_TRUE(logged("You have a Free Spin"));
  EXPECT_FALSE(shows("videoIcon")) << "a free spin is waiting";
}

TEST_F(WheelTest, OnlyTheSectorAfter112Point5WritesItsCashWithAComma) {
  stopAt(120);
  EXPECT_FLOAT_EQ(NetworkScript::myCash, 50);
  EXPECT_EQ(NetworkScript::awardMessage, "Awarded Cash Tokens from Fortune Wheel!, !");
  for (float at : {10.0f, 190.0f, 300.0f}) {
    stopAt(at);
    EXPECT_EQ(NetworkScript::awardMessage, "Awarded Cash Tokens from Fortune Wheel! !") << at;
  }
  EXPECT_FLOAT_EQ(NetworkScript::myCash, 50 + 200 + 100 + 50);
}

TEST_F(WheelTest, CoinsAndGreenApplesGoThroughTheirAwardPanels) {
  // 160, 330 and 210 degrees fall in sectors 7, 14 and 9: coins, green apples and a stop that pays
  // nothing.
  stopAt(160);
  EXPECT_TRUE(logged("Awarded: 100 Apples"));
  EXPECT_EQ(textOf("awardText"), "+100");
  EXPECT_EQ(NetworkScript::coins, 0);
  click("awardClose");
  EXPECT_EQ(NetworkScript::coins, 100);

  stopAt(330);
  EXPECT_EQ(textOf("greenAwardText"), "+5");
  click("greenAwardClose");
  EXPECT_EQ(NetworkScript::greenApples, 5);

  stopAt(210);
  EXPECT_TRUE(logged("Oops...Try Again"));
  EXPECT_EQ(NetworkScript::coins, 100);
}

TEST_F(WheelTest, PushChecksByPositionWithABalanceOf2000) {
  NetworkScript::myCash = 2000;
  struct Case {
    float at;
    bool pushes;
  } cases[] = {{320, true}, {140, true}, {250, true}, {70, false}, {10, false}, {200, false}};
  for (const auto& c : cases) {
    wheel->wheel->setLocalRotation(c.at);
    // angle is the wheel's speed, not its position, and a push adds 35 to it: 98 becomes 133. It
    // is reset for each case because pushCheck changes it. One call per position is enough only
    // because chance plays no part in these outcomes at this balance.
    wheel->angle = 98;
    wheel->pushCheck();
    EXPECT_FLOAT_EQ(wheel->angle, c.pushes ? 133 : 98) << c.at;
  }
}

TEST_F(WheelTest, ABalanceOf3000MayPushOnTheTenCoinSector) {
  // The 65 to 88 check draws one in three only from 3000 on.
  int pushes1000 = 0;
  int pushes3000 = 0;
  // One in three over 60 draws gives 20 pushes on average with a spread of about 3.7, so the
  // limits of 5 and 40 leave ample room for luck.
  for (int i = 0; i < 60; ++i) {
    wheel->wheel->setLocalRotation(70);
    NetworkScript::myCash = 1000;
    wheel->angle = 98;
    wheel->pushCheck();
    pushes1000 += wheel->angle > 98;
    NetworkScript::myCash = 3000;
    wheel->angle = 98;
    wheel->pushCheck();
    pushes3000 += wheel->angle > 98;
  }
  EXPECT_EQ(pushes1000, 0);
  EXPECT_GT(pushes3000, 5);
  EXPECT_LT(pushes3000, 40);
}

TEST_F(WheelTest, ASpinSpeedsUpSlowsDownStopsAndPays) {
  SpinScripct::spins = 1;
  SpinScripct::maxSpins = 20;
  click("spinButton");
  EXPECT_TRUE(wheel->turn);
  // The spin is charged when the wheel starts, not when it stops, and the lowered daily count is
  // stored at once.
  EXPECT_EQ(SpinScripct::spins, 0);
  EXPECT_EQ(SpinScripct::maxSpins, 19);
  EXPECT_EQ(stored().getInt("max_spins"), 19);
  EXPECT_GE(wheel->time, 80);
  EXPECT_LT(wheel->time, 120);
  EXPECT_EQ(game->audio2->clip, "spinClip");
  EXPECT_TRUE(game->audio2->loop);
  float fastest = 0;
  ASSERT_TRUE(runUntil(
      [&] {
        // The stop condition doubles as a sampler: it keeps the highest speed seen at each poll,
        // because angle no longer shows it once the wheel has stopped.
        fastest = std::max(fastest, wheel->angle);
        return !wheel->turn;
      },
      60));
  EXPECT_GT(fastest, 350 + 2 * 70);
  EXPECT_LT(fastest, 1000);
  EXPECT_TRUE(wheel->ended);
  EXPECT_TRUE(wheel->pushed);
  const float x = wheel->wheelAngle();
  EXPECT_TRUE(logged(decimalText(x)));
  EXPECT_TRUE(shows("videoIcon")) << "no free spin is left";
}

TEST_F(WheelTest, PressingSpinWhileTurningChangesNothing) {
  SpinScripct::spins = 3;
  SpinScripct::maxSpins = 20;
  click("spinButton");
  const int time = wheel->time;
  click("spinButton");
  EXPECT_TRUE(logged("Still turning fam..."));
  // Only the first press is charged, 3 to 2 and 20 to 19, and the running spin keeps the time it
  // drew.
  EXPECT_EQ(SpinScripct::spins, 2);
  EXPECT_EQ(SpinScripct::maxSpins, 19);
  EXPECT_EQ(wheel->time, time);
}

TEST_F(WheelTest, TheTwentyFirstSpinOfTheDayIsRefused) {
  // 30 free spins outlast the 20 allowed today, so no spin asks for a video and the refusal can
  // come only from maxSpins.
  SpinScripct::spins = 30;
  SpinScripct::maxSpins = 20;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(spinToTheEnd()) << "spin " << i + 1;
    // Close whatever award the spin opened; it does not change the limit.
    for (const char* close : {"awardClose", "greenAwardClose"}) {
      if (shows(close)) {
        click(close);
      }
    }
  }
  EXPECT_EQ(SpinScripct::maxSpins, 0);
  EXPECT_EQ(stored().getInt("max_spins"), 0);
  // Read after the loop because the wheel can award free spins, so the count need not be 30 - 20 =
  // 10.
  const int spins = SpinScripct::spins;
  click("spinButton");
  EXPECT_TRUE(logged("You have reached your Spin limit for today, Come back tomorrow :)"));
  EXPECT_FALSE(wheel->turn);
  EXPECT_EQ(SpinScripct::spins, spins);
}

TEST_F(WheelTest, WithoutAFreeSpinTheSpinCostsAVideoWatchedToTheEnd) {
  SpinScripct::spins = 0;
  SpinScripct::maxSpins = 20;
  // spins was written directly, so the icon has to be refreshed by hand.
  wheel->resetIcon();
  EXPECT_TRUE(shows("videoIcon"));
  videoReady();
  click("spinButton");
  // The click only records what the video is for. The wheel starts, and maxSpins drops, once the
  // video has been watched; spins stays 0 because no free spin was used.
  EXPECT_EQ(Game::rewardMode, Game::RewardMode::Spin);
  EXPECT_FALSE(wheel->turn) << "the spin waits for the video";
  EXPECT_EQ(SpinScripct::maxSpins, 20);
  watchToTheEnd();
  EXPECT_TRUE(wheel->turn);
  EXPECT_EQ(SpinScripct::maxSpins, 19);
  EXPECT_EQ(SpinScripct::spins, 0);
}

} // namespace
} // namespace zv::testing

namespace zv::testing {
namespace {

TEST_F(WheelTest, TheLabelAtThePointerIsTheSectorThatPays) {
  const char* cashLabels[16] = {
      "moneyText4", nullptr, nullptr, nullptr, nullptr, "moneyText1", nullptr, nullptr,
      "moneyText3", nullptr, nullptr, nullptr, nullptr, "moneyText2", nullptr, nullptr};
  GameObject* pointer = engine->scene().find("wheelPointer");
  ASSERT_NE(pointer, nullptr);
  for (float x : {5.0f, 30.0f, 100.0f, 123.0f, 190.0f, 215.0f, 300.0f, 350.0f}) {
    wheel->wheel->setLocalRotation(x);
    const int k = economy::sectorIndex(x);
    std::string nearest;
    float best = 1e9f;
    for (auto& label : wheel->wheel->children()) {
      // World positions already include the wheel's rotation, so the nearest label is the one
      // turned under the pointer.
      const Vec2 at = label->position().xy() - pointer->position().xy();
      const float d = std::hypot(at.x, at.y);
      if (d < best) {
        best = d;
        nearest = label->name;
      }
    }
    // Labels without a cash name count from 1: 30 degrees gives k = 1 and so sector2, while 5
    // degrees gives k = 0 and moneyText4.
    const std::string expected = cashLabels[k] ? cashLabels[k] : "sector" + std::to_string(k + 1);
    EXPECT_EQ(nearest, expected) << "stopped at " << x;
  }
}

} // namespace
} // namespace zv::testing
