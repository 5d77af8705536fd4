#pragma once

// GameScreen: what the game controller and the spears put on the screen, and the class-wide
// fields the screen controller shares with them.

#include "backend/identity.h"
#include "backend/play_state.h"
#include "competition/tournament.h"

#include <memory>
#include <string>

namespace zv {

struct Picture;

// The screen as the game sees it. The screen controller implements it; the
// game finds it among the scene's behaviours, so play needs nothing from the
// layer above it. The fields are the screen controller's own (it inherits
// them under these names); they live here because the game reads and writes
// them too.
class GameScreen {
public:
  virtual ~GameScreen() = default;

  // The signed-in player's name, "" for a guest; the back end's, which signs in.
  static constexpr std::string& userName = backend::Identity::userName;
  // The tournament being played, none in a single-player game; the back end's, whose uploads
  // read it.
  static constexpr std::shared_ptr<Tournament>& selectedTournament =
      backend::PlayState::selectedTournament;
  // The equipped spear's picture; none draws the spear's plain colour.
  static inline const Picture* currentSpear = nullptr;

  // A short notice, also logged.
  virtual void showNotice(const std::string& text) = 0;

  // The revive offer after a clash, with its countdown.
  virtual void showReviveOffer(int counter) = 0;
  virtual void setReviveCounter(int counter) = 0;
  virtual bool reviveOfferShowing() const = 0;
  virtual void hideReviveOffer() = 0;
  // The first game's "tap to throw" hint.
  virtual void showThrowHint(bool shown) = 0;
  // A panel over the game takes the touches: no spear is thrown.
  virtual bool holdsThrows() const = 0;
  // The cash token picked up in play.
  virtual void playCashPickUp() = 0;

  // A tournament game's result panel.
  virtual void showResults() = 0;
  // The game-over offer button.
  virtual void actionButton() = 0;
  // The rate offer after a game, unless the rate bonus is used.
  virtual void showratePanel2() = 0;
  // Three looks not owned yet, offered after a boss.
  virtual void giveFreeSpears() = 0;
  virtual void openLeaderboard() = 0;
  virtual void closeLeaderboardShareDialog() = 0;
  virtual void checkForUpdates() = 0;

  // ui/game_screen.cpp: the game-over card's best score, marked when this game beat it.
  virtual void showGameOverBest(int best, bool newBest) = 0;

  // ui/survey_panels.cpp: the prompt that surveys are available, and the warning before one
  // (in the player's language).
  virtual void showSurveyDialog(bool shown) = 0;
  virtual void showPreSurveyDialog(bool shown) = 0;
};

} // namespace zv
