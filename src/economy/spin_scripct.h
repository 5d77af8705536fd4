#pragma once

// The wheel of fortune behaviour and its sector table.

#include "platform/engine/behaviour.h"

#include <string>

namespace zv {

class Text;

namespace economy {

// What one sector of the wheel pays.
struct Sector {
  enum class Kind { Cash, FreeSpin, Coins, Green, Nothing };
  Kind kind;
  // Coins or green apples; for cash, which of cash1..cash4 (1 to 4).
  int amount;
  // The transaction text of a cash sector.
  const char* text;
};

// The sector the wheel stopped in, 0 to 15, for a rotation of 0 to 360
// degrees; each sector holds its upper bound.
int sectorIndex(float degrees);
const Sector& sector(int index);

// Ranges of the push draws for a cash-token balance: pushes are likelier, and
// from 2000 on certain, the more the player already holds.
struct PushOdds {
  int m1;
  int m2;
};
PushOdds pushOdds(float cash);

} // namespace economy

// The fortune wheel on the spin panel.
class SpinScripct : public Behaviour {
public:
  const char* typeName() const override { return "SpinScripct"; }
  void bind(Binder& b) override;
  void start() override;
  void fixedUpdate() override;

  static inline int spins = 0;
  static inline int maxSpins = 0;

  float angle = 0;
  float angleMax = 1000;
  float lastUpdate = 0;
  int counter = 0;
  int time = 0;
  float cash1 = 50;
  float cash2 = 50;
  float cash3 = 100;
  float cash4 = 200;
  bool turn = false;
  bool slow = false;
  bool ended = false;
  bool pushed = false;

  GameObject* wheel = nullptr;
  Text* moneyText1 = nullptr;
  Text* moneyText2 = nullptr;
  Text* moneyText3 = nullptr;
  Text* moneyText4 = nullptr;
  GameObject* videoIcon = nullptr;

  static void resetClassState();
  // The wheel of the scene, shown or not.
  static SpinScripct* find();

  void spinWheel();
  void proceedSpin();
  void refreshCurrency();
  void resetIcon();
  void endSpin();
  // The wheel's rotation, 0 to 360 degrees.
  float wheelAngle() const;
  // Once per spin, when the slowing wheel falls below 100 degrees a second.
  void pushCheck();

private:
  GameObject* spinButton_ = nullptr;
  void pay(const economy::Sector& s);
};

} // namespace zv
