#pragma once

// What the leaderboard uploads read of the game just played: owned by the back end, which merges
// it; the game reads and writes it under its own names.

#include "competition/tournament.h"

#include <memory>

namespace zv::backend {

// ZolvaneGameCode::score, ZolvaneGameCode::todaysScore and GameScreen::selectedTournament are
// references to these.
struct PlayState {
  static inline int score = 0;
  // The score last merged into today's high-score list; only that merge sets it.
  static inline int todaysScore = 0;
  // The tournament being played, none in a single-player game.
  static inline std::shared_ptr<Tournament> selectedTournament;
};

} // namespace zv::backend
