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

void FruitUI::showGameOverBest(int best, bool newBest) {
  const ui::CardTexts& words = ui::cardTexts(currency);
  GameObject* card = scene().findAny("gameOverCard");
  if (!card) {
    return;
  }
  if (GameObject* title = card->findChild("gameOverTitle")) {
    setText(title->get<Text>(), words.gameOver);
  }
  if (GameObject* line = card->findChild("bestText2")) {
    setText(line->get<Text>(), std::string(words.best) + " " + std::to_string(best));
  }
  if (GameObject* mark = card->findChild("newBestMark")) {
    setText(mark->get<Text>(), words.newBest);
    mark->setActive(newBest);
  }
}

} // namespace zv
