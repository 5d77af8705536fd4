// The first touch and the back key, fed by the window or a script, and kept from what lies
// under a modal panel.

#include "platform/engine/input.h"

#include "platform/engine/scene.h"

namespace zv {

int Input::touchCount() const {
  if (!touch_ || (scene_ && scene_->topModal())) {
    return 0;
  }
  return 1;
}

int Input::touchCount(const GameObject& reader) const {
  if (!touch_ || (scene_ && scene_->modalOver(reader))) {
    return 0;
  }
  return 1;
}

void Input::touchDown(Vec2 position) {
  next_ = Touch{TouchPhase::Began, position};
  downQueued_ = true;
  upQueued_ = false;
}

void Input::touchMove(Vec2 position) {
  if (next_) {
    next_->position = position;
  }
}

void Input::touchUp() {
  upQueued_ = true;
}

void Input::beginFrame() {
  back_ = backQueued_;
  backQueued_ = false;
  if (touch_ && (touch_->phase == TouchPhase::Ended || touch_->phase == TouchPhase::Canceled)) {
    touch_.reset();
  }
  if (downQueued_) {
    // A touch that begins is Began for one frame, even if it already ended.
    touch_ = Touch{TouchPhase::Began, next_->position};
    downQueued_ = false;
    return;
  }
  if (!touch_) {
    return;
  }
  if (upQueued_) {
    touch_->phase = TouchPhase::Ended;
    touch_->position = next_ ? next_->position : touch_->position;
    next_.reset();
    upQueued_ = false;
    return;
  }
  const Vec2 now = next_ ? next_->position : touch_->position;
  touch_->phase = now == touch_->position ? TouchPhase::Stationary : TouchPhase::Moved;
  touch_->position = now;
}

} // namespace zv
