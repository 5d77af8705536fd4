#pragma once

// GameObject and Component: the tree the scene is made of.

#include "platform/engine/math.h"

#include <memory>
#include <string>
#include <vector>

namespace zv {

class Behaviour;
class GameObject;
class Scene;

// Something attached to a scene object: a behaviour, a body, a widget...
class Component {
public:
  virtual ~Component() = default;
  // A fresh copy for a template copy. References between objects are not
  // copied: behaviours bind theirs again by name.
  virtual std::unique_ptr<Component> clone() const = 0;
  // The behaviour this component is, if any: the frame loop asks every
  // component several times a frame, and a cast costs a type-name compare.
  virtual Behaviour* asBehaviour() { return nullptr; }
  GameObject& gameObject() const { return *owner_; }

private:
  friend class GameObject;
  GameObject* owner_ = nullptr;
};

// One object of the scene. Transforms are kept local to the parent; the
// world accessors convert. Positions are screen pixels, origin bottom-left.
class GameObject {
public:
  explicit GameObject(std::string name = {});
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  std::string name;
  std::string tag;
  // Shown in the driver's list of open panels.
  bool panel = false;
  // Opens over others: while it is the frontmost modal object shown, it alone takes input, with
  // a dimmer drawn under it (see Scene::modalOver).
  bool modal = false;
  // The child the back key presses while this modal object is on top; empty: none, and the back
  // key does nothing then.
  std::string closeButton;

  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  void setActive(bool active);

  GameObject* parent() const { return parent_; }
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
  GameObject* child(std::size_t index) const;
  // Moves this object under `parent` (nullptr: the scene root). Keeps the
  // world position, rotation and scale when `keepWorld` is set.
  void setParent(GameObject* parent, bool keepWorld = true);
  GameObject* findChild(const std::string& childName) const;
  std::size_t siblingIndex() const;
  void setAsLastSibling();
  bool isTemplate() const { return template_; }
  bool destroyed() const { return destroyed_; }
  Scene* scene() const { return scene_; }

  Vec3 localPosition() const { return position_; }
  void setLocalPosition(Vec3 p);
  float localRotation() const { return rotation_; }
  void setLocalRotation(float degrees);
  Vec3 localScale() const { return scale_; }
  void setLocalScale(Vec3 s);

  Vec3 position() const;
  void setPosition(Vec3 p);
  float rotation() const;
  void setRotation(float degrees);
  // Turns the object about the axis normal to the screen.
  void rotate(float degrees) { setLocalRotation(rotation_ + degrees); }
  Vec2 lossyScale() const;
  Vec2 transformPoint(Vec2 local) const;
  Vec2 inverseTransformPoint(Vec2 world) const;

  // Size of the object's rectangle in local units (pictures, texts, buttons,
  // colliders default to it), centred on the position.
  Vec2 size;
  // Extra margins of the rectangle: lower-left and upper-right corner moves.
  Vec2 offsetMin;
  Vec2 offsetMax;

  // Bumped whenever an object gains or loses a child or a component, or
  // children change order, anywhere: lets the scene keep its lists.
  static unsigned structureVersion();
  static void bumpStructure();

  // Bumped whenever code moves, turns or scales the object or an ancestor,
  // so bodies know when they were teleported.
  unsigned transformVersion() const;

  template <class T> T* get() const {
    for (auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get())) {
        return t;
      }
    }
    return nullptr;
  }
  template <class T> std::vector<T*> getAll() const {
    std::vector<T*> out;
    for (auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get())) {
        out.push_back(t);
      }
    }
    return out;
  }
  template <class T, class... Args> T& add(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    addComponent(std::move(c));
    return ref;
  }
  Component& addComponent(std::unique_ptr<Component> c);
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Visits this object and its subtree depth-first in scene order.
  template <class F> void visit(F&& f) {
    f(*this);
    for (std::size_t i = 0; i < children_.size(); ++i) {
      children_[i]->visit(f);
    }
  }

private:
  friend class Scene;
  void attachTo(Scene* scene, bool isTemplate);
  void bumpTransform();

  bool active_ = true;
  bool template_ = false;
  bool destroyed_ = false;
  GameObject* parent_ = nullptr;
  Scene* scene_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Vec3 position_;
  float rotation_ = 0;
  Vec3 scale_{1, 1, 1};
  unsigned version_ = 0;
};

} // namespace zv
