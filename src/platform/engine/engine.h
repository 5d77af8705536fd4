#pragma once

// The engine: one per run, owning the scene, physics, clock, input, settings, the main-thread
// queue and the GameServices the app handed over. Game code reaches it through engine().

#include "platform/engine/input.h"
#include "platform/engine/layout.h"
#include "platform/engine/main_queue.h"
#include "platform/engine/physics.h"
#include "platform/engine/random.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene.h"
#include "platform/engine/wall_clock.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace zv {

class Settings;
class AudioSource;
struct GameServices;

// Plays audio sources. Headless runs have none and stay silent.
class AudioBackend {
public:
  virtual ~AudioBackend() = default;
  virtual void play(AudioSource& source, const AudioClip* clip) = 0;
  virtual void pause(AudioSource& source) = 0;
  virtual void stop(AudioSource& source) = 0;
  // Volume or looping changed while playing.
  virtual void update(AudioSource& source) = 0;
};

// Draws the scene and captures it.
class Renderer {
public:
  virtual ~Renderer() = default;
  virtual void render() = 0;
  // Saves the scene as it now stands as a PNG file, at the scene's own size.
  virtual bool capture(const std::filesystem::path& file) = 0;
};

struct EngineOptions {
  int width = 720;
  int height = 1280;
  bool headless = true;
  std::uint64_t seed = 1;
  // Holds settings.json; empty keeps the settings in memory only.
  std::filesystem::path dataDir;
};

// Class-wide fields of behaviours, by class, for the driver's dump.
class StateRegistry {
public:
  using Reader = std::function<nlohmann::json()>;
  void add(const std::string& className, Reader reader);
  void remove(const std::string& className);
  nlohmann::json snapshot() const;

private:
  std::map<std::string, Reader> readers_;
};

class Engine {
public:
  static constexpr double kFixedStep = 0.02;
  static constexpr double kHeadlessFrame = 1.0 / 60.0;

  explicit Engine(EngineOptions options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine of this run; game code reaches it through the free functions
  // below.
  static Engine& current();

  const EngineOptions& options() const { return options_; }
  bool headless() const { return options_.headless; }
  int width() const { return options_.width; }
  int height() const { return options_.height; }

  BehaviourRegistry& behaviours() { return registry_; }
  Scene& scene() { return *scene_; }
  PhysicsWorld& physics() { return *physics_; }
  Resources& resources() { return resources_; }
  Input& input() { return input_; }
  Random& random() { return random_; }
  Settings& settings() { return *settings_; }
  MainQueue& mainQueue() { return queue_; }
  StateRegistry& state() { return state_; }
  // The date and time the game writes; a test script may set it.
  WallClock& wallClock() { return wallClock_; }

  void setAudio(std::unique_ptr<AudioBackend> audio) { audio_ = std::move(audio); }
  AudioBackend* audio() { return audio_.get(); }
  void setRenderer(std::unique_ptr<Renderer> renderer) { renderer_ = std::move(renderer); }
  Renderer* renderer() { return renderer_.get(); }
  void setUrlOpener(std::function<void(const std::string&)> opener) {
    urlOpener_ = std::move(opener);
  }
  void openUrl(const std::string& url);

  // What the app hands the game besides its scene; see GameServices. A run given none has an
  // empty one.
  void setServices(GameServices services);
  const GameServices& services() const { return *services_; }

  // Game time: the fixed-step time inside a physics step, the frame's time
  // otherwise.
  double time() const { return inFixed_ ? fixedTime_ : frameTime_; }
  double deltaTime() const { return inFixed_ ? kFixedStep : frameDelta_; }
  std::int64_t frameCount() const { return frames_; }
  std::int64_t stepCount() const { return steps_; }

  // One frame: input, the main-thread queue, due physics steps, updates,
  // delayed calls and routines, then the end-of-frame destroys and the
  // settings flush. Headless runs ignore `seconds` and advance exactly one
  // headless frame.
  void frame(double seconds = kHeadlessFrame);
  // Runs headless frames until `seconds` more of game time have passed.
  void advance(double seconds);
  void setFocus(bool focused);
  // A new screen size, such as a resized window's: anchored objects go back to where the scene
  // placed them, started behaviours lay out theirs again (Behaviour::onResize) and the layout
  // runs, so the scene stands as a start at this size would have left it.
  void resize(int width, int height);
  void quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

private:
  void runStarts();
  void fixedStep();
  void endFrame();

  EngineOptions options_;
  // Outlives the scene: behaviours reach their services while they are destroyed.
  std::unique_ptr<GameServices> services_;
  BehaviourRegistry registry_;
  std::unique_ptr<PhysicsWorld> physics_;
  std::unique_ptr<Scene> scene_;
  Resources resources_;
  Input input_;
  Random random_;
  std::unique_ptr<Settings> settings_;
  MainQueue queue_;
  StateRegistry state_;
  WallClock wallClock_;
  Layout layout_;
  std::unique_ptr<AudioBackend> audio_;
  std::unique_ptr<Renderer> renderer_;
  std::function<void(const std::string&)> urlOpener_;

  std::int64_t frames_ = 0;
  std::int64_t steps_ = 0;
  double frameTime_ = 0;
  double frameDelta_ = 0;
  double fixedTime_ = 0;
  double realTime_ = 0;
  bool inFixed_ = false;
  bool quitRequested_ = false;
};

inline Engine& engine() {
  return Engine::current();
}
inline double time() {
  return Engine::current().time();
}
inline double deltaTime() {
  return Engine::current().deltaTime();
}
inline int screenWidth() {
  return Engine::current().width();
}
inline int screenHeight() {
  return Engine::current().height();
}
inline Input& input() {
  return Engine::current().input();
}
inline Random& random() {
  return Engine::current().random();
}
inline Settings& settings() {
  return Engine::current().settings();
}
inline Resources& resources() {
  return Engine::current().resources();
}
inline Scene& scene() {
  return Engine::current().scene();
}
inline WallClock& wallClock() {
  return Engine::current().wallClock();
}

} // namespace zv
