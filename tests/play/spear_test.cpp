/*
 * Throws single spears at a fruit set up by hand and checks the outcome: pick-up collected, clash,
 * stage burst or plain planting. quietStage() gives each case a fresh stage with nothing spawned
 * and a constant spin, onRim() places what the spear should meet, and tap() throws. Placement and
 * spin are therefore known, and a result depends on the geometry and not on random draws.
 */
#include "game_fixture.h"

#include <algorithm>
#include <cmath>

namespace zv::testing {
namespace {

class SpearTest : public GameFixture {
protected:
  // A fresh Normal stage with nothing spawned on the fruit and a steady spin.
  void quietStage(float speed) {
    // The restart comes first because the lines after it override the counts and speeds of the new
    // stage.
    game->restartListener();
    Game::spearObjectCount = 0;
    Game::peachCount = 0;
    // With both limits equal to the speed, there is no range left for it to vary in.
    game->angle = game->angleMin = game->angleMax = speed;
    engine->advance(0.8);
  }
};

TEST_F(SpearTest, PickUpInThePathIsAlwaysCollected) {
  int collected = 0;
  for (float speed : {25.0f, 120.0f, 250.0f}) {
    // 21 positions at each of 3 speeds make 63 throws, from coins well off the line to coins right
    // in it.
    for (float degrees = -70; degrees <= 30; degrees += 5) {
      quietStage(speed);
      GameObject& coin = onRim(*game->peach, degrees, pickUpRadius());
      engine->frame();
      SpearPhysics* spear = waitingSpear();
      ASSERT_NE(spear, nullptr);
      const int before = Game::score;
      tap();
      ASSERT_TRUE(runUntil([&] { return spear->hit; }, 1)) << speed << " " << degrees;
      // A collected coin may already be freed, so only its address is looked up here; its position
      // is read only once the list still holds it.
      if (!onFruit(&coin)) {
        ++collected;
        EXPECT_EQ(Game::score, before + 3) << "one for the spear, two for the coin";
        continue;
      }
      // A coin left on the fruit must be clear of the spear's line.
      const float dx = std::abs(coin.position().x - spear->gameObject().position().x);
      EXPECT_GT(dx, 25) << "spin " << speed << ", coin placed " << degrees << " degrees";
    }
  }
  // Guards against a sweep in which every coin misses and the distance check alone passes.
  EXPECT_GT(collected, 8);
}

TEST_F(SpearTest, OnlyAFreshTouchInTheLowerScreenThrows) {
  quietStage(0);
  SpearPhysics* spear = waitingSpear();
  ASSERT_NE(spear, nullptr);
  // The limit is 1280 / 1.4, about 914, so this touch at about 924 is just above it.
  engine->input().touchDown({360, 1280 / 1.4f + 10});
  engine->advance(0.2);
  EXPECT_FALSE(spear->hasShot) << "the top of the screen is for the buttons";
  // Lift the finger first, or the next touch would not count as a fresh one.
  engine->input().touchUp();
  engine->frame();

  engine->input().touchDown({360, 200});
  engine->frame();
  EXPECT_TRUE(spear->hasShot);
  EXPECT_EQ(game->audio->clip, game->spearClip);
  // Held down: the next spear waits for a new touch.
  ASSERT_TRUE(runUntil([&] { return spear->hit; }, 1));
  engine->advance(0.3);
  SpearPhysics* next = waitingSpear();
  ASSERT_NE(next, nullptr);
  EXPECT_FALSE(next->hasShot);
  engine->input().touchUp();
}

TEST_F(SpearTest, ClashBouncesDownCollectsNothingAndEndsTheGame) {
  quietStage(0);
  // With the spin at 0 the obstacle stays at the bottom of the fruit, right above the waiting
  // spear.
  onRim(*game->spearObject, 0, obstacleRadius());
  // A coin below the waiting spear, in the bounced spear's way back.
  GameObject& coin = engine->scene().instantiate(*game->peach, nullptr, {360, 60, 0}, 0);
  engine->frame();
  SpearPhysics* spear = waitingSpear();
  tap();
  ASSERT_TRUE(runUntil([] { return SpearPhysics::failed; }, 1));
  EXPECT_LT(spear->rb->velocity().y, -1000);
  EXPECT_EQ(game->audio->clip, game->clashClip);
  EXPECT_FALSE(Game::running);
  engine->advance(1);
  EXPECT_FALSE(spear->hit);
  // The bounced spear passes the coin on its way down, yet the coin stays listed and the score
  // stays 0.
  EXPECT_TRUE(onFruit(&coin));
  EXPECT_EQ(Game::score, 0);
  EXPECT_TRUE(game->gameOverPanel->activeSelf());
}

TEST_F(SpearTest, LastSpearBurstsTheFruitWithItsAnimation) {
  struct Case {
    int fruitStage;
    bool boss;
    const char* animation;
  };
  // The animation number is fruitStage plus one, with "fb" in place of "f" for a boss: stage 3
  // gives f4 or fb4, stage 0 gives f1.
  for (const Case& c : {Case{3, false, "f4"}, Case{3, true, "fb4"}, Case{0, false, "f1"}}) {
    quietStage(0);
    Game::fruitStage = c.fruitStage;
    Game::bossFight = c.boss;
    // With one spear left, the next planting ends the stage.
    Game::spearCount = 1;
    const int stage = Game::stage;
    tap();
    // The stage passes and takes the planted spear with it.
    ASSERT_TRUE(runUntil([&] { return Game::stage != stage; }, 1));
    EXPECT_EQ(game->fruitBreak->get<Animator>()->current(), c.animation);
    EXPECT_EQ(game->audio2->clip, game->fruitClip);
    // The fruit hides for three quarters of a second and takes no throw.
    const float burst = Game::burstUpdate;
    EXPECT_NEAR(burst, engine->time(), 0.05);
    SpearPhysics* next = waitingSpear();
    ASSERT_NE(next, nullptr);
    tap();
    EXPECT_FALSE(next->hasShot);
    EXPECT_EQ(fruitPicture(), "blank");
    // 0.8 seconds is past the pause of 0.75, so the same spear that ignored the first tap now
    // flies.
    engine->advance(0.8);
    tap();
    EXPECT_TRUE(next->hasShot);
  }
}

TEST_F(SpearTest, SpearIconsEmptyFromTheTopAsSpearsAreUsed) {
  quietStage(0);
  ASSERT_EQ(int(game->spearIcons.size()), Game::spearCount);
  const float H = 1280;
  for (GameObject* icon : game->spearIcons) {
    auto* s = icon->get<SpearIconScript>();
    // Index 0 sits at 1280 / 6.4 = 200, and each further icon is 1280 * 0.03125 = 40 higher.
    EXPECT_FLOAT_EQ(icon->position().y, H * 0.03125f * float(s->index) + H / 6.4f);
  }
  SpearPhysics* spear = waitingSpear();
  tap();
  ASSERT_TRUE(runUntil([&] { return spear->hit; }, 1));
  engine->frame();
  GameObject* top = game->spearIcons.back();
  // Indexes start at 0, so after one planting the count equals the index of the top icon: from 5
  // spears, 4 are left and icon 4 is the first to empty.
  EXPECT_EQ(top->get<SpearIconScript>()->index, Game::spearCount);
  EXPECT_EQ(top->get<Image>()->picture, "spear_shadow");
  EXPECT_EQ(game->spearIcons.front()->get<Image>()->picture, "");
}

} // namespace
} // namespace zv::testing
