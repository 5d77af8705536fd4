#pragma once

// StageDots: the row of stage dots under the stage line, the boss stage marked at its end.

#include "platform/engine/behaviour.h"
#include "play/zolvane_game_code.h"

#include <vector>

namespace zv {

// Where a game stands between two bosses: the stages before the next boss and the one played
// now (`current` == `stages` during the boss fight). No row (`stages` 0) for the kinds of game
// without bosses.
struct StageRow {
  int stages = 0;
  int current = 0;
};
StageRow stageRow(ZolvaneGameCode::GameType type, int stage, bool bossFight);

// Shows the row for the running game on its child dots: played stages filled, the current one
// large, the rest faint, the last dot the boss.
class StageDots : public Behaviour {
public:
  const char* typeName() const override { return "StageDots"; }
  void start() override;
  void update() override;

private:
  std::vector<GameObject*> dots_;
};

} // namespace zv
