// FruitUI's rewarded offers: the buttons that ask the game for a video (coins,
// green apples, a revive, a skipped stage) and the free-cash panel.

#include "ui/screen_parts.h"

namespace zv {

using namespace screen_parts;

// The mode passed to requestVideo is stored before the video is asked for, and tells the game
// which reward this one is for.
void FruitUI::getCoinReward() {
  playButtonSound();
  requestVideo(Game::RewardMode::Coins);
}

void FruitUI::getGreenAppleReward() {
  playButtonSound();
  auto* game = Game::instance();
  // Checked before requestVideo, so rewardMode is left alone when no video can be shown.
  if (!game || !game->isRewardAdReady()) {
    showMessage("Reward is not Ready");
    return;
  }
  requestVideo(Game::RewardMode::Green);
}

void FruitUI::getExtraLife() {
  playButtonSound();
  show(extraLifePanel, false);
  requestVideo(Game::RewardMode::Revive);
}

void FruitUI::skipStage() {
  show(skipStagePanel, true);
}

void FruitUI::closeSkipStagePanel() {
  show(skipStagePanel, false);
}

void FruitUI::skipStageAd() {
  closeSkipStagePanel();
  playButtonSound();
  requestVideo(Game::RewardMode::Skip);
}

void FruitUI::skipStageCoin() {
  playButtonSound();
  constexpr int kPrice = 100;
  // Exactly 100 apples is enough and leaves 0. With fewer, the panel stays open so that the video
  // can be chosen instead.
  if (NetworkScript::coins < kPrice) {
    showMessage("You don't have up to " + std::to_string(kPrice) + " apples");
    return;
  }
  closeSkipStagePanel();
  NetworkScript::coins -= kPrice;
  if (auto* game = Game::instance()) {
    // The new total is shown before the game moves on to the next stage.
    game->updateCoins();
    game->advance();
  }
}

void FruitUI::openFreeCashPanel() {
  // Read at each opening, so the text follows the last Strings::setLanguage.
  earnText->text = Strings::earn;
  playButtonSound();
  show(freeCashPanel, true);
}

void FruitUI::closeFreeCashPanel() {
  playButtonSound();
  show(freeCashPanel, false);
}

} // namespace zv
