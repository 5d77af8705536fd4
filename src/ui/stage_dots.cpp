// The stage dots: which stages of the fruit are played and how far the boss is.

#include "ui/stage_dots.h"

#include "platform/engine/engine.h"
#include "platform/engine/widgets.h"

#include <algorithm>

namespace zv {
namespace {

constexpr float kSpacing = 34;
constexpr float kDot = 22;
constexpr float kCurrentDot = 30;
constexpr float kBoss = 34;
constexpr float kCurrentBoss = 42;

} // namespace

StageRow stageRow(ZolvaneGameCode::GameType type, int stage, bool bossFight) {
  using T = ZolvaneGameCode::GameType;
  // The stage a boss comes after, as the game advances: every 5 stages up to 10, then every 10
  // in an endless game; every 8 in a "top" tournament.
  int first = 1;
  int last = 0;
  if (type == T::Normal) {
    if (stage < 5) {
      last = 4;
    } else if (stage < 10) {
      first = 5;
      last = 9;
    } else {
      first = stage / 10 * 10;
      last = first + 9;
    }
  } else if (type == T::Top) {
    if (stage < 8) {
      last = 7;
    } else {
      first = stage / 8 * 8;
      last = first + 7;
    }
  } else {
    return {};
  }
  const int stages = last - first + 1;
  return {stages, bossFight ? stages : std::clamp(stage - first, 0, stages - 1)};
}

void StageDots::start() {
  dots_.clear();
  for (auto& c : gameObject().children()) {
    dots_.push_back(c.get());
  }
}

void StageDots::update() {
  using G = ZolvaneGameCode;
  const StageRow row = stageRow(G::gameType, G::stage, G::bossFight);
  const int count = row.stages > 0 ? std::min(row.stages + 1, int(dots_.size())) : 0;
  const float left = -kSpacing * float(count - 1) / 2;
  for (int i = 0; i < int(dots_.size()); ++i) {
    GameObject* dot = dots_[std::size_t(i)];
    dot->setActive(i < count);
    if (i >= count) {
      continue;
    }
    const bool boss = i == count - 1;
    const bool current = i == row.current;
    const float size = boss ? (current ? kCurrentBoss : kBoss) : (current ? kCurrentDot : kDot);
    dot->size = {size, size};
    dot->setLocalPosition({left + kSpacing * float(i), 0, 0});
    if (auto* image = dot->get<Image>()) {
      image->picture = boss ? "ui/boss_dot" : "ui/dot";
      image->color = i < row.current ? Color{1, 0.8f, 0.25f, 1}
                     : current       ? Color{1, 1, 1, 1}
                                     : Color{1, 1, 1, boss ? 0.55f : 0.3f};
    }
  }
}

} // namespace zv
