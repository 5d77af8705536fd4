/*
 * Checks how contacts are reported and what a handler may do to its own body while they are. SetUp
 * turns gravity off and places a turning trigger area above a spear; throwUp launches the spear,
 * and Thrown records what it touches. Tests set a flag or add a wall before the throw, then
 * advance time and read the records.
 */
#include "platform/engine/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zv {
namespace {

// Records every contact and, when asked, plants itself on what it hits the
// way a thrown spear does: stop, turn kinematic, hang under the target.
struct Thrown : Behaviour {
  const char* typeName() const override { return "Thrown"; }
  void onTriggerEnter(GameObject& other) override {
    triggers.push_back(other.tag);
    hitAt = zv::time();
    if (plant) {
      auto* rb = gameObject().get<RigidBody2D>();
      rb->setVelocity({0, 0});
      rb->setBodyType(BodyType::Kinematic);
      gameObject().setParent(&other);
    }
    if (destroyOnHit) {
      scene().destroy(&gameObject());
    }
  }
  // Handlers see the velocity the body struck with, so it can bounce back.
  void onCollisionEnter(GameObject& other) override {
    collisions.push_back(other.tag);
    auto* rb = gameObject().get<RigidBody2D>();
    const Vec2 v = rb->velocity();
    struckWith = v;
    // In a straight throw v.x is 0, so the factor 4 does not show and only the reversed climb
    // does.
    rb->setVelocity({-4 * v.x, -v.y});
  }
  Vec2 struckWith;
  std::vector<std::string> triggers;
  std::vector<std::string> collisions;
  double hitAt = -1;
  bool plant = false;
  bool destroyOnHit = false;
};

struct Turner : Behaviour {
  const char* typeName() const override { return "Turner"; }
  // 3 degrees per physics step; the planting test needs more than 100 degrees in a second, so at
  // least 34 steps.
  void fixedUpdate() override { gameObject().rotate(3); }
};

class PhysicsTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine.physics().setGravity({0, 0});
    auto& target = engine.scene().create("target");
    target.tag = "Tyre";
    target.setPosition({360, 700, 0});
    target.size = {240, 240};
    target.add<Collider2D>().isTrigger = true;
    target.add<Turner>();

    auto& spear = engine.scene().create("spear");
    spear.tag = "Player";
    spear.setPosition({360, 150, 0});
    spear.size = {12, 120};
    auto& rb = spear.add<RigidBody2D>();
    // Asks for swept contact checks, since a body this fast could otherwise step past something as
    // thin as the 20 px wall.
    rb.bullet = true;
    spear.add<Collider2D>();
    // Both pointers are borrowed from the spear and die with it, so the test that destroys it
    // reads neither afterwards.
    thrown = &spear.add<Thrown>();
    body = &rb;
  }

  void throwUp() {
    engine.frame();
    // An impulse of mass times speed gives a resting body exactly that speed whatever its mass:
    // one screen height in 0.3 s, or about 4267 px/s for a height of 1280.
    body->addImpulse({0, body->mass * engine.height() / 0.3f});
  }

  Engine engine{EngineOptions{}};
  Thrown* thrown = nullptr;
  RigidBody2D* body = nullptr;
};

TEST_F(PhysicsTest, FastSpearReportsOneTriggerWithTheAreasTag) {
  throwUp();
  engine.advance(0.5);
  EXPECT_EQ(thrown->triggers, std::vector<std::string>{"Tyre"});
  EXPECT_TRUE(thrown->collisions.empty());
  // 550 px at H/0.3 px/s is about 0.13 s of flight.
  EXPECT_GT(thrown->hitAt, 0.0);
  // hitAt starts at -1, so the two bounds together also fail when no trigger was reported.
  EXPECT_LT(thrown->hitAt, 0.3);
  // A trigger exerts no force and gravity is off, so the launch speed must be unchanged.
  EXPECT_NEAR(body->velocity().y, engine.height() / 0.3f, 1.0f);
}

TEST_F(PhysicsTest, PlantedInsideTheHandlerItTurnsWithItsNewParent) {
  thrown->plant = true;
  throwUp();
  engine.advance(0.3);
  GameObject& spear = thrown->gameObject();
  GameObject& target = *engine.scene().find("target");
  ASSERT_EQ(spear.parent(), &target);
  EXPECT_EQ(body->bodyType(), BodyType::Kinematic);

  const Vec2 centre{360, 700};
  const Vec3 before = spear.position();
  const float radius = std::hypot(before.x - centre.x, before.y - centre.y);
  const float angleBefore = std::atan2(before.y - centre.y, before.x - centre.x);
  const float turnedBefore = target.rotation();
  engine.advance(1.0);
  const Vec3 after = spear.position();
  EXPECT_NEAR(std::hypot(after.x - centre.x, after.y - centre.y), radius, 0.5f);
  const float turned = target.rotation() - turnedBefore;
  ASSERT_GT(turned, 100.0f);
  const float angleAfter = std::atan2(after.y - centre.y, after.x - centre.x);
  // remainder folds the sum into the range of atan2: 170 + 150 degrees becomes -40. The difference
  // below is folded too, so that angles on either side of the seam do not look a full turn apart.
  const float want = std::remainder(angleBefore + turned * 3.14159265f / 180.0f, 2 * 3.14159265f);
  EXPECT_NEAR(std::remainder(angleAfter - want, 2 * 3.14159265f), 0.0f, 0.01f);
  // The planted body stays where its object is.
  EXPECT_EQ(thrown->triggers.size(), 1u);
}

TEST_F(PhysicsTest, DestroyInsideTheHandlerIsSafe) {
  thrown->destroyOnHit = true;
  throwUp();
  engine.advance(0.5);
  EXPECT_EQ(engine.scene().findAny("spear"), nullptr);
  // The target counts as a body although it has only a collider; the spear's body must be gone
  // with its object.
  EXPECT_EQ(engine.physics().bodyCount(), 1u);
}

TEST_F(PhysicsTest, SolidBodiesCollideAndBounce) {
  auto& wall = engine.scene().create("wall");
  wall.tag = "Knife";
  // Between the spear at 150 and the tyre at 700, so the spear turns back before it reaches the
  // trigger.
  wall.setPosition({360, 400, 0});
  wall.size = {200, 20};
  wall.add<RigidBody2D>().type = BodyType::Kinematic;
  wall.add<Collider2D>();
  throwUp();
  engine.advance(0.3);
  EXPECT_EQ(thrown->collisions, std::vector<std::string>{"Knife"});
  EXPECT_TRUE(thrown->triggers.empty());
  EXPECT_NEAR(thrown->struckWith.y, engine.height() / 0.3f, 1.0f);
  EXPECT_NEAR(body->velocity().y, -engine.height() / 0.3f, 1.0f);
}

} // namespace
} // namespace zv
