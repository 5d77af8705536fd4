// The spears and the small behaviours of a stage: a spear's throw and what it hits, the
// obstacle spears and pick-ups on the fruit, the spear icons, the turning coin.

#include "platform/engine/physics.h"
#include "play/game_parts.h"

namespace zv {
namespace {

using Game = ZolvaneGameCode;
using game_parts::addOnce;
using game_parts::removeFrom;

} // namespace

// Takes a spear from touch to result: update waits for a touch, shoot sends it off, and then
// either the trigger plants it, scores and asks the game for the next spear, or a collision with
// another spear bounces it off and leads to gameOver, which starts the revive countdown or ends
// the game. The spears work on ZolvaneGameCode's class-wide state and share failed, which each new
// spear's start clears. The smaller behaviours enter themselves in the game's lists or redraw
// themselves each frame.
void SpearPhysics::resetClassState() {
  counter = 0;
  failed = false;
}

void SpearPhysics::start() {
  rb = gameObject().get<RigidBody2D>();
  image = gameObject().get<Image>();
  game_ = Game::instance();
  screen_ = game_parts::screen();
  addOnce(Game::spears, &gameObject());
  failed = false;
}

void SpearPhysics::update() {
  if (image) {
    image->setPicture(GameScreen::currentSpear);
  }
  if (!Game::ready || !Game::running || hasShot) {
    return;
  }
  if (screen_ && screen_->holdsThrows()) {
    return;
  }
  if (game_ && game_->rewardedVideoShowing()) {
    return;
  }
  if (float(zv::time()) - Game::burstUpdate < 0.75f || input().touchCount() == 0) {
    return;
  }
  const Touch& touch = input().touch();
  // Only the start of a touch throws, so a held finger sends one spear. On a screen 1280 high,
  // touches from about y 914 up are ignored.
  if (touch.position.y < float(screenHeight()) / 1.4f && touch.phase == TouchPhase::Began) {
    shoot();
  }
}

void SpearPhysics::shoot() {
  // A Target game stops running while the spear flies, so update refuses another throw until
  // onTriggerEnter plants this one and sets running again.
  if (Game::gameType == Game::GameType::Target) {
    Game::running = false;
    logInfo("Last Spear");
  }
  if (screen_) {
    screen_->showThrowHint(false);
  }
  if (game_) {
    game_->playSound(Game::Sound::Hit);
  }
  rb->addImpulse({0, float(screenHeight()) / 0.3f});
  hasShot = true;
}

void SpearPhysics::onCollisionEnter(GameObject& other) {
  // hit keeps a planted spear from reacting when a later one strikes it; failed, set before
  // gameOver, keeps one clash from ending the game twice.
  if (other.tag != "Player" || failed || hit) {
    return;
  }
  const Vec2 v = rb->velocity();
  rb->setVelocity({-4 * v.x, -v.y});
  failed = true;
  if (game_) {
    game_->playSound(Game::Sound::Clash);
  }
  gameOver();
}

void SpearPhysics::onTriggerEnter(GameObject& other) {
  if (!failed && !hit && other.tag == "Tyre") {
    rb->setVelocity({0, 0});
    rb->setBodyType(BodyType::Kinematic);
    gameObject().setParent(&other, true);
    hit = true;
    if (Game::gameType == Game::GameType::Target) {
      Game::running = true;
    }
    if (game_) {
      playAnim(game_->splash, "splash");
      if (Game::gameType != Game::GameType::Time) {
        Game::score += 1;
        game_->scoreText->text = std::to_string(Game::score);
      }
      // spearCount is read before spawnSpear is called. At 1 or less this was the last spear and
      // the fruit bursts: fruitStage 0 plays "f1", or "fb1" in a boss fight, and burstUpdate
      // starts the 0.75 s pause that update checks.
      if (Game::spearCount > 1) {
        playAnim(game_->fruitRBFront, "tyre_collide");
      } else {
        game_->playSound(Game::Sound::Fruit_Burst);
        const std::string prefix = Game::bossFight ? "fb" : "f";
        playAnim(game_->fruitBreak, prefix + std::to_string(Game::fruitStage + 1));
        Game::burstUpdate = float(zv::time());
      }
      game_->spawnSpear();
    }
  }
  if (!failed && other.tag == "Life") {
    if (game_) {
      playAnim(game_->peachHitImage, "boss_fight");
      playAnim(game_->peachCut, "pc_break");
      game_->playSound(Game::Sound::Small_Fruit_Burst);
      game_->updateTarget();
    }
    Game::score += 2;
    NetworkScript::coins += 1;
    collect(other);
  }
  if (!failed && other.tag == "Money") {
    if (game_) {
      game_->playSound(Game::Sound::Coins);
    }
    if (auto* net = NetworkScript::instance()) {
      net->giveMoney(1);
    }
    collect(other);
    if (screen_) {
      screen_->playCashPickUp();
    }
  }
  if (!failed && other.tag == "Green") {
    if (game_) {
      playAnim(game_->peachHitImage, "boss_fight");
      playAnim(game_->peachCut, "pc_break");
      game_->playSound(Game::Sound::Small_Fruit_Burst);
    }
    Game::score += 3;
    NetworkScript::greenApples += 1;
    collect(other);
  }
}

void SpearPhysics::collect(GameObject& pickUp) {
  removeFrom(Game::peaches, &pickUp);
  scene().destroy(&pickUp);
}

void SpearPhysics::gameOver() {
  Game::running = false;
  // Draws 0, 1 or 2, and a Normal game needs the 1 as well as saved still false. A Top game needs
  // luckInterval at 0, which a revive then raises. Both need a rewarded ad ready.
  const int a = random().range(0, 3);
  auto* game = Game::instance();
  if (!game) {
    return;
  }
  const bool topLuck = Game::gameType == Game::GameType::Top && Game::luckInterval == 0;
  const bool normalLuck =
      Game::gameType == Game::GameType::Normal && a == 1 && Game::adInterval == 0 && !Game::saved;
  if ((topLuck || normalLuck) && game->isRewardAdReady()) {
    Game::saved = true;
    Game::luckInterval += 1;
    giveExtraLife();
  } else {
    game->finalizeGameOver();
  }
}

void SpearPhysics::giveExtraLife() {
  // The decline button starts hidden; reviveDisplay shows it when the counter reads 6, one step
  // after this 7.
  counter = 7;
  if (auto* ui = game_parts::screen()) {
    ui->showReviveOffer(counter);
  }
  if (auto* game = Game::instance()) {
    game->noSave->setActive(false);
  }
  logInfo("Give Extra Life");
}

void SpearObject::start() {
  addOnce(Game::spearObjects, &gameObject());
}

void PeachPhysics::start() {
  addOnce(Game::peaches, &gameObject());
}

void SpearIconScript::start() {
  icon = gameObject().get<Image>();
  shadow_ = resources().picture("spear_shadow");
  blank_ = resources().picture("blank");
  if (auto* game = Game::instance()) {
    auto& icons = game->spearIcons;
    auto it = std::find(icons.begin(), icons.end(), &gameObject());
    // For an icon not yet listed this equals the list's size, the very slot push_back gives it. It
    // is taken first because push_back can invalidate the iterator.
    index = int(it - icons.begin());
    if (it == icons.end()) {
      icons.push_back(&gameObject());
    }
  }
  place();
}

void SpearIconScript::place() {
  const float H = float(screenHeight());
  // On a screen 1280 high, icon 0 sits at x 80, y 200, and each next one 40 higher.
  gameObject().setPosition({H * 0.0625f, H * 0.03125f * float(index) + H / 6.4f, 0});
}

void SpearIconScript::update() {
  if (icon) {
    // The game screen lies under the menu: its spears left are not the menu's.
    auto* game = Game::instance();
    const bool menu = game && game->menuPanel && game->menuPanel->activeInHierarchy();
    // With 3 spears left, icons 0 to 2 show the spear and later ones its shadow.
    icon->setPicture(menu ? blank_ : index < Game::spearCount ? GameScreen::currentSpear : shadow_);
  }
}

void Spin::start() {
  baseScaleX_ = gameObject().localScale().x;
}

void Spin::update() {
  // The scene is flat: a turn about the up axis shows as the width folding.
  turned_ = std::fmod(turned_ + speed * float(deltaTime()), 360.0f);
  Vec3 s = gameObject().localScale();
  // Works from the width saved in start; scaling the current width would compound from frame to
  // frame. Between 90 and 270 degrees the cosine is negative and mirrors the picture.
  s.x = baseScaleX_ * std::cos(turned_ * kDegToRad);
  gameObject().setLocalScale(s);
}

} // namespace zv
