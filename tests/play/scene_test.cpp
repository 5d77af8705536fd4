/*
 * Plays the real game scene without a screen and checks its start state, a throw, the state dump,
 * the spinner and the autoplay run. GameFixture boots a fresh engine with seed 1 before each test,
 * and AutoplayTest boots again with a seed of its own. Much of the game's state is static on Game,
 * so it is read through the class and through the live objects side by side. Time passes only as
 * the tests advance the engine.
 */
#include "game_fixture.h"

#include <sstream>

namespace zv::testing {
namespace {

using SceneTest = GameFixture;

TEST_F(SceneTest, StartPlacesTheFruitMarkersAndPanels) {
  EXPECT_FALSE(Game::running);
  // A fifth of the 1280 screen height, which is 256.
  EXPECT_FLOAT_EQ(Game::spearY, 1280.0f / 5);
  EXPECT_EQ(Game::center, (Vec3{360, 800, 0}));
  // The markers ride on the fruit: the larger boss fruit puts pick-ups lower.
  EXPECT_FLOAT_EQ(game->peachPosition.x, 360);
  EXPECT_LT(game->peachPosition2.y, game->peachPosition.y);
  EXPECT_LT(game->spearPosition.y, game->peachPosition.y);
  // findAny sees hidden objects too, so null means that the object is gone and not just switched
  // off.
  EXPECT_EQ(engine->scene().findAny("defPeach"), nullptr);
  EXPECT_EQ(game->statsText->text, "BEST -  STAGE 0 : SCORE 0");
  EXPECT_EQ(int(game->spearIcons.size()), 5);
  EXPECT_EQ(game->splashImage->color, (Color{1, 0, 0, 1}));
  EXPECT_TRUE(game->menuPanel->activeSelf());
  EXPECT_FALSE(game->gameOverPanel->activeSelf());
}

TEST_F(SceneTest, ThrownSpearPlantsWellUnderHalfASecond) {
  game->single->get<Button>()->click();
  Game::spearObjectCount = 0;
  engine->advance(0.8);
  SpearPhysics* spear = waitingSpear();
  ASSERT_NE(spear, nullptr);
  EXPECT_FLOAT_EQ(spear->gameObject().position().y, Game::spearY);
  const double from = engine->time();
  tap();
  // The 0.5 is how long to wait before giving up; the real limit is the 0.3 checked next, in
  // engine time.
  ASSERT_TRUE(runUntil([&] { return spear->hit; }, 0.5));
  EXPECT_LT(engine->time() - from, 0.3);
  // A planted spear becomes a kinematic child of the fruit, so the fruit's turning carries it
  // along instead of the physics moving it.
  EXPECT_EQ(spear->gameObject().parent(), tyre());
  EXPECT_EQ(spear->rb->bodyType(), BodyType::Kinematic);
  // It turns with the fruit.
  const Vec3 at = spear->gameObject().position();
  engine->advance(0.2);
  EXPECT_NE(spear->gameObject().position(), at);
  EXPECT_EQ(Game::score, 1);
  EXPECT_EQ(game->scoreText->text, "1");
}

TEST_F(SceneTest, DumpShowsTheGameAndWhatIsOnTheFruit) {
  // Goes online before the game starts, because pick-ups come only while the connection check
  // answers.
  goOnline();
  game->single->get<Button>()->click();
  engine->advance(1.5);
  ASSERT_TRUE(plantNext());
  const auto dump = engine->state().snapshot();
  ASSERT_TRUE(dump.contains("ZolvaneGameCode"));
  const auto& g = dump["ZolvaneGameCode"];
  EXPECT_EQ(g["stage"], 1);
  // Compared with the live values rather than fixed numbers, since what the fruit carries and what
  // a throw scores can vary. The one planted spear is certain from plantNext.
  EXPECT_EQ(g["score"], Game::score);
  EXPECT_EQ(g["spearCount"], Game::spearCount);
  EXPECT_EQ(g["running"], true);
  EXPECT_EQ(g["plantedSpears"], 1);
  EXPECT_EQ(g["spearObjects"], int(Game::spearObjects.size()));
  EXPECT_EQ(g["peaches"], int(Game::peaches.size()));
  EXPECT_FLOAT_EQ(g["angleMax"].get<float>(), 250);
  EXPECT_EQ(g["botSuspicion"], 0);
  EXPECT_EQ(dump["SpearPhysics"]["failed"], false);
}

TEST_F(SceneTest, SpinnerFoldsAndComesBackWhileTheMenuFruitStaysRound) {
  GameObject& spinner = engine->scene().create("spinner");
  spinner.add<Spin>();
  GameObject* fruit = engine->scene().find("menuFruit");
  ASSERT_NE(fruit, nullptr);
  // 2.25 s at 40 degrees a second is 90 degrees, where the spinner is seen edge-on and its width
  // is near 0.
  engine->advance(2.25);
  EXPECT_NEAR(spinner.localScale().x, 0, 0.05) << "a quarter turn at 40 degrees a second";
  EXPECT_FLOAT_EQ(fruit->localScale().x, fruit->localScale().y);
  EXPECT_FLOAT_EQ(fruit->size.x, fruit->size.y);
  // 9 s in all, or 360 degrees: a whole turn, so the width is back at 1.
  engine->advance(6.75);
  EXPECT_NEAR(spinner.localScale().x, 1, 0.05);
}

class AutoplayTest : public GameFixture {
protected:
  // Booting again replaces the engine from SetUp and resets the class-wide state, so two calls
  // with the same arguments start alike.
  std::string play(std::uint64_t seed, int games) {
    boot(seed);
    std::ostringstream out;
    EXPECT_EQ(app::runAutoplay(*engine, games, out), 0);
    return out.str();
  }
};

TEST_F(AutoplayTest, PrintsOneLinePerGameAndASummaryTheSameForASeed) {
  const std::string first = play(7, 4);
  std::istringstream lines(first);
  std::string line;
  int games = 0;
  int thrown = 0;
  nlohmann::json summary;
  while (std::getline(lines, line)) {
    auto j = nlohmann::json::parse(line);
    if (j.contains("summary")) {
      summary = j;
      continue;
    }
    ++games;
    EXPECT_EQ(j["game"], games);
    EXPECT_GE(j["stage"].get<int>(), 1);
    EXPECT_GE(j["spearsThrown"].get<int>(), 1);
    // A lower bound, because pick-ups can add to the score. With 5 throws, 4 planted and the score
    // is at least 4.
    EXPECT_GE(j["score"].get<int>(), j["spearsThrown"].get<int>() - 1)
        << "every throw but the last plants";
    EXPECT_GT(j["seconds"].get<double>(), 0);
    EXPECT_TRUE(j.contains("fruitStage"));
    thrown += j["spearsThrown"].get<int>();
  }
  EXPECT_EQ(games, 4);
  EXPECT_EQ(summary["games"], 4);
  // The summary must agree with the sum over the game lines, not just be present.
  EXPECT_EQ(summary["spearsThrown"], thrown);
  EXPECT_EQ(Game::gamesPlayed, 4);
  // Compares the whole text, seconds included, so those must repeat too, which wall-clock time
  // would not.
  EXPECT_EQ(play(7, 4), first);
}

TEST_F(AutoplayTest, RefusesNoGames) {
  std::ostringstream out;
  EXPECT_NE(app::runAutoplay(*engine, 0, out), 0);
  // A refused run prints nothing, not even a summary.
  EXPECT_TRUE(out.str().empty());
}

} // namespace
} // namespace zv::testing
