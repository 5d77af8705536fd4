#pragma once

// Bodies, colliders and the physics world, without Box2D in the header.

#include "platform/engine/object.h"

#include <memory>
#include <vector>

namespace zv {

enum class BodyType { Static, Kinematic, Dynamic };

class PhysicsWorld;

// A rigid body. Game code speaks screen pixels; the world keeps its own
// scale. Changes made outside a physics step apply at once; none is ever
// made during one, since game code never runs inside the step.
class RigidBody2D : public Component {
public:
  BodyType type = BodyType::Dynamic;
  float mass = 1;
  // Multiplies the world's gravity.
  float gravityScale = 1;
  // Swept against other bodies so a fast body cannot tunnel through them.
  bool bullet = false;
  bool fixedRotation = true;

  std::unique_ptr<Component> clone() const override;
  ~RigidBody2D() override;

  BodyType bodyType() const { return type; }
  void setBodyType(BodyType t);
  Vec2 velocity() const;
  void setVelocity(Vec2 v);
  float angularVelocity() const;
  void setAngularVelocity(float degreesPerSecond);
  // In pixel units of momentum: mass times pixels per second.
  void addImpulse(Vec2 impulse);
  void addForce(Vec2 force);

private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
  void* body_ = nullptr;
  // Velocity kept for a body that has no world body yet.
  Vec2 pendingVelocity_;
};

enum class ColliderShape { Box, Circle };

class Collider2D : public Component {
public:
  ColliderShape shape = ColliderShape::Box;
  // Box size in local units; zero takes the object's size.
  Vec2 boxSize;
  // Circle radius in local units; zero takes half the object's width.
  float radius = 0;
  Vec2 offset;
  bool isTrigger = false;
  float friction = 0;
  float restitution = 0;
  std::unique_ptr<Component> clone() const override {
    auto c = std::make_unique<Collider2D>(*this);
    return c;
  }
};

struct Contact {
  GameObject* a;
  GameObject* b;
  bool trigger;
};

// The physics world of a scene. Objects with a collider get a body: their
// own RigidBody2D, or else a kinematic body that follows the object's
// transform (a trigger area, a pick-up on the fruit).
class PhysicsWorld {
public:
  static constexpr float kPixelsPerMetre = 100;

  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  void setGravity(Vec2 pixelsPerSecond2);
  Vec2 gravity() const;

  // Matches bodies to the live scene rooted at `root`: makes bodies for new
  // collider objects, removes those of destroyed or inactive ones, and moves
  // transform-driven bodies to their objects.
  void sync(GameObject& root);
  // Advances the world; contacts that began are returned, to be handed to
  // behaviours after the step.
  std::vector<Contact> step(float seconds);
  // Forgets the body of an object about to be freed.
  void forget(GameObject& obj);
  std::size_t bodyCount() const;

  struct Impl;

private:
  friend class RigidBody2D;
  std::unique_ptr<Impl> impl_;
};

} // namespace zv
