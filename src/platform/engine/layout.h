#pragma once

// The layout pass of UI widgets.

#include "platform/engine/math.h"

#include <vector>

namespace zv {

class Anchor;
class GameObject;

// The screen the scene is laid out on.
constexpr float kLayoutWidth = 720;
constexpr float kLayoutHeight = 1280;

// How much the scene's panels are scaled on a screen of this size: as large as they fit both
// ways, so a tall phone does not push them off its sides nor a landscape window off its top.
float uiScale(int screenWidth, int screenHeight);
// The same for the running engine's screen.
float uiScale();

// How far the content of scroll view `view` can travel, in the view's own units: what is longer
// than the view; 0 when it all fits.
float scrollTravel(const GameObject& view);

// Sizes the full-screen panels to the screen and keeps anchored objects at their edges, places
// the shown children of every layout group (stacked from the group's top or left edge, inside
// its padding) and moves the content of every scroll view to its scroll position. Runs once a
// frame, after the game's updates, so what is drawn and hit-tested agrees.
class Layout {
public:
  void apply(GameObject& root, Vec2 screen);
  // Puts every anchored object back where it sat when the layout first saw it and forgets
  // that, so the next pass takes the scene as it then stands: for a new screen size.
  void forget(GameObject& root);

private:
  static void anchor(GameObject& o, Anchor& a, Vec2 screen);
  // The objects with an anchor, a layout group or a scroll view, in scene order; found
  // again only when the scene's structure changes.
  std::vector<GameObject*> nodes_;
  unsigned version_ = 0;
  bool known_ = false;
};

} // namespace zv
