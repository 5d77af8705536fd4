// The engine loop: input, the main-thread queue, fixed physics steps, updates, routines and
// end-of-frame destroys; the state dump; the services hand-over.

#include "platform/engine/engine.h"

#include "platform/engine/log.h"
#include "platform/engine/widgets.h"
#include "platform/services/game_services.h"
#include "platform/settings/settings.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace zv {
namespace {
// Each call to frame() settles the frame's time, runs the 0.02 s steps that time has reached, then
// updates, delayed calls, routines and layout, and leaves freeing destroyed objects to endFrame().
// Hooks other than start() are called here only on started, live behaviours, which is why
// runStarts() comes before each step and again before the updates. The pointer below is shared by
// all code that calls Engine::current(): the engine constructed last sets it, and that engine's
// destructor clears it once its scene is gone.
Engine* currentEngine = nullptr;
} // namespace

void StateRegistry::add(const std::string& className, Reader reader) {
  // A second reader under the same name replaces the first.
  readers_[className] = std::move(reader);
}

void StateRegistry::remove(const std::string& className) {
  readers_.erase(className);
}

nlohmann::json StateRegistry::snapshot() const {
  nlohmann::json out = nlohmann::json::object();
  for (auto& [name, reader] : readers_) {
    out[name] = reader();
  }
  return out;
}

Engine::Engine(EngineOptions options)
    : options_(std::move(options)), services_(std::make_unique<GameServices>()),
      physics_(std::make_unique<PhysicsWorld>()), scene_(std::make_unique<Scene>(registry_)),
      random_(options_.seed) {
  if (options_.width <= 0 || options_.height <= 0) {
    throw std::invalid_argument("screen size must be positive");
  }
  const auto file =
      options_.dataDir.empty() ? std::filesystem::path() : options_.dataDir / "settings.json";
  settings_ = std::make_unique<Settings>(file);
  physics_->setGravity({0, -9.81f * PhysicsWorld::kPixelsPerMetre});
  input_.setScene(scene_.get());
  currentEngine = this;
}

Engine::~Engine() {
  if (!options_.dataDir.empty()) {
    settings_->flush();
  }
  // Behaviours may still reach the engine while the scene goes.
  input_.setScene(nullptr);
  scene_.reset();
  // An engine constructed later may have taken the pointer over; then it stays.
  if (currentEngine == this) {
    currentEngine = nullptr;
  }
}

Engine& Engine::current() {
  if (!currentEngine) {
    throw std::logic_error("no engine is running");
  }
  return *currentEngine;
}

void Engine::setServices(GameServices services) {
  *services_ = std::move(services);
}

void Engine::openUrl(const std::string& url) {
  logInfo("open address: " + url);
  if (urlOpener_) {
    urlOpener_(url);
  }
}

void Engine::runStarts() {
  // Starting a behaviour may create more; loop until none is left waiting.
  for (bool again = true; again;) {
    again = false;
    for (Behaviour* b : scene_->behaviours()) {
      if (!b->started_ && b->isLive()) {
        // Set before the call, so the repeated passes cannot start it twice. A behaviour that is
        // not live keeps waiting and starts once it is.
        b->started_ = true;
        b->start();
        again = true;
      }
    }
  }
}

void Engine::fixedStep() {
  inFixed_ = true;
  // Multiplied from the step count rather than summed, so rounding errors do not build up.
  fixedTime_ = double(steps_) * kFixedStep;
  runStarts();
  for (Behaviour* b : scene_->behaviours()) {
    if (b->started_ && b->isLive()) {
      b->fixedUpdate();
    }
  }
  physics_->sync(scene_->root());
  const auto contacts = physics_->step(float(kFixedStep));
  for (const Contact& c : contacts) {
    auto deliver = [&](GameObject* to, GameObject* other) {
      for (Behaviour* b : to->getAll<Behaviour>()) {
        // Checked again for each behaviour, as an earlier handler may have destroyed or disabled
        // either side.
        if (other->destroyed() || !b->started_ || !b->isLive()) {
          continue;
        }
        if (c.trigger) {
          b->onTriggerEnter(*other);
        } else {
          b->onCollisionEnter(*other);
        }
      }
    };
    deliver(c.a, c.b);
    deliver(c.b, c.a);
  }
  ++steps_;
  inFixed_ = false;
}

void Engine::frame(double seconds) {
  if (options_.headless) {
    // Uses the count before it is raised, so the first frame is at time 0.
    frameTime_ = double(frames_) * kHeadlessFrame;
    frameDelta_ = kHeadlessFrame;
  } else {
    // A long stall (a dragged window) must not replay seconds of physics.
    seconds = std::clamp(seconds, 0.0, 0.25);
    if (frames_ > 0) {
      realTime_ += seconds;
    }
    frameTime_ = realTime_;
    frameDelta_ = seconds;
  }
  ++frames_;
  input_.beginFrame();
  // The back key closes the top modal panel, through its own close button, before the game
  // hears of it.
  if (input_.backPressed() && scene_->closeTopModal()) {
    input_.takeBack();
  }
  queue_.drain();
  runStarts();
  // The tolerance keeps a step that falls exactly on the frame time from slipping a frame.
  // Headless, frames 0 to 6 run 1, 0, 1, 1, 1, 1 and 1 steps; the step at 0.1 s is due in frame 6,
  // at 6/60 s.
  while (double(steps_) * kFixedStep <= frameTime_ + 1e-9) {
    fixedStep();
  }
  runStarts();
  // A copy: behaviours created by an update are not in it and start in the next frame.
  const auto all = scene_->behaviours();
  for (Behaviour* b : all) {
    if (b->started_ && b->isLive()) {
      b->update();
    }
  }
  for (Behaviour* b : scene_->behaviours()) {
    if (b->gameObject().destroyed()) {
      continue;
    }
    // Delayed calls run even on an inactive object; routines only on an active one.
    for (std::size_t i = 0; i < b->delayed_.size();) {
      if (b->delayed_[i].at <= frameTime_ + 1e-9) {
        // Taken out and erased before it runs, because the call may add delayed calls and move the
        // vector's storage. The index stays put, as the next entry has slid into its place.
        auto fn = std::move(b->delayed_[i].fn);
        b->delayed_.erase(b->delayed_.begin() + std::ptrdiff_t(i));
        fn();
      } else {
        ++i;
      }
    }
    if (!b->isLive()) {
      continue;
    }
    // Moved out so that a routine started by a running one joins the emptied list, not the one
    // being looped over; it goes on next frame.
    auto running = std::move(b->routines_);
    b->routines_.clear();
    for (auto& r : running) {
      if (r.step(frameTime_, true)) {
        b->routines_.push_back(std::move(r));
      }
    }
  }
  layout_.apply(scene_->root(), {float(width()), float(height())});
  endFrame();
}

void Engine::endFrame() {
  scene_->collectDestroyed([&](GameObject& o) { physics_->forget(o); });
  if (!options_.dataDir.empty()) {
    settings_->flush();
  }
}

void Engine::advance(double seconds) {
  const double until = frameTime_ + seconds;
  // Runs at least one frame, even for 0 seconds. On a new engine advance(0.05) takes four frames,
  // since the first stays at time 0.
  do {
    frame();
  } while (frameTime_ + 1e-9 < until);
}

void Engine::resize(int width, int height) {
  if (width <= 0 || height <= 0 || (width == options_.width && height == options_.height)) {
    return;
  }
  const int oldWidth = options_.width;
  const int oldHeight = options_.height;
  options_.width = width;
  options_.height = height;
  // Must come before onResize, so behaviours lay out from the original places, which the apply
  // below then records afresh.
  layout_.forget(scene_->root());
  for (Behaviour* b : scene_->behaviours()) {
    if (b->started_ && b->isLive()) {
      b->onResize(oldWidth, oldHeight);
    }
  }
  layout_.apply(scene_->root(), {float(width), float(height)});
}

void Engine::setFocus(bool focused) {
  for (Behaviour* b : scene_->behaviours()) {
    if (b->started_ && b->isLive()) {
      b->onFocus(focused);
    }
  }
}

} // namespace zv
