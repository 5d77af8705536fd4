// The game controller's wallet and daily reward, and what a finished
// rewarded video pays. Amounts live in NetworkScript's record mirror.

#include "play/game_parts.h"

namespace zv {

using namespace game_parts;

void ZolvaneGameCode::addCoins(int amount) {
  NetworkScript::coins += amount;
  updateCoins();
}

// Passes on balances that already stand in NetworkScript, so callers change those first. Without
// an instance the change stays in the mirror.
void ZolvaneGameCode::updateCoins() {
  if (auto* net = NetworkScript::instance()) {
    net->updateApples();
  }
}

// Shows the offer for rewardDay and keeps its amount and type for claimReward; nothing is paid
// here.
void ZolvaneGameCode::giveDailyReward() {
  const economy::DailyOffer offer = economy::dailyOffer(NetworkScript::rewardDay);
  GameObject* ticks[] = {tick1, tick2, tick3, tick4, tick5, tick6, tick7, tick8};
  // The null fills the first place so that index k means the same day in both lists.
  GameObject* shades[] = {nullptr, shade2, shade3, shade4, shade5, shade6, shade7, shade8};
  for (std::size_t k = 0; k < 8; ++k) {
    show(ticks[k], offer.ticks[k]);
    show(shades[k], offer.shades[k]);
  }
  rewardAmount = offer.amount;
  rewardType = offer.type;
  // The flag outlives this panel: closeAwardPanel uses it up and adds the green bonus.
  if (offer.vip) {
    getVIPGreen = true;
    setText(day1Text, "VIP");
    setText(day1Amount, "+" + std::to_string(rewardAmount));
  }
  show(RewardPanel, true);
}

void ZolvaneGameCode::claimReward() {
  playSound(Sound::Button);
  show(RewardPanel, false);
  logInfo("Type " + std::to_string(rewardType));
  logInfo("Amount " + std::to_string(rewardAmount));
  // Type 2 is cash and is handed over at once. Other types open the award panel, which pays when
  // it is closed.
  if (rewardType == 2) {
    logInfo("Awarded: " + std::to_string(rewardAmount));
    if (auto* net = NetworkScript::instance()) {
      net->giveCash(float(rewardAmount), " from Daily Reward");
    }
  } else if (auto* p = marketScreen()) {
    p->openAwardPanel(rewardAmount);
  }
}

// The mode set before the ad decides what is due. A video for a spin goes straight to proceedSpin,
// so it uses up no stored spin.
void ZolvaneGameCode::finalizeReward() {
  logInfo("User Rewarded");
  switch (rewardMode) {
  case RewardMode::Coins:
    if (auto* p = marketScreen()) {
      p->openAwardPanel(appleReward);
    }
    break;
  case RewardMode::Green:
    if (auto* p = marketScreen()) {
      p->openGreenAwardPanel(5);
    }
    break;
  case RewardMode::Revive:
    revive();
    break;
  case RewardMode::Skip:
    advance();
    break;
  case RewardMode::Spin:
    if (auto* wheel = SpinScripct::find()) {
      wheel->proceedSpin();
    }
    break;
  }
}

} // namespace zv
