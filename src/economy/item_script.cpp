#include "economy/item_script.h"

#include "economy/economy.h"
#include "economy/economy_panels.h"
#include "economy/spin_scripct.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/engine/widgets.h"
#include "platform/settings/settings.h"
#include "play/zolvane_game_code.h"

namespace zv {

namespace economy {

bool ownsSpear(int look) {
  return settings().getInt("spear" + std::to_string(look)) == 1;
}

const Picture* spearPicture(int look) {
  return resources().picture("Spears/spear" + std::to_string(look));
}

} // namespace economy

using economy::EconomyPanels;

void ItemScript::bind(Binder& b) {
  b.component(image, "image");
  b.component(back, "back");
  b.component(peach, "peach");
  b.component(priceText, "priceText");
}

void ItemScript::start() {
  auto* game = ZolvaneGameCode::instance();
  index = game ? int(game->spearItems.size()) : 0;
  picNum = index + 1;
  price = EconomyPanels::spearPrices[std::size_t(index) % EconomyPanels::spearPrices.size()];
  blank = resources().picture("blank");
  image->setPicture(economy::spearPicture(picNum));
  priceText->text = std::to_string(price);
  if (game) {
    game->spearItems.push_back(&gameObject());
  }
  if (auto* button = gameObject().get<Button>()) {
    button->addListener([this] { selectItem(); });
  }
  peach->setPicture(resources().picture("peach"));
}

void ItemScript::update() {
  back->setPicture(EconomyPanels::selectedItem == picNum ? resources().picture("highlight")
                                                         : blank);
  has = settings().getInt("spear" + std::to_string(picNum));
  if (has == 1) {
    priceText->text.clear();
    peach->gameObject().setActive(false);
  }
}

void ItemScript::selectItem() {
  if (auto* game = ZolvaneGameCode::instance()) {
    game->playSound(ZolvaneGameCode::Sound::Select);
  }
  has = settings().getInt("spear" + std::to_string(picNum));
  auto* panels = EconomyPanels::current();
  if (!panels) {
    return;
  }
  if (has == 1) {
    hasItem = true;
    panels->selectedItemprice->text.clear();
    panels->buyText->text = "EQUIP";
    panels->peachIcon->setPicture(blank);
  } else {
    hasItem = false;
    EconomyPanels::currentPrice = price;
    panels->selectedItemprice->text = std::to_string(price);
    panels->buyText->text = "BUY";
    panels->peachIcon->setPicture(resources().picture("peach"));
  }
  if (picNum == EconomyPanels::equippedItem) {
    panels->selectedItemprice->text = "EQUIPPED";
    panels->peachIcon->setPicture(blank);
  }
  panels->selectedItemImage->setPicture(economy::spearPicture(picNum));
  EconomyPanels::selectedItem = picNum;
}

} // namespace zv

namespace zv::economy {

void registerBehaviours(BehaviourRegistry& registry) {
  registry.add<ItemScript>("ItemScript");
  registry.add<SpinScripct>("SpinScripct");
}

} // namespace zv::economy
