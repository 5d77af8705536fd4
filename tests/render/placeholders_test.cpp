#include "platform/engine/engine.h"
#include "platform/render/render.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zv::render {
namespace {

std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> out;
  for (int k = 1; k <= count; ++k) {
    out.push_back(prefix + std::to_string(k));
  }
  return out;
}

class PlaceholderTest : public ::testing::Test {
protected:
  void SetUp() override { registerPlaceholderResources(engine.resources()); }
  Engine engine{EngineOptions{}};
};

TEST_F(PlaceholderTest, EveryPictureTheGameNamesIsThereAndDrawn) {
  std::vector<std::string> names = {
      "spear_shadow", "blank",       "peach",      "green_apples", "highlight", "star",
      "gold",         "silver",      "bronze",     "avatar",       "ver",       "check_on",
      "check_off",    "music_on",    "music_off",  "sound_on",     "sound_off", "action2",
      "action3",      "consent_yes", "consent_no", "t_luck",       "t_top",     "t_target",
      "t_watch",      "english",     "french",     "german",       "spanish",   "italian",
      "portugese",    "filipino"};
  for (auto* group : {"Fruits/fruit", "Fruits/fruitboss"}) {
    for (auto& n : numbered(group, 16)) {
      names.push_back(n);
    }
  }
  for (auto& n : numbered("Spears/spear", 24)) {
    names.push_back(n);
  }
  std::set<std::vector<std::uint8_t>> looks;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const Picture* p = engine.resources().picture(name);
    ASSERT_NE(p, nullptr);
    ASSERT_GT(p->width, 0);
    ASSERT_EQ(p->rgba.size(), std::size_t(p->width) * p->height * 4);
    looks.insert(p->rgba);
  }
  // Each one looks different from every other.
  EXPECT_EQ(looks.size(), names.size());
}

TEST_F(PlaceholderTest, FruitIsAnOpaqueDiscAndASpearAThinUprightBar) {
  auto alphaAt = [](const Picture& p, int x, int y) { return p.rgba[(y * p.width + x) * 4 + 3]; };
  for (const auto& name : numbered("Fruits/fruit", 16)) {
    SCOPED_TRACE(name);
    const Picture& p = *engine.resources().picture(name);
    EXPECT_EQ(alphaAt(p, p.width / 2, p.height / 2), 255);
    EXPECT_EQ(alphaAt(p, 0, p.height - 1), 0);
  }
  for (const auto& name : numbered("Spears/spear", 24)) {
    SCOPED_TRACE(name);
    const Picture& p = *engine.resources().picture(name);
    EXPECT_LT(p.width * 4, p.height);
    EXPECT_EQ(alphaAt(p, p.width / 2, p.height / 2), 255);
  }
}

TEST_F(PlaceholderTest, EveryAnimationTheGamePlaysHasFramesAndEffectsEndOutOfSight) {
  std::vector<std::string> names = {"splash", "boss_fight", "pc_break", "money_anim"};
  for (auto* group : {"f", "fb"}) {
    for (auto& n : numbered(group, 16)) {
      names.push_back(n);
    }
  }
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const Animation* a = engine.resources().animation(name);
    ASSERT_NE(a, nullptr);
    ASSERT_FALSE(a->frames.empty());
    EXPECT_FALSE(a->loop);
    EXPECT_EQ(a->frames.back().alpha, 0.0f);
    for (const auto& f : a->frames) {
      if (!f.picture.empty()) {
        EXPECT_NE(engine.resources().picture(f.picture), nullptr) << f.picture;
      }
    }
  }
  // The fruit's shake leaves it as it was.
  const Animation* shake = engine.resources().animation("tyre_collide");
  ASSERT_NE(shake, nullptr);
  ASSERT_FALSE(shake->frames.empty());
  EXPECT_EQ(shake->frames.back().alpha, 1.0f);
  EXPECT_EQ(shake->frames.back().offset, (Vec2{0, 0}));
  EXPECT_EQ(shake->frames.back().scale, 1.0f);
}

TEST_F(PlaceholderTest, EverySoundAndMusicTrackIsThereAndDistinct) {
  const std::vector<std::string> names = {"spearClip",  "fruitClip",  "smallfruitClip",
                                          "clashClip",  "spinClip",   "spinEndClip",
                                          "coinsClip",  "buttonClip", "buttonClip2",
                                          "selectClip", "bossClip",   "gameOverClip",
                                          "m1",         "m2",         "m3",
                                          "m4"};
  std::set<std::vector<std::int16_t>> sounds;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const AudioClip* c = engine.resources().clip(name);
    ASSERT_NE(c, nullptr);
    EXPECT_GT(c->length(), 0.04);
    int loudest = 0;
    for (auto s : c->samples) {
      loudest = std::max(loudest, std::abs(int(s)));
    }
    EXPECT_GT(loudest, 3000);
    sounds.insert(c->samples);
  }
  EXPECT_EQ(sounds.size(), names.size());
  for (const auto* track : {"m1", "m2", "m3", "m4"}) {
    EXPECT_GT(engine.resources().clip(track)->length(), 4.0) << track;
  }
}

} // namespace
} // namespace zv::render
