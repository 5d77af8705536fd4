// The wheel of fortune (SpinScripct): the spin, its nudges by the player's cash, and the
// sector's prize.

#include "economy/spin_scripct.h"

#include "backend/network_script.h"
#include "economy/market_screen.h"
#include "platform/engine/decimal.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/widgets.h"
#include "platform/settings/settings.h"
#include "play/zolvane_game_code.h"

#include <array>
#include <cmath>

namespace zv {
namespace economy {
namespace {

using K = Sector::Kind;
constexpr const char* kWheel = " from Fortune Wheel!";

// The entries follow the wheel by angle, and both sectorIndex and the windows in pushCheck depend
// on that order. For cash the number picks one of cash1 to cash4 and is not the sum: {Cash, 4}
// pays cash4, 200 by default.
const std::array<Sector, 16> kSectors = {{
    {K::Cash, 4, kWheel},
    {K::FreeSpin, 0, ""},
    {K::Coins, 20, ""},
    {K::Coins, 10, ""},
    {K::Coins, 50, ""},
    {K::Cash, 1, " from Fortune Wheel!,"},
    {K::Green, 5, ""},
    {K::Coins, 100, ""},
    {K::Cash, 3, kWheel},
    {K::Nothing, 0, ""},
    {K::Coins, 20, ""},
    {K::Coins, 10, ""},
    {K::Coins, 50, ""},
    {K::Cash, 2, kWheel},
    {K::Green, 5, ""},
    {K::Coins, 100, ""},
}};

} // namespace

// Sectors are 22.5 degrees wide: 100 lies above 90 and below 112.5, which gives 4, the 50 coins.
// Above 337.5 no step of the loop matches and 15 is left.
int sectorIndex(float degrees) {
  for (int k = 0; k < 15; ++k) {
    if (degrees <= 22.5f * float(k + 1)) {
      return k;
    }
  }
  return 15;
}

const Sector& sector(int index) {
  return kSectors[std::size_t(index) % kSectors.size()];
}

// pushCheck pushes unless its draw is 1, so a bound of 0 rules out the one result that would let
// the wheel run on.
PushOdds pushOdds(float c) {
  if (c >= 2000) {
    return {0, 0};
  }
  if (c >= 1500) {
    return {5, 3};
  }
  if (c >= 1000) {
    return {4, 2};
  }
  return {3, 2};
}

} // namespace economy

namespace {

using Game = ZolvaneGameCode;

void sound(Game::Sound s) {
  if (auto* game = Game::instance()) {
    game->playSound(s);
  }
}

MarketScreen* panels() {
  return scene().findBehaviour<MarketScreen>();
}

void notice(const std::string& text) {
  if (auto* p = panels()) {
    p->showNotice(text);
  }
}

bool within(float a, float lo, float hi) {
  return a >= lo && a <= hi;
}

} // namespace

void SpinScripct::resetClassState() {
  spins = 0;
  maxSpins = 0;
}

SpinScripct* SpinScripct::find() {
  return scene().findBehaviour<SpinScripct>(true);
}

void SpinScripct::bind(Binder& b) {
  b.object(wheel, "wheel");
  b.component(moneyText1, "moneyText1");
  b.component(moneyText2, "moneyText2");
  b.component(moneyText3, "moneyText3");
  b.component(moneyText4, "moneyText4");
  b.object(videoIcon, "videoIcon");
  b.object(spinButton_, "spinButton");
}

void SpinScripct::start() {
  if (auto* button = spinButton_->get<Button>()) {
    button->addListener([this] { spinWheel(); });
  }
  refreshCurrency();
  resetIcon();
}

void SpinScripct::refreshCurrency() {
  moneyText1->text = decimalText(cash1);
  moneyText2->text = decimalText(cash2);
  moneyText3->text = decimalText(cash3);
  moneyText4->text = decimalText(cash4);
  resetIcon();
}

void SpinScripct::resetIcon() {
  videoIcon->setActive(spins <= 0);
}

void SpinScripct::spinWheel() {
  if (turn) {
    logInfo("Still turning fam...");
    return;
  }
  if (maxSpins <= 0) {
    notice("You have reached your Spin limit for today, Come back tomorrow :)");
    return;
  }
  sound(Game::Sound::Button);
  // With no stored spin a video is requested instead. finalizeReward then calls proceedSpin, so
  // spins is not reduced on that path.
  if (spins <= 0) {
    Game::rewardMode = Game::RewardMode::Spin;
    if (auto* game = Game::instance()) {
      game->showRewardAd();
    }
    return;
  }
  spins -= 1;
  proceedSpin();
}

// A stored spin and a finished video both end up here, so each takes one from the day's allowance,
// which is saved at once. The flags need resetting because the last spin leaves slow, ended and
// pushed set.
void SpinScripct::proceedSpin() {
  maxSpins -= 1;
  settings().setInt("max_spins", maxSpins);
  logInfo(std::to_string(maxSpins) + " spins left today");
  counter = 0;
  pushed = false;
  ended = false;
  slow = false;
  turn = true;
  angle = 350;
  time = random().range(80, 120);
  logInfo("Spin for " + std::to_string(time));
  resetIcon();
  sound(Game::Sound::Spin);
}

float SpinScripct::wheelAngle() const {
  // fmod keeps the sign, so a rotation of -390 becomes -30 and is returned as 330.
  float a = std::fmod(wheel->localRotation(), 360.0f);
  return a < 0 ? a + 360.0f : a;
}

void SpinScripct::fixedUpdate() {
  const float now = float(zv::time());
  // Lets a step through once about 0.018 s have passed since the last one; the 1e-4 absorbs float
  // rounding.
  if (now - lastUpdate + 1e-4f < 0.018f) {
    return;
  }
  counter += 1;
  if (turn) {
    wheel->rotate(angle * float(deltaTime()));
    // angle is the speed in degrees a second. It starts at 350, above both thresholds, so the end
    // sound and the push check wait for the slowing phase. Their flags keep each to once per spin,
    // even when a push raises the speed again.
    if (angle < 260 && !ended) {
      sound(Game::Sound::SpinEnd);
      ended = true;
    }
    if (angle < 100 && !pushed) {
      pushCheck();
      pushed = true;
    }
    if (angle <= 0) {
      endSpin();
    }
    // The speed grows by 2 a step until counter reaches time, then falls by 2 until endSpin. With
    // time at 100, 99 steps take it from 350 to 548 before it drops.
    if (counter < time) {
      if (slow) {
        angle -= 2;
      } else if (angle < angleMax) {
        angle += 2;
      }
    } else {
      slow = true;
      angle -= 2;
    }
  }
  lastUpdate = now;
}

// The wheel still turns after this check, so the windows lie ahead of the sectors they concern. At
// 0.02 s a step, a speed of 98 leaves 96 + 94 + ... + 2 = 2352, times 0.02 about 47 degrees: from
// 320 the wheel would stop near 7, in sector 0, which pays cash4. Adding 35 to the speed carries
// it further.
void SpinScripct::pushCheck() {
  const float c = NetworkScript::myCash;
  const auto odds = economy::pushOdds(c);
  const float a = wheelAngle();
  auto draw = [](int m) { return random().range(0, m); };
  if (within(a, 313, 336)) {
    const int r = draw(odds.m1);
    if (r != 1) {
      angle += 35;
    }
    logInfo("Cashed 1 Rand =" + std::to_string(r));
  }
  if (within(a, 133, 156)) {
    const int r = draw(odds.m1);
    if (r != 1) {
      angle += 35;
    }
    logInfo("Cashed 2 Rand =" + std::to_string(r));
  }
  if (within(a, 245, 268) && draw(odds.m2) != 1) {
    angle += 35;
  }
  if (within(a, 65, 88) && c >= 3000 && draw(3) == 0) {
    angle += 35;
  }
  if (within(a, 112, 135) && draw(3) != 1) {
    angle += 35;
  }
}

void SpinScripct::endSpin() {
  turn = false;
  const float x = wheelAngle();
  logInfo(decimalText(x));
  // Paying comes before resetIcon because a free spin raises spins, and the video icon must then
  // be hidden.
  pay(economy::sector(economy::sectorIndex(x)));
  resetIcon();
}

void SpinScripct::pay(const economy::Sector& s) {
  using K = economy::Sector::Kind;
  auto* screen = panels();
  switch (s.kind) {
  case K::Cash: {
    const float amounts[] = {cash1, cash2, cash3, cash4};
    const float amount = amounts[s.amount - 1];
    logInfo("Awarded: " + decimalText(amount));
    if (auto* net = NetworkScript::instance()) {
      net->giveCash(amount, s.text);
    }
    break;
  }
  case K::FreeSpin:
    logInfo("Awarded: Free Spin");
    notice("You have a Free Spin");
    // maxSpins is not raised, so the free spin still counts against the day's allowance.
    spins += 1;
    break;
  case K::Coins:
    logInfo("Awarded: " + std::to_string(s.amount) + " Apples");
    if (screen) {
      screen->openAwardPanel(s.amount);
    }
    break;
  case K::Green:
    logInfo("Awarded: " + std::to_string(s.amount) + " Green Apples");
    if (screen) {
      screen->openGreenAwardPanel(s.amount);
    }
    break;
  case K::Nothing:
    logInfo("Try Again");
    notice("Oops...Try Again");
    break;
  }
}

} // namespace zv
