#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace zv {

class Binder;
class GameObject;
class Image;
class ScrollRect;
class Text;

namespace economy {

// The screen controller's economy half: the award notices, the wheel's
// panels, the market and the rewarded offers. The screen controller is one of
// these, so the handlers and fields are its own; the code lives with the
// economy it runs.
class EconomyPanels {
public:
  EconomyPanels() = default;
  virtual ~EconomyPanels();
  EconomyPanels(const EconomyPanels&) = delete;
  EconomyPanels& operator=(const EconomyPanels&) = delete;

  // The one that has started, or nullptr.
  static EconomyPanels* current();

  // Class-wide screen state.
  static inline int award = 0;
  static constexpr std::array<int, 24> spearPrices = {
      300,  300,  300,  300,  500,  500,  500,  800,  1000, 1000, 1000, 1000,
      1200, 1200, 1200, 1500, 1800, 1800, 1800, 2000, 2000, 2000, 2000, 2500};
  static inline int equippedItem = 1;
  static inline int selectedItem = 0;
  static inline int currentPrice = 0;
  static inline int Tier = 0;
  static inline bool scrollingLeft = false;
  static inline bool scrollingRight = false;
  static inline bool hasRated = false;
  static inline bool hasShared = false;

  static void resetEconomyState();

  // The three looks of the free-spear offer.
  std::vector<int> spears;

  // Award notices.
  GameObject* awardPanel = nullptr;
  Text* awardText = nullptr;
  GameObject* greenAwardPanel = nullptr;
  Text* greenAwardText = nullptr;
  GameObject* cashPanel = nullptr;
  Text* infoText = nullptr;
  Text* cashText = nullptr;
  // The wheel.
  GameObject* spinPanel = nullptr;
  GameObject* freeSpinDialog = nullptr;
  // The market.
  GameObject* marketPanel = nullptr;
  GameObject* marketPanel2 = nullptr;
  GameObject* gridViewChild = nullptr;
  GameObject* spearView = nullptr;
  Image* selectedItemImage = nullptr;
  Text* selectedItemprice = nullptr;
  Image* peachIcon = nullptr;
  Text* buyText = nullptr;
  Text* shrText = nullptr;
  Text* rtText = nullptr;
  GameObject* shrIco = nullptr;
  GameObject* rtIco = nullptr;
  // Rewarded offers.
  GameObject* skipStagePanel = nullptr;
  GameObject* extraLifePanel = nullptr;
  GameObject* freeSpearDialog = nullptr;
  Image* freeSpear1 = nullptr;
  Image* freeSpear2 = nullptr;
  Image* freeSpear3 = nullptr;
  GameObject* freeCashPanel = nullptr;
  Text* earnText = nullptr;
  GameObject* greenRewardButton = nullptr;

  // Resolves the panels by name; the screen controller's bind calls it.
  void bindEconomy(Binder& b);
  // Wires the panels' buttons; the screen controller's start calls it.
  void startEconomy();

  // Award notices: an award is paid when its panel closes.
  void openAwardPanel(int amount);
  void closeAwardPanel();
  void openGreenAwardPanel(int amount);
  void closeGreenAwardPanel();
  void showFunds(const std::string& message);
  void closeCashPanel();

  // The wheel's panels.
  void openSpinPanel();
  void closeSpinPanel();
  void openFreeSpinDialog();
  void closeFreeSpinDialog();

  // The market.
  void setupMarket(int tier);
  void buyItem();
  void scrollLeft();
  void scrollRight();
  // Moves the carousel while an arrow's flag is set; every frame.
  void scrollCarousel();

  // Rewarded offers.
  void getCoinReward();
  void getGreenAppleReward();
  void getExtraLife();
  void skipStage();
  void closeSkipStagePanel();
  void skipStageAd();
  void skipStageCoin();
  void giveFreeSpears();
  void selectSpear(int index);
  void openFreeCashPanel();
  void closeFreeCashPanel();

private:
  std::vector<std::pair<GameObject*, std::function<void()>>> buttons_;
};

} // namespace economy
} // namespace zv
