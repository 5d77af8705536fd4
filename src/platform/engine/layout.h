#pragma once

namespace zv {

class GameObject;

// Places the shown children of every layout group (stacked from the group's
// top or left edge, inside its padding) and moves the content of every
// horizontal scroll view to its scroll position. Runs once a frame, after
// the game's updates, so what is drawn and hit-tested agrees.
void applyLayout(GameObject& root);

} // namespace zv
