#pragma once

// The layout pass of UI widgets.

#include <vector>

namespace zv {

class GameObject;

// How far the content of scroll view `view` can travel, in the view's own units: what is longer
// than the view; 0 when it all fits.
float scrollTravel(const GameObject& view);

// Places the shown children of every layout group (stacked from the group's
// top or left edge, inside its padding) and moves the content of every
// scroll view to its scroll position. Runs once a frame, after
// the game's updates, so what is drawn and hit-tested agrees.
class Layout {
public:
  void apply(GameObject& root);

private:
  // The objects with a layout group or a scroll view, in scene order; found
  // again only when the scene's structure changes.
  std::vector<GameObject*> nodes_;
  unsigned version_ = 0;
  bool known_ = false;
};

} // namespace zv
