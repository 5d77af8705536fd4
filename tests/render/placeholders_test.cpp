/*
 * These tests register the generated pictures, animations and sounds in an engine, look them up by
 * name and measure their raw pixels and samples. Helpers at the top reduce a picture to a hash, a
 * colour summary or a small thumbnail; two further down reduce a clip to its peak and its largest
 * step. The thresholds in the tests are in those units, so a change to a helper shifts the meaning
 * of the limits that use it. The fixture registers the resources before a test body runs, while
 * the last test builds two engines of its own to compare them.
 */
#include "platform/engine/engine.h"
#include "platform/render/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zv::render {
namespace {

// Counting starts at 1 and adds no leading zeros: "Spears/spear" with 24 gives "Spears/spear1" to
// "Spears/spear24". A count of 0 gives an empty list.
std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> out;
  for (int k = 1; k <= count; ++k) {
    out.push_back(prefix + std::to_string(k));
  }
  return out;
}

// Content compared by hash: GCC 12 warns falsely on sets of vectors at -O2.
template <class T> std::size_t contentHash(const std::vector<T>& v) {
  // The elements are read as raw bytes, so T must be a plain type without padding. Only the bytes
  // count, not a picture's width or height. A chance collision would make a distinctness test fail
  // rather than hide a duplicate.
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T)));
}

// The average colour of a picture's opaque pixels, and what share of it is opaque.
struct Look {
  std::array<double, 3> mean{};
  double opaque = 0;
  // The two limits start at the wrong ends so that the first counted pixel sets both. If no pixel
  // counts, brightest minus darkest is -255 and fails the contrast checks.
  int darkest = 255;
  int brightest = 0;
};

Look lookOf(const Picture& p) {
  Look look;
  std::size_t count = 0;
  for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
    // Opaque here means an alpha of 200 or more. Softer edge pixels are left out of the mean and
    // the light range, and lower the opaque share.
    if (p.rgba[i + 3] < 200) {
      continue;
    }
    ++count;
    for (int c = 0; c < 3; ++c) {
      look.mean[c] += p.rgba[i + c];
    }
    // The weights 3, 6 and 1 add up to 10, so the result stays in 0..255. Pure red gives 255 * 3 /
    // 10 = 76, pure green 153 and pure blue 25.
    const int luma = (p.rgba[i] * 3 + p.rgba[i + 1] * 6 + p.rgba[i + 2]) / 10;
    look.darkest = std::min(look.darkest, luma);
    look.brightest = std::max(look.brightest, luma);
  }
  for (double& m : look.mean) {
    // With no opaque pixel the mean stays 0 instead of becoming 0/0.
    m = count ? m / double(count) : 0;
  }
  look.opaque = double(count) / double(p.rgba.size() / 4);
  return look;
}

// Mean difference of two pictures' 8x8 thumbnails (colour and coverage), 0..255.
double thumbnailDistance(const Picture& a, const Picture& b) {
  auto thumb = [](const Picture& p) {
    std::vector<double> t(8 * 8 * 4, 0);
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        // Integer division maps the pixel to one of 64 cells, and the last row and column still
        // land in cell 7. In a 100x100 picture, x = 50 and y = 50 give column 4 and row 4, so cell
        // 36, whose four sums start at index 144.
        const std::size_t cell = std::size_t((y * 8 / p.height) * 8 + x * 8 / p.width) * 4;
        const std::uint8_t* px = &p.rgba[(std::size_t(y) * p.width + x) * 4];
        for (int c = 0; c < 4; ++c) {
          // Colour is weighted by alpha, so colour stored in clear pixels makes no difference: red
          // 200 at alpha 51 adds 40. Alpha itself is added unweighted, as the fourth value.
          t[cell + c] += px[c] * (c < 3 ? px[3] / 255.0 : 1.0);
        }
      }
    }
    // This is the average number of pixels in a cell. When a side is not a multiple of 8 the cells
    // hold slightly different numbers, so their means are approximate.
    const double per = double(p.width) * p.height / 64;
    for (double& v : t) {
      v /= per;
    }
    return t;
  };
  const auto ta = thumb(a), tb = thumb(b);
  double sum = 0;
  for (std::size_t i = 0; i < ta.size(); ++i) {
    sum += std::fabs(ta[i] - tb[i]);
  }
  // The mean runs over 256 values, which makes it a small number: one cell going from clear to
  // opaque white changes it by 4 * 255 / 256, about 4.
  return sum / double(ta.size());
}

// GoogleTest builds a new fixture for each test, so no test sees resources changed by another. The
// engine member exists before SetUp fills it.
class PlaceholderTest : public ::testing::Test {
protected:
  void SetUp() override { registerPlaceholderResources(engine.resources()); }
  Engine engine{EngineOptions{}};
};

TEST_F(PlaceholderTest, EveryPictureTheGameNamesIsThereAndDrawn) {
  // These are exact lookup keys, spelling included. A name listed twice would fail the final
  // count, because its hash enters the set only once.
  std::vector<std::string> names = {
      "spear_shadow", "blank",       "peach",      "green_apples", "highlight", "star",
      "gold",         "silver",      "bronze",     "avatar",       "ver",       "check_on",
      "check_off",    "music_on",    "music_off",  "sound_on",     "sound_off", "action2",
      "action3",      "consent_yes", "consent_no", "t_luck",       "t_top",     "t_target",
      "t_watch",      "cash_token",  "english",    "french",       "german",    "spanish",
      "italian",      "portugese",   "filipino",   "ui/button",    "ui/wheel",  "ui/pointer"};
  for (auto* group : {"Fruits/fruit", "Fruits/fruitboss"}) {
    for (auto& n : numbered(group, 16)) {
      names.push_back(n);
    }
  }
  for (auto& n : numbered("Spears/spear", 24)) {
    names.push_back(n);
  }
  // Effect pictures that scenes may show by name.
  for (auto* group : {"fx/burst", "fx/burstboss"}) {
    for (auto& n : numbered(group, 16)) {
      names.push_back(n);
    }
  }
  names.push_back("fx/splash");
  names.push_back("fx/pieces");
  // The tutorial's page pictures and the dots of the page and stage rows.
  for (int page = 0; page < 10; ++page) {
    names.push_back("tutorial/page" + std::to_string(page));
  }
  names.push_back("ui/dot");
  names.push_back("ui/boss_dot");
  std::set<std::size_t> looks;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const Picture* p = engine.resources().picture(name);
    // The fatal form of the check stops the test here, since the following lines read through the
    // pointer.
    ASSERT_NE(p, nullptr);
    ASSERT_GT(p->width, 0);
    // Four bytes per pixel with no padding between rows: the index arithmetic in the helpers and
    // tests depends on this.
    ASSERT_EQ(p->rgba.size(), std::size_t(p->width) * p->height * 4);
    looks.insert(contentHash(p->rgba));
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
    // A disc leaves the corners of its square clear, so one corner is enough to tell it from a
    // filled square.
    EXPECT_EQ(alphaAt(p, 0, p.height - 1), 0);
  }
  for (const auto& name : numbered("Spears/spear", 24)) {
    SCOPED_TRACE(name);
    const Picture& p = *engine.resources().picture(name);
    // The height must be more than four times the width: a bar 25 wide needs at least 101 rows.
    EXPECT_LT(p.width * 4, p.height);
    EXPECT_EQ(alphaAt(p, p.width / 2, p.height / 2), 255);
  }
}

TEST_F(PlaceholderTest, FruitsAreShadedAndEachLooksUnlikeTheOthers) {
  std::vector<const Picture*> fruits;
  for (const auto& group : {"Fruits/fruit", "Fruits/fruitboss"}) {
    for (const auto& name : numbered(group, 16)) {
      SCOPED_TRACE(name);
      const Picture* p = engine.resources().picture(name);
      ASSERT_NE(p, nullptr);
      const Look look = lookOf(*p);
      // Fills most of its square (spears plant at the rim) and has light and shade.
      EXPECT_GT(look.opaque, 0.35);
      // The range is in the weighted brightness of lookOf, so a flat fill, whose range is 0,
      // fails.
      EXPECT_GT(look.brightest - look.darkest, 90);
      fruits.push_back(p);
    }
  }
  // Each pair is compared once, 496 pairs for 32 pictures. The limit of 8.0 is slightly more than
  // two of the 64 thumbnail cells going from clear to opaque white.
  for (std::size_t i = 0; i < fruits.size(); ++i) {
    for (std::size_t j = i + 1; j < fruits.size(); ++j) {
      // Bosses differ from their own fruit too, by the face and the headgear.
      EXPECT_GT(thumbnailDistance(*fruits[i], *fruits[j]), 8.0)
          << fruits[i]->name << " vs " << fruits[j]->name << " (" << i << ", " << j << ")";
    }
  }
}

TEST_F(PlaceholderTest, SpearsAreTallPointingUpAndAllDifferent) {
  std::vector<const Picture*> spears;
  for (const auto& name : numbered("Spears/spear", 24)) {
    SCOPED_TRACE(name);
    const Picture* p = engine.resources().picture(name);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(double(p->height) / p->width, 8.0, 1.0);
    // Counts the pixels of a row that are more than half opaque. Gaps are not counted, so this is
    // the amount drawn and not the span from edge to edge.
    auto rowWidth = [&](int y) {
      int n = 0;
      for (int x = 0; x < p->width; ++x) {
        n += p->rgba[(std::size_t(y) * p->width + x) * 4 + 3] > 128;
      }
      return n;
    };
    // The point: narrow at the very top, a wider blade below it.
    int widest = 0;
    // Row 0 is the top. For a height of 400 this scans rows 20 to 132, and the tip is measured at
    // row 6. The tip may be at most half the widest row, rounded down: 15 pixels for a blade of
    // 31.
    for (int y = p->height / 20; y < p->height / 3; ++y) {
      widest = std::max(widest, rowWidth(y));
    }
    EXPECT_LE(rowWidth(p->height / 100 + 2), widest / 2);
    spears.push_back(p);
  }
  for (std::size_t i = 0; i < spears.size(); ++i) {
    for (std::size_t j = i + 1; j < spears.size(); ++j) {
      // The index starts at 0 and the pictures at 1, so the message adds 1 to name the right
      // spear.
      EXPECT_GT(thumbnailDistance(*spears[i], *spears[j]), 2.0) << i + 1 << " vs " << j + 1;
    }
  }
  const Look shadow = lookOf(*engine.resources().picture("spear_shadow"));
  // The limit applies to the brightest opaque pixel, not to the average, so a single light spot
  // fails it.
  EXPECT_LT(shadow.brightest, 60);
}

TEST_F(PlaceholderTest, IconsAndFlagsAreDrawnAndBlankIsEmpty) {
  const std::vector<std::string> names = {
      "peach",      "green_apples", "highlight",  "star",     "gold",      "silver",
      "bronze",     "avatar",       "ver",        "check_on", "check_off", "music_on",
      "music_off",  "sound_on",     "sound_off",  "action2",  "action3",   "consent_yes",
      "consent_no", "t_luck",       "t_top",      "t_target", "t_watch",   "cash_token",
      "english",    "french",       "german",     "spanish",  "italian",   "portugese",
      "filipino",   "ui/dot",       "ui/boss_dot"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    EXPECT_GT(lookOf(*engine.resources().picture(name)).opaque, 0.08);
  }
  for (int page = 0; page < 10; ++page) {
    SCOPED_TRACE(page);
    // A picture, not a speck: a good part of its page drawn, with light and dark in it.
    const Look look = lookOf(*engine.resources().picture("tutorial/page" + std::to_string(page)));
    EXPECT_GT(look.opaque, 0.05);
    EXPECT_GT(look.brightest - look.darkest, 60);
  }
  // An exact comparison works because zero counted pixels divide to exactly 0. Faint pixels with
  // an alpha below 200 would still pass as empty.
  EXPECT_EQ(lookOf(*engine.resources().picture("blank")).opaque, 0.0);
}

// A burst is made of its fruit's own colours.
struct BurstCase {
  // This also becomes the test's name suffix, so it must be unique in the list and use only
  // characters that GoogleTest accepts in a name.
  const char* animation;
  int strong, weak; // colour channels (0 red, 1 green, 2 blue): the first leads the second
};

class BurstColourTest : public PlaceholderTest, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(BurstColourTest, FlyingPiecesAndJuiceTakeTheFruitsColour) {
  const Animation* a = engine.resources().animation(GetParam().animation);
  ASSERT_NE(a, nullptr);
  // This also makes index 2 below valid, a frame after the start and before the end.
  ASSERT_GT(a->frames.size(), 4u);
  const Picture* frame = engine.resources().picture(a->frames[2].picture);
  ASSERT_NE(frame, nullptr);
  const Look look = lookOf(*frame);
  EXPECT_GT(look.opaque, 0.02);
  // The means cover opaque pixels only, so the clear area around the pieces does not dilute the
  // colour. For "f8" the mean green must exceed the mean red by more than 10.
  EXPECT_GT(look.mean[GetParam().strong], look.mean[GetParam().weak] + 10);
}

INSTANTIATE_TEST_SUITE_P(Fruits, BurstColourTest,
                         ::testing::Values(BurstCase{"f1", 0, 1}, BurstCase{"f6", 0, 1},
                                           BurstCase{"f8", 1, 0}, BurstCase{"f11", 1, 2},
                                           BurstCase{"fb12", 0, 1}, BurstCase{"fb15", 1, 2}),
                         [](const auto& info) { return std::string(info.param.animation); });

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
    // Without looping, the last frame is where playback ends, so an alpha of exactly 0 is what
    // leaves the effect unseen.
    EXPECT_EQ(a->frames.back().alpha, 0.0f);
    for (const auto& f : a->frames) {
      // A frame may name no picture; only names that are given have to resolve.
      if (!f.picture.empty()) {
        EXPECT_NE(engine.resources().picture(f.picture), nullptr) << f.picture;
      }
    }
  }
  // The fruit's shake leaves it as it was.
  const Animation* shake = engine.resources().animation("tyre_collide");
  ASSERT_NE(shake, nullptr);
  ASSERT_FALSE(shake->frames.empty());
  // The comparisons are exact because any leftover in the last frame would stay on the fruit as a
  // lasting shift, fade or change of size.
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
  std::set<std::size_t> sounds;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const AudioClip* c = engine.resources().clip(name);
    ASSERT_NE(c, nullptr);
    EXPECT_GT(c->length(), 0.04);
    int loudest = 0;
    for (auto s : c->samples) {
      // Widening to int first keeps the most negative 16-bit sample, -32768, from overflowing when
      // its sign is dropped.
      loudest = std::max(loudest, std::abs(int(s)));
    }
    EXPECT_GT(loudest, 3000);
    sounds.insert(contentHash(c->samples));
  }
  EXPECT_EQ(sounds.size(), names.size());
}

// Gives the steepest jump between neighbouring samples, a yardstick for what is normal inside the
// clip. A clip with fewer than two samples gives 0.
int largestStep(const AudioClip& c) {
  int step = 0;
  for (std::size_t i = 1; i < c.samples.size(); ++i) {
    step = std::max(step, std::abs(c.samples[i] - c.samples[i - 1]));
  }
  return step;
}

int peak(const AudioClip& c) {
  int p = 0;
  for (auto s : c.samples) {
    p = std::max(p, std::abs(int(s)));
  }
  return p;
}

TEST_F(PlaceholderTest, EffectsAreShortUnclippedAndStartAndEndSilent) {
  for (const auto* name :
       {"spearClip", "fruitClip", "smallfruitClip", "clashClip", "spinEndClip", "coinsClip",
        "buttonClip", "buttonClip2", "selectClip", "bossClip", "gameOverClip"}) {
    SCOPED_TRACE(name);
    const AudioClip& c = *engine.resources().clip(name);
    EXPECT_LT(c.length(), 2.0);
    // Clipped sound sits at full scale, so a peak strictly below 32767 shows that no positive
    // sample was cut off there.
    EXPECT_LT(peak(c), 32767);
    // A clip that begins or ends far from zero makes an audible click. A limit of 300 is about one
    // percent of full scale.
    EXPECT_LT(std::abs(c.samples.front()), 300);
    EXPECT_LT(std::abs(c.samples.back()), 300);
  }
  // The buttons are soft, shorter than a tenth of a second or two.
  EXPECT_LT(engine.resources().clip("buttonClip")->length(), 0.1);
}

TEST_F(PlaceholderTest, LoopsJoinWithoutAClickAndMusicSitsUnderTheEffects) {
  // Starts at full scale so that the first effect replaces it, then keeps the lowest peak as the
  // ceiling for the music.
  int quietestEffect = 32767;
  for (const auto* name : {"spearClip", "fruitClip", "clashClip", "coinsClip", "bossClip"}) {
    quietestEffect = std::min(quietestEffect, peak(*engine.resources().clip(name)));
  }
  for (const auto* name : {"m1", "m2", "m3", "m4", "spinClip"}) {
    SCOPED_TRACE(name);
    const AudioClip& c = *engine.resources().clip(name);
    // The jump from the last sample back to the first is no bigger than the clip's own steps.
    EXPECT_LE(std::abs(c.samples.back() - c.samples.front()), largestStep(c));
    EXPECT_LT(peak(c), 32767);
  }
  for (const auto* track : {"m1", "m2", "m3", "m4"}) {
    SCOPED_TRACE(track);
    const AudioClip& c = *engine.resources().clip(track);
    EXPECT_GE(c.length(), 8.0);
    EXPECT_LE(c.length(), 20.0);
    // If the quietest effect peaks at 20000, a track has to stay below 14000.
    EXPECT_LT(peak(c), quietestEffect * 0.7);
    // Music, not a few loud spikes over near silence (as an unstable filter makes).
    double energy = 0;
    for (auto v : c.samples) {
      // Squares are summed as doubles, since many seconds of squared samples would overflow an
      // int.
      energy += double(v) * v;
    }
    // Compares the root mean square with the peak. A pure sine has a ratio of about 0.71 and the
    // floor is 1/12, so a track peaking at 12000 needs an RMS above 1000.
    EXPECT_GT(std::sqrt(energy / double(c.samples.size())), peak(c) / 12.0);
  }
}

TEST(PlaceholderSameEveryRun, TwoEnginesMakeTheSameSamplesAndPixels) {
  // Both engines live in one process, so a generator drawing on shared or time-seeded random state
  // would give the second one different data.
  Engine a{EngineOptions{}}, b{EngineOptions{}};
  registerPlaceholderResources(a.resources());
  registerPlaceholderResources(b.resources());
  for (const auto* name : {"fruitClip", "spinClip", "m2"}) {
    // Whole vectors are compared here, not hashes, so a single differing sample is enough to fail.
    EXPECT_EQ(a.resources().clip(name)->samples, b.resources().clip(name)->samples) << name;
  }
  for (const auto* name : {"Fruits/fruit4", "Spears/spear24"}) {
    EXPECT_EQ(a.resources().picture(name)->rgba, b.resources().picture(name)->rgba) << name;
  }
}

} // namespace
} // namespace zv::render
