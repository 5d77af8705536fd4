#pragma once

// The scene and the behaviour registry: objects by name and tag, templates, the live
// behaviours.

#include "platform/engine/behaviour.h"
#include "platform/engine/object.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zv {

// A scene file that cannot be used: bad JSON, an unknown behaviour, or a
// reference that names no object.
class SceneError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Behaviour classes by the names the scene files use.
class BehaviourRegistry {
public:
  using Maker = std::function<std::unique_ptr<Behaviour>()>;
  template <class T> void add(const std::string& name) {
    add(name, [] { return std::make_unique<T>(); });
  }
  void add(const std::string& name, Maker maker);
  std::unique_ptr<Behaviour> make(const std::string& name) const;
  bool has(const std::string& name) const { return makers_.count(name) != 0; }

private:
  std::map<std::string, Maker> makers_;
};

class Scene;

// Hands a behaviour the objects it names. Names are looked up in the
// behaviour's own subtree first, then in the whole scene (templates too).
class Binder {
public:
  Binder(Scene& scene, Behaviour& who) : scene_(scene), who_(who) {}
  void object(GameObject*& ref, const std::string& name);
  // An object inside `within` only, for a name that other objects of the scene share.
  void objectIn(GameObject*& ref, GameObject* within, const std::string& name);
  // A template to copy from.
  void templ(GameObject*& ref, const std::string& name);
  template <class T> void component(T*& ref, const std::string& name) {
    GameObject* obj = nullptr;
    object(obj, name);
    ref = obj ? obj->get<T>() : nullptr;
    if (obj && !ref) {
      fail(name, "has no such component");
    }
  }
  const std::vector<std::string>& errors() const { return errors_; }

private:
  void fail(const std::string& name, const char* what);
  Scene& scene_;
  Behaviour& who_;
  std::vector<std::string> errors_;
};

class Scene {
public:
  explicit Scene(const BehaviourRegistry& registry);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Reads every *.json under `dir` in name order. Each file holds
  // {"objects": [...], "templates": [...]}. Throws SceneError naming what is
  // wrong, after binding every behaviour.
  void loadDirectory(const std::filesystem::path& dir);
  void loadJson(const nlohmann::json& doc, const std::string& source);
  // Binds every behaviour, live and template; throws SceneError listing the
  // names that were not found.
  void bindAll();

  // The invisible root the top-level objects hang under.
  GameObject& root() { return *root_; }
  GameObject& templates() { return *templates_; }
  GameObject& create(const std::string& name, GameObject* parent = nullptr);

  // Active objects only, as a game expects.
  GameObject* find(const std::string& name) const;
  GameObject* findWithTag(const std::string& tag) const;
  std::vector<GameObject*> findAllWithTag(const std::string& tag) const;
  // The frontmost modal object shown (the last in drawing order), or nullptr.
  GameObject* topModal() const;
  // The top modal object when `o` lies under it: neither inside it nor drawn after it. Input
  // meant for `o` then goes nowhere. nullptr when `o` takes input.
  GameObject* modalOver(const GameObject& o) const;
  // Presses the close button of the top modal object, when it has one that is shown and can be
  // pressed. False when no modal object shows.
  bool closeTopModal();
  // Live or template, active or not: what binding uses.
  GameObject* findAny(const std::string& name) const;
  GameObject* findTemplate(const std::string& name) const;

  // Copies an object (usually a template) under `parent` (nullptr: root).
  // The copy's behaviours are bound and start before their next update.
  GameObject& instantiate(const GameObject& original, GameObject* parent = nullptr);
  GameObject& instantiate(const GameObject& original, GameObject* parent, Vec3 position,
                          float rotation = 0);
  // Marks the object and its subtree; it is freed at the end of the frame.
  void destroy(GameObject* obj);
  // Frees what was destroyed; calls onDestroy first. Returns the freed objects
  // so owners of outside resources can forget them before they go.
  void collectDestroyed(const std::function<void(GameObject&)>& beforeFree);

  // Every behaviour of the live scene in scene order.
  std::vector<Behaviour*> behaviours();
  // The first of them that is a T (a class, or an interface a behaviour
  // implements) and, unless `anyState`, is live; nullptr when none is.
  template <class T> T* findBehaviour(bool anyState = false) {
    for (Behaviour* b : behaviours()) {
      if (auto* t = dynamic_cast<T*>(b); t && (anyState || b->isLive())) {
        return t;
      }
    }
    return nullptr;
  }
  const BehaviourRegistry& registry() const { return registry_; }

private:
  std::unique_ptr<GameObject> buildObject(const nlohmann::json& j, const std::string& source,
                                          bool isTemplate);
  std::unique_ptr<GameObject> copyTree(const GameObject& original);
  void bindTree(GameObject& obj, bool throwOnError);

  const BehaviourRegistry& registry_;
  std::unique_ptr<GameObject> root_;
  std::unique_ptr<GameObject> templates_;
  std::vector<GameObject*> doomed_;
  // Rebuilt only when the scene's structure changed since the last call.
  std::vector<Behaviour*> behaviours_;
  unsigned behavioursVersion_ = 0;
  bool behavioursKnown_ = false;
};

} // namespace zv
