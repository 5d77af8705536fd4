// A round of ZolvaneGameCode from its start: single player, the restart
// (with the interstitial pacing), and the revive after a rewarded video.

#include "play/game_parts.h"

namespace zv {

using namespace game_parts;

void ZolvaneGameCode::singlePlayer() {
  // Set before restartListener(), which chooses its ad pacing and the skip button by game type.
  gameType = GameType::Normal;
  angle = 200;
  angleMax = 250;
  angleMin = 30;
  GameScreen::selectedTournament.reset();
  if (auto* net = NetworkScript::instance()) {
    net->checkError();
  }
  restartListener();
  // The hint is spent on the first game, even where there is no screen to show it.
  if (!tutorial) {
    if (auto* ui = screen()) {
      ui->showThrowHint(true);
    }
    tutorial = true;
  }
}

void ZolvaneGameCode::startGame() {
  restartListener();
}

void ZolvaneGameCode::restartListener() {
  playSound(Sound::Button);
  logInfo("(Test) Game Restarting");
  if (auto* net = NetworkScript::instance()) {
    net->CheckConnection(0);
  }
  // Counts towards an interstitial: from 0 with adCount at 3, two restarts reach 1 and 2 and play
  // on, and the third meets the limit. Boss wins in advance() raise it too, so the ad can come
  // sooner.
  adInterval += 1;
  saved = false;
  adCount = NetworkScript::myCash >= 1000 ? 2 : 3;
  if (NetworkScript::blocked) {
    notice("This action has been suspended for 2 days due to suspicion of bots");
    return;
  }
  show(UIPanel, true);
  show(menuPanel, false);
  if (gameType == GameType::Normal) {
    if (adInterval < adCount) {
      restart();
    } else {
      isMarket = false;
      if (adLoaded) {
        isRestart = true;
        showInterstitialAd();
      } else {
        restart();
      }
    }
    show(skipButton, true);
  } else {
    show(skipButton, false);
    restart();
  }
}

void ZolvaneGameCode::restart() {
  score = 0;
  stage = 1;
  givenFreeSpear = false;
  logInfo("Restart");
  switch (gameType) {
  case GameType::Normal:
    setText(stageText, "STAGE " + std::to_string(stage));
    fruitStage = 0;
    break;
  case GameType::Top:
    setText(stageText, "Top - " + std::to_string(topScore));
    fruitStage = between(0, 9);
    resetAngles();
    break;
  case GameType::Time:
    time = tournament()->time;
    setText(stageText, "");
    fruitStage = between(0, 9);
    break;
  case GameType::Target:
    fruitStage = between(0, 9);
    break;
  case GameType::Bid:
    break;
  }
  showFruit(fruits[std::size_t(fruitStage)]);
  setSplashColor(fruitStage);
  setText(scoreText, std::to_string(score));
  show(gameOverPanel, false);
  // Cleared before reset(), which would otherwise deal the fixed 14 boss spears to a new round.
  bossFight = false;
  running = true;
  reset();
}

// Takes away the spear that clashed, the last in the list, and puts up a fresh one, whose start()
// clears SpearPhysics::failed. A clash does not go through spawnSpear(), so spearCount still holds
// the lost throw and the player gets it back.
void ZolvaneGameCode::revive() {
  if (!spears.empty()) {
    scene().destroy(spears.back());
    spears.pop_back();
  }
  running = true;
  if (auto* ui = screen()) {
    ui->hideReviveOffer();
  }
  placeSpear();
  logInfo("Revived");
}

} // namespace zv
