/*
 * Plays the three kinds of tournament game, on time, on targets and for the top score, and checks
 * what the result panel says at the end. join sets the selected tournament and the game type
 * before it calls startGame; time and target games then need waitForCountdown before a spear can
 * be thrown, while a top game is ready at once. Throws go through plantNext or a tap timed by the
 * targets' angles. The outcome is read from FruitUI's texts, Game's static state and the log.
 */
#include "game_fixture.h"

#include <cmath>

namespace zv::testing {
namespace {

class TournamentTest : public GameFixture {
protected:
  // Joins a tournament of `type` and starts its game, as the screen
  // controller does once a join has finished.
  void join(const std::string& type, Game::GameType kind, int shots, int amount, int seconds,
            float speed = 200) {
    auto t = std::make_shared<Tournament>();
    t->name = "Cup";
    t->id = "t1";
    t->type = type;
    t->shots = shots;
    t->amount = amount;
    t->time = seconds;
    t->speed = speed;
    t->prize = 50;
    FruitUI::selectedTournament = t;
    Game::gameType = kind;
    game->startGame();
  }

  // The first check makes sure a countdown is running at all. A failed ASSERT in here ends this
  // helper and not the test that called it.
  void waitForCountdown() {
    EXPECT_FALSE(Game::ready);
    ASSERT_TRUE(runUntil([] { return Game::ready; }, 7));
    EXPECT_EQ(game->counterText->text, "");
  }

  // Angle of `obj` on the fruit, in degrees past the bottom.
  static float pastBottom(const GameObject& obj) {
    const Vec3 p = obj.position();
    float d = std::atan2(p.y - Game::center.y, p.x - Game::center.x) / kDegToRad + 90;
    d = std::fmod(d + 540.0f, 360.0f) - 180.0f;
    return d;
  }

  GameObject* target() const { return Game::peaches.empty() ? nullptr : Game::peaches.front(); }
};

TEST_F(TournamentTest, TimeGameLostOnTheClock) {
  struct Case {
    int plant;
    const char* result;
  };
  // The text depends on whether at least one spear was planted before the clock ran out.
  for (const Case& c : {Case{1, "You Were so Close..."}, Case{0, "You didn't finish"}}) {
    join("time", Game::GameType::Time, 3, 0, 3);
    EXPECT_FALSE(game->skipButton->activeSelf());
    waitForCountdown();
    for (int i = 0; i < c.plant; ++i) {
      ASSERT_TRUE(plantNext());
    }
    EXPECT_EQ(Game::score, 0) << "planting scores nothing against the clock";
    // The clock is 3 s, so 4 s is enough for it to expire.
    ASSERT_TRUE(runUntil([&] { return ui->resultPanel->activeSelf(); }, 4));
    EXPECT_TRUE(logged("Time game expired"));
    EXPECT_FALSE(Game::won);
    EXPECT_EQ(ui->resResult->text, c.result);
    EXPECT_EQ(ui->resResult->color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(ui->resGoal->text, "Remaining Spears - " + std::to_string(3 - c.plant));
    EXPECT_TRUE(logged("uploadTournaments: no server functions in this run"));
    // Both rows share one engine. With the panel left open, the next row's wait for it would end
    // at once.
    ui->resultPanel->setActive(false);
  }
}

TEST_F(TournamentTest, TimeGameWonWithItsSpears) {
  join("time", Game::GameType::Time, 2, 0, 30);
  waitForCountdown();
  ASSERT_TRUE(plantNext());
  ASSERT_TRUE(plantNext());
  // No waiting here: the second spear is the last one needed, and the panel is already up when
  // plantNext returns.
  EXPECT_TRUE(ui->resultPanel->activeSelf());
  EXPECT_TRUE(Game::won);
  EXPECT_TRUE(logged("Time game won"));
  EXPECT_EQ(ui->resResult->text, "You Won!");
  EXPECT_EQ(ui->resScore->text, "Successful Shots - 2");
  EXPECT_EQ(ui->resTournamentName->text, "Cup");
  // The 50 is the prize that join sets, paid into an account that starts at 0.
  EXPECT_FLOAT_EQ(NetworkScript::myCash, 50) << "the prize is paid";
  EXPECT_EQ(NetworkScript::awardMessage, "Awarded Cash Tokens for Tournament 'Cup' !");
  EXPECT_EQ(Game::gamesPlayed, 1) << "tournament games count too";
}

TEST_F(TournamentTest, TargetGameWonByHittingEveryTarget) {
  join("target", Game::GameType::Target, 3, 1, 0, 150);
  EXPECT_EQ(game->stageText->text, "1 Left");
  waitForCountdown();
  // Spears arrive at the bottom of the fruit, so the throw waits until the target is within 4
  // degrees of it. No lead is needed for the flight, because the fruit stops while the spear is in
  // the air.
  ASSERT_TRUE(runUntil([&] { return target() && std::abs(pastBottom(*target())) < 4; }, 10));
  tap();
  EXPECT_FALSE(Game::running) << "the fruit stands still while the spear flies";
  ASSERT_TRUE(runUntil([&] { return ui->resultPanel->activeSelf(); }, 1));
  EXPECT_TRUE(logged("Target game won"));
  EXPECT_EQ(Game::targets, 0);
  EXPECT_EQ(ui->resScore->text, "Targets Hit - 1");
  EXPECT_EQ(ui->resGoal->text, "Remaining Targets - 0");
  EXPECT_EQ(ui->resResult->text, "You Won!");
  EXPECT_EQ(Game::score, 3);
}

TEST_F(TournamentTest, TargetGameLostWhenTheSpearsRunOut) {
  join("target", Game::GameType::Target, 2, 4, 0, 150);
  EXPECT_EQ(game->stageText->text, "4 Left");
  waitForCountdown();
  // Throw only while every target is well away from the spear's line.
  auto clearOfTargets = [&] {
    if (Game::peaches.size() < 4 || !waitingSpear() || !Game::running) {
      return false;
    }
    for (GameObject* p : Game::peaches) {
      if (std::abs(pastBottom(*p)) < 30) {
        return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(runUntil(clearOfTargets, 10));
  tap();
  // Waits for the first spear to be counted, from 2 down to 1, before the second throw is lined
  // up.
  ASSERT_TRUE(runUntil([&] { return Game::spearCount == 1; }, 1));
  EXPECT_TRUE(Game::spears.size() <= 1u) << "a planted spear leaves the fruit in a target game";
  ASSERT_TRUE(runUntil(clearOfTargets, 10));
  tap();
  ASSERT_TRUE(runUntil([&] { return ui->resultPanel->activeSelf(); }, 1));
  EXPECT_TRUE(logged("Target game lost"));
  EXPECT_EQ(ui->resResult->text, "You Missed...");
  // Both spears missed on purpose, so the 4 targets from the start are still there.
  EXPECT_EQ(ui->resGoal->text, "Remaining Targets - 4");
}

TEST_F(TournamentTest, TopResultAgainstTheListReadWhenJoining) {
  struct Case {
    std::vector<int> list;
    int score;
    const char* goal;
    const char* result;
  };
  // An empty list has no top score, and any result comes first. 12 against 40 gets no message, and
  // 40 against 40 shows that a tie counts as first place.
  const std::vector<Case> table = {{{}, 3, "Top Score: None", "Congrats!, Your'e No 1"},
                                   {{40, 10}, 12, "Top Score: 40", ""},
                                   {{40}, 40, "Top Score: 40", "Congrats!, Your'e No 1"}};
  for (const Case& c : table) {
    // The list is static, so entries from the row before have to go.
    NetworkScript::users.clear();
    for (int s : c.list) {
      NetworkScript::users.emplace_back("id", "someone", "", "", s);
    }
    join("top", Game::GameType::Top, 0, 0, 0);
    EXPECT_TRUE(Game::ready) << "no countdown in a top game";
    // Set after join, once startGame has run, and the game is then ended directly instead of being
    // played out.
    Game::score = c.score;
    game->finalizeGameOver();
    EXPECT_TRUE(ui->resultPanel->activeSelf());
    EXPECT_EQ(ui->resScore->text, "Your Score: " + std::to_string(c.score));
    EXPECT_EQ(ui->resGoal->text, c.goal);
    EXPECT_EQ(ui->resResult->text, c.result);
    EXPECT_TRUE(logged("uploadTournaments: no server functions in this run"));
  }
  // Closing the result leads back to the tournament's list, headed by the name that join gave it.
  ui->closeResult();
  EXPECT_TRUE(ui->listPanel->activeSelf());
  EXPECT_EQ(ui->listHead->text, "Cup");
}

} // namespace
} // namespace zv::testing
