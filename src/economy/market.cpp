// The game controller's side of the spear market: opening and closing it,
// the look items it lists, the share and rate offers on its page.

#include "play/game_parts.h"

namespace zv {

using namespace game_parts;

void ZolvaneGameCode::goToMarket() {
  playSound(Sound::Button);
  auto* p = screen();
  if (!p || p->marketPanel->activeInHierarchy()) {
    return;
  }
  show(p->marketPanel, true);
  show(p->marketPanel2, true);
  p->setupMarket(1);
  setMarketIcons();
}

void ZolvaneGameCode::closeMarket() {
  playSound(Sound::Button);
  if (auto* p = screen()) {
    show(p->marketPanel, false);
    show(p->marketPanel2, false);
  }
}

void ZolvaneGameCode::resetMarket() {
  destroyAll(spearItems);
}

void ZolvaneGameCode::setMarketIcons() {
  auto* p = screen();
  if (!p) {
    return;
  }
  using P = FruitUI;
  setText(p->shrText, P::hasShared ? "SHARE" : "+300");
  show(p->shrIco, !P::hasShared);
  setText(p->rtText, P::hasRated ? "RATE" : "+300");
  show(p->rtIco, !P::hasRated);
}

} // namespace zv
