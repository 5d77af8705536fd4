// The Box2D world behind bodies and colliders; contacts become behaviour calls.

#include "platform/engine/physics.h"

#include <box2d/box2d.h>

#include <unordered_map>
#include <unordered_set>

namespace zv {
namespace {

constexpr float kPpm = PhysicsWorld::kPixelsPerMetre;

b2Vec2 toWorld(Vec2 px) {
  return {px.x / kPpm, px.y / kPpm};
}
Vec2 toPixels(b2Vec2 m) {
  return {m.x * kPpm, m.y * kPpm};
}

b2BodyType toB2(BodyType t) {
  switch (t) {
  case BodyType::Static:
    return b2_staticBody;
  case BodyType::Kinematic:
    return b2_kinematicBody;
  case BodyType::Dynamic:
    break;
  }
  return b2_dynamicBody;
}

GameObject* objectOf(b2Fixture* f) {
  return reinterpret_cast<GameObject*>(f->GetUserData().pointer);
}

} // namespace

struct PhysicsWorld::Impl : b2ContactListener {
  // rb stays null for an object that has only colliders. syncedVersion is the transform version at
  // which object and body last agreed; a different one in sync() means the object was moved from
  // outside the physics.
  struct Rec {
    b2Body* body = nullptr;
    RigidBody2D* rb = nullptr;
    unsigned syncedVersion = 0;
    Vec2 fixtureScale;
    b2Vec2 preStepVelocity;
    bool struck = false;
  };

  b2World world{b2Vec2(0, -9.81f)};
  std::unordered_map<GameObject*, Rec> bodies;
  std::vector<Contact> began;

  Impl() { world.SetContactListener(this); }

  // Box2D calls this from inside Step, while the world is locked, so it only records; step() hands
  // the list out afterwards. Sensor contacts do not count as a strike, since the solver does not
  // answer them.
  void BeginContact(b2Contact* contact) override {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    const bool trigger = fa->IsSensor() || fb->IsSensor();
    began.push_back({objectOf(fa), objectOf(fb), trigger});
    if (!trigger) {
      markStruck(objectOf(fa));
      markStruck(objectOf(fb));
    }
  }

  void markStruck(GameObject* obj) {
    if (auto it = bodies.find(obj); it != bodies.end()) {
      it->second.struck = true;
    }
  }

  void buildFixtures(GameObject& obj, Rec& rec) {
    while (b2Fixture* f = rec.body->GetFixtureList()) {
      rec.body->DestroyFixture(f);
    }
    const Vec2 s = obj.lossyScale();
    rec.fixtureScale = s;
    for (Collider2D* c : obj.getAll<Collider2D>()) {
      b2PolygonShape box;
      b2CircleShape circle;
      b2FixtureDef def;
      const b2Vec2 centre = toWorld({c->offset.x * s.x, c->offset.y * s.y});
      if (c->shape == ColliderShape::Circle) {
        const float r = c->radius > 0 ? c->radius : obj.size.x / 2;
        // A circle cannot be stretched, so the larger axis scale applies: width 80 with no radius
        // set and scale (1, 1.5) gives 40 * 1.5 / 100 = 0.6 metres.
        circle.m_radius = std::max(0.001f, r * std::max(std::abs(s.x), std::abs(s.y)) / kPpm);
        circle.m_p = centre;
        def.shape = &circle;
      } else {
        const Vec2 size = (c->boxSize.x > 0 || c->boxSize.y > 0) ? c->boxSize : obj.size;
        // SetAsBox takes half extents: 200 wide at scale 0.5 gives 0.5 metres. The absolute value
        // handles mirrored objects, and the floor keeps a zero size from making a degenerate
        // shape.
        const float hx = std::max(0.001f, std::abs(size.x * s.x) / 2 / kPpm);
        const float hy = std::max(0.001f, std::abs(size.y * s.y) / 2 / kPpm);
        box.SetAsBox(hx, hy, centre, 0);
        def.shape = &box;
      }
      def.isSensor = c->isTrigger;
      def.friction = c->friction;
      def.restitution = c->restitution;
      def.density = 1;
      def.userData.pointer = reinterpret_cast<uintptr_t>(&obj);
      rec.body->CreateFixture(&def);
    }
    applyMass(rec);
  }

  static void applyMass(Rec& rec) {
    if (!rec.rb || rec.body->GetType() != b2_dynamicBody) {
      return;
    }
    // Starts from the mass the fixtures give at density 1, then scales the inertia by the same
    // factor: fixtures of 0.5 kg and a wanted mass of 2 give factor 4.
    rec.body->ResetMassData();
    b2MassData md;
    rec.body->GetMassData(&md);
    const float mass = std::max(0.0001f, rec.rb->mass);
    const float factor = md.mass > 0 ? mass / md.mass : 1;
    md.mass = mass;
    md.I *= factor;
    rec.body->SetMassData(&md);
  }

  void create(GameObject& obj) {
    Rec rec;
    rec.rb = obj.get<RigidBody2D>();
    b2BodyDef def;
    def.type = rec.rb ? toB2(rec.rb->type) : b2_kinematicBody;
    const Vec3 p = obj.position();
    def.position = toWorld(p.xy());
    def.angle = obj.rotation() * kDegToRad;
    def.fixedRotation = rec.rb ? rec.rb->fixedRotation : true;
    def.bullet = rec.rb && rec.rb->bullet;
    def.gravityScale = rec.rb ? rec.rb->gravityScale : 0;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&obj);
    if (rec.rb) {
      def.linearVelocity = toWorld(rec.rb->pendingVelocity_);
    }
    rec.body = world.CreateBody(&def);
    buildFixtures(obj, rec);
    rec.syncedVersion = obj.transformVersion();
    if (rec.rb) {
      rec.rb->body_ = rec.body;
    }
    bodies.emplace(&obj, rec);
  }

  void remove(GameObject* obj) {
    auto it = bodies.find(obj);
    if (it == bodies.end()) {
      return;
    }
    if (it->second.rb) {
      // The velocity is kept where create() looks for it, so an object switched off and on again
      // goes on at its old speed.
      it->second.rb->pendingVelocity_ = toPixels(it->second.body->GetLinearVelocity());
      it->second.rb->body_ = nullptr;
    }
    world.DestroyBody(it->second.body);
    bodies.erase(it);
  }
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}

// A RigidBody2D may outlive the world; clearing its pointers keeps its destructor from calling
// forget() on a destroyed one.
PhysicsWorld::~PhysicsWorld() {
  for (auto& [obj, rec] : impl_->bodies) {
    if (rec.rb) {
      rec.rb->body_ = nullptr;
      rec.rb->world_ = nullptr;
    }
  }
}

void PhysicsWorld::setGravity(Vec2 g) {
  impl_->world.SetGravity(toWorld(g));
}
Vec2 PhysicsWorld::gravity() const {
  return toPixels(impl_->world.GetGravity());
}
std::size_t PhysicsWorld::bodyCount() const {
  return impl_->bodies.size();
}

void PhysicsWorld::sync(GameObject& root) {
  std::unordered_set<GameObject*> live;
  // Only active, live objects take part; an inactive subtree is skipped whole.
  auto walk = [&](auto& self, GameObject& o) -> void {
    if (!o.activeSelf() || o.destroyed()) {
      return;
    }
    if (o.get<Collider2D>() || o.get<RigidBody2D>()) {
      live.insert(&o);
    }
    for (auto& c : o.children()) {
      self(self, *c);
    }
  };
  walk(walk, root);

  // Collected first because remove() erases from the map this loop walks.
  std::vector<GameObject*> gone;
  for (auto& [obj, rec] : impl_->bodies) {
    if (!live.count(obj)) {
      gone.push_back(obj);
    }
  }
  for (GameObject* obj : gone) {
    impl_->remove(obj);
  }

  for (GameObject* obj : live) {
    auto it = impl_->bodies.find(obj);
    if (it == impl_->bodies.end()) {
      if (auto* rb = obj->get<RigidBody2D>()) {
        rb->world_ = this;
      }
      impl_->create(*obj);
      continue;
    }
    auto& rec = it->second;
    // type is public and can be set without setBodyType, so it is compared here too. SetType
    // recomputes the mass from the fixtures, hence applyMass after it.
    if (rec.rb && rec.body->GetType() != toB2(rec.rb->type)) {
      rec.body->SetType(toB2(rec.rb->type));
      Impl::applyMass(rec);
    }
    if (obj->lossyScale() != rec.fixtureScale) {
      impl_->buildFixtures(*obj, rec);
    }
    const unsigned v = obj->transformVersion();
    if (v != rec.syncedVersion) {
      rec.body->SetTransform(toWorld(obj->position().xy()), obj->rotation() * kDegToRad);
      rec.body->SetAwake(true);
      rec.syncedVersion = v;
    }
  }
}

std::vector<Contact> PhysicsWorld::step(float seconds) {
  for (auto& [obj, rec] : impl_->bodies) {
    rec.preStepVelocity = rec.body->GetLinearVelocity();
    rec.struck = false;
  }
  impl_->began.clear();
  impl_->world.Step(seconds, 8, 3);

  for (auto& [obj, rec] : impl_->bodies) {
    b2Body* b = rec.body;
    // A body that has just struck something keeps its incoming velocity until
    // its handlers have seen the contact; the solver answers next step.
    if (rec.struck && b->GetType() == b2_dynamicBody) {
      b->SetLinearVelocity(rec.preStepVelocity);
    }
    // A static body, or a kinematic one at rest, follows its object, so nothing is written back
    // for it.
    const bool moves =
        b->GetType() == b2_dynamicBody ||
        (b->GetType() == b2_kinematicBody &&
         (b->GetLinearVelocity().LengthSquared() > 0 || b->GetAngularVelocity() != 0));
    if (moves) {
      const Vec2 p = toPixels(b->GetPosition());
      obj->setPosition({p.x, p.y, obj->position().z});
      if (!b->IsFixedRotation() || b->GetType() == b2_kinematicBody) {
        obj->setRotation(b->GetAngle() / kDegToRad);
      }
      // Writing the position back raised the transform version; recording the new one stops the
      // next sync() from taking the body's own motion for a teleport.
      rec.syncedVersion = obj->transformVersion();
    }
  }
  return impl_->began;
}

void PhysicsWorld::forget(GameObject& obj) {
  impl_->remove(&obj);
}

// The world pointers and the velocity are left out: a copied body_ would make two components share
// one Box2D body. sync() gives the copy its own.
std::unique_ptr<Component> RigidBody2D::clone() const {
  auto c = std::make_unique<RigidBody2D>();
  c->type = type;
  c->mass = mass;
  c->gravityScale = gravityScale;
  c->bullet = bullet;
  c->fixedRotation = fixedRotation;
  return c;
}

RigidBody2D::~RigidBody2D() {
  if (world_ && body_) {
    world_->forget(gameObject());
  }
}

void RigidBody2D::setBodyType(BodyType t) {
  type = t;
  if (auto* b = static_cast<b2Body*>(body_)) {
    b->SetType(toB2(t));
    if (world_) {
      auto& rec = world_->impl_->bodies[&gameObject()];
      PhysicsWorld::Impl::applyMass(rec);
    }
  }
}

Vec2 RigidBody2D::velocity() const {
  if (auto* b = static_cast<b2Body*>(body_)) {
    return toPixels(b->GetLinearVelocity());
  }
  return pendingVelocity_;
}

void RigidBody2D::setVelocity(Vec2 v) {
  pendingVelocity_ = v;
  if (auto* b = static_cast<b2Body*>(body_)) {
    b->SetLinearVelocity(toWorld(v));
    b->SetAwake(true);
  }
}

float RigidBody2D::angularVelocity() const {
  if (auto* b = static_cast<b2Body*>(body_)) {
    return b->GetAngularVelocity() / kDegToRad;
  }
  return 0;
}

void RigidBody2D::setAngularVelocity(float degreesPerSecond) {
  if (auto* b = static_cast<b2Body*>(body_)) {
    b->SetAngularVelocity(degreesPerSecond * kDegToRad);
  }
}

// Both branches agree for a dynamic body: 100 on a mass of 2 adds 50 pixels per second, in Box2D
// terms 1 / 2 = 0.5 metres per second.
void RigidBody2D::addImpulse(Vec2 impulse) {
  if (auto* b = static_cast<b2Body*>(body_)) {
    b->ApplyLinearImpulseToCenter(toWorld(impulse), true);
  } else {
    // Not in the world yet: the body starts with the resulting velocity.
    pendingVelocity_ = pendingVelocity_ + impulse * (1.0f / std::max(0.0001f, mass));
  }
}

// A force acts over the next step only and is not stored, so without a body the call has no
// effect.
void RigidBody2D::addForce(Vec2 force) {
  if (auto* b = static_cast<b2Body*>(body_)) {
    b->ApplyForceToCenter(toWorld(force), true);
  }
}

} // namespace zv
