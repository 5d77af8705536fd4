#pragma once

// The spear and the small behaviours of a stage (obstacles, pick-ups, icons, the coin).

#include "platform/engine/behaviour.h"

namespace zv {

class GameScreen;
class Image;
class RigidBody2D;
class ZolvaneGameCode;
struct Picture;

// One spear of the player: waits at the bottom, flies when thrown, plants in
// the fruit or bounces off a spear already there.
class SpearPhysics : public Behaviour {
public:
  const char* typeName() const override { return "SpearPhysics"; }
  void start() override;
  void update() override;
  void onCollisionEnter(GameObject& other) override;
  void onTriggerEnter(GameObject& other) override;

  RigidBody2D* rb = nullptr;
  Image* image = nullptr;
  bool hasShot = false;
  bool hit = false;

  // The revive offer's counter, lowered every second by the game loop.
  static inline int counter = 0;
  // The spear in flight has struck a planted spear.
  static inline bool failed = false;

  static void resetClassState();

  void shoot();
  // After a clash: offer a revive or end the game.
  static void gameOver();
  static void giveExtraLife();

private:
  void collect(GameObject& pickUp);
  ZolvaneGameCode* game_ = nullptr;
  GameScreen* screen_ = nullptr;
};

// An obstacle spear planted when the stage is built.
class SpearObject : public Behaviour {
public:
  const char* typeName() const override { return "SpearObject"; }
  void start() override;
};

// A pick-up on the fruit's rim.
class PeachPhysics : public Behaviour {
public:
  const char* typeName() const override { return "PeachPhysics"; }
  void start() override;
};

// One icon of the column of spears left in the stage.
class SpearIconScript : public Behaviour {
public:
  const char* typeName() const override { return "SpearIconScript"; }
  void start() override;
  void update() override;
  // The icon's place for its index, on the screen as it now is.
  void place();

  int index = 0;
  Image* icon = nullptr;

private:
  const Picture* shadow_ = nullptr;
  const Picture* blank_ = nullptr;
};

// Decorative turn about the object's own up axis.
class Spin : public Behaviour {
public:
  const char* typeName() const override { return "Spin"; }
  void start() override;
  void update() override;

  float speed = 40;

private:
  float turned_ = 0;
  float baseScaleX_ = 1;
};

} // namespace zv
