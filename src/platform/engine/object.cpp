// Scene objects: hierarchy, transforms, active state, components.

#include "platform/engine/object.h"

#include "platform/engine/behaviour.h"

#include <algorithm>

namespace zv {
namespace {
// Keeps a tree in which each object owns its children and components and stores its transform
// relative to its parent. World values are computed on request by climbing the parent chain, and
// the world setters convert back before storing. Two counters tell others what changed: a
// structure count for children and components, and transform versions drawn from one shared
// counter, so a later change gets a higher number. Neither counter is locked, so the tree belongs
// to one thread.
unsigned nextVersion() {
  static unsigned counter = 0;
  return ++counter;
}
} // namespace

GameObject::GameObject(std::string n) : name(std::move(n)) {}
GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
  for (const GameObject* o = this; o; o = o->parent_) {
    if (!o->active_) {
      return false;
    }
  }
  return true;
}

void GameObject::setActive(bool active) {
  if (active == active_) {
    return;
  }
  // Liveness is compared before and after the flag flips: under an inactive ancestor both are
  // false, so nothing has really changed and no behaviour is told.
  const bool wasLive = activeInHierarchy();
  active_ = active;
  if (template_ || destroyed_ || wasLive == activeInHierarchy()) {
    return;
  }
  // Tell the started behaviours of the subtree whose activity changed.
  auto walk = [&](auto& self, GameObject& o) -> void {
    // This object is exempt because its own flag may just have become false. A descendant that is
    // switched off itself was not live before and is not now, so its subtree hears nothing.
    if (&o != this && !o.active_) {
      return;
    }
    for (auto& c : o.components_) {
      auto* b = dynamic_cast<Behaviour*>(c.get());
      if (!b || !b->started() || !b->enabled()) {
        continue;
      }
      if (active) {
        b->onEnable();
      } else {
        b->stopRoutines();
        b->onDisable();
      }
    }
    for (auto& c : o.children_) {
      self(self, *c);
    }
  };
  walk(walk, *this);
}

GameObject* GameObject::child(std::size_t index) const {
  return index < children_.size() ? children_[index].get() : nullptr;
}

GameObject* GameObject::findChild(const std::string& childName) const {
  for (auto& c : children_) {
    if (c->name == childName) {
      return c.get();
    }
  }
  return nullptr;
}

std::size_t GameObject::siblingIndex() const {
  if (!parent_) {
    return 0;
  }
  auto& sibs = parent_->children_;
  for (std::size_t i = 0; i < sibs.size(); ++i) {
    if (sibs[i].get() == this) {
      return i;
    }
  }
  return 0;
}

namespace {
unsigned structureCounter = 0;
} // namespace

unsigned GameObject::structureVersion() {
  return structureCounter;
}

void GameObject::bumpStructure() {
  ++structureCounter;
}

void GameObject::setAsLastSibling() {
  if (!parent_) {
    return;
  }
  bumpStructure();
  auto& sibs = parent_->children_;
  auto it = std::find_if(sibs.begin(), sibs.end(), [&](auto& p) { return p.get() == this; });
  std::rotate(it, it + 1, sibs.end());
}

void GameObject::setParent(GameObject* newParent, bool keepWorld) {
  if (!newParent && scene_ && parent_) {
    // The scene root of whichever tree this object lives in.
    GameObject* top = parent_;
    while (top->parent_) {
      top = top->parent_;
    }
    newParent = top;
  }
  if (!parent_ || newParent == parent_ || !newParent) {
    return;
  }
  const Vec3 worldPos = position();
  const float worldRot = rotation();
  const Vec2 worldScale = lossyScale();

  auto& sibs = parent_->children_;
  auto it = std::find_if(sibs.begin(), sibs.end(), [&](auto& p) { return p.get() == this; });
  // Ownership is taken out first; erasing the slot while it still held the pointer would delete
  // this object.
  std::unique_ptr<GameObject> self = std::move(*it);
  sibs.erase(it);
  parent_ = newParent;
  newParent->children_.push_back(std::move(self));
  bumpStructure();

  if (keepWorld) {
    const Vec2 ps = newParent->lossyScale();
    // World values read before the move become local to the new parent: world scale 2 under a
    // parent scale of 0.5 gives 4, and world rotation 90 under 30 gives 60. A zero parent scale
    // gives 0 instead of a division by zero.
    scale_ = {ps.x != 0 ? worldScale.x / ps.x : 0, ps.y != 0 ? worldScale.y / ps.y : 0, scale_.z};
    rotation_ = worldRot - newParent->rotation();
    setPosition(worldPos);
  }
  bumpTransform();
}

void GameObject::setLocalPosition(Vec3 p) {
  position_ = p;
  bumpTransform();
}

void GameObject::setLocalRotation(float degrees) {
  rotation_ = degrees;
  bumpTransform();
}

void GameObject::setLocalScale(Vec3 s) {
  scale_ = s;
  bumpTransform();
}

// Scales, turns, shifts, then lets the parent do the same. With scale 2, rotation 90 and position
// (5, 5), local (10, 0) becomes (20, 0), (0, 20) and then (5, 25).
Vec2 GameObject::transformPoint(Vec2 local) const {
  Vec2 p{local.x * scale_.x, local.y * scale_.y};
  p = rotated(p, rotation_);
  p = p + position_.xy();
  return parent_ ? parent_->transformPoint(p) : p;
}

// Undoes transformPoint in reverse, outermost ancestor first. An axis scaled to zero cannot be
// undone and yields 0.
Vec2 GameObject::inverseTransformPoint(Vec2 world) const {
  Vec2 p = parent_ ? parent_->inverseTransformPoint(world) : world;
  p = rotated(p - position_.xy(), -rotation_);
  return {scale_.x != 0 ? p.x / scale_.x : 0, scale_.y != 0 ? p.y / scale_.y : 0};
}

Vec3 GameObject::position() const {
  const Vec2 p = parent_ ? parent_->transformPoint(position_.xy()) : position_.xy();
  return {p.x, p.y, position_.z};
}

void GameObject::setPosition(Vec3 p) {
  const Vec2 local = parent_ ? parent_->inverseTransformPoint(p.xy()) : p.xy();
  setLocalPosition({local.x, local.y, p.z});
}

float GameObject::rotation() const {
  return rotation_ + (parent_ ? parent_->rotation() : 0.0f);
}

void GameObject::setRotation(float degrees) {
  setLocalRotation(degrees - (parent_ ? parent_->rotation() : 0.0f));
}

Vec2 GameObject::lossyScale() const {
  const Vec2 ps = parent_ ? parent_->lossyScale() : Vec2{1, 1};
  return {scale_.x * ps.x, scale_.y * ps.y};
}

// The newest version on the way up wins: own 3 under a parent at 7 gives 7, and moving this object
// next gives at least 8.
unsigned GameObject::transformVersion() const {
  unsigned v = 0;
  for (const GameObject* o = this; o; o = o->parent_) {
    v = std::max(v, o->version_);
  }
  return v;
}

void GameObject::bumpTransform() {
  version_ = nextVersion();
}

Component& GameObject::addComponent(std::unique_ptr<Component> c) {
  bumpStructure();
  c->owner_ = this;
  components_.push_back(std::move(c));
  return *components_.back();
}

void GameObject::attachTo(Scene* scene, bool isTemplate) {
  visit([&](GameObject& o) {
    o.scene_ = scene;
    o.template_ = isTemplate;
  });
}

} // namespace zv
