// FruitUI's side of GameScreen and MarketScreen: the panels the game, the spears, the market's
// items and the wheel open and read.

#include "ui/language_table.h"
#include "ui/screen_parts.h"

namespace zv {

// Writes the count before the panel is shown, so the player never sees an old number.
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

// One of the three panels is enough to hold the spears; the revive offer and the throw hint are
// not among them.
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

// While hasShared or hasRated is false, its line reads "+300" beside an icon; afterwards the icon
// goes and the label in the current language takes over. It has to run again after either flag or
// currency changes.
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

// Lays the card's active children out from the top down and sizes the card to fit. A 60 high title
// over an 80 high button gives 45 + 60 + 36 + 80 + 45 = 266; their centres land at 58 and -48.
void FruitUI::fitGameOverCard() {
  GameObject* card = gameOverCard_;
  // Room above the first line and below the last button.
  constexpr float kEdge = 45;
  // Between lines, before the first button and between buttons.
  auto gap = [](const GameObject& above, const GameObject& below) {
    if (!below.get<Button>()) {
      return 10.0f;
    }
    return above.get<Button>() ? 16.0f : 36.0f;
  };
  std::vector<GameObject*> shown;
  float height = 2 * kEdge;
  for (auto& c : card->children()) {
    if (c->activeSelf()) {
      // Both passes must use the same scaled heights and gaps, or the last item would miss the
      // bottom edge.
      height += (shown.empty() ? 0 : gap(*shown.back(), *c)) + c->size.y * c->localScale().y;
      shown.push_back(c.get());
    }
  }
  card->size.y = height;
  float cursor = height / 2 - kEdge;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    GameObject* c = shown[i];
    const float h = c->size.y * c->localScale().y;
    cursor -= i > 0 ? gap(*shown[i - 1], *c) : 0;
    const Vec3 at = c->localPosition();
    // Writes only when the place differs, so a repeated fit leaves settled children alone. x is
    // forced to 0 and z is kept.
    if (at.x != 0 || at.y != cursor - h / 2) {
      c->setLocalPosition({0, cursor - h / 2, at.z});
    }
    cursor -= h;
  }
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
    // An inactive mark takes no room in fitGameOverCard, so if it sits directly on that card, the
    // fit has to follow this call.
    mark->setActive(newBest);
  }
}

} // namespace zv
