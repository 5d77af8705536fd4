#pragma once

// MarketScreen: what the market, the wheel and the wallet put on the screen, and the market's
// class-wide fields the screen controller shares with them.

#include <array>
#include <string>

namespace zv {

struct Picture;

// The screen as the market's items, the wheel and the game's rewards see it.
// The screen controller implements it and inherits the fields under these
// names; they live here because the market's items read and write them too.
class MarketScreen {
public:
  virtual ~MarketScreen() = default;

  static constexpr std::array<int, 24> kSpearPrices = {
      300,  300,  300,  300,  500,  500,  500,  800,  1000, 1000, 1000, 1000,
      1200, 1200, 1200, 1500, 1800, 1800, 1800, 2000, 2000, 2000, 2000, 2500};
  static inline std::array<int, 24> spearPrices = kSpearPrices;
  static inline int equippedItem = 1;
  static inline int selectedItem = 0;
  static inline int currentPrice = 0;

  // A short notice, also logged.
  virtual void showNotice(const std::string& text) = 0;
  // Award notices: coins and green apples are paid when their panel closes.
  virtual void openAwardPanel(int amount) = 0;
  virtual void openGreenAwardPanel(int amount) = 0;

  virtual bool marketShowing() const = 0;
  // Shows the market on its first tier.
  virtual void openMarket() = 0;
  virtual void hideMarket() = 0;
  // The share and rate offers on the market's page, each until its bonus is used.
  virtual void showBonusOffers() = 0;
  // The detail of the look picked in the grid: its picture, the price line,
  // the buy button's label and the icon beside the price.
  virtual void showItemDetail(const Picture* look, const std::string& price,
                              const std::string& action, const Picture* priceIcon) = 0;
};

} // namespace zv
