// The leaderboard's layout for the screen; its views are in leaderboard_panels, the tournaments
// in tournament_panels, the invites in invite_panels.

#include "ui/screen_parts.h"

namespace zv {

using namespace screen_parts;

void FruitUI::layoutLeaderboard() {
  const float h = float(screenHeight());
  const float w = float(screenWidth());
  const bool small = h < 1280;
  const float B = small ? -800.0f : -1280.0f;
  const float a = small ? 100.0f : 105.0f;
  const float t = small ? 264.0f : 190.0f;
  const float m = (h + B) / 2;
  leaderboard->offsetMin = {leaderboard->offsetMin.x, m + a};
  leaderboard->offsetMax = {m + a, -(m + t)};
  GameObject* panel = leaderboardPanel;
  if (w >= 700) {
    panel->offsetMin = {panel->offsetMin.x, 90};
    panel->offsetMax = {panel->offsetMax.x, 80};
  } else {
    const float s = (w - 720) / 2 + 30;
    panel->offsetMin = {s, (h - 1280) / 2 + 52};
    panel->offsetMax = {-s, -((h - 1280) / 2 - 42)};
  }
}

} // namespace zv
