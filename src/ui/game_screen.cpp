// FruitUI's side of GameScreen and MarketScreen: the panels the game, the spears, the market's
// items and the wheel open and read.

#include "ui/language_table.h"
#include "ui/screen_parts.h"

namespace zv {

void FruitUI::showReviveOffer(int counter) {
  counterText->text = std::to_string(counter);
  extraLifePanel->setActive(true);
}

void FruitUI::setReviveCounter(int counter) {
  setText(counterText, std::to_string(counter));
}

bool FruitUI::reviveOfferShowing() const {
  return extraLifePanel->activeInHierarchy();
}

void FruitUI::hideReviveOffer() {
  show(extraLifePanel, false);
}

void FruitUI::showThrowHint(bool shown) {
  show(tutPanel, shown);
}

bool FruitUI::holdsThrows() const {
  return showing(marketPanel) || showing(skipStagePanel) || showing(updatePanel);
}

void FruitUI::playCashPickUp() {
  playAnim(MoneyPanel, "money_anim");
}

bool FruitUI::marketShowing() const {
  return marketPanel->activeInHierarchy();
}

void FruitUI::openMarket() {
  show(marketPanel, true);
  show(marketPanel2, true);
  setupMarket(1);
}

void FruitUI::hideMarket() {
  show(marketPanel, false);
  show(marketPanel2, false);
}

void FruitUI::showBonusOffers() {
  setText(shrText, hasShared ? ui::translated("SHARE", "english", currency) : "+300");
  show(shrIco, !hasShared);
  setText(rtText, hasRated ? ui::translated("RATE", "english", currency) : "+300");
  show(rtIco, !hasRated);
}

void FruitUI::showItemDetail(const Picture* look, const std::string& price,
                             const std::string& action, const Picture* priceIcon) {
  selectedItemprice->text = price;
  buyText->text = action;
  peachIcon->setPicture(priceIcon);
  selectedItemImage->setPicture(look);
}

} // namespace zv
