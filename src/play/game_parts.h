#pragma once

// What the files of the game controller share: the headers they use and a few small helpers.
// Only for ZolvaneGameCode's own files (play/, economy/, ads/) and SpearPhysics; nothing else
// includes it.

#include "backend/network_script.h"
#include "economy/daily_reward.h"
#include "economy/economy.h"
#include "economy/market_screen.h"
#include "economy/spin_scripct.h"
#include "platform/ads/ad_service.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/widgets.h"
#include "platform/services/game_services.h"
#include "platform/services/survey_service.h"
#include "platform/settings/settings.h"
#include "platform/share/share_sheet.h"
#include "play/game_screen.h"
#include "play/spear_physics.h"
#include "play/zolvane_game_code.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zv::game_parts {

// Fixed-step times are sums of 0.02 s kept as floats; a hair of slack keeps
// "at least half a second" from slipping a step.
inline bool elapsed(float since, float seconds) {
  return float(zv::time()) - since + 1e-4f >= seconds;
}

// Whole numbers from `lo` to `hi`, both included.
inline int between(int lo, int hi) {
  return random().range(lo, hi + 1);
}

inline void addOnce(std::vector<GameObject*>& list, GameObject* obj) {
  if (std::find(list.begin(), list.end(), obj) == list.end()) {
    list.push_back(obj);
  }
}

inline void removeFrom(std::vector<GameObject*>& list, GameObject* obj) {
  list.erase(std::remove(list.begin(), list.end(), obj), list.end());
}

inline void destroyAll(std::vector<GameObject*>& list) {
  for (GameObject* o : list) {
    scene().destroy(o);
  }
  list.clear();
}

// The tournament being played; a game of a tournament type without one plays
// an empty one rather than stop.
inline std::shared_ptr<Tournament> tournament() {
  if (!GameScreen::selectedTournament) {
    logWarning("A tournament game without a selected tournament");
    GameScreen::selectedTournament = std::make_shared<Tournament>();
  }
  return GameScreen::selectedTournament;
}

inline const GameServices& handedOver() {
  return engine().services();
}

inline AdService* adService() {
  return handedOver().ads;
}

inline SurveyService* surveyService() {
  return handedOver().surveys;
}

// The screen, as the game and the market see it; nullptr in a scene without one.
inline GameScreen* screen() {
  return scene().findBehaviour<GameScreen>();
}

inline MarketScreen* marketScreen() {
  return scene().findBehaviour<MarketScreen>();
}

inline void notice(const std::string& text) {
  if (auto* s = screen()) {
    s->showNotice(text);
  }
}

} // namespace zv::game_parts
