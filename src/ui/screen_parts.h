#pragma once

// What the files of the screen controller share: the headers they use and a few small helpers.
// Only for FruitUI's own files in ui/; nothing else includes it.

#include "backend/network_script.h"
#include "economy/economy.h"
#include "economy/item_script.h"
#include "economy/spin_scripct.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/widgets.h"
#include "platform/settings/settings.h"
#include "play/zolvane_game_code.h"
#include "ui/fruit_ui.h"
#include "ui/strings.h"

#include <string>

namespace zv::screen_parts {

using Game = ZolvaneGameCode;

inline void sound(Game::Sound s) {
  if (auto* game = Game::instance()) {
    game->playSound(s);
  }
}

// Asks the game for a rewarded video that pays `mode` when watched.
inline void requestVideo(Game::RewardMode mode) {
  Game::rewardMode = mode;
  if (auto* game = Game::instance()) {
    game->showRewardAd();
  }
}

} // namespace zv::screen_parts
