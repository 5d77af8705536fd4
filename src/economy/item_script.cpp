// A look of the spear market (ItemScript): its price, owned state and selection.

#include "economy/item_script.h"

#include "economy/economy.h"
#include "economy/market_screen.h"
#include "economy/spin_scripct.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/engine/widgets.h"
#include "platform/settings/settings.h"
#include "play/zolvane_game_code.h"

#include <nlohmann/json.hpp>

namespace zv {

namespace economy {

// Ownership is a setting of 1 under "spear" and the number, written by buyItem and selectSpear.
// Any other value counts as not owned.
bool ownsSpear(int look) {
  return settings().getInt("spear" + std::to_string(look)) == 1;
}

const Picture* spearPicture(int look) {
  return resources().picture("Spears/spear" + std::to_string(look));
}

} // namespace economy

void ItemScript::bind(Binder& b) {
  b.component(image, "image");
  b.component(back, "back");
  b.component(peach, "peach");
  b.component(priceText, "priceText");
}

// Items number themselves by how many are already in spearItems, so the order in which they start
// decides the look they show. The first becomes look 1; the eighth has index 7, look 8 and the
// built-in price 800. The count must be read before the item adds itself.
void ItemScript::start() {
  auto* game = ZolvaneGameCode::instance();
  index = game ? int(game->spearItems.size()) : 0;
  picNum = index + 1;
  price = MarketScreen::spearPrices[std::size_t(index) % MarketScreen::spearPrices.size()];
  blank = resources().picture("blank");
  image->setPicture(economy::spearPicture(picNum));
  priceText->text = std::to_string(price);
  if (game) {
    game->spearItems.push_back(&gameObject());
  }
  // Eight looks to a grid, in two rows of four.
  if (GameObject* grid = gameObject().parent(); grid && !grid->get<LayoutGroup>()) {
    const int cell = index % 8;
    const Vec2 step{grid->size.x / 4, grid->size.y / 2};
    // Offsets run from minus half the grid's size to plus half, and the added 0.5 puts the item in
    // the middle of its cell. Index 13 is cell 5, column 1 of row 1; in a grid of 400 by 200 that
    // gives x -50 and y -50.
    gameObject().setLocalPosition({-grid->size.x / 2 + step.x * (float(cell % 4) + 0.5f),
                                   grid->size.y / 2 - step.y * (float(cell / 4) + 0.5f), 0});
  }
  if (auto* button = gameObject().get<Button>()) {
    button->addListener([this] { selectItem(); });
  }
  peach->setPicture(resources().picture("peach"));
}

// Ownership is read from the settings again on each update, so a look bought through buyItem loses
// its price here without being told.
void ItemScript::update() {
  back->setPicture(MarketScreen::selectedItem == picNum ? resources().picture("highlight") : blank);
  has = settings().getInt("spear" + std::to_string(picNum));
  if (has == 1) {
    priceText->text.clear();
    peach->gameObject().setActive(false);
  }
}

// Leaves hasItem, currentPrice and selectedItem for buyItem. The price is stored only for a look
// not owned, the one case in which buyItem reads it.
void ItemScript::selectItem() {
  if (auto* game = ZolvaneGameCode::instance()) {
    game->playSound(ZolvaneGameCode::Sound::Select);
  }
  has = settings().getInt("spear" + std::to_string(picNum));
  auto* panels = scene().findBehaviour<MarketScreen>();
  if (!panels) {
    return;
  }
  hasItem = has == 1;
  std::string priceLine;
  const Picture* priceIcon = blank;
  if (!hasItem) {
    MarketScreen::currentPrice = price;
    priceLine = std::to_string(price);
    priceIcon = resources().picture("peach");
  }
  if (picNum == MarketScreen::equippedItem) {
    priceLine = "EQUIPPED";
    priceIcon = blank;
  }
  panels->showItemDetail(economy::spearPicture(picNum), priceLine, hasItem ? "EQUIP" : "BUY",
                         priceIcon);
  MarketScreen::selectedItem = picNum;
}

} // namespace zv

namespace zv::economy {

void registerBehaviours(BehaviourRegistry& registry) {
  registry.add<ItemScript>("ItemScript");
  registry.add<SpinScripct>("SpinScripct");
}

void registerDump() {
  // The function reads the class-wide fields when it is called, so a dump shows the values of that
  // moment.
  engine().state().add("SpinScripct", [] {
    return nlohmann::json{{"spins", SpinScripct::spins}, {"maxSpins", SpinScripct::maxSpins}};
  });
  engine().state().add("ItemScript", [] {
    return nlohmann::json{{"hasItem", ItemScript::hasItem}};
  });
}

void resetClassState() {
  SpinScripct::resetClassState();
  ItemScript::hasItem = false;
}

} // namespace zv::economy
