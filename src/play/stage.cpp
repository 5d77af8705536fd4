// The stage loop of ZolvaneGameCode: the turning fruit, what drops onto it,
// the spears waiting to be thrown, and the step from stage to stage and to
// the boss. Touches the game's own scene references and class-wide state.

#include "play/game_parts.h"

namespace zv {

using namespace game_parts;

// Drives the stage from one place by separate time stamps: the fruit turns on each step, spawning
// runs every 0.25 s, and the countdowns every second. The one-second part stands outside the
// running test, so countdowns go on while play is stopped.
void ZolvaneGameCode::fixedUpdate() {
  if (coinsText->gameObject().activeInHierarchy()) {
    coinsText->text = std::to_string(NetworkScript::coins);
  }
  if (greenApplesText->gameObject().activeInHierarchy()) {
    greenApplesText->text = std::to_string(NetworkScript::greenApples);
  }

  // For 0.75 s after a burst the fruit is blank and nothing spawns, which leaves room for the
  // break animation. Target games skip the blank picture because running is also false during each
  // throw there, and the fruit would vanish under the flying spear.
  if (running && elapsed(burstUpdate, 0.75f)) {
    showFruit(bossFight ? fruitBosses[std::size_t(fruitStage)] : fruits[std::size_t(fruitStage)]);
    const float turnBy = angle * float(deltaTime());
    for (GameObject* layer : {fruitRB, fruitRBFront}) {
      // Both layers are put back on the centre at every step, so nothing that pushes them can make
      // the fruit drift.
      layer->setPosition(center);
      layer->rotate(turnBy);
    }
    const float fruitSize = bossFight ? 1.05f : 0.85f;
    const float breakSize = bossFight ? 1.7f : 1.0f;
    const float splashSize = bossFight ? 1.875f : 1.275f;
    fruitRB->setLocalScale({fruitSize, fruitSize, fruitSize});
    fruitRBFront->setLocalScale({fruitSize, fruitSize, fruitSize});
    fruitBreak->setLocalScale({breakSize, breakSize, breakSize});
    splash->setLocalScale({splashSize, splashSize, splashSize});
    if (elapsed(spawnUpdate, 0.25f)) {
      spawnStep();
      spawnUpdate = float(zv::time());
    }
    if (elapsed(lastUpdate, 0.5f)) {
      speedStep();
    }
  } else if (gameType != GameType::Target) {
    showFruit(blank);
  }

  if (elapsed(lastUpdate2, 1.0f)) {
    oneSecondStep();
    lastUpdate2 = float(zv::time());
  }

  if (screen_ && screen_->reviveOfferShowing()) {
    reviveDisplay();
  }
}

void ZolvaneGameCode::showFruit(const Picture* picture) {
  fruitImage->setPicture(picture);
}

void ZolvaneGameCode::setSplashColor(int index) {
  splashImage->color = splashColor[std::size_t(index)];
}

// Alternates between two kinds of step while the fruit turns beneath a fixed drop point, which
// spreads the objects around the rim. With two obstacle spears and turn true: spear, pick-up,
// spear, an empty step, then a counted pick-up on every second step. The pick-up between the
// spears is not taken from peachCount.
void ZolvaneGameCode::spawnStep() {
  GameObject* tyre = scene().findWithTag("Tyre");
  if (spearObjectCount > 0) {
    if (turn) {
      addOnce(spearObjects, &scene().instantiate(*spearObject, tyre, spearPosition, 0));
      --spearObjectCount;
    } else {
      dropFruit(peachPosition.x, peachPosition.y, peachPosition.z);
    }
  } else if (peachCount > 0 && turn) {
    const Vec3 at = bossFight ? peachPosition2 : peachPosition;
    dropFruit(at.x, at.y, at.z);
    --peachCount;
  }
  turn = !turn;
}

void ZolvaneGameCode::dropFruit(float x, float y, float z) {
  GameObject* chosen = peach;
  // Target games drop the plain peach without a draw. In the others giveFruits can hold the drop
  // back, though spawnStep() still counts it as made.
  if (gameType != GameType::Target) {
    if (!giveFruits) {
      return;
    }
    const int t = random().range(0, greenDraw(fruitStage));
    chosen = t == 0 ? greenApple : peach;
    const int r = random().range(0, cashDraw(NetworkScript::myCash));
    // Drawn last, so a cash token replaces whichever fruit was chosen. Guests never get one, as
    // their user name is empty.
    if (r == 0 && !GameScreen::userName.empty() && isAd) {
      chosen = moneyToken;
    }
  }
  GameObject* tyre = scene().findWithTag("Tyre");
  addOnce(peaches, &scene().instantiate(*chosen, tyre, {x, y, z}, 0));
}

// Makes the fruit speed up, hold and slow down. From 200 with limits 30 and 250 it goes 225, 250
// and holds; the fifteenth step sets slowDown, and the speed falls by 25 a step to 25. That is
// below angleMin, so the next step clears slowDown and climbs again.
void ZolvaneGameCode::speedStep() {
  if (gameType == GameType::Target) {
    if (angle < angleMax) {
      angle += counter >= 4 ? 25 : 100;
    }
    return;
  }
  if (angle <= angleMin) {
    slowDown = false;
  }
  if (slowDown && angle > angleMin) {
    angle -= 25;
  } else if (angle < angleMax) {
    angle += 25;
  }
  angleInterval += 1;
  if (angleInterval >= 15) {
    slowDown = true;
    angleInterval = 0;
  }
  lastUpdate = float(zv::time());
}

void ZolvaneGameCode::oneSecondStep() {
  // Falls whether or not an offer is showing, so it can be far below zero; giveExtraLife() sets it
  // afresh each time.
  SpearPhysics::counter -= 1;
  if (!ready && (gameType == GameType::Time || gameType == GameType::Target)) {
    counter -= 1;
    setText(counterText, std::to_string(counter));
    if (counter <= 0) {
      ready = true;
      setText(counterText, "");
    }
  }
  // Runs in the same tick that ends the countdown, so a game of 30 seconds first shows 29.
  if (ready && running && gameType == GameType::Time) {
    time -= 1;
    setText(stageText, "");
    setText(scoreText, std::to_string(time));
    if (time < 1) {
      logInfo("Time game expired");
      running = false;
      won = false;
      finalizeGameOver();
    }
  }
}

void ZolvaneGameCode::placeSpear() {
  GameObject* panel = scene().findWithTag("GamePanel");
  const float x = float(screenWidth() / 2);
  addOnce(spears, &scene().instantiate(*spear, panel, {x, spearY, 0}, 0));
}

void ZolvaneGameCode::spawnSpear() {
  spearCount -= 1;
  if (gameType == GameType::Target) {
    // Clears the planted spears after each throw, so a Target throw meets no earlier spear of the
    // player's, only the obstacles.
    destroyAll(spears);
    if (targets <= 0) {
      logInfo("Target game won");
      running = false;
      won = true;
      finalizeGameOver();
      return;
    }
  }
  if (spearCount > 0) {
    placeSpear();
    return;
  }
  if (running || gameType == GameType::Target) {
    advance();
  }
}

// Called when the last spear has planted. Running out of spears means a win in a Time game and a
// loss in a Target game, whose win spawnSpear() has already dealt with. The other types go on to a
// boss or the next stage.
void ZolvaneGameCode::advance() {
  stage += 1;
  games += 1;
  setText(stageText, "STAGE " + std::to_string(stage));
  running = true;
  isReset = true;

  int b = 5;
  if (gameType == GameType::Normal) {
    // Bosses come at stages 5 and 10, then at 20, 30 and so on.
    b = stage < 11 ? 5 : 10;
  } else if (gameType == GameType::Top) {
    b = 8;
    setText(stageText, "Top - " + std::to_string(topScore));
  }

  if (gameType == GameType::Target) {
    logInfo("Target game lost");
    running = false;
    won = false;
    finalizeGameOver();
    return;
  }
  if (gameType == GameType::Time) {
    logInfo("Time game won");
    running = false;
    won = true;
    finalizeGameOver();
    return;
  }

  if (stage % b == 0) {
    if (bossFight) {
      // Only for a boss beaten beyond the best stage, and once a round: restart() clears
      // givenFreeSpear.
      if (highStage < stage && !givenFreeSpear) {
        givenFreeSpear = true;
        if (auto* ui = screen()) {
          ui->giveFreeSpears();
        }
      }
      if (gameType == GameType::Top) {
        fruitStage = between(0, 9);
      } else {
        // There are sixteen fruits, 0 to 15, and after the last the first comes round again.
        fruitStage = fruitStage >= 15 ? 0 : fruitStage + 1;
      }
      showFruit(fruits[std::size_t(fruitStage)]);
      setSplashColor(fruitStage);
      bossFight = false;
      logInfo("Fruit Stage Upgraded to " + std::to_string(fruitStage));
      adInterval += fruitStage > 1 ? 2 : 1;
      if (auto* net = NetworkScript::instance()) {
        net->CheckConnection(1);
      }
    } else {
      // Takes the step back so that the boss win reaches the same multiple again: stage 4 becomes
      // 5, goes back to 4 for the boss, and the win makes it 5 with bossFight set, which leads to
      // the branch above.
      stage -= 1;
      setText(stageText, bossNames[std::size_t(fruitStage)] + " BOSS");
      showFruit(fruitBosses[std::size_t(fruitStage)]);
      logInfo("BOSS FIGHT!");
      bossFight = true;
      playAnim(bossFightImage, "boss_fight");
      playSound(Sound::Boss);
    }
  }

  if (isReset) {
    reset();
  }
}

void ZolvaneGameCode::reset() {
  // Goes first, as everything below fills the same lists for the new stage.
  clearAll();

  if (gameType == GameType::Top) {
    spearCount = between(8, 13);
  } else if (gameType == GameType::Time || gameType == GameType::Target) {
    spearCount = tournament()->shots;
  } else if (stage < 5) {
    spearCount = between(6, 9);
  } else if (stage < 35) {
    spearCount = between(7, 11);
  } else {
    spearCount = between(7, 13);
  }
  // Overrides whatever the stage number or game type drew above.
  if (bossFight) {
    spearCount = 14;
  }

  GameObject* panel = scene().findWithTag("GamePanel");
  for (int i = 0; i < spearCount; ++i) {
    addOnce(spearIcons, &scene().instantiate(*spearIco, panel));
  }
  placeSpear();

  turn = true;
  spearObjectCount = 0;
  // Six equally likely values, -2 to 3, of which three are above zero: half of the ordinary stages
  // have no obstacle spears, the rest one to three.
  const int k = between(-2, 3);
  if (k > 0 && !bossFight) {
    spearObjectCount = k;
  }
  peachCount = bossFight ? 5 : between(1, 2);

  if (gameType == GameType::Time) {
    spearObjectCount = tournament()->spears;
  } else if (gameType == GameType::Target) {
    const auto t = tournament();
    spearObjectCount = t->spears;
    peachCount = t->amount;
    targets = t->amount;
    angleMax = t->speed;
    angle = 150;
    setText(stageText, std::to_string(targets) + " Left");
    logInfo("There are " + std::to_string(t->amount) + " Targets");
  } else {
    resetAngles();
  }

  if (gameType == GameType::Normal || gameType == GameType::Top) {
    ready = true;
  } else {
    // SpearPhysics::update() refuses throws until ready is set, so tournament games wait out this
    // countdown.
    ready = false;
    counter = 6;
  }
}

void ZolvaneGameCode::clearAll() {
  destroyAll(spearIcons);
  destroyAll(spears);
  destroyAll(peaches);
  destroyAll(spearObjects);
}

void ZolvaneGameCode::updateTarget() {
  if (gameType != GameType::Target) {
    return;
  }
  // Can pass below zero, since pick-ups dropped between obstacle spears are not in the count;
  // spawnSpear() tests for zero or less.
  targets -= 1;
  setText(stageText, std::to_string(targets) + " Left");
}

} // namespace zv
