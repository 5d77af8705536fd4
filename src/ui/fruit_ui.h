#pragma once

#include "competition/tournament.h"
#include "platform/engine/behaviour.h"

#include <memory>
#include <string>

namespace zv {

class BehaviourRegistry;
class Image;
class Text;
struct Picture;

// The screen controller. So far it holds what a game shows and reads: the
// in-game panels, the tournament result and the account name.
class FruitUI : public Behaviour {
public:
  const char* typeName() const override { return "FruitUI"; }
  void bind(Binder& b) override;
  void start() override;

  // Class-wide screen state.
  static inline std::string userName;
  static inline std::shared_ptr<Tournament> selectedTournament;
  // The equipped spear's picture; none draws the spear's plain colour.
  static inline const Picture* currentSpear = nullptr;

  static void resetClassState();
  static FruitUI* instance();

  // Panels and their widgets.
  GameObject* tutPanel = nullptr;
  GameObject* extraLifePanel = nullptr;
  Text* counterText = nullptr;
  GameObject* resultPanel = nullptr;
  Image* resIcon = nullptr;
  Text* resTournamentName = nullptr;
  Text* resScore = nullptr;
  Text* resGoal = nullptr;
  Text* resResult = nullptr;
  GameObject* MoneyPanel = nullptr;
  GameObject* marketPanel = nullptr;
  GameObject* skipStagePanel = nullptr;
  GameObject* updatePanel = nullptr;
  GameObject* listPanel = nullptr;
  Text* listHead = nullptr;
  Text* listHeadb = nullptr;

  // Tournament result panel.
  void showResults();
  void closeResult();
  // The game-over offer button.
  void actionButton();

  static void showMessage(const std::string& message);
  void playButtonSound();
  void checkForUpdates();
  void openLeaderboard();
  void showratePanel2();
  void getCoinReward();
  void getExtraLife();
  void giveFreeSpears();
  void setupTournamentLeaderboard();

private:
  GameObject* resClose = nullptr;
  GameObject* extraLifeButton = nullptr;
};

namespace ui {
void registerBehaviours(BehaviourRegistry& registry);
} // namespace ui

} // namespace zv
