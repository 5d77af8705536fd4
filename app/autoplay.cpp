// The autoplay bot (see autoplay.h): it throws when the path is clear, takes the free spears
// it is offered, and reports each game as one JSON line.

#include "app/autoplay.h"
#include "backend/network_script.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/physics.h"
#include "platform/engine/widgets.h"
#include "play/spear_physics.h"
#include "play/zolvane_game_code.h"
#include "ui/fruit_ui.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include <nlohmann/json.hpp>

namespace zv::app {
namespace {

using Game = ZolvaneGameCode;

// A game the bot survives this long is stopped and reported as capped.
constexpr double kGameCap = 600;
// How long the bot waits for the loading panel of a first run to go.
constexpr double kLoadingCap = 15;

float wrapDegrees(float d) {
  d = std::fmod(d + 180.0f, 360.0f);
  return d < 0 ? d + 180.0f : d - 180.0f;
}

} // namespace

bool pathClear(Game& game, bool careful) {
  // Obstacle spears still to come land right below the fruit.
  if (Game::spearObjectCount > 0) {
    return false;
  }
  GameObject* tyre = scene().findWithTag("Tyre");
  const auto* body = game.spear->get<RigidBody2D>();
  if (!tyre || !body) {
    return false;
  }
  const float speed = float(screenHeight()) / 0.3f / std::max(0.0001f, body->mass);
  const float radius = tyre->size.x / 2 * tyre->lossyScale().x;
  const float tip = Game::spearY + game.spear->size.y / 2;
  const float arrive = std::max(0.0f, (Game::center.y - radius - tip) / speed);
  for (auto& child : tyre->children()) {
    if (child->destroyed() || child->tag != "Player") {
      continue;
    }
    const Vec3 p = child->position();
    const float at = std::atan2(p.y - Game::center.y, p.x - Game::center.x) / kDegToRad;
    // From when the spear reaches the hanging shafts to when it plants; the
    // careful player also allows for a frame of input and a step of contact
    // latency, which the bot forgets.
    const float from = arrive - (careful ? 0.1f : 0.08f);
    const float to = arrive + (careful ? 0.08f : 0.02f);
    for (float t = from; t <= to + 1e-4f; t += 0.02f) {
      if (std::abs(wrapDegrees(at + game.angle * t + 90.0f)) < 14.0f) {
        return false;
      }
    }
  }
  return true;
}

namespace {

GameObject* waitingSpear() {
  for (GameObject* s : Game::spears) {
    if (auto* p = s->get<SpearPhysics>(); p && !p->hasShot && !s->destroyed()) {
      return s;
    }
  }
  return nullptr;
}

void click(GameObject* obj) {
  if (auto* b = obj ? obj->get<Button>() : nullptr) {
    b->click();
  }
}

} // namespace

int runAutoplay(Engine& engine, int games, std::ostream& out) {
  if (games <= 0) {
    return 1;
  }
  engine.frame();
  Game* game = Game::instance();
  if (!game) {
    logError("autoplay: the scene has no ZolvaneGameCode");
    return 1;
  }
  // The bot plays as an online device, so the fruit gets its pick-ups.
  Game::giveFruits = true;
  const float W = float(engine.width());
  const float H = float(engine.height());

  long long totalScore = 0;
  int bestScore = 0;
  int bestStage = 0;
  int totalThrown = 0;
  int capped = 0;
  const double startedAt = engine.time();
  // A first run asks for the language over the menu, then shows the tutorial: the bot answers
  // as a player would, since the menu takes no click while the picker is open.
  if (FruitUI* ui = FruitUI::instance(); ui && showing(ui->currencyPanel)) {
    // The picker takes an answer once the loading panel has gone.
    for (const double until = engine.time() + kLoadingCap;
         showing(ui->loadPanel) && engine.time() < until;) {
      engine.frame();
    }
    click(ui->currencyPanel->findChild("english"));
    click(showing(ui->tutorialPanel) ? ui->tutorialPanel->findChild("skipTutorial") : nullptr);
  }
  for (int g = 0; g < games; ++g) {
    click(g == 0 ? game->single : game->restrt);
    const double gameStart = engine.time();
    int thrown = 0;
    bool touching = false;
    GameObject* aimed = nullptr;
    while (game->gameOverPanel && !game->gameOverPanel->activeSelf()) {
      if (engine.time() - gameStart > kGameCap) {
        ++capped;
        game->goToMenu();
        break;
      }
      // A free spear offered after a boss holds the game until one is taken.
      if (FruitUI* ui = FruitUI::instance(); ui && ui->freeSpearDialog->activeSelf()) {
        ui->selectSpear(0);
      } else if (engine.scene().topModal()) {
        // Any other panel over the game holds the throws: dismiss it with its own close.
        engine.scene().closeTopModal();
      }
      if (touching) {
        engine.input().touchUp();
        touching = false;
      } else if (GameObject* s = waitingSpear(); s && Game::running && Game::ready &&
                                                 pathClear(*game, false) &&
                                                 engine.time() - Game::burstUpdate >= 0.75) {
        engine.input().touchDown({W / 2, H / 10});
        touching = true;
        aimed = s;
      }
      engine.frame();
      // Looked at only in the frame of the touch: a spear that has planted
      // may go with its stage at the end of a later frame.
      if (aimed) {
        if (auto* p = aimed->get<SpearPhysics>(); p && p->hasShot) {
          ++thrown;
        }
        aimed = nullptr;
      }
    }
    if (touching) {
      engine.input().touchUp();
    }
    const double seconds = engine.time() - gameStart;
    out << nlohmann::json{{"game", g + 1},          {"stage", Game::stage},
                          {"score", Game::score},   {"fruitStage", Game::fruitStage},
                          {"spearsThrown", thrown}, {"seconds", seconds}}
               .dump()
        << "\n";
    totalScore += Game::score;
    bestScore = std::max(bestScore, Game::score);
    bestStage = std::max(bestStage, Game::stage);
    totalThrown += thrown;
  }
  out << nlohmann::json{{"summary", true},
                        {"games", games},
                        {"meanScore", double(totalScore) / games},
                        {"bestScore", bestScore},
                        {"bestStage", bestStage},
                        {"spearsThrown", totalThrown},
                        {"capped", capped},
                        {"seconds", engine.time() - startedAt},
                        {"physicsSteps", engine.stepCount()}}
             .dump()
      << "\n";
  return 0;
}

} // namespace zv::app
