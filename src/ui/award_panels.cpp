// FruitUI's award notices and the wheel's panels: coins and green apples are
// paid when their panel closes, cash through the back-end client.

#include "platform/engine/decimal.h"
#include "ui/screen_parts.h"

#include <algorithm>
#include <utility>

namespace zv {

using namespace screen_parts;

// Shows what the player has won and pays out apples when the notice is closed, and also opens and
// closes the wheel's panels. Binding collects each button with its handler in economyButtons_, and
// wireEconomy then attaches them, so it has to run after bindEconomy. Coin and green-apple awards
// gather in coinAward_ and greenAward_ while their panel shows, and the close methods empty those
// sums into the balance. The cash panel differs: it only displays NetworkScript::cashIncrease and
// pays nothing on closing.
void FruitUI::bindEconomy(Binder& b) {
  b.component(greenAwardText, "greenAwardText");
  b.component(infoText, "infoText");
  b.component(cashText, "cashText");
  b.component(buyText, "buyText");
  b.component(shrText, "shrText");
  b.component(rtText, "rtText");
  b.object(shrIco, "shrIco");
  b.object(rtIco, "rtIco");
  b.component(freeSpear1, "freeSpear1");
  b.component(freeSpear2, "freeSpear2");
  b.component(freeSpear3, "freeSpear3");
  b.component(earnText, "earnText");

  // Binding again starts from an empty list; otherwise wireEconomy would wire the earlier entries
  // a second time.
  economyButtons_.clear();
  auto button = [&](const char* name, std::function<void()> fn) {
    GameObject* obj = nullptr;
    b.object(obj, name);
    // The pair copies the pointer's value, as obj is a local that ends with the call.
    economyButtons_.emplace_back(obj, std::move(fn));
  };
  button("awardClose", [this] { closeAwardPanel(); });
  button("greenAwardClose", [this] { closeGreenAwardPanel(); });
  button("cashClose", [this] { closeCashPanel(); });
  button("spinClose", [this] { closeSpinPanel(); });
  button("freeSpinButton", [this] { openSpinPanel(); });
  button("wheelButton", [this] { openSpinPanel(); });
  button("freeSpinClose", [this] { closeFreeSpinDialog(); });
  button("marketClose", [] {
    if (auto* game = Game::instance()) {
      game->closeMarket();
    }
  });
  button("scrollLeftButton", [this] { scrollLeft(); });
  button("scrollRightButton", [this] { scrollRight(); });
  button("skipButton", [this] { skipStage(); });
  button("skipAd", [this] { skipStageAd(); });
  button("skipCoin", [this] { skipStageCoin(); });
  button("skipClose", [this] { closeSkipStagePanel(); });
  button("freeSpear1", [this] { selectSpear(0); });
  button("freeSpear2", [this] { selectSpear(1); });
  button("freeSpear3", [this] { selectSpear(2); });
  button("freeCashClose", [this] { closeFreeCashPanel(); });
  button("greenRewardButton", [this] { getGreenAppleReward(); });
}

void FruitUI::wireEconomy() {
  for (auto& [obj, fn] : economyButtons_) {
    wire(obj, fn);
  }
}

// An award opened while its panel still shows adds to it: the panel pays what
// it shows, and an award is never lost to the one after it. `award` is the
// amount on the panel opened last.
void FruitUI::openAwardPanel(int amount) {
  // The test must come before show(), which would make it true every time. With 25 on an open
  // panel, a further 10 makes 35; on a closed panel the sum starts at 10.
  coinAward_ = showing(awardPanel) ? coinAward_ + amount : amount;
  show(awardPanel, true);
  awardText->text = "+" + std::to_string(coinAward_);
  award = coinAward_;
}

void FruitUI::closeAwardPanel() {
  show(awardPanel, false);
  playButtonSound();
  // Taking the sum and zeroing it in one step means a repeated close pays 0, not the same award
  // again.
  const int paid = std::exchange(coinAward_, 0);
  if (auto* game = Game::instance()) {
    game->addCoins(paid);
  }
  showMessage("+" + std::to_string(paid) + " Apples");
  if (Game::getVIPGreen) {
    // Cleared first, so one request gives one green award. If the green panel already shows 50,
    // the 200 joins it to make 250.
    Game::getVIPGreen = false;
    openGreenAwardPanel(200);
  }
}

void FruitUI::openGreenAwardPanel(int amount) {
  greenAward_ = showing(greenAwardPanel) ? greenAward_ + amount : amount;
  show(greenAwardPanel, true);
  greenAwardText->text = "+" + std::to_string(greenAward_);
  award = greenAward_;
}

void FruitUI::closeGreenAwardPanel() {
  show(greenAwardPanel, false);
  playButtonSound();
  const int paid = std::exchange(greenAward_, 0);
  NetworkScript::greenApples += paid;
  // Goes up by one per close, whatever the amount paid.
  NetworkScript::watched += 1;
  if (auto* game = Game::instance()) {
    // Called once the new green total is in place, since the total is changed here directly and
    // not through addCoins.
    game->updateCoins();
  }
  showMessage("+" + std::to_string(paid) + " Green Apples");
}

// Reads cashIncrease at the moment of the call, so the caller must have set it beforehand.
void FruitUI::showFunds(const std::string& message) {
  show(cashPanel, true);
  infoText->text = message;
  cashText->text = "+ " + decimalText(NetworkScript::cashIncrease);
  logInfo(message);
}

void FruitUI::showCashAward(const std::string& message) {
  showFunds(message);
  sound(Game::Sound::Coins);
}

void FruitUI::closeCashPanel() {
  playButtonSound();
  show(cashPanel, false);
  if (auto* net = NetworkScript::instance()) {
    net->checkSurveyPend();
  }
}

void FruitUI::openSpinPanel() {
  playButtonSound();
  // The offer dialog is hidden before the checks, so it goes away even when the wheel can't open
  // for lack of a connection or a user name.
  show(freeSpinDialog, false);
  if (!NetworkScript::CheckForInternetConnection(2)) {
    return;
  }
  if (FruitUI::userName.empty()) {
    showMessage("You need to log in to use Wheel of Fortune.");
    return;
  }
  show(spinPanel, true);
  if (auto* wheel = SpinScripct::find()) {
    wheel->refreshCurrency();
  }
}

void FruitUI::closeSpinPanel() {
  playButtonSound();
  show(spinPanel, false);
}

void FruitUI::openFreeSpinDialog() {
  show(freeSpinDialog, true);
}

void FruitUI::closeFreeSpinDialog() {
  playButtonSound();
  show(freeSpinDialog, false);
}

} // namespace zv
