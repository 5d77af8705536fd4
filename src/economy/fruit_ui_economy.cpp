// The screen controller's economy panels: the award notices, the wheel's
// panels, the market and the rewarded offers.

#include "backend/network_script.h"
#include "economy/item_script.h"
#include "economy/spin_scripct.h"
#include "economy/wallet.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/widgets.h"
#include "platform/settings/settings.h"
#include "play/zolvane_game_code.h"
#include "ui/fruit_ui.h"
#include "ui/strings.h"

#include <algorithm>
#include <utility>

namespace zv {
namespace {

using Game = ZolvaneGameCode;

void sound(Game::Sound s) {
  if (auto* game = Game::instance()) {
    game->playSound(s);
  }
}

void buttonSound() {
  sound(Game::Sound::Button);
}

// The mode is set before the ad is shown because finalizeReward pays by whatever rewardMode holds
// when it runs. A new request replaces the mode of an earlier one.
void requestVideo(Game::RewardMode mode) {
  Game::rewardMode = mode;
  if (auto* game = Game::instance()) {
    game->showRewardAd();
  }
}

} // namespace

// Pairs each economy button with its handler; wireEconomy attaches the pairs, so this has to run
// first. The freeSpear names are bound twice, once as the picture to draw and once as the button
// to press.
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

  // Binding again starts from an empty list; otherwise wireEconomy would attach the pairs of both
  // rounds.
  economyButtons_.clear();
  auto button = [&](const char* name, std::function<void()> fn) {
    GameObject* obj = nullptr;
    b.object(obj, name);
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
    // An entry whose object is null or has no Button is skipped, so a missing button costs only
    // its own handler.
    if (auto* b = obj ? obj->get<Button>() : nullptr) {
      b->addListener(fn);
    }
  }
}

// --- Award notices ---

// An award opened while its panel still shows adds to it: the panel pays what
// it shows, and an award is never lost to the one after it. `award` is the
// amount on the panel opened last.
void FruitUI::openAwardPanel(int amount) {
  // With 20 on show, an award of 50 makes 70; with the panel hidden it is simply 50. The test has
  // to come before the show call below, which would make the panel count as open each time.
  coinAward_ = showing(awardPanel) ? coinAward_ + amount : amount;
  show(awardPanel, true);
  awardText->text = "+" + std::to_string(coinAward_);
  award = coinAward_;
}

void FruitUI::closeAwardPanel() {
  show(awardPanel, false);
  buttonSound();
  // The coins are paid at closing, not at opening. Reading the amount also sets it to 0, so a
  // second close without a new award pays nothing.
  const int paid = std::exchange(coinAward_, 0);
  if (auto* game = Game::instance()) {
    game->addCoins(paid);
  }
  showMessage("+" + std::to_string(paid) + " Apples");
  // giveDailyReward raises this flag for a VIP offer. It is cleared before the green panel opens,
  // so the 200 green apples come once, and they are paid when that panel closes in turn.
  if (Game::getVIPGreen) {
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
  buttonSound();
  const int paid = std::exchange(greenAward_, 0);
  // Both counters change before the single updateCoins call below, so that call finds them up to
  // date. watched goes up by one for each close, whatever the amount.
  NetworkScript::greenApples += paid;
  NetworkScript::watched += 1;
  if (auto* game = Game::instance()) {
    game->updateCoins();
  }
  showMessage("+" + std::to_string(paid) + " Green Apples");
}

void FruitUI::showFunds(const std::string& message) {
  show(cashPanel, true);
  infoText->text = message;
  // The amount is read from NetworkScript and not passed in, so cashIncrease must be set before
  // the call; 50 shows as "+ 50".
  cashText->text = "+ " + economy::decimalText(NetworkScript::cashIncrease);
  logInfo(message);
}

void FruitUI::closeCashPanel() {
  buttonSound();
  show(cashPanel, false);
  if (auto* net = NetworkScript::instance()) {
    net->checkSurveyPend();
  }
}

// --- The wheel's panels ---

void FruitUI::openSpinPanel() {
  buttonSound();
  // The dialog is hidden ahead of the checks, so it goes away even when the connection or login
  // test keeps the wheel closed.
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
  buttonSound();
  show(spinPanel, false);
}

void FruitUI::openFreeSpinDialog() {
  show(freeSpinDialog, true);
}

void FruitUI::closeFreeSpinDialog() {
  buttonSound();
  show(freeSpinDialog, false);
}

// --- The market ---

void FruitUI::setupMarket(int tier) {
  logInfo("Opening Tier " + std::to_string(tier));
  selectedItem = equippedItem;
  // The detail shows the equipped look again, so the buy button cannot act
  // on a look picked before with that look's price.
  ItemScript::hasItem = true;
  selectedItemImage->setPicture(currentSpear);
  selectedItemprice->text = "EQUIPPED";
  buyText->text = "EQUIP";
  peachIcon->setPicture(resources().picture("blank"));
  auto* game = Game::instance();
  if (!game) {
    return;
  }
  // The old items go first because ItemScript::start numbers each item by the length of
  // spearItems. The count has to begin at 0 for the first new item to become look 1.
  game->resetMarket();
  Tier = tier;
  // Eight looks go to a grid, so i / 8 picks the tag: 7 gives GridView, 8 gives GridView2 and 23
  // gives GridView3. A price list longer than 24 would need another tag here.
  const char* grids[] = {"GridView", "GridView2", "GridView3"};
  for (std::size_t i = 0; i < spearPrices.size(); ++i) {
    GameObject* grid = scene().findWithTag(grids[i / 8]);
    if (!grid) {
      logWarning(std::string("The market has no grid tagged ") + grids[i / 8]);
      continue;
    }
    scene().instantiate(*gridViewChild, grid);
  }
}

// Acts on what ItemScript::selectItem left behind, so selectedItem, currentPrice and hasItem must
// belong to the same look. An owned look is only equipped; another one is paid for, stored as
// owned and equipped in one go.
void FruitUI::buyItem() {
  sound(Game::Sound::Button2);
  const std::string n = std::to_string(selectedItem);
  if (ItemScript::hasItem) {
    equippedItem = selectedItem;
    FruitUI::currentSpear = economy::spearPicture(equippedItem);
    settings().setInt("currentSpear", equippedItem);
    logInfo("Spear " + n + " Equipped");
    selectedItemprice->text = "EQUIPPED";
    peachIcon->setPicture(resources().picture("blank"));
    return;
  }
  // Exactly the price is enough: 300 apples buy a look at 300 and leave 0. Nothing has been
  // changed yet when this returns.
  if (NetworkScript::coins < currentPrice) {
    showMessage("You don't have up to " + std::to_string(currentPrice) + " Apples");
    return;
  }
  equippedItem = selectedItem;
  FruitUI::currentSpear = economy::spearPicture(equippedItem);
  // This key marks the look as owned. The grid items read it back in their update, so the price
  // there disappears without a call from here.
  settings().setInt("spear" + std::to_string(equippedItem), 1);
  settings().setInt("currentSpear", equippedItem);
  logInfo("Spear " + n + " Bought");
  NetworkScript::coins -= currentPrice;
  selectedItemprice->text.clear();
  buyText->text = "EQUIP";
  peachIcon->setPicture(resources().picture("blank"));
  // The selection now counts as owned, so another press equips it and does not charge again.
  ItemScript::hasItem = true;
  if (auto* game = Game::instance()) {
    game->updateCoins();
  }
}

void FruitUI::scrollLeft() {
  scrollingLeft = true;
}

void FruitUI::scrollRight() {
  scrollingRight = true;
}

void FruitUI::setMarketIcons() {
  if (auto* game = Game::instance()) {
    game->setMarketIcons();
  }
}

// --- Rewarded offers ---

void FruitUI::getCoinReward() {
  buttonSound();
  requestVideo(Game::RewardMode::Coins);
}

void FruitUI::getGreenAppleReward() {
  buttonSound();
  auto* game = Game::instance();
  // Readiness is asked before rewardMode is touched, so a refused request leaves the mode as it
  // was.
  if (!game || !game->isRewardAdReady()) {
    showMessage("Reward is not Ready");
    return;
  }
  requestVideo(Game::RewardMode::Green);
}

void FruitUI::getExtraLife() {
  buttonSound();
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
  buttonSound();
  requestVideo(Game::RewardMode::Skip);
}

void FruitUI::skipStageCoin() {
  buttonSound();
  constexpr int kPrice = 100;
  // The panel closes only after this test, so a player with 99 apples keeps it open and can still
  // choose the video. With 100 the skip goes through and leaves 0.
  if (NetworkScript::coins < kPrice) {
    showMessage("You don't have up to " + std::to_string(kPrice) + " apples");
    return;
  }
  closeSkipStagePanel();
  NetworkScript::coins -= kPrice;
  if (auto* game = Game::instance()) {
    game->updateCoins();
    game->advance();
  }
}

// Offers three different looks the player does not own, and clears running and ready until
// selectSpear sets them again. Only looks 1 to 16 take part.
void FruitUI::giveFreeSpears() {
  std::vector<int> unowned;
  for (int n = 1; n <= 16; ++n) {
    if (!economy::ownsSpear(n)) {
      unowned.push_back(n);
    }
  }
  // With four or fewer unowned looks there is no offer and the play flags stay untouched. The
  // drawing loop needs at least three to come to an end; this leaves it five or more.
  if (unowned.size() <= 4) {
    logInfo("Not up to 3 available spears");
    return;
  }
  Game::running = false;
  Game::ready = false;
  spears.clear();
  while (spears.size() < 3) {
    // Draws until a number is both unowned and not yet chosen. With 2, 5, 9, 11 and 14 unowned,
    // draws of 5, 7, 5, 14 and 2 give 5, 14, 2: 7 is owned and the second 5 is a repeat.
    const int n = random().range(1, 17);
    const bool free = std::find(unowned.begin(), unowned.end(), n) != unowned.end();
    if (free && std::find(spears.begin(), spears.end(), n) == spears.end()) {
      spears.push_back(n);
    }
  }
  Image* pictures[] = {freeSpear1, freeSpear2, freeSpear3};
  for (std::size_t i = 0; i < 3; ++i) {
    pictures[i]->setPicture(economy::spearPicture(spears[i]));
  }
  show(freeSpearDialog, true);
}

void FruitUI::selectSpear(int index) {
  // The buttons send 0 to 2, but spears is empty until an offer has been drawn. A rejected index
  // leaves the dialog and the play flags alone.
  if (index < 0 || std::size_t(index) >= spears.size()) {
    logWarning("No free spear is offered at " + std::to_string(index));
    return;
  }
  const int n = spears[std::size_t(index)];
  FruitUI::currentSpear = economy::spearPicture(n);
  equippedItem = n;
  settings().setInt("spear" + std::to_string(n), 1);
  settings().setInt("currentSpear", n);
  logInfo("Spear " + std::to_string(n) + " Bought");
  show(freeSpearDialog, false);
  Game::running = true;
  Game::ready = true;
}

void FruitUI::openFreeCashPanel() {
  earnText->text = Strings::earn;
  buttonSound();
  show(freeCashPanel, true);
}

void FruitUI::closeFreeCashPanel() {
  buttonSound();
  show(freeCashPanel, false);
}

} // namespace zv
