/*
 * Plays games to their end and checks what follows: the panels, the stored bests, the revive
 * countdown, the offer button, the bot block and the rating prompt. GameOverTest reaches the end
 * in two ways, by a real clash after planted spears or by calling finalizeGameOver() with a chosen
 * score when many games are needed. StartTest boots twice on one data folder to show which
 * settings outlive a run. Game state is mostly static, and the fixture resets it at each boot.
 */
#include "game_fixture.h"

#include "platform/settings/settings.h"

#include <cstdlib>

namespace zv::testing {
namespace {

class GameOverTest : public GameFixture {
protected:
  // Starts a Normal game and waits until throws are taken.
  void startNormal() {
    game->single->get<Button>()->click();
    // Zeroed after the click, before any time passes, so no random obstacles get in the way of the
    // throws.
    Game::spearObjectCount = 0;
    // Just over the 0.75 seconds since Game::burstUpdate that plantNext() asks for.
    engine->advance(0.8);
  }

  // Plants `n` spears, then throws into an obstacle spear below the fruit.
  void plantThenClash(int n) {
    for (int i = 0; i < n; ++i) {
      // A failed ASSERT leaves only this helper; the calling test goes on.
      ASSERT_TRUE(plantNext());
    }
    // Wait before freezing the fruit: once it stands still, a planted spear in the path would stay
    // there.
    ASSERT_TRUE(runUntil([&] { return app::pathClear(*game, true); }, 10));
    // Hold the fruit still so the obstacle stays in the way.
    game->angle = game->angleMin = game->angleMax = 0;
    // Zero degrees is straight below the centre, in the line of the throw.
    onRim(*game->spearObject, 0, obstacleRadius());
    engine->frame();
    tap();
    ASSERT_TRUE(runUntil([] { return SpearPhysics::failed; }, 1));
    engine->frame();
  }

  // A game that ends at once with `finalScore`.
  void shortGame(int finalScore) {
    game->restartListener();
    // Set after the restart, so the restart cannot overwrite the score that finalizeGameOver()
    // sees.
    Game::score = finalScore;
    game->finalizeGameOver();
  }
};

TEST_F(GameOverTest, ClashEndsOnTheGameOverPanelAndStoresGamesAndBests) {
  // A best of 5 lies between the two games: the first scores 2 and must not replace it, the second
  // scores at least 6 and must.
  settings().setInt("highscore", 5);
  startNormal();
  plantThenClash(2);
  EXPECT_FALSE(Game::running);
  EXPECT_TRUE(game->gameOverPanel->activeSelf());
  EXPECT_EQ(game->stageText2->text, "STAGE 1");
  EXPECT_EQ(game->scoreText2->text, "2");
  EXPECT_EQ(settings().getInt("gamesPlayed"), 1);
  EXPECT_EQ(settings().getInt("highscore"), 5) << "a lower score keeps the best";
  EXPECT_EQ(settings().getInt("highstage"), 1);
  EXPECT_TRUE(logged("User Not Logged In, Highscore not uploaded"));

  game->restrt->get<Button>()->click();
  EXPECT_FALSE(game->gameOverPanel->activeSelf());
  EXPECT_EQ(Game::score, 0);
  // The restart begins a new game, so the obstacles have to be turned off again.
  Game::spearObjectCount = 0;
  engine->advance(0.8);
  plantThenClash(6);
  EXPECT_EQ(settings().getInt("gamesPlayed"), 2);
  EXPECT_GE(settings().getInt("highscore"), 6);
  EXPECT_EQ(Game::highScore, settings().getInt("highscore"));

  game->home->get<Button>()->click();
  EXPECT_TRUE(game->menuPanel->activeSelf());
  EXPECT_FALSE(game->UIPanel->activeSelf());
  EXPECT_TRUE(Game::spears.empty());
  EXPECT_EQ(game->statsText->text, "BEST -  STAGE " + std::to_string(Game::highStage) +
                                       " : SCORE " + std::to_string(Game::highScore));
}

TEST_F(GameOverTest, OfferIsTheMarketOrNothingWhileNoVideoIsReady) {
  std::map<int, int> actions;
  int shown = 0;
  for (int i = 0; i < 400; ++i) {
    shortGame(20);
    ++actions[Game::action];
    shown += game->actionButton->activeSelf();
    EXPECT_EQ(game->actionButton->activeSelf(), Game::action == 3);
  }
  EXPECT_EQ(actions.count(2), 0u);
  // With 400 games the standard deviation of a one-half share is 0.025, so 0.07 is nearly three of
  // them. The fixture's fixed seed makes the draws repeat.
  EXPECT_NEAR(actions[1] / 400.0, 0.5, 0.07);
  EXPECT_EQ(shown, actions[3]);
  EXPECT_EQ(game->actionImage->picture, "action3");
}

TEST_F(GameOverTest, ReviveCounterShowsSevenDeclineAtSixAndEndsAtZero) {
  startNormal();
  Game::running = false;
  SpearPhysics::giveExtraLife();
  EXPECT_TRUE(ui->extraLifePanel->activeSelf());
  EXPECT_EQ(ui->counterText->text, "7");
  EXPECT_FALSE(game->noSave->activeSelf());

  std::vector<std::string> counts;
  // Negative means not seen yet, so the frames after the decline button appears do not move its
  // time.
  double declineAt = -1;
  double overAt = -1;
  const double from = engine->time();
  // The condition also does the recording: it notes each change of the counter text and ends the
  // wait when the game over panel opens.
  runUntil(
      [&] {
        if (counts.empty() || counts.back() != ui->counterText->text) {
          counts.push_back(ui->counterText->text);
        }
        if (declineAt < 0 && game->noSave->activeSelf()) {
          declineAt = engine->time() - from;
        }
        if (game->gameOverPanel->activeSelf()) {
          overAt = engine->time() - from;
          return true;
        }
        return false;
      },
      10);
  const std::vector<std::string> want = {"7", "6", "5", "4", "3", "2", "1", "0"};
  EXPECT_EQ(counts, want);
  EXPECT_GT(declineAt, 0);
  EXPECT_LE(declineAt, 1.05);
  // The button comes with the 6, and six more one-second counts lead to 0.
  EXPECT_NEAR(overAt - declineAt, 6, 0.05);
  EXPECT_FALSE(ui->extraLifePanel->activeSelf());
  EXPECT_TRUE(logged("Counter done"));
}

TEST_F(GameOverTest, DeclineButtonEndsTheOfferAndReviveKeepsTheSpearCount) {
  startNormal();
  ASSERT_TRUE(plantNext());
  // Taken after one spear is planted, so a revive that refilled the stage would show as a
  // different count.
  const int left = Game::spearCount;
  Game::running = false;
  SpearPhysics::giveExtraLife();
  game->revive();
  engine->frame();
  EXPECT_TRUE(Game::running);
  EXPECT_FALSE(ui->extraLifePanel->activeSelf());
  EXPECT_EQ(Game::spearCount, left);
  ASSERT_NE(waitingSpear(), nullptr);

  Game::running = false;
  SpearPhysics::giveExtraLife();
  game->noSave->get<Button>()->click();
  EXPECT_TRUE(game->gameOverPanel->activeSelf());
  EXPECT_FALSE(ui->extraLifePanel->activeSelf());
}

TEST_F(GameOverTest, SeventhShortGameInARowOfAVeteranBlocksNewGames) {
  // One more than the 200 games at which a player is still not suspected; see the next test.
  NetworkScript::myGames = 201;
  // An arbitrary day, recognisable when it turns up in b_strike after the block.
  NetworkScript::curDay = 17;
  for (int i = 0; i < 6; ++i) {
    shortGame(9);
  }
  EXPECT_EQ(game->botSuspicion, 6);
  shortGame(10);
  EXPECT_EQ(game->botSuspicion, 0) << "a score of 10 resets the count";
  // The reset makes the count start over: six more short games reach 6 without a block, and the
  // seventh, with score 0, brings it.
  for (int i = 0; i < 6; ++i) {
    shortGame(3);
  }
  EXPECT_FALSE(NetworkScript::blocked);
  shortGame(0);
  EXPECT_TRUE(NetworkScript::blocked);
  EXPECT_EQ(NetworkScript::b_strike, 17);

  game->goToMenu();
  // While blocked, the click must leave the menu open and start nothing.
  game->single->get<Button>()->click();
  EXPECT_FALSE(Game::running);
  EXPECT_TRUE(game->menuPanel->activeSelf());
  EXPECT_TRUE(logged("This action has been suspended for 2 days due to suspicion of bots"));
}

TEST_F(GameOverTest, NewerPlayersAreNeverSuspected) {
  NetworkScript::myGames = 200;
  for (int i = 0; i < 10; ++i) {
    shortGame(0);
  }
  EXPECT_EQ(game->botSuspicion, 0);
  EXPECT_FALSE(NetworkScript::blocked);
}

TEST_F(GameOverTest, RatingPromptAfterTwentyStages) {
  // Pairs of Game::games before and after a game over. 19 stays as it is; from 20 on the prompt
  // opens and the count drops to -30, so the next prompt is 50 away.
  const std::vector<std::pair<int, int>> table = {{19, 19}, {20, -30}, {35, -30}};
  for (auto [before, after] : table) {
    // Hidden for each row, since the panel opened by the row before would otherwise still be
    // showing.
    ui->ratePanel2->setActive(false);
    game->restartListener();
    Game::games = before;
    game->finalizeGameOver();
    EXPECT_EQ(Game::games, after) << before;
    EXPECT_EQ(ui->ratePanel2->activeSelf(), after == -30) << before;
  }
}

class StartTest : public GameFixture {
protected:
  void TearDown() override {
    // The base class releases the engine first, so the folder is removed only once no engine is
    // using it.
    GameFixture::TearDown();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("zv-play-start-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
       std::to_string(std::rand()));
};

TEST_F(StartTest, FirstRunMarksTheDeviceAndMusicSettingSticks) {
  std::filesystem::create_directories(dir);
  // Replaces the engine that SetUp() booted without a data folder.
  boot(1, dir);
  EXPECT_TRUE(Game::isNew);
  EXPECT_EQ(settings().getString("Player"), "Granted");
  EXPECT_TRUE(logged("New Player"));
  engine->advance(3.1);
  EXPECT_TRUE(game->music->isPlaying());
  game->toggleMusic();
  EXPECT_FALSE(game->music->isPlaying());
  EXPECT_EQ(settings().getString("muzic"), "off");

  // The boot clears class-wide state but keeps the folder, so what is remembered here comes from
  // the stored settings.
  boot(1, dir);
  EXPECT_FALSE(Game::isNew);
  EXPECT_TRUE(logged("Old Player"));
  engine->advance(3.1);
  EXPECT_FALSE(game->music->isPlaying());
  EXPECT_EQ(game->musicImage->picture, "music_off");
  game->toggleMusic();
  EXPECT_TRUE(game->music->isPlaying());
  EXPECT_EQ(settings().getString("muzic"), "on");
}

TEST_F(GameOverTest, SoundSwitchSilencesButKeepsSettingClips) {
  game->toggleSound();
  EXPECT_EQ(game->soundImage->picture, "sound_off");
  // The muted request below still sets clip and volume, so only the play count can show that
  // nothing sounded.
  const int plays = game->audio->plays();
  game->playSound(Game::Sound::Clash);
  EXPECT_EQ(game->audio->clip, game->clashClip);
  EXPECT_FLOAT_EQ(game->audio->volume, 1);
  EXPECT_EQ(game->audio->plays(), plays);
  game->toggleSound();
  game->playSound(Game::Sound::Spin);
  EXPECT_TRUE(game->audio2->loop);
  game->playSound(Game::Sound::Hit);
  EXPECT_FALSE(game->audio2->loop) << "the next request ends the loop";
  EXPECT_FLOAT_EQ(game->audio->volume, 0.7f);
  // Only Hit adds to this source: Clash was muted and Spin looped on audio2.
  EXPECT_EQ(game->audio->plays(), plays + 1);
}

} // namespace
} // namespace zv::testing
