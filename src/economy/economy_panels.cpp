/*
 * Runs the button handlers behind the award notices, the wheel's panels, the item market and the
 * rewarded offers. bindEconomy finds the widgets and pairs button objects with handlers, and
 * startEconomy then attaches those handlers, so binding has to come first. Most handlers change
 * class-wide state (coins, the equipped look, the pending award), write ownership to settings
 * where a look changes hands, and ask the game object to redraw. Award amounts are held from the
 * opening of a panel until its close handler credits them. Video offers only record the kind of
 * reward and ask the game for an ad.
 */
#include "economy/economy_panels.h"
#include "economy/economy.h"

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
#include "ui/language_table.h"

#include <algorithm>

namespace zv::economy {
namespace {

using Game = ZolvaneGameCode;

// Set by startEconomy and cleared by the destructor. It does not own the object, and it is null
// before the first start, so readers have to test it.
EconomyPanels* started = nullptr;

void sound(Game::Sound s) {
  if (auto* game = Game::instance()) {
    game->playSound(s);
  }
}

void buttonSound() {
  sound(Game::Sound::Button);
}

void show(GameObject* obj, bool on) {
  if (obj) {
    obj->setActive(on);
  }
}

bool showing(const GameObject* obj) {
  return obj && obj->activeInHierarchy();
}

// The mode is written before the ad is requested, so it is already in place while the ad runs. It
// is class-wide, so a later request replaces an earlier one.
void requestVideo(Game::RewardMode mode) {
  Game::rewardMode = mode;
  if (auto* game = Game::instance()) {
    game->showRewardAd();
  }
}

} // namespace

EconomyPanels::~EconomyPanels() {
  // If another object has started since, the pointer belongs to that one and must survive this
  // destruction.
  if (started == this) {
    started = nullptr;
  }
}

EconomyPanels* EconomyPanels::current() {
  return started;
}

void registerDump() {
  // The callbacks read the fields when they run, not when they are registered. The spears belong
  // to an object rather than the class, so that entry is an empty list while nothing has started.
  engine().state().add("SpinScripct", [] {
    return nlohmann::json{{"spins", SpinScripct::spins}, {"maxSpins", SpinScripct::maxSpins}};
  });
  engine().state().add("EconomyPanels", [] {
    return nlohmann::json{{"award", EconomyPanels::award},
                          {"equippedItem", EconomyPanels::equippedItem},
                          {"selectedItem", EconomyPanels::selectedItem},
                          {"currentPrice", EconomyPanels::currentPrice},
                          {"Tier", EconomyPanels::Tier},
                          {"scrollingLeft", EconomyPanels::scrollingLeft},
                          {"scrollingRight", EconomyPanels::scrollingRight},
                          {"hasRated", EconomyPanels::hasRated},
                          {"hasShared", EconomyPanels::hasShared},
                          {"hasItem", ItemScript::hasItem},
                          {"spears", started ? started->spears : std::vector<int>()}};
  });
}

// Touches class-wide fields only: the started object and its spears stay. The equipped look goes
// back to 1 in memory, while the stored choice is left alone and is read again by startEconomy.
void EconomyPanels::resetEconomyState() {
  award = 0;
  equippedItem = 1;
  selectedItem = 0;
  currentPrice = 0;
  Tier = 0;
  scrollingLeft = false;
  scrollingRight = false;
  hasRated = false;
  hasShared = false;
  ItemScript::hasItem = false;
  SpinScripct::resetClassState();
}

void EconomyPanels::bindEconomy(Binder& b) {
  b.object(awardPanel, "awardPanel");
  b.component(awardText, "awardText");
  b.object(greenAwardPanel, "greenAwardPanel");
  b.component(greenAwardText, "greenAwardText");
  b.object(cashPanel, "cashPanel");
  b.component(infoText, "infoText");
  b.component(cashText, "cashText");
  b.object(spinPanel, "spinPanel");
  b.object(freeSpinDialog, "freeSpinDialog");
  b.object(marketPanel, "marketPanel");
  b.object(marketPanel2, "marketPanel2");
  b.templ(gridViewChild, "gridViewChild");
  b.object(spearView, "spearView");
  b.component(selectedItemImage, "selectedItemImage");
  b.component(selectedItemprice, "selectedItemprice");
  b.component(peachIcon, "peachIcon");
  b.component(buyText, "buyText");
  b.component(shrText, "shrText");
  b.component(rtText, "rtText");
  b.object(shrIco, "shrIco");
  b.object(rtIco, "rtIco");
  b.object(skipStagePanel, "skipStagePanel");
  b.object(extraLifePanel, "extraLifePanel");
  b.object(freeSpearDialog, "freeSpearDialog");
  b.component(freeSpear1, "freeSpear1");
  b.component(freeSpear2, "freeSpear2");
  b.component(freeSpear3, "freeSpear3");
  b.object(freeCashPanel, "freeCashPanel");
  b.component(earnText, "earnText");
  b.object(greenRewardButton, "greenRewardButton");

  // Binding again starts from an empty list, so no button gets its handler twice from one start.
  buttons_.clear();
  // Each handler captures this object, so it must outlive the buttons that call it. A name may
  // also be bound above as a picture or panel, as "freeSpear1" is: one use draws it, the other
  // makes it clickable.
  auto button = [&](const char* name, std::function<void()> fn) {
    GameObject* obj = nullptr;
    b.object(obj, name);
    buttons_.emplace_back(obj, std::move(fn));
  };
  button("awardClose", [this] { closeAwardPanel(); });
  button("greenAwardClose", [this] { closeGreenAwardPanel(); });
  button("cashClose", [this] { closeCashPanel(); });
  button("spinClose", [this] { closeSpinPanel(); });
  button("freeSpinButton", [this] { openSpinPanel(); });
  button("freeSpinClose", [this] { closeFreeSpinDialog(); });
  button("tier1", [this] { setupMarket(1); });
  button("tier2", [this] { setupMarket(2); });
  button("tier3", [this] { setupMarket(3); });
  button("buy", [this] { buyItem(); });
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

void EconomyPanels::startEconomy() {
  started = this;
  // The first look is always owned; a stored look below 1 means the first.
  settings().setInt("spear1", 1);
  equippedItem = std::max(1, settings().getInt("currentSpear"));
  FruitUI::currentSpear = spearPicture(equippedItem);
  selectedItemImage->setPicture(FruitUI::currentSpear);
  selectedItemprice->text = "EQUIPPED";
  peachIcon->setPicture(resources().picture("blank"));
  // Names that resolved to nothing, or to an object without a Button, are skipped, so a scene may
  // leave some of these buttons out.
  for (auto& [obj, fn] : buttons_) {
    if (auto* b = obj ? obj->get<Button>() : nullptr) {
      b->addListener(fn);
    }
  }
}

// --- Award notices ---

void EconomyPanels::openAwardPanel(int amount) {
  show(awardPanel, true);
  awardText->text = "+" + std::to_string(amount);
  // Both award panels share this one field. Whichever closes next pays the amount opened last, so
  // one award has to be closed before another is opened.
  award = amount;
}

void EconomyPanels::closeAwardPanel() {
  show(awardPanel, false);
  buttonSound();
  if (auto* game = Game::instance()) {
    game->addCoins(award);
  }
  FruitUI::showMessage("+" + std::to_string(award) + " Apples");
  // A VIP day pays in two steps: coins first, then 200 green apples in a second panel. This must
  // follow the coin payment and its message, because opening the green panel overwrites award.
  // Clearing the flag first makes the second panel appear once.
  if (Game::getVIPGreen) {
    Game::getVIPGreen = false;
    openGreenAwardPanel(200);
  }
}

void EconomyPanels::openGreenAwardPanel(int amount) {
  show(greenAwardPanel, true);
  greenAwardText->text = "+" + std::to_string(amount);
  award = amount;
}

void EconomyPanels::closeGreenAwardPanel() {
  show(greenAwardPanel, false);
  buttonSound();
  NetworkScript::greenApples += award;
  // The count rises by one for each green award closed, the VIP gift included, whatever the
  // amount.
  NetworkScript::watched += 1;
  if (auto* game = Game::instance()) {
    game->updateCoins();
  }
  FruitUI::showMessage("+" + std::to_string(award) + " Green Apples");
}

// Only displays: the figure comes from cashIncrease, and no balance changes here.
void EconomyPanels::showFunds(const std::string& message) {
  show(cashPanel, true);
  infoText->text = message;
  cashText->text = "+ " + decimalText(NetworkScript::cashIncrease);
  logInfo(message);
}

void EconomyPanels::closeCashPanel() {
  buttonSound();
  show(cashPanel, false);
  if (auto* net = NetworkScript::instance()) {
    net->checkSurveyPend();
  }
}

// --- The wheel's panels ---

void EconomyPanels::openSpinPanel() {
  buttonSound();
  // The dialog goes away before the checks, so it is closed even when the wheel is then refused.
  show(freeSpinDialog, false);
  if (!NetworkScript::CheckForInternetConnection(2)) {
    return;
  }
  if (FruitUI::userName.empty()) {
    FruitUI::showMessage("You need to log in to use Wheel of Fortune.");
    return;
  }
  show(spinPanel, true);
  if (auto* wheel = SpinScripct::find()) {
    wheel->refreshCurrency();
  }
}

void EconomyPanels::closeSpinPanel() {
  buttonSound();
  show(spinPanel, false);
}

void EconomyPanels::openFreeSpinDialog() {
  show(freeSpinDialog, true);
}

void EconomyPanels::closeFreeSpinDialog() {
  buttonSound();
  show(freeSpinDialog, false);
}

// --- The market ---

void EconomyPanels::setupMarket(int tier) {
  logInfo("Opening Tier " + std::to_string(tier));
  // The market opens with the equipped look selected, so the selection is valid before the player
  // touches an item.
  selectedItem = equippedItem;
  auto* game = Game::instance();
  if (!game) {
    return;
  }
  game->resetMarket();
  Tier = tier;
  const char* grids[] = {"GridView", "GridView2", "GridView3"};
  // One item is made per price, eight to a grid: i = 7 gives 7 / 8 = 0 and "GridView", i = 8 gives
  // "GridView2", i = 23 gives "GridView3". The 24 prices exactly fill the three tags, so a longer
  // price table needs another tag here. All three grids are filled whatever the tier.
  for (std::size_t i = 0; i < spearPrices.size(); ++i) {
    GameObject* grid = scene().findWithTag(grids[i / 8]);
    if (!grid) {
      logWarning(std::string("The market has no grid tagged ") + grids[i / 8]);
      continue;
    }
    scene().instantiate(*gridViewChild, grid);
  }
}

// One button both equips and buys. hasItem and currentPrice are taken as they stand, so they must
// describe selectedItem by the time this runs.
void EconomyPanels::buyItem() {
  sound(Game::Sound::Button2);
  const std::string n = std::to_string(selectedItem);
  if (ItemScript::hasItem) {
    equippedItem = selectedItem;
    FruitUI::currentSpear = spearPicture(equippedItem);
    settings().setInt("currentSpear", equippedItem);
    logInfo("Spear " + n + " Equipped");
    selectedItemprice->text = "EQUIPPED";
    peachIcon->setPicture(resources().picture("blank"));
    return;
  }
  // An exact balance is enough: 300 coins buy a 300 item and leave 0, while 299 are refused with
  // nothing changed.
  if (NetworkScript::coins < currentPrice) {
    FruitUI::showMessage("You don't have up to " + std::to_string(currentPrice) + " Apples");
    return;
  }
  equippedItem = selectedItem;
  FruitUI::currentSpear = spearPicture(equippedItem);
  settings().setInt("spear" + std::to_string(equippedItem), 1);
  settings().setInt("currentSpear", equippedItem);
  logInfo("Spear " + n + " Bought");
  NetworkScript::coins -= currentPrice;
  selectedItemprice->text.clear();
  buyText->text = "EQUIP";
  peachIcon->setPicture(resources().picture("blank"));
  // With the item now marked as owned, another press takes the equip branch above instead of
  // charging again.
  ItemScript::hasItem = true;
  if (auto* game = Game::instance()) {
    game->updateCoins();
  }
}

void EconomyPanels::scrollLeft() {
  // Only raises a flag; scrollCarousel does the moving on later frames.
  scrollingLeft = true;
}

void EconomyPanels::scrollRight() {
  scrollingRight = true;
}

void EconomyPanels::scrollCarousel() {
  auto* scroll = spearView ? spearView->get<ScrollRect>() : nullptr;
  // Flags stay set while the view is hidden, so an unfinished glide carries on when it is shown
  // again.
  if (!scroll || !showing(spearView)) {
    return;
  }
  float& p = scroll->horizontalPosition;
  // One press glides all the way to the edge, one step per call: large steps until within 0.05,
  // then small ones. From 0.12 the position goes to about 0.07, 0.02, 0.01 and 0. The flag drops
  // on the first call that finds the edge reached, and the last small step may pass it by less
  // than 0.01.
  if (scrollingLeft) {
    if (p > 0.05f) {
      p -= 0.05f;
    } else if (p > 0) {
      p -= 0.01f;
    } else {
      scrollingLeft = false;
    }
  }
  if (scrollingRight) {
    if (p < 0.95f) {
      p += 0.05f;
    } else if (p < 1) {
      p += 0.01f;
    } else {
      scrollingRight = false;
    }
  }
}

// --- Rewarded offers ---

void EconomyPanels::getCoinReward() {
  buttonSound();
  requestVideo(Game::RewardMode::Coins);
}

void EconomyPanels::getGreenAppleReward() {
  buttonSound();
  auto* game = Game::instance();
  // A missing game counts as no ad ready. Leaving here keeps the previous reward mode untouched.
  if (!game || !game->isRewardAdReady()) {
    FruitUI::showMessage("Reward is not Ready");
    return;
  }
  requestVideo(Game::RewardMode::Green);
}

void EconomyPanels::getExtraLife() {
  buttonSound();
  show(extraLifePanel, false);
  requestVideo(Game::RewardMode::Revive);
}

void EconomyPanels::skipStage() {
  show(skipStagePanel, true);
}

void EconomyPanels::closeSkipStagePanel() {
  show(skipStagePanel, false);
}

void EconomyPanels::skipStageAd() {
  closeSkipStagePanel();
  buttonSound();
  requestVideo(Game::RewardMode::Skip);
}

void EconomyPanels::skipStageCoin() {
  buttonSound();
  constexpr int kPrice = 100;
  // The panel stays open on refusal, so the player can still choose the ad instead.
  if (NetworkScript::coins < kPrice) {
    FruitUI::showMessage("You don't have up to " + std::to_string(kPrice) + " apples");
    return;
  }
  closeSkipStagePanel();
  NetworkScript::coins -= kPrice;
  if (auto* game = Game::instance()) {
    game->updateCoins();
    game->advance();
  }
}

void EconomyPanels::giveFreeSpears() {
  std::vector<int> unowned;
  for (int n = 1; n <= 16; ++n) {
    if (!ownsSpear(n)) {
      unowned.push_back(n);
    }
  }
  // At least five of looks 1 to 16 must be unowned: with 12 owned, 4 remain and no offer is made.
  // This also guarantees that the draw below can find three different looks and end. It has to
  // precede the pause, since a return after it would leave the game stopped.
  if (unowned.size() <= 4) {
    logInfo("Not up to 3 available spears");
    return;
  }
  // Play stops here and resumes in selectSpear, once a look has been taken.
  Game::running = false;
  Game::ready = false;
  spears.clear();
  while (spears.size() < 3) {
    const int n = random().range(1, 17);
    // Draws are repeated until three pass both tests. A number that is owned, outside 1 to 16 or
    // already picked is thrown away, so after 5 is chosen a second 5 changes nothing.
    const bool free = std::find(unowned.begin(), unowned.end(), n) != unowned.end();
    if (free && std::find(spears.begin(), spears.end(), n) == spears.end()) {
      spears.push_back(n);
    }
  }
  Image* pictures[] = {freeSpear1, freeSpear2, freeSpear3};
  for (std::size_t i = 0; i < 3; ++i) {
    pictures[i]->setPicture(spearPicture(spears[i]));
  }
  show(freeSpearDialog, true);
}

void EconomyPanels::selectSpear(int index) {
  // Before any offer the list is empty, so even index 0 is refused. The negative test comes first
  // because the cast would turn -1 into a huge number.
  if (index < 0 || std::size_t(index) >= spears.size()) {
    logWarning("No free spear is offered at " + std::to_string(index));
    return;
  }
  const int n = spears[std::size_t(index)];
  FruitUI::currentSpear = spearPicture(n);
  equippedItem = n;
  // The look is recorded as owned and equipped at once, with no coins taken.
  settings().setInt("spear" + std::to_string(n), 1);
  settings().setInt("currentSpear", n);
  logInfo("Spear " + std::to_string(n) + " Bought");
  show(freeSpearDialog, false);
  Game::running = true;
  Game::ready = true;
}

void EconomyPanels::openFreeCashPanel() {
  const auto* texts = ui::languageTexts(settings().getString("language"));
  // An unknown or unset language falls back to English, and if that is absent too the label is
  // left empty.
  if (!texts) {
    texts = ui::languageTexts("english");
  }
  earnText->text = texts ? texts->earn : "";
  buttonSound();
  show(freeCashPanel, true);
}

void EconomyPanels::closeFreeCashPanel() {
  buttonSound();
  show(freeCashPanel, false);
}

} // namespace zv::economy
