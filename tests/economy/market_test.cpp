/*
 * Plays through the spear market: opening it, picking a look, buying or equipping it, changing
 * tiers and scrolling. Picking fills the detail panel and the buy button acts on that pick, so
 * tests open, pick and then click. Ownership is stored as 1 under "spear" plus the look's number,
 * the equipped look under "currentSpear", and the price is taken from the coin balance. Tests put
 * coins and owned looks in place before opening.
 */
#include "economy_fixture.h"

namespace zv::testing {
namespace {

class MarketTest : public EconomyFixture {
protected:
  // Opens the market and lets its items start.
  void open() {
    game->goToMarket();
    engine->frame();
    // A failed assertion here leaves only this helper; the test that called it goes on.
    ASSERT_EQ(game->spearItems.size(), 24u);
  }
  ItemScript* item(int look) {
    for (GameObject* o : game->spearItems) {
      auto* i = o->get<ItemScript>();
      // Items are found by their look number, so tests do not depend on the order of the list.
      if (i && i->picNum == look) {
        return i;
      }
    }
    ADD_FAILURE() << "no item of look " << look;
    return nullptr;
  }
  void pick(int look) {
    // The button is clicked directly, so an item can be picked even when it is scrolled out of
    // view.
    item(look)->gameObject().get<Button>()->click();
    engine->frame();
  }
  std::string detailPrice() const { return ui->selectedItemprice->text; }
};

TEST_F(MarketTest, OnAFreshDeviceLookOneIsOwnedAndEquipped) {
  EXPECT_EQ(stored().getInt("spear1"), 1);
  EXPECT_EQ(FruitUI::equippedItem, 1);
  ASSERT_NE(FruitUI::currentSpear, nullptr);
  EXPECT_EQ(FruitUI::currentSpear->name, "Spears/spear1");
  open();
  EXPECT_TRUE(shows("marketPanel"));
  EXPECT_TRUE(shows("marketPanel2"));
  // An owned look shows neither price nor peach, and the highlight marks the equipped one.
  EXPECT_EQ(item(1)->priceText->text, "");
  EXPECT_FALSE(item(1)->peach->gameObject().activeSelf());
  EXPECT_EQ(item(2)->priceText->text, "300");
  EXPECT_EQ(item(24)->priceText->text, "2500");
  EXPECT_EQ(item(1)->back->picture, "highlight");
  EXPECT_EQ(item(2)->back->picture, "blank");
  pick(1);
  EXPECT_EQ(detailPrice(), "EQUIPPED");
  EXPECT_EQ(ui->buyText->text, "EQUIP");
  EXPECT_EQ(ui->peachIcon->picture, "blank");
}

TEST_F(MarketTest, BuyingLookTwentyFourWithExactly2500EquipsItAtOnce) {
  // The balance equals the price, so this fails if the purchase asks for more than the price
  // instead of at least that much.
  NetworkScript::coins = 2500;
  open();
  pick(24);
  EXPECT_EQ(detailPrice(), "2500");
  EXPECT_EQ(ui->buyText->text, "BUY");
  EXPECT_EQ(ui->peachIcon->picture, "peach");
  EXPECT_EQ(ui->selectedItemImage->picture, "Spears/spear24");
  // One click buys and equips, so both the ownership key and the current look must be stored.
  click("buy");
  EXPECT_EQ(NetworkScript::coins, 0);
  EXPECT_EQ(FruitUI::equippedItem, 24);
  EXPECT_EQ(stored().getInt("spear24"), 1);
  EXPECT_EQ(stored().getInt("currentSpear"), 24);
  EXPECT_EQ(ui->buyText->text, "EQUIP");
  // A purchase leaves the price field empty, while equipping a look already owned writes EQUIPPED
  // there.
  EXPECT_EQ(detailPrice(), "");
  EXPECT_TRUE(logged("Spear 24 Bought"));
  engine->frame();
  EXPECT_EQ(item(24)->priceText->text, "") << "an owned look shows no price";

  // Spears thrown from now on wear it.
  game->closeMarket();
  game->singlePlayer();
  engine->frame();
  ASSERT_FALSE(Game::spears.empty());
  EXPECT_EQ(Game::spears.back()->get<Image>()->picture, "Spears/spear24");
}

TEST_F(MarketTest, AnOwnedLookIsEquippedWithoutACharge) {
  // Ownership is stored before the market opens, so the item starts out as owned.
  stored().setInt("spear5", 1);
  NetworkScript::coins = 1000;
  open();
  pick(5);
  EXPECT_EQ(ui->buyText->text, "EQUIP");
  EXPECT_EQ(detailPrice(), "");
  click("buy");
  EXPECT_EQ(FruitUI::equippedItem, 5);
  EXPECT_EQ(stored().getInt("currentSpear"), 5);
  EXPECT_EQ(FruitUI::currentSpear->name, "Spears/spear5");
  // The balance would cover a look's price, so an unchanged 1000 shows that no charge was made.
  EXPECT_EQ(NetworkScript::coins, 1000);
  EXPECT_EQ(detailPrice(), "EQUIPPED");
  EXPECT_TRUE(logged("Spear 5 Equipped"));
}

TEST_F(MarketTest, OneCoinShortOfThePriceChangesNothing) {
  NetworkScript::coins = 299;
  open();
  pick(2);
  click("buy");
  EXPECT_TRUE(logged("You don't have up to 300 Apples"));
  EXPECT_EQ(NetworkScript::coins, 299);
  EXPECT_EQ(FruitUI::equippedItem, 1);
  // Asking for the key, not its value, proves that the refused purchase wrote nothing at all.
  EXPECT_FALSE(stored().hasKey("spear2"));
  EXPECT_FALSE(stored().hasKey("currentSpear"));
  EXPECT_EQ(ui->buyText->text, "BUY");
}

TEST_F(MarketTest, ReopeningTheMarketNeverChargesForTheLookPickedBefore) {
  NetworkScript::coins = 3000;
  open();
  pick(24);
  EXPECT_EQ(ui->buyText->text, "BUY");
  game->closeMarket();
  open();
  // Opening again puts the selection back on the equipped look. If look 24 stayed selected, the
  // click below would take 2500 of the 3000 coins.
  EXPECT_EQ(detailPrice(), "EQUIPPED");
  EXPECT_EQ(ui->buyText->text, "EQUIP");
  EXPECT_EQ(ui->selectedItemImage->picture, "Spears/spear1");
  click("buy");
  EXPECT_EQ(NetworkScript::coins, 3000);
  EXPECT_EQ(FruitUI::equippedItem, 1);
  EXPECT_FALSE(stored().hasKey("spear24"));
}

TEST_F(MarketTest, EveryTierShowsTheSame24Looks) {
  open();
  for (int tier : {2, 3}) {
    click("tier" + std::to_string(tier));
    engine->frame();
    EXPECT_EQ(FruitUI::Tier, tier);
    ASSERT_EQ(game->spearItems.size(), 24u) << tier;
    for (int look = 1; look <= 24; ++look) {
      auto* i = item(look);
      ASSERT_NE(i, nullptr);
      // Prices are indexed from zero: look 24 reads entry 23.
      EXPECT_EQ(i->price, FruitUI::spearPrices[std::size_t(look - 1)]);
      EXPECT_EQ(i->image->picture, "Spears/spear" + std::to_string(look));
    }
    EXPECT_TRUE(logged("Opening Tier " + std::to_string(tier)));
  }
  // Looks 1 to 8 in the first grid, 17 to 24 in the last.
  EXPECT_EQ(item(8)->gameObject().parent()->tag, "GridView");
  EXPECT_EQ(item(9)->gameObject().parent()->tag, "GridView2");
  EXPECT_EQ(item(24)->gameObject().parent()->tag, "GridView3");
}

TEST_F(MarketTest, ShareAndRateLabelsFollowTheBonusesUsed) {
  // With the share bonus used, its label turns plain and its icon goes; the unused rating bonus
  // still offers +300.
  FruitUI::hasShared = true;
  open();
  EXPECT_EQ(ui->shrText->text, "SHARE");
  EXPECT_FALSE(ui->shrIco->activeSelf());
  EXPECT_EQ(ui->rtText->text, "+300");
  EXPECT_TRUE(ui->rtIco->activeSelf());
}

TEST_F(MarketTest, CarouselArrowsScrollToTheEndAndStop) {
  open();
  auto* scroll = ui->spearView->get<ScrollRect>();
  // Starting halfway gives the arrow a known distance to cover.
  scroll->horizontalPosition = 0.5f;
  click("scrollRightButton");
  int frames = 0;
  // The limit of 100 frames turns a scroll that never stops into a failed check, not a hang.
  while (FruitUI::scrollingRight && frames < 100) {
    engine->frame();
    ++frames;
  }
  EXPECT_FALSE(FruitUI::scrollingRight);
  // Repeated float steps may add up to slightly less than 1, and the last step may carry slightly
  // past it, so both sides have a margin.
  EXPECT_GE(scroll->horizontalPosition, 1.0f - 1e-4f);
  EXPECT_LT(scroll->horizontalPosition, 1.02f);
  // Nine steps of 0.05 and a few of 0.01, then the frame that finds the end.
  EXPECT_GT(frames, 10);
  EXPECT_LT(frames, 20);
}

} // namespace
} // namespace zv::testing
