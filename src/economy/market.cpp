// The game controller's side of the spear market: opening and closing it,
// the look items it lists, the share and rate offers on its page.

#include "play/game_parts.h"

namespace zv {

using namespace game_parts;

void ZolvaneGameCode::goToMarket() {
  playSound(Sound::Button);
  auto* p = marketScreen();
  if (!p || p->marketShowing()) {
    return;
  }
  p->openMarket();
  setMarketIcons();
}

void ZolvaneGameCode::closeMarket() {
  playSound(Sound::Button);
  if (auto* p = marketScreen()) {
    p->hideMarket();
  }
}

void ZolvaneGameCode::resetMarket() {
  destroyAll(spearItems);
}

void ZolvaneGameCode::setMarketIcons() {
  if (auto* p = marketScreen()) {
    p->showBonusOffers();
  }
}

} // namespace zv
