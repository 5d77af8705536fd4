/*
 * Checks how the game pays out coins, green apples and cash. Coins and green apples are credited
 * when their award panel is closed, while cash is credited at once and announced later by
 * checkMessage. These tests drive the UI through EconomyFixture by clicks and read the results
 * from static fields of NetworkScript, FruitUI and Game. Two plain tests come first and pin the
 * wording of amounts and transactions.
 */
#include "backend/ledger.h"
#include "economy_fixture.h"
#include "platform/engine/decimal.h"

#include <cstdlib>

namespace zv::testing {
namespace {

TEST(WalletTextTest, DecimalTextOfWholeAndFractionalAmounts) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {{0, "0"},      {170, "170"},      {2500, "2500"},
               {0.5f, "0.5"}, {12.25f, "12.25"}, {-3, "-3"}};
  for (const auto& c : cases) {
    EXPECT_EQ(decimalText(c.value), c.text) << c.value;
  }
}

TEST(WalletTextTest, TransactionTextAndKey) {
  EXPECT_EQ(backend::transactionText(50, " from Daily Reward", 170),
            "50 cash tokens from Daily Reward. Bal: 170");
  // The expected key is written in UTC, so the zone is fixed before the call; tzset makes the C
  // library read TZ again. The setting stays in force for the rest of the process.
  setenv("TZ", "UTC", 1);
  tzset();
  // 2026-12-22 22:30:05 UTC.
  EXPECT_EQ(backend::transactionKey(std::time_t(1797978605), 1001),
            "2026-12-22 22:30:05 Txn ID:1001");
}

using WalletTest = EconomyFixture;

TEST_F(WalletTest, CoinAwardIsPaidWhenItsPanelClosesNeverWhenItOpens) {
  ui->openAwardPanel(50);
  EXPECT_TRUE(shows("awardPanel"));
  EXPECT_EQ(textOf("awardText"), "+50");
  EXPECT_EQ(FruitUI::award, 50);
  engine->advance(10);
  EXPECT_EQ(NetworkScript::coins, 0) << "an award panel left open pays nothing";

  click("awardClose");
  EXPECT_FALSE(shows("awardPanel"));
  EXPECT_EQ(NetworkScript::coins, 50);
  EXPECT_TRUE(logged("+50 Apples"));
}

TEST_F(WalletTest, DailyBonusChainsTheGreenApplePanelWith200) {
  // Closing the coin panel uses up this flag and opens the green panel with 200. Those green
  // apples are in turn credited only by the second panel's own close button.
  Game::getVIPGreen = true;
  ui->openAwardPanel(500);
  click("awardClose");
  EXPECT_EQ(NetworkScript::coins, 500);
  EXPECT_FALSE(Game::getVIPGreen);
  ASSERT_TRUE(shows("greenAwardPanel"));
  EXPECT_EQ(textOf("greenAwardText"), "+200");
  EXPECT_EQ(NetworkScript::greenApples, 0);

  click("greenAwardClose");
  EXPECT_FALSE(shows("greenAwardPanel"));
  EXPECT_EQ(NetworkScript::greenApples, 200);
  EXPECT_EQ(NetworkScript::watched, 1);
  EXPECT_TRUE(logged("+200 Green Apples"));

  // Without the bonus owed, a coin award chains nothing.
  ui->openAwardPanel(20);
  click("awardClose");
  EXPECT_FALSE(shows("greenAwardPanel"));
}

TEST_F(WalletTest, AwardsOpenedWhileTheirPanelShowsAddUpAndNoneIsLost) {
  ui->openAwardPanel(20);
  ui->openGreenAwardPanel(5);
  ui->openAwardPanel(10);
  // 20 + 10 coins share one panel, while the green 5 keeps a total of its own, so closing either
  // panel must pay only its own currency.
  EXPECT_EQ(textOf("awardText"), "+30");
  EXPECT_EQ(FruitUI::award, 30);
  click("greenAwardClose");
  EXPECT_EQ(NetworkScript::greenApples, 5);
  EXPECT_EQ(NetworkScript::coins, 0);
  click("awardClose");
  EXPECT_EQ(NetworkScript::coins, 30);
  EXPECT_EQ(NetworkScript::greenApples, 5);
  // A fresh panel starts from its own amount.
  ui->openAwardPanel(25);
  EXPECT_EQ(textOf("awardText"), "+25");
}

TEST_F(WalletTest, CashPickUpsAddToTheBalanceAndTheDaysCount) {
  auto* net = NetworkScript::instance();
  ASSERT_NE(net, nullptr);
  for (int i = 0; i < 3; ++i) {
    net->giveMoney(1);
  }
  EXPECT_FLOAT_EQ(NetworkScript::myCash, 3);
  EXPECT_FLOAT_EQ(NetworkScript::me.cash, 3);
  EXPECT_EQ(NetworkScript::money, 3);
}

TEST_F(WalletTest, CashAwardIsPaidAtOnceAndAnnouncedAtTheNextMessagePass) {
  auto* net = NetworkScript::instance();
  // Only myCash is set here, yet me.cash must also read 120 + 50 = 170 after giveCash.
  NetworkScript::myCash = 120;
  net->giveCash(50, " from Daily Reward");
  EXPECT_FLOAT_EQ(NetworkScript::myCash, 170);
  EXPECT_FLOAT_EQ(NetworkScript::me.cash, 170);
  EXPECT_EQ(NetworkScript::awardMessage, "Awarded Cash Tokens from Daily Reward !");
  engine->advance(1);
  EXPECT_FALSE(shows("cashPanel")) << "the notice waits for the message pass";

  // plays() is a running count, so it is sampled just before checkMessage to show that the notice
  // adds exactly one sound.
  const int coinSounds = game->audio->plays();
  net->checkMessage();
  ASSERT_TRUE(shows("cashPanel"));
  EXPECT_EQ(textOf("infoText"), "Awarded Cash Tokens from Daily Reward !");
  EXPECT_EQ(textOf("cashText"), "+ 50");
  EXPECT_EQ(game->audio->clip, "coinsClip");
  EXPECT_EQ(game->audio->plays(), coinSounds + 1);
  EXPECT_FALSE(net->award);

  click("cashClose");
  EXPECT_FALSE(shows("cashPanel"));
  net->checkMessage();
  EXPECT_FALSE(shows("cashPanel")) << "one award, one notice";
}

} // namespace
} // namespace zv::testing
