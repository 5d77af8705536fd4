// Effects drawn frame by frame: a fruit bursting into pieces and juice, the juice splash of a
// planted spear, a pick-up cut in two; and the moves of the fruit's shake, the banner's pop and
// the money's rise.
#include "platform/render/art/art.h"

#include <cmath>
#include <string>

namespace zv::art {
namespace {

constexpr int kBurstSize = 256;
constexpr float kFps = 30;

// A wedge of fruit: skin on the outer arc, flesh inside, turned by `turn`.
void wedge(Canvas& c, float cx, float cy, float r, float turn, float span, Rgb skin, Rgb flesh,
           Rgb seed, float alpha) {
  // A circular sector, measured directly: cheaper than a polygon for the many pixels a
  // burst frame has.
  auto sector = [=](float x, float y) {
    const float dx = x - cx, dy = y - cy;
    const float d = std::hypot(dx, dy);
    const float a = std::fabs(std::remainder(std::atan2(dy, dx) - turn, 2 * kPi)) - span / 2;
    const float side = a < kPi / 2 ? d * std::sin(a) : d;
    return std::max(d - r, side);
  };
  const Box box{cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2};
  Lighting l;
  l.depth = r * 0.4f;
  l.gloss = 0.4f;
  l.outline = 1.2f;
  l.outlineDark = 0.6f;
  c.body(
      box, sector,
      [&](float x, float y) {
        const float d = std::hypot(x - cx, y - cy);
        const Rgb base = d > r * 0.8f ? skin : mix(flesh, scaled(flesh, 0.85f), d / r);
        return withAlpha(base, alpha);
      },
      l);
  for (float side : {-1.0f, 1.0f}) {
    const float a = turn + side * span / 5;
    c.ellipse(cx + std::cos(a) * r * 0.5f, cy + std::sin(a) * r * 0.5f, r * 0.05f, r * 0.05f,
              withAlpha(seed, alpha));
  }
}

void droplet(Canvas& c, float x, float y, float r, float vx, float vy, Rgb juice) {
  // Stretched along its flight, with a lighter glint.
  const float speed = std::hypot(vx, vy);
  const float ux = speed > 0 ? vx / speed : 0, uy = speed > 0 ? vy / speed : 1;
  const float stretch = 1 + std::min(1.5f, speed / 300);
  c.fill({x - r * 3, y - r * 3, x + r * 3, y + r * 3}, juice, [=](float px, float py) {
    const float a = (px - x) * ux + (py - y) * uy, b = -(px - x) * uy + (py - y) * ux;
    return std::hypot(a / stretch, b) - r;
  });
  c.disc(x - r * 0.3f, y - r * 0.3f, r * 0.35f,
         withAlpha(mix(juice, hex(0xFFFFFF), 0.6f), juice.a));
}

float fadeOut(float t, float from) {
  return t < from ? 1.0f : 1 - (t - from) / (1 - from);
}

// The burst's frame grows as the pieces fly, so they can leave the fruit's square; each
// picture is drawn shrunk by the same factor.
float burstScale(int frame) {
  return 1 + 1.3f * float(frame) / (kBurstFrames - 1);
}

} // namespace

Picture burstFrame(int kind, bool boss, int frame) {
  Canvas c(kBurstSize, kBurstSize);
  const FruitColours& fc = fruitColours(kind);
  const float t = float(frame) / (kBurstFrames - 1);
  const float seconds = frame / kFps;
  const float k = 1 / burstScale(frame);
  const float mid = kBurstSize / 2.0f;
  // World offsets from the fruit's centre, in picture pixels of the first frame.
  auto px = [&](float wx) { return mid + wx * k; };
  const float alpha = fadeOut(t, 0.5f);
  const int seed = kind * 7 + (boss ? 101 : 0);
  if (frame < 4) {
    c.glow(mid, mid, (110 + frame * 30.0f) * k, withAlpha(fc.juice, 0.7f * (1 - frame / 4.0f)));
  }
  const int drops = boss ? 44 : 30;
  for (int i = 0; i < drops; ++i) {
    const float a = 2 * kPi * hash01(i, 1, seed);
    const float v = 220 + 320 * hash01(i, 2, seed);
    const float vx = std::cos(a) * v, vy = std::sin(a) * v - 80;
    const float x = std::cos(a) * 60 + vx * seconds;
    const float y = std::sin(a) * 60 + vy * seconds + 0.5f * 900 * seconds * seconds;
    const float r = (5 + 8 * hash01(i, 3, seed)) * (1 - 0.4f * t) * k;
    droplet(c, px(x), px(y), r, vx, vy + 900 * seconds, withAlpha(fc.juice, alpha));
  }
  // The fruit falls apart in wedges that together make its round.
  const int pieces = boss ? 10 : 8;
  for (int i = 0; i < pieces; ++i) {
    const float a = 2 * kPi * (i + 0.5f) / pieces;
    const float v = 230 + 140 * hash01(i, 5, seed);
    const float spin = (hash01(i, 6, seed) - 0.5f) * 10;
    const float x = std::cos(a) * (6 + v * seconds);
    const float y = std::sin(a) * (6 + v * seconds) + 0.5f * 600 * seconds * seconds;
    const float r = 104 * (1 - 0.3f * t);
    wedge(c, px(x), px(y), r * k, a + spin * seconds, 2 * kPi / pieces * 0.96f, fc.skin, fc.flesh,
          fc.seed, alpha);
  }
  if (boss) {
    // Bits of the boss's crown or helmet fly off too.
    const Rgb metal = kind % 2 == 0 ? hex(0xF4C430) : hex(0xB0BAC4);
    for (int i = 0; i < 6; ++i) {
      const float a = -kPi / 2 + (hash01(i, 8, seed) - 0.5f) * 2.2f;
      const float v = 260 + 160 * hash01(i, 9, seed);
      const float x = std::cos(a) * v * seconds;
      const float y = -80 + std::sin(a) * v * seconds + 0.5f * 700 * seconds * seconds;
      c.star(px(x), px(y), 14 * k, 6 * k, 4, seconds * 9 + i, withAlpha(metal, alpha));
    }
  }
  return c.picture();
}

namespace {

// The frames `framePrefix`0, 1, ... in turn, the last one invisible so the
// effect is gone when it ends.
Animation framesThatVanish(const std::string& framePrefix, int count) {
  Animation a;
  a.fps = kFps;
  for (int i = 0; i < count; ++i) {
    AnimationFrame f;
    f.picture = framePrefix + std::to_string(i);
    f.alpha = i == count - 1 ? 0.0f : 1.0f;
    a.frames.push_back(f);
  }
  return a;
}

} // namespace

Animation burstAnimation(const std::string& framePrefix) {
  Animation a = framesThatVanish(framePrefix, kBurstFrames);
  for (int i = 0; i < kBurstFrames; ++i) {
    a.frames[std::size_t(i)].scale = burstScale(i);
  }
  return a;
}

// White, so the splash object's colour tints it to the fruit's juice. The splash is centred on
// the fruit and about three times its size: the juice sprays out from the fruit's rim.
Picture splashFrame(int frame) {
  constexpr int size = 160;
  constexpr float rim = 52; // the fruit's edge in this picture
  Canvas c(size, size);
  const float t = float(frame) / (kSplashFrames - 1);
  const float seconds = frame / kFps;
  const float mid = size / 2.0f;
  const float alpha = fadeOut(t, 0.35f);
  // A thin ring of juice running round the rim.
  if (frame < 5) {
    const float r = rim + 2 + frame * 3.0f;
    c.ring(mid, mid, r, 4 - frame * 0.6f, hex(0xFFFFFF, 0.6f * (1 - frame / 5.0f)));
  }
  for (int i = 0; i < 16; ++i) {
    const float a = 2 * kPi * (i + hash01(i, 1, 9)) / 16;
    const float v = 70 + 110 * hash01(i, 2, 9);
    const float d = rim + v * seconds;
    const float x = mid + std::cos(a) * d, y = mid + std::sin(a) * d + 120 * seconds * seconds;
    const float r = (2 + 3 * hash01(i, 3, 9)) * (1 - 0.4f * t);
    droplet(c, x, y, r, std::cos(a) * v, std::sin(a) * v, hex(0xFFFFFF, alpha));
  }
  return c.picture();
}

Animation splashAnimation(const std::string& framePrefix) {
  return framesThatVanish(framePrefix, kSplashFrames);
}

// A peach cut in two, the halves falling apart, with a few drops.
Picture pickupBreakFrame(int frame) {
  constexpr int size = 128;
  Canvas c(size, size);
  const FruitColours& fc = fruitColours(9);
  const float t = float(frame) / (kPieceFrames - 1);
  const float seconds = frame / kFps;
  const float alpha = fadeOut(t, 0.5f);
  for (float side : {-1.0f, 1.0f}) {
    const float x = 64 + side * (4 + 90 * seconds);
    const float y = 64 - 30 * seconds + 300 * seconds * seconds;
    wedge(c, x, y, 30, side > 0 ? 0.0f : kPi, kPi * 0.98f, fc.skin, fc.flesh, fc.seed, alpha);
  }
  for (int i = 0; i < 10; ++i) {
    const float a = 2 * kPi * hash01(i, 1, 5);
    const float v = 80 + 120 * hash01(i, 2, 5);
    const float vx = std::cos(a) * v, vy = std::sin(a) * v;
    droplet(c, 64 + vx * seconds, 64 + vy * seconds + 300 * seconds * seconds,
            2 + 2 * hash01(i, 3, 5), vx, vy, withAlpha(fc.juice, alpha));
  }
  return c.picture();
}

Animation pickupBreakAnimation(const std::string& framePrefix) {
  return framesThatVanish(framePrefix, kPieceFrames);
}

// The fruit recoils from a planted spear and springs back to rest.
Animation shakeAnimation() {
  Animation a;
  a.fps = kFps;
  for (int i = 0; i < 8; ++i) {
    const float t = i / 7.0f;
    AnimationFrame f;
    const float y = i == 7 ? 0.0f : 12 * std::exp(-t * 4) * std::cos(t * 14);
    f.offset = {0, y};
    f.scale = i == 7 ? 1.0f : 1 + 0.03f * std::exp(-t * 5);
    a.frames.push_back(f);
  }
  return a;
}

// Springs in past full size and settles, holds, then fades.
Animation popAnimation() {
  Animation a;
  a.fps = kFps;
  for (int i = 0; i < 10; ++i) {
    const float t = i / 9.0f;
    AnimationFrame f;
    f.scale = 1 - std::exp(-t * 5) * std::cos(t * 9);
    f.alpha = std::min(1.0f, t * 4);
    a.frames.push_back(f);
  }
  a.frames.insert(a.frames.end(), 30, AnimationFrame{});
  for (int i = 1; i <= 8; ++i) {
    AnimationFrame f;
    f.scale = 1 + i * 0.03f;
    f.alpha = 1 - i / 8.0f;
    a.frames.push_back(f);
  }
  return a;
}

// Rises, slowing, and fades near the top.
Animation riseAnimation() {
  Animation a;
  a.fps = kFps;
  for (int i = 0; i <= 30; ++i) {
    const float t = i / 30.0f;
    AnimationFrame f;
    f.offset = {0, 70 * (1 - (1 - t) * (1 - t))};
    f.scale = i < 4 ? 0.8f + i * 0.07f : 1.0f;
    f.alpha = fadeOut(t, 0.6f);
    a.frames.push_back(f);
  }
  return a;
}

} // namespace zv::art
