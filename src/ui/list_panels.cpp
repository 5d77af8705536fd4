// The leaderboard's layout for the screen; its views are in leaderboard_panels, the tournaments
// in tournament_panels, the invites in invite_panels.

#include "ui/screen_parts.h"

#include <algorithm>

namespace zv {

using namespace screen_parts;

namespace {

// On the panel's 1280-unit reference height: from the top edge to the bottom of the view
// buttons' row, and from the bottom edge to the top of CLOSE and SHARE. Both rows keep to their
// edge, so the list takes what a taller or shorter screen gives between them.
constexpr float kUnderTopRow = 315;
constexpr float kOverBottomRow = 90;
constexpr float kGap = 30;
// The list's width, and its rows' margin inside it.
constexpr float kListWidth = 640;
constexpr float kInset = 10;

// Every frame while the panel shows: only a real change moves the object.
void place(GameObject* o, Vec2 at, Vec2 size) {
  const Vec3 now = o->localPosition();
  if (now.x != at.x || now.y != at.y) {
    o->setLocalPosition({at.x, at.y, now.z});
  }
  o->size = size;
  o->offsetMin = {};
  o->offsetMax = {};
}

} // namespace

void FruitUI::layoutLeaderboard() {
  GameObject* panel = leaderboardPanel;
  const float scale = panel->localScale().y;
  if (scale <= 0) {
    return;
  }
  // The panel covers the screen; the list is the centred column between the two rows.
  panel->offsetMin = {};
  panel->offsetMax = {};
  const float half = float(screenHeight()) / scale / 2;
  const float top = half - kUnderTopRow - kGap;
  const float bottom = -half + kOverBottomRow + kGap;
  const float height = std::max(0.0f, top - bottom);
  place(leaderboard, {0, (top + bottom) / 2}, {kListWidth, height});
  const Vec2 view{kListWidth - 2 * kInset, std::max(0.0f, height - 2 * kInset)};
  place(listScroll, {0, 0}, view);
  listView->size = view;
}

} // namespace zv
