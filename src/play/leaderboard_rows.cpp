// The leaderboard and list rows the game keeps: the screen places them, every list set-up
// clears them.

#include "play/zolvane_game_code.h"

#include "platform/engine/engine.h"
#include "platform/engine/scene.h"

namespace zv {

void ZolvaneGameCode::resetLeaderboard() {
  for (GameObject* row : leaderboardItems) {
    scene().destroy(row);
  }
  leaderboardItems.clear();
}

void ZolvaneGameCode::resetList() {
  for (GameObject* row : transactionItems) {
    scene().destroy(row);
  }
  transactionItems.clear();
  for (GameObject* row : listItems) {
    scene().destroy(row);
  }
  listItems.clear();
}

void ZolvaneGameCode::resetInviteList() {
  for (GameObject* row : inviteItems) {
    scene().destroy(row);
  }
  inviteItems.clear();
}

} // namespace zv
