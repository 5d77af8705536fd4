#pragma once

// Input as the game sees it: the first touch with its phase, and the back key; a modal panel
// takes both from what lies under it.

#include "platform/engine/math.h"

#include <optional>

namespace zv {

class GameObject;
class Scene;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  TouchPhase phase = TouchPhase::Began;
  Vec2 position;
};

// The first touch and the back key. The window and the script driver feed
// it between frames; phases move on at the start of each frame, so a touch
// that begins is seen as Began in exactly one frame. While a modal panel
// shows, the touch reaches only what is inside it or drawn over it.
class Input {
public:
  // The touch as the game under every panel sees it: none while a modal panel shows.
  int touchCount() const;
  // The touch as `reader` sees it: none while it lies under the top modal panel.
  int touchCount(const GameObject& reader) const;
  // The first touch; only valid while touchCount() > 0.
  const Touch& touch() const { return *touch_; }
  // The back key this frame, unless the top modal panel took it.
  bool backPressed() const { return back_; }
  // The engine gives the back key to the top modal panel instead of the game.
  void takeBack() { back_ = false; }
  // Where the modal panels are looked up; none: every touch reaches everyone.
  void setScene(const Scene* scene) { scene_ = scene; }

  void touchDown(Vec2 position);
  void touchMove(Vec2 position);
  void touchUp();
  void pressBack() { backQueued_ = true; }

  // Called by the engine at the start of a frame.
  void beginFrame();

private:
  const Scene* scene_ = nullptr;
  std::optional<Touch> touch_;
  std::optional<Touch> next_;
  bool downQueued_ = false;
  bool upQueued_ = false;
  bool back_ = false;
  bool backQueued_ = false;
};

} // namespace zv
