// FruitUI's spear market: the tiers and their items, buying and equipping a
// look, the carousel, and the free spears offered after a boss.

#include "ui/screen_parts.h"

#include <algorithm>
#include <utility>

namespace zv {

using namespace screen_parts;

// Resets the detail to the equipped look and then fills the grids with one item per entry of
// spearPrices. Without a game instance only the detail is reset.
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
  game->resetMarket();
  Tier = tier;
  const char* grids[] = {"GridView", "GridView2", "GridView3"};
  for (std::size_t i = 0; i < spearPrices.size(); ++i) {
    // Eight items go to each grid: entries 0 to 7 to GridView, 8 to 15 to GridView2 and 16 to 23
    // to GridView3. Three tags allow for at most 24 prices.
    GameObject* grid = scene().findWithTag(grids[i / 8]);
    if (!grid) {
      logWarning(std::string("The market has no grid tagged ") + grids[i / 8]);
      // A missing grid skips only its own items; the other grids are still filled.
      continue;
    }
    scene().instantiate(*gridViewChild, grid);
  }
}

// One button both buys and equips, and ItemScript::hasItem decides which. An owned look is
// equipped at no cost; otherwise the price is checked, and the bought look is equipped at once.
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
  // Having exactly the price is enough: 50 apples for a price of 50 leaves 0.
  if (NetworkScript::coins < currentPrice) {
    showMessage("You don't have up to " + std::to_string(currentPrice) + " Apples");
    return;
  }
  equippedItem = selectedItem;
  FruitUI::currentSpear = economy::spearPicture(equippedItem);
  // Ownership is stored per look, under "spear7" for number 7, apart from the "currentSpear" entry
  // for the equipped one.
  settings().setInt("spear" + std::to_string(equippedItem), 1);
  settings().setInt("currentSpear", equippedItem);
  logInfo("Spear " + n + " Bought");
  NetworkScript::coins -= currentPrice;
  selectedItemprice->text.clear();
  buyText->text = "EQUIP";
  peachIcon->setPicture(resources().picture("blank"));
  // From here the look counts as owned, so pressing the button again equips it instead of charging
  // a second time.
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

// Moves the carousel one step per call until it reaches its end, so a single press of scrollLeft
// or scrollRight travels the whole way. Steps are 0.05, then 0.01 near the edge: leftwards from
// 0.12 the position goes to about 0.07, 0.02, 0.01 and 0. The flag drops on the call that finds
// the end reached.
void FruitUI::scrollCarousel() {
  auto* scroll = spearView->get<ScrollRect>();
  if (!scroll) {
    return;
  }
  float& p = scroll->horizontalPosition;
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

void FruitUI::setMarketIcons() {
  if (auto* game = Game::instance()) {
    game->setMarketIcons();
  }
}

void FruitUI::giveFreeSpears() {
  std::vector<int> unowned;
  for (int n = 1; n <= 16; ++n) {
    if (!economy::ownsSpear(n)) {
      unowned.push_back(n);
    }
  }
  // An offer needs at least five unowned spears. That also guarantees that the drawing loop below
  // can find three different ones.
  if (unowned.size() <= 4) {
    logInfo("Not up to 3 available spears");
    return;
  }
  // Play stops while the dialog is open; selectSpear sets both flags again once a spear is taken.
  Game::running = false;
  Game::ready = false;
  spears.clear();
  while (spears.size() < 3) {
    const int n = random().range(1, 17);
    const bool free = std::find(unowned.begin(), unowned.end(), n) != unowned.end();
    // A number is drawn again if it is owned or already in the offer.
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
  // The index is a place in the offer, not a spear number. A wrong one changes nothing, so the
  // dialog stays open and play stays stopped.
  if (index < 0 || std::size_t(index) >= spears.size()) {
    logWarning("No free spear is offered at " + std::to_string(index));
    return;
  }
  const int n = spears[std::size_t(index)];
  FruitUI::currentSpear = economy::spearPicture(n);
  equippedItem = n;
  // The spear is stored as owned and equipped just as in buyItem, but no apples are taken.
  settings().setInt("spear" + std::to_string(n), 1);
  settings().setInt("currentSpear", n);
  logInfo("Spear " + std::to_string(n) + " Bought");
  show(freeSpearDialog, false);
  Game::running = true;
  Game::ready = true;
}

} // namespace zv
