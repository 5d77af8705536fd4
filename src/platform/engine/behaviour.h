#pragma once

// Behaviour, the base of every game component, and the binder that ties its references to
// scene objects by name.

#include "platform/engine/object.h"
#include "platform/engine/routine.h"

#include <functional>
#include <string>
#include <vector>

namespace zv {

class Binder;

// Game logic attached to an object. The engine calls the hooks; all of them
// run on the main thread, never inside a physics step.
class Behaviour : public Component {
public:
  // The class name the scene files use for this behaviour.
  virtual const char* typeName() const = 0;
  // Resolves the references the behaviour needs by name; a missing name is a
  // load error that names it.
  virtual void bind(Binder&) {}
  virtual void start() {}
  virtual void update() {}
  virtual void fixedUpdate() {}
  virtual void onTriggerEnter(GameObject& /*other*/) {}
  virtual void onCollisionEnter(GameObject& /*other*/) {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void onFocus(bool /*focused*/) {}
  // The screen was resized from the size given to the engine's new one (Engine::resize).
  virtual void onResize(int /*oldWidth*/, int /*oldHeight*/) {}
  virtual void onDestroy() {}

  std::unique_ptr<Component> clone() const override;
  Behaviour* asBehaviour() override { return this; }

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // Enabled and on an active object that is part of the live scene.
  bool isLive() const;
  bool started() const { return started_; }

  // Runs the routine at once up to its first wait; it then goes on from the
  // frame loop while the object stays active.
  void startRoutine(Routine routine);
  void stopRoutines();
  // Calls `fn` after `seconds` of game time, from the frame loop.
  void invoke(double seconds, std::function<void()> fn);
  void cancelInvokes();

private:
  friend class Engine;
  struct Delayed {
    double at;
    std::function<void()> fn;
  };
  bool enabled_ = true;
  bool started_ = false;
  std::vector<Routine> routines_;
  std::vector<Delayed> delayed_;
};

} // namespace zv
