/*
 * Covers how stages follow one another and what they put on the fruit: boss order, fruit order,
 * spawning, clearing, spin speed and the pick-up mix. The first test plays real throws up to and
 * through a boss. The others call advance(), spawnStep(), speedStep() or dropFruit() directly,
 * which reaches late stages and large samples without playing. They set the static Game fields
 * beforehand, after any start or restart that would overwrite them.
 */
#include "game_fixture.h"

namespace zv::testing {
namespace {

using StageTest = GameFixture;

// Counts live children of the fruit by tag. Anything with a SpearPhysics is left out, so planted
// spears are not taken for placed objects.
int countOnFruit(GameObject* tyre, const std::string& tag) {
  int n = 0;
  for (auto& c : tyre->children()) {
    n += !c->destroyed() && c->tag == tag && !c->get<SpearPhysics>();
  }
  return n;
}

TEST_F(StageTest, FirstBossComesAfterStageFourAndBeatingItBringsTheSecondFruit) {
  goOnline();
  game->single->get<Button>()->click();
  // The stage number alone is not enough: it is 4 both in the stage before the boss and in the
  // boss stage.
  while (Game::stage < 4 || !Game::bossFight) {
    ASSERT_TRUE(plantNext()) << "clash at stage " << Game::stage;
  }
  // The boss keeps the number of the stage before it.
  EXPECT_EQ(Game::stage, 4);
  EXPECT_EQ(game->stageText->text, "WaterMelon BOSS");
  EXPECT_EQ(Game::spearCount, 14);
  EXPECT_EQ(Game::peachCount, 5);
  EXPECT_EQ(Game::spearObjectCount, 0);
  EXPECT_EQ(game->bossFightImage->get<Animator>()->current(), "boss_fight");
  EXPECT_EQ(game->audio2->clip, game->bossClip);
  // All five pick-ups land on the fruit, nothing else.
  engine->advance(3.5);
  GameObject* fruit = tyre();
  EXPECT_EQ(countOnFruit(fruit, "Life") + countOnFruit(fruit, "Green"), 5);
  EXPECT_EQ(int(Game::spearObjects.size()), 0);
  EXPECT_EQ(fruitPicture(), "Fruits/fruitboss1");

  // Ends when the last of the 14 spears is planted, or with a failed ASSERT at the first clash.
  while (Game::bossFight) {
    ASSERT_TRUE(plantNext()) << "clash in the boss stage, " << Game::spearCount << " left";
  }
  EXPECT_EQ(Game::stage, 5);
  EXPECT_EQ(Game::fruitStage, 1);
  EXPECT_EQ(game->stageText->text, "STAGE 5");
  EXPECT_EQ(game->splashImage->color, (Color{0, 1, 0, 1}));
  EXPECT_EQ(game->fruitBreak->get<Animator>()->current(), "fb1");
  // The first boss beaten above the best stage offers a free spear, which
  // holds the game until one is taken.
  ASSERT_TRUE(ui->freeSpearDialog->activeSelf());
  EXPECT_FALSE(Game::running);
  // Taking a spear is what sets the game running again.
  ui->selectSpear(0);
  EXPECT_TRUE(Game::running);
  // Long enough for the pause after the burst, when the fruit picture is blank, to pass.
  engine->advance(1.0);
  EXPECT_EQ(fruitPicture(), "Fruits/fruit2");
}

TEST_F(StageTest, BossCadenceByGameKind) {
  struct Case {
    Game::GameType kind;
    std::vector<int> bossesAfter;
  };
  // Normal games meet a boss after stages 4 and 9 and then every 10; Top games after 7 and then
  // every 8.
  const std::vector<Case> table = {{Game::GameType::Normal, {4, 9, 19, 29}},
                                   {Game::GameType::Top, {7, 15, 23, 31}}};
  for (const Case& c : table) {
    Game::gameType = c.kind;
    FruitUI::selectedTournament = std::make_shared<Tournament>();
    game->startGame();
    std::vector<int> bosses;
    while (bosses.size() < c.bossesAfter.size()) {
      game->advance();
      if (Game::bossFight) {
        bosses.push_back(Game::stage);
        // One advance() enters the boss stage with the number unchanged, and a second leaves it
        // and raises the number by one.
        game->advance();
        EXPECT_FALSE(Game::bossFight);
        EXPECT_EQ(Game::stage, bosses.back() + 1);
      }
    }
    EXPECT_EQ(bosses, c.bossesAfter) << int(c.kind);
  }
}

TEST_F(StageTest, FruitsComeRoundAndTheFreeSpearIsOfferedOncePerGame) {
  game->single->get<Button>()->click();
  // The last of 16 fruits, counted from 0, so the first boss beaten has to wrap round to 0.
  Game::fruitStage = 15;
  // Two bosses beaten, both above the device's best stage.
  for (int i = 0; i < 5; ++i) {
    game->advance();
  }
  EXPECT_EQ(Game::stage, 5);
  EXPECT_EQ(Game::fruitStage, 0) << "after the last fruit comes the first again";
  ASSERT_TRUE(ui->freeSpearDialog->activeSelf());
  ui->selectSpear(0);
  for (int i = 0; i < 6; ++i) {
    game->advance();
  }
  EXPECT_EQ(Game::stage, 10);
  EXPECT_EQ(Game::fruitStage, 1);
  EXPECT_FALSE(ui->freeSpearDialog->activeSelf()) << "one offer per game";
}

TEST_F(StageTest, SpawnStepAlternatesObstaclesAndPickUps) {
  goOnline();
  game->single->get<Button>()->click();
  game->clearAll();
  Game::running = false;
  Game::spearObjectCount = 2;
  Game::peachCount = 1;
  Game::turn = true;
  std::vector<std::string> placed;
  // No frame runs between the calls below, so a change in the number of children comes from
  // spawnStep() itself.
  std::size_t before = tyre()->children().size();
  for (int i = 0; i < 5; ++i) {
    game->spawnStep();
    auto& kids = tyre()->children();
    if (kids.size() == before) {
      placed.push_back("nothing");
    } else {
      // The newest child is last in the list, and obstacle spears carry the "Player" tag.
      placed.push_back(kids.back()->tag == "Player" ? "obstacle" : "pick-up");
    }
    before = kids.size();
  }
  const std::vector<std::string> want = {"obstacle", "pick-up", "obstacle", "nothing", "pick-up"};
  EXPECT_EQ(placed, want);
  EXPECT_EQ(Game::peachCount, 0);
}

TEST_F(StageTest, ClearingAStageTakesObjectsPlacedInTheSameStep) {
  goOnline();
  game->single->get<Button>()->click();
  engine->advance(2);
  Game::spearObjectCount = 1;
  Game::peachCount = 1;
  // Three steps starting on the obstacle turn are enough to place both kinds.
  Game::turn = true;
  // Placed and cleared before either has started.
  game->spawnStep();
  game->spawnStep();
  game->spawnStep();
  game->clearAll();
  // Let a few frames pass, so that objects marked for removal are gone before the children are
  // checked.
  engine->advance(0.1);
  for (auto& c : tyre()->children()) {
    EXPECT_TRUE(c->tag != "Player" && c->tag != "Life" && c->tag != "Green")
        << c->name << " was left on the fruit";
  }
  EXPECT_TRUE(Game::peaches.empty());
  EXPECT_TRUE(Game::spearObjects.empty());
}

TEST_F(StageTest, SpeedClimbsHoldsFallsToTwentyFiveAndClimbsAgain) {
  game->resetAngles();
  Game::slowDown = false;
  game->angleInterval = 0;
  std::vector<float> seen;
  for (int i = 0; i < 31; ++i) {
    game->speedStep();
    seen.push_back(game->angle);
  }
  // The speed reaches 250 in two steps and holds for 13 more, which makes 15. Nine falling steps
  // to 25 and six climbing ones to 175 make 30, so step 31 is the first of the next fall.
  // Multiples of 25 are exact in a float, so the lists can be compared for equality.
  std::vector<float> want = {225, 250};
  want.insert(want.end(), 13, 250);
  for (float a = 225; a >= 25; a -= 25) {
    want.push_back(a);
  }
  // Then the climb, and the next fall starts 15 steps after the last one.
  for (float a = 50; a <= 175; a += 25) {
    want.push_back(a);
  }
  want.push_back(150);
  EXPECT_EQ(seen, want);
}

TEST_F(StageTest, TargetSpeedRisesToTheTournamentLimitAndNeverFalls) {
  Game::gameType = Game::GameType::Target;
  game->angle = 150;
  game->angleMax = 300;
  Game::counter = 5;
  game->speedStep();
  // The counter sets the size of the step: 25 at a counter of 5, but 100 at 3.
  EXPECT_FLOAT_EQ(game->angle, 175);
  Game::counter = 3;
  game->speedStep();
  EXPECT_FLOAT_EQ(game->angle, 275);
  game->speedStep();
  game->speedStep();
  // The two steps from 275 add 100 in all. The speed ends above the angleMax of 300, so the limit
  // stops further climbing but does not cut the value back.
  EXPECT_FLOAT_EQ(game->angle, 375);
}

TEST(PickUpDraws, GreenChanceByFruitStage) {
  // Each pair is a fruit stage and its draw size, 5 less the stage but at least 2. A draw size of
  // 5 means a chance of 1 in 5.
  const std::vector<std::pair<int, int>> table = {{0, 5}, {1, 4}, {2, 3}, {3, 2}, {7, 2}, {15, 2}};
  for (auto [fruitStage, range] : table) {
    EXPECT_EQ(ZolvaneGameCode::greenDraw(fruitStage), range) << "fruit stage " << fruitStage;
  }
}

TEST(PickUpDraws, CashTokenChanceByBalance) {
  // The draw grows with the balance, so cash gets rarer. Each limit belongs to the higher band:
  // 1499.5 still draws from 3, 1500 from 4.
  const std::vector<std::pair<float, int>> table = {{0, 3},     {1499.5f, 3}, {1500, 4}, {1999, 4},
                                                    {2000, 6},  {2400, 6},    {2500, 8}, {2999, 8},
                                                    {3000, 10}, {90000, 10}};
  for (auto [cash, range] : table) {
    EXPECT_EQ(ZolvaneGameCode::cashDraw(cash), range) << "balance " << cash;
  }
}

class DropTest : public GameFixture {
protected:
  // Drops `n` pick-ups and counts them by tag.
  std::map<std::string, int> drop(int n) {
    std::map<std::string, int> seen;
    for (int i = 0; i < n; ++i) {
      const std::size_t before = Game::peaches.size();
      game->dropFruit(360, 660, 0);
      // A drop can place nothing, so count only when the list has grown; its last entry is then
      // the new pick-up.
      if (Game::peaches.size() > before) {
        ++seen[Game::peaches.back()->tag];
      }
    }
    // Clear the list and let a frame pass, so that one sample does not run into the next.
    game->clearAll();
    engine->frame();
    return seen;
  }
};

TEST_F(DropTest, MixFollowsTheDrawsAndNeedsAnOnlineSignedInPlayerForCash) {
  Game::giveFruits = true;
  Game::isAd = true;
  FruitUI::userName = "ann";
  // A balance of 2400 falls in the band that draws from 6, hence the expected share of 1 in 6.
  NetworkScript::myCash = 2400;
  Game::fruitStage = 0;
  auto seen = drop(3000);
  // At 3000 drops the standard deviation is about 0.007, so 0.03 is more than four of them.
  EXPECT_NEAR(seen["Money"] / 3000.0, 1.0 / 6, 0.03);
  // Green apples are what the cash draw leaves of the 1-in-5 green draw.
  EXPECT_NEAR(seen["Green"] / 3000.0, 1.0 / 5 * 5 / 6, 0.03);

  FruitUI::userName.clear();
  seen = drop(600);
  // Indexing a map adds a missing tag with a count of 0, so this holds when no cash was dropped at
  // all.
  EXPECT_EQ(seen["Money"], 0);
  EXPECT_EQ(seen["Life"] + seen["Green"], 600);

  Game::giveFruits = false;
  seen = drop(50);
  EXPECT_TRUE(seen.empty());
  // Targets come whether online or not.
  Game::gameType = Game::GameType::Target;
  // giveFruits is still false here, so only the game type can explain the ten drops.
  seen = drop(10);
  EXPECT_EQ(seen["Life"], 10);
}

} // namespace
} // namespace zv::testing
