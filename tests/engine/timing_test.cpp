/*
 * Runs the engine on its simulated clock and compares what happened, and when, with exact times.
 * Timed queues a delayed call and a coroutine in start() and counts fixed steps, while the tests
 * move time on with advance() or frame() and then read its log. The last test covers the seeded
 * Random alone, with no engine.
 */
#include "platform/engine/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace zv {
namespace {

struct Timed : Behaviour {
  const char* typeName() const override { return "Timed"; }
  void start() override {
    invoke(0.5, [this] { log.push_back({"invoke", zv::time()}); });
    startRoutine(steps());
  }
  Routine steps() {
    log.push_back({"begin", zv::time()});
    co_await WaitSeconds{1.0};
    log.push_back({"after 1s", zv::time()});
    co_await NextFrame{};
    log.push_back({"next frame", zv::time()});
    co_await WaitSeconds{0.25};
    log.push_back({"after .25s", zv::time()});
  }
  void fixedUpdate() override {
    ++steps_;
    // Read inside a fixed step, deltaTime() gives the step length and not the frame length.
    stepLength = zv::deltaTime();
  }
  struct Entry {
    const char* what;
    double at;
  };
  std::vector<Entry> log;
  int steps_ = 0;
  double stepLength = 0;
};

TEST(TimingTest, RoutinesDelayedCallsAndStepsFollowTheSimulatedClock) {
  Engine engine{EngineOptions{}};
  auto& obj = engine.scene().create("t");
  auto& t = obj.add<Timed>();
  engine.advance(2.0);

  const double frame = Engine::kHeadlessFrame;
  // The last wait starts when NextFrame resumes, one frame after 1.0, so it ends at 1.25 plus a
  // frame.
  struct Want {
    const char* what;
    double at;
  };
  // The first frame is at 0; waits end on the first frame at or after
  // their time, and these times fall on frames exactly.
  const Want want[] = {{"begin", 0.0},
                       {"invoke", 0.5},
                       {"after 1s", 1.0},
                       {"next frame", 1.0 + frame},
                       {"after .25s", 1.25 + frame}};
  ASSERT_EQ(t.log.size(), std::size(want));
  for (std::size_t i = 0; i < t.log.size(); ++i) {
    EXPECT_STREQ(t.log[i].what, want[i].what);
    EXPECT_NEAR(t.log[i].at, want[i].at, 1e-9) << want[i].what;
  }
  // Steps at 0, 0.02, ..., 2.0.
  EXPECT_EQ(t.steps_, 101);
  EXPECT_DOUBLE_EQ(t.stepLength, Engine::kFixedStep);
}

TEST(TimingTest, HiddenObjectsPauseRoutinesButDelayedCallsStillRun) {
  Engine engine{EngineOptions{}};
  auto& obj = engine.scene().create("t");
  auto& t = obj.add<Timed>();
  // One frame lets start() run, so "begin" is logged and the delayed call is queued before the
  // object is hidden.
  engine.frame();
  obj.setActive(false);
  engine.advance(2.0);
  // The routine stopped with the object; the delayed call did not.
  ASSERT_EQ(t.log.size(), 2u);
  EXPECT_STREQ(t.log[1].what, "invoke");
}

TEST(RandomTest, RangesHoldTheirBoundsAndSeedsRepeat) {
  Random r(42);
  std::map<int, int> seen;
  for (int i = 0; i < 10000; ++i) {
    const int n = r.range(0, 4);
    ASSERT_GE(n, 0);
    ASSERT_LT(n, 4);
    ++seen[n];
    const float f = r.range(-1.5f, 2.5f);
    ASSERT_GE(f, -1.5f);
    ASSERT_LE(f, 2.5f);
  }
  EXPECT_EQ(seen.size(), 4u);
  // 10000 draws over 4 values give about 2500 each, so 2000 leaves ample room for chance.
  for (auto [n, count] : seen) {
    EXPECT_GT(count, 2000) << n;
  }
  // An empty range gives its lower bound. The upper bound of an int range is left out, so 7 to 8
  // can only give 7.
  EXPECT_EQ(r.range(5, 5), 5);
  EXPECT_EQ(r.range(7, 8), 7);

  Random a(7), b(7), c(8);
  std::vector<int> sa, sb, sc;
  for (int i = 0; i < 20; ++i) {
    sa.push_back(a.range(0, 1000));
    sb.push_back(b.range(0, 1000));
    sc.push_back(c.range(0, 1000));
  }
  EXPECT_EQ(sa, sb);
  EXPECT_NE(sa, sc);
}

} // namespace
} // namespace zv
