/*
 * Checks the daily reward from its schedule to its payment. The first tests call the pure offer
 * function for amounts, kinds and day marks; the rest set a reward day, open the panel in the real
 * scene and claim. Coins are paid when the award panel closes, cash tokens at the claim itself,
 * and the VIP bonus adds green apples after its coins.
 */
#include "backend/ledger.h"
#include "economy/daily_reward.h"
#include "economy_fixture.h"
#include "platform/engine/decimal.h"

namespace zv::testing {
namespace {

TEST(DailyOfferTest, ScheduleOfTheEightDaysAndTheBonus) {
  // Amounts double every two days, from 50 to 400. Type 1 is coins on odd days, type 2 cash tokens
  // on even ones. Past day 8 the offer stays at 500 coins, as day 30 shows.
  struct Case {
    int day;
    int amount;
    int type;
  } cases[] = {{1, 50, 1},  {2, 50, 2},  {3, 100, 1}, {4, 100, 2}, {5, 200, 1},
               {6, 200, 2}, {7, 400, 1}, {8, 400, 2}, {9, 500, 1}, {30, 500, 1}};
  for (const auto& c : cases) {
    const auto o = economy::dailyOffer(c.day);
    EXPECT_EQ(o.amount, c.amount) << "day " << c.day;
    EXPECT_EQ(o.type, c.type) << "day " << c.day;
    EXPECT_EQ(o.vip, c.day > 8) << "day " << c.day;
  }
}

TEST(DailyOfferTest, TicksOnDaysTakenShadesOnDaysToCome) {
  using B = std::array<bool, 8>;
  // Index 0 stands for day 1. Today has neither tick nor shade: on day 4 the first three are
  // ticked, index 3 is clear and the last four are shaded.
  const auto d1 = economy::dailyOffer(1);
  EXPECT_EQ(d1.ticks, (B{}));
  EXPECT_EQ(d1.shades, (B{false, true, true, true, true, true, true, true}));
  const auto d4 = economy::dailyOffer(4);
  EXPECT_EQ(d4.ticks, (B{true, true, true, false, false, false, false, false}));
  EXPECT_EQ(d4.shades, (B{false, false, false, false, true, true, true, true}));
  // On the VIP day the first slot shows the bonus, so it alone has no tick.
  const auto d9 = economy::dailyOffer(9);
  EXPECT_EQ(d9.ticks, (B{false, true, true, true, true, true, true, true}));
  EXPECT_EQ(d9.shades, (B{}));
}

using DailyRewardTest = EconomyFixture;

TEST_F(DailyRewardTest, DayOneOffersFiftyCoinsPaidWhenTheAwardPanelCloses) {
  // The day must be set before the panel is opened, since the offer is built from it.
  NetworkScript::rewardDay = 1;
  game->giveDailyReward();
  ASSERT_TRUE(shows("RewardPanel"));
  for (int k = 1; k <= 8; ++k) {
    EXPECT_FALSE(shows("tick" + std::to_string(k))) << k;
  }
  for (int k = 2; k <= 8; ++k) {
    EXPECT_TRUE(shows("shade" + std::to_string(k))) << k;
  }
  EXPECT_EQ(textOf("day1Text"), "DAY 1");

  click("claimButton");
  EXPECT_FALSE(shows("RewardPanel"));
  EXPECT_TRUE(logged("Type 1"));
  EXPECT_TRUE(logged("Amount 50"));
  EXPECT_TRUE(shows("awardPanel"));
  // The claim only opens the award panel; the balance moves when that panel closes.
  EXPECT_EQ(NetworkScript::coins, 0);
  click("awardClose");
  EXPECT_EQ(NetworkScript::coins, 50);
  EXPECT_FALSE(shows("greenAwardPanel"));
}

TEST_F(DailyRewardTest, DayFourPaysOneHundredCashTokensWithTheirTransaction) {
  NetworkScript::rewardDay = 4;
  // A starting balance of 20 shows that the reward is added, 20 + 100 = 120, and does not replace
  // it.
  NetworkScript::myCash = 20;
  game->giveDailyReward();
  for (int k = 1; k <= 3; ++k) {
    EXPECT_TRUE(shows("tick" + std::to_string(k))) << k;
  }
  EXPECT_FALSE(shows("tick4"));
  for (int k = 2; k <= 4; ++k) {
    EXPECT_FALSE(shows("shade" + std::to_string(k))) << k;
  }
  EXPECT_TRUE(shows("shade5"));

  click("claimButton");
  EXPECT_TRUE(logged("Awarded: 100"));
  EXPECT_FLOAT_EQ(NetworkScript::myCash, 120);
  EXPECT_FALSE(shows("awardPanel")) << "cash is no coin award";
  EXPECT_EQ(NetworkScript::awardMessage, "Awarded Cash Tokens from Daily Reward !");
  EXPECT_EQ(backend::transactionText(100, " from Daily Reward", NetworkScript::myCash),
            "100 cash tokens from Daily Reward. Bal: 120");
  NetworkScript::instance()->checkMessage();
  EXPECT_EQ(textOf("cashText"), "+ 100");
}

TEST_F(DailyRewardTest, DayNineIsTheVipBonusOf500CoinsThen200GreenApples) {
  NetworkScript::rewardDay = 9;
  game->giveDailyReward();
  EXPECT_EQ(textOf("day1Text"), "VIP");
  EXPECT_EQ(textOf("day1Amount"), "+500");
  EXPECT_TRUE(shows("tick8"));
  EXPECT_FALSE(shows("tick1"));
  EXPECT_TRUE(Game::getVIPGreen);

  click("claimButton");
  // Closing the coin award pays the 500 and opens the green one, so the two closes must come in
  // this order.
  click("awardClose");
  EXPECT_EQ(NetworkScript::coins, 500);
  ASSERT_TRUE(shows("greenAwardPanel"));
  click("greenAwardClose");
  EXPECT_EQ(NetworkScript::greenApples, 200);
}

} // namespace
} // namespace zv::testing
