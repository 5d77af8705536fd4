#pragma once

// Input as the game sees it: the first touch with its phase, and the back key.

#include "platform/engine/math.h"

#include <optional>

namespace zv {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  TouchPhase phase = TouchPhase::Began;
  Vec2 position;
};

// The first touch and the back key. The window and the script driver feed
// it between frames; phases move on at the start of each frame, so a touch
// that begins is seen as Began in exactly one frame.
class Input {
public:
  int touchCount() const { return touch_ ? 1 : 0; }
  // The first touch; only valid while touchCount() > 0.
  const Touch& touch() const { return *touch_; }
  bool backPressed() const { return back_; }

  void touchDown(Vec2 position);
  void touchMove(Vec2 position);
  void touchUp();
  void pressBack() { backQueued_ = true; }

  // Called by the engine at the start of a frame.
  void beginFrame();

private:
  std::optional<Touch> touch_;
  std::optional<Touch> next_;
  bool downQueued_ = false;
  bool upQueued_ = false;
  bool back_ = false;
  bool backQueued_ = false;
};

} // namespace zv
