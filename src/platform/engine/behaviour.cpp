// Behaviour's lifecycle helpers: live state, routines and delayed calls.

#include "platform/engine/behaviour.h"

#include "platform/engine/engine.h"

namespace zv {

// Keeps a behaviour's enabled flag and stores its waiting routines and delayed calls, which the
// engine's frame loop takes up later; clone() makes a new behaviour by type name through the
// registry.
std::unique_ptr<Component> Behaviour::clone() const {
  return Engine::current().behaviours().make(typeName());
}

void Behaviour::setEnabled(bool enabled) {
  if (enabled == enabled_) {
    return;
  }
  enabled_ = enabled;
  // On an inactive object or a template only the flag changes and no hook runs.
  if (gameObject().activeInHierarchy() && !gameObject().isTemplate()) {
    if (enabled) {
      onEnable();
    } else {
      onDisable();
    }
  }
}

bool Behaviour::isLive() const {
  const GameObject& o = gameObject();
  return enabled_ && !o.isTemplate() && !o.destroyed() && o.activeInHierarchy();
}

void Behaviour::startRoutine(Routine routine) {
  // Runs up to the first wait at once.
  if (routine.step(Engine::current().time(), true)) {
    // A routine that finishes in its first step is not kept.
    routines_.push_back(std::move(routine));
  }
}

void Behaviour::stopRoutines() {
  routines_.clear();
}

void Behaviour::invoke(double seconds, std::function<void()> fn) {
  delayed_.push_back({Engine::current().time() + seconds, std::move(fn)});
}

void Behaviour::cancelInvokes() {
  delayed_.clear();
}

double routineClock() {
  return Engine::current().time();
}

} // namespace zv
