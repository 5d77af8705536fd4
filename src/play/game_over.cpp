// The end of a round of ZolvaneGameCode: the revive countdown, the game-over
// panel and its offer, the best scores, the bot check, and the way back to
// the menu.

#include "play/game_parts.h"

namespace zv {

using namespace game_parts;

// Runs the end of a game. reviveDisplay shows the countdown held by SpearPhysics and calls
// finalizeGameOver once it drops below 1; a clash without a revive goes to finalizeGameOver
// directly. That step picks the panel for the game type, stops play, counts the game, settles the
// best scores and then uploads for a named player. goToMenu clears the stage and brings back the
// menu.
void ZolvaneGameCode::reviveDisplay() {
  screen_->setReviveCounter(SpearPhysics::counter);
  if (SpearPhysics::counter == 6) {
    show(noSave, true);
  }
  if (SpearPhysics::counter < 1) {
    finalizeGameOver();
    logInfo("Counter done");
  }
}

void ZolvaneGameCode::finalizeGameOver() {
  // The draw gives 0 to 3 and 0 becomes 1, so two of the four draws bring no offer button; 2 needs
  // a rewarded ad ready and otherwise turns into 3.
  action = between(0, 3);
  if (action == 0) {
    action = 1;
  }
  if (gameType == GameType::Normal) {
    if (action == 2 && !isRewardAdReady()) {
      action = 3;
    }
    if (action == 2 || action == 3) {
      show(actionButton, true);
      actionImage->setPicture(resources().picture("action" + std::to_string(action)));
    } else {
      show(actionButton, false);
    }
    show(gameOverPanel, true);
    setText(stageText2, "STAGE " + std::to_string(stage));
    setText(scoreText2, std::to_string(score));
  } else {
    auto* net = NetworkScript::instance();
    if (gameType == GameType::Top && net) {
      net->uploadHighScore(tournament()->id);
    }
    if (auto* ui = screen()) {
      ui->showResults();
    }
  }

  auto* ui = screen();
  if (ui) {
    ui->hideReviveOffer();
  }
  running = false;
  logInfo("Finalize Game Over");

  gamesPlayed += 1;
  settings().setInt("gamesPlayed", gamesPlayed);

  // Counts games in a row with 9 points or fewer once myGames reaches 201; the seventh and each
  // further one calls botStrike, and a score of 10 clears the count.
  if (NetworkScript::myGames < 201 || score > 9) {
    botSuspicion = 0;
  } else {
    botSuspicion += 1;
    if (botSuspicion > 6) {
      if (auto* net = NetworkScript::instance()) {
        net->botStrike();
      }
    }
  }

  highScore = settings().getInt("highscore");
  highStage = settings().getInt("highstage");
  // Beaten: above both this device's best and the account's, as the menu's best line counts.
  const bool newBest = score > std::max(highScore, NetworkScript::myHighScore);
  // newBest is settled before highScore moves. With 40 stored, 55 on the account and a score of
  // 50, the device saves 50 while the card shows 55, unmarked.
  if (score > highScore) {
    highScore = score;
    settings().setInt("highscore", highScore);
  }
  if (stage > highStage) {
    highStage = stage;
    settings().setInt("highstage", highStage);
  }
  logInfo("HighScore: " + std::to_string(highScore) + " MaxStage: " + std::to_string(highStage));
  if (gameType == GameType::Normal && ui) {
    ui->showGameOverBest(std::max(highScore, NetworkScript::myHighScore), newBest);
  }

  // From -30, games has to climb by 50 before it passes 19 again.
  if (games > 19) {
    if (ui) {
      ui->showratePanel2();
    }
    games = -30;
  }

  if (!GameScreen::userName.empty()) {
    uploadScores();
  } else {
    logInfo("User Not Logged In, Highscore not uploaded");
  }
}

void ZolvaneGameCode::goToMenu() {
  playSound(Sound::Button);
  clearAll();
  running = false;
  show(menuPanel, true);
  closeMarket();
  show(gameOverPanel, false);
  show(UIPanel, false);
  setText(stageText, "");
  setText(scoreText, "");
  setBest();
}

void ZolvaneGameCode::setBest() {
  const int best = std::max(highScore, NetworkScript::myHighScore);
  setText(statsText,
          "BEST -  STAGE " + std::to_string(highStage) + " : SCORE " + std::to_string(best));
}

} // namespace zv
