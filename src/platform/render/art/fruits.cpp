// The sixteen fruits and their bosses. Each fruit fills most of its square, because spears
// plant at the rim of the fruit's round trigger area; shapes stay close to round for that.
#include "platform/render/art/art.h"

#include <cmath>

namespace zv::art {
namespace {

// Side of the square canvas in pixels. With centre 128, 129 and radius 120, fruitPicture spans x 8
// to 248 and y 9 to 249, which leaves a thin margin for the outline.
constexpr int kSize = 256;

// Indexed by fruit kind, in the order of the cases in drawFruit. The painters below carry their
// own colour literals and do not read this table, so a change here does not recolour the pictures.
const FruitColours kColours[16] = {
    {hex(0x2A6A1F), hex(0xF2404E), hex(0xE8283A), hex(0x1A1A1A)}, // watermelon
    {hex(0x3F8A24), hex(0xCFE88A), hex(0xB6E05A), hex(0xF4F8DA)}, // lime
    {hex(0x9DC04A), hex(0xF7889A), hex(0xF9A0A8), hex(0xFBE7C4)}, // guava
    {hex(0x6B4426), hex(0xF6F1E6), hex(0xFFFFFF), hex(0x3E2614)}, // coconut
    {hex(0xF7941D), hex(0xFBB040), hex(0xFFB321), hex(0xFFF1C0)}, // orange
    {hex(0xE8322A), hex(0xF45A48), hex(0xE62A1E), hex(0xF4D36A)}, // tomato
    {hex(0xD62828), hex(0xFBF3D6), hex(0xFFF8E2), hex(0x4A2A12)}, // apple
    {hex(0x8A6A3A), hex(0x8DC63F), hex(0x9ED84A), hex(0x1A1A1A)}, // kiwi
    {hex(0xA07850), hex(0xD9985A), hex(0xE8B060), hex(0x2A1A10)}, // chiko
    {hex(0xF4755E), hex(0xFFC06A), hex(0xFF9A6A), hex(0x8A3A2A)}, // peach
    {hex(0xFCE043), hex(0xFFF2A0), hex(0xFFEB3B), hex(0xFFFBE0)}, // lemon
    {hex(0xE0242F), hex(0xF86A72), hex(0xE8102A), hex(0xFFE070)}, // strawberry
    {hex(0x4E8A3A), hex(0xF8F4E8), hex(0xFFFFFF), hex(0x1A1A1A)}, // soursop
    {hex(0xE0A030), hex(0xFFE066), hex(0xFFE030), hex(0x3E8A2E)}, // pineapple
    {hex(0xC8D448), hex(0xF6F2C8), hex(0x9EE04A), hex(0x5A3A1A)}, // pear
    {hex(0xB3202E), hex(0xE8304A), hex(0xD01030), hex(0xFFB0C0)}, // pomegranate
};

const Box kAll{0, 0, kSize, kSize};

// Where a fruit sits in its square: centre and radius.
struct Frame {
  // In pixels, with y growing downwards, so "above the centre" is cy minus something. The painters
  // express most sizes as fractions of r.
  float cx, cy, r;
};

// The outline is a lens, the overlap of two equal circles set 0.3 lengths to either side of the
// middle of the leaf. With radius 0.62 lengths it comes out about 1.09 lengths long and 0.64 wide,
// so a leaf of 60 is roughly 65 by 38 pixels. The angle is in radians, 0 points right, and
// negative angles point up.
void leaf(Canvas& c, float x, float y, float length, float angle, Rgb colour = hex(0x3C9A3A)) {
  const float dx = std::cos(angle), dy = std::sin(angle);
  const float tx = x + dx * length, ty = y + dy * length;
  const float mx = (x + tx) / 2, my = (y + ty) / 2;
  const float nx = -dy * length * 0.3f, ny = dx * length * 0.3f;
  const float r = length * 0.62f;
  auto shape = [=](float px, float py) {
    // The larger of two signed distances is the intersection of the shapes: a point is inside the
    // leaf when it is inside both circles.
    return std::max(std::hypot(px - (mx + nx), py - (my + ny)) - r,
                    std::hypot(px - (mx - nx), py - (my - ny)) - r);
  };
  // Padding by the full circle radius is more than the lens needs at any angle, so the outline
  // also fits.
  const Box box{std::min(x, tx) - r, std::min(y, ty) - r, std::max(x, tx) + r, std::max(y, ty) + r};
  Lighting l;
  l.depth = length * 0.25f;
  l.gloss = 0.3f;
  l.outline = 1.5f;
  c.body(
      box, shape,
      [=](float px, float py) {
        // Lighter towards the tip.
        const float t = std::clamp(((px - x) * dx + (py - y) * dy) / length, 0.0f, 1.0f);
        // Here t is the position along the axis of the leaf, 0 at the base and 1 at the tip,
        // clamped because the lens reaches slightly past both ends.
        return mix(scaled(colour, 0.8f), mix(colour, hex(0xB8E070), 0.25f), t);
      },
      l);
  // The midrib stops at 85 percent of the length so that it does not poke through the tip, and is
  // kept at least 1.5 wide so that it still shows on small leaves.
  c.line(x, y, x + dx * length * 0.85f, y + dy * length * 0.85f, std::max(1.5f, length * 0.04f),
         mix(colour, hex(0xE8F5C0), 0.5f));
}

// A capsule rising from its base at x, y. The lean is sideways shift per unit of height: length 14
// with lean 0.3 puts the top 4.2 pixels to the right. The box is padded by the whole width
// although the capsule needs half, which leaves room for the outline.
void stem(Canvas& c, float x, float y, float length, float lean, float width) {
  const float tx = x + lean * length, ty = y - length;
  Lighting l;
  l.depth = width * 0.5f;
  l.gloss = 0.2f;
  l.outline = 1.2f;
  c.body(
      {std::min(x, tx) - width, ty - width, std::max(x, tx) + width, y + width},
      [=](float px, float py) { return segmentDistance(px, py, x, y, tx, ty) - width / 2; },
      [](float, float) { return hex(0x6B4423); }, l);
}

// Longitude and latitude of a point on a ball seen from the front, both -1..1.
void sphereUv(float x, float y, Frame f, float& lon, float& lat) {
  // Clamped because body shapes may reach above or below the frame's circle; outside -1..1 the
  // square root below would lose its meaning.
  lat = std::clamp((y - f.cy) / f.r, -1.0f, 1.0f);
  // Half the width of the ball at this height, as a fraction of the radius. At lat 0.6 it is 0.8,
  // so a point 0.4 radii from the axis gets lon 0.5. The floor of 0.02 stops the division below
  // from reaching zero at the poles.
  const float half = std::sqrt(std::max(0.02f, 1 - lat * lat));
  // The clamp also keeps lon inside the domain of asin, which watermelon and coconut apply to it.
  lon = std::clamp((x - f.cx) / (f.r * half), -1.0f, 1.0f);
}

// Signed distance to the circle: negative inside, zero on the rim, positive outside, the
// convention of the shapes in this file. The frame is captured by value because the lambda
// outlives this call.
auto roundShape(Frame f) {
  return [f](float x, float y) { return std::hypot(x - f.cx, y - f.cy) - f.r; };
}

void watermelon(Canvas& c, Frame f) {
  Lighting l;
  l.gloss = 0.25f;
  l.shininess = 40;
  l.depth = f.r * 0.8f;
  c.body(
      c.all(), roundShape(f),
      [f](float x, float y) {
        float lon, lat;
        sphereUv(x, y, f, lon, lat);
        // Turning lon into an angle squeezes the stripes together towards the sides, which makes
        // the disc read as a ball.
        const float a = std::asin(lon);
        const float jag = 0.1f * std::sin(lat * 38) + 0.12f * (fbm(x / 14, y / 14, 3) - 0.5f);
        // Over the visible half turn, 7.5 gives 3.75 dark and light pairs. The jag is added to the
        // angle before the sine, so it bends the stripe edges without changing their number.
        const float s = std::sin((a + jag) * 7.5f);
        const float dark = smooth(-0.15f, 0.05f, s);
        const Rgb light = mix(hex(0xA8D46A), hex(0x8CC152), fbm(x / 20, y / 20, 5));
        return mix(light, hex(0x245E1C), dark);
      },
      l);
  // The base lies 6 pixels inside the rim and the stem is painted after the body, so no gap shows
  // between them.
  stem(c, f.cx, f.cy - f.r + 6, 14, 0.3f, 7);
}

// A fruit cut in half: rind, then flesh drawn by `flesh`.
template <class Flesh>
void crossSection(Canvas& c, Frame f, Rgb rind, float fleshFrom, Flesh flesh, float gloss) {
  // Two discs are painted in order: the whole fruit in the rind colour, then a smaller disc of
  // flesh over it. What remains visible of the first is the rind ring.
  Lighting rim;
  rim.depth = f.r * 0.14f;
  rim.gloss = 0.3f;
  c.body(
      c.all(), roundShape(f), [rind](float, float) { return rind; }, rim);
  Lighting wet;
  wet.depth = f.r * 2.5f;
  wet.ambient = 0.75f;
  wet.gloss = gloss;
  wet.shininess = 14;
  wet.outline = 1.2f;
  wet.outlineDark = 0.85f;
  // The value fleshFrom is a fraction of the fruit's radius: 0.9 at radius 120 gives flesh out to
  // 108 and a rind 12 pixels thick. The flesh painters still measure against the full radius, so
  // their thresholds must stay below this fraction to show.
  const Frame inner{f.cx, f.cy, f.r * fleshFrom};
  c.body(c.all(), roundShape(inner), flesh, wet);
}

void lime(Canvas& c, Frame f) {
  crossSection(
      c, f, hex(0x3F8A24), 0.9f,
      [f](float x, float y) {
        const float dx = x - f.cx, dy = y - f.cy;
        const float d = std::hypot(dx, dy);
        // Adding pi moves the angle to 0..2 pi, so seg runs from 0 to 10 across the ten segments.
        const float a = std::atan2(dy, dx) + kPi;
        const float seg = a / (2 * kPi) * 10;
        const float t = seg - std::floor(seg);
        // The width of one segment at this distance from the centre. Multiplying by it turns the
        // fraction t into pixels, so the membranes keep one thickness instead of fanning out. At d
        // 60 the arc is 37.7, and t 0.05 is 1.9 pixels from the boundary, inside the 2.2 limit.
        const float arc = d * 2 * kPi / 10;
        const float membrane = std::min(t, 1 - t) * arc;
        // The noise is sampled by angle and distance, so the grain follows the segments. Its jump
        // where the angle wraps round falls on a membrane and is covered.
        Rgb flesh = mix(hex(0xBEE070), hex(0xE2F2A8), valueNoise(seg * 3, d / 7, 11));
        if (d > f.r * 0.83f) {
          return hex(0xF2F6DC); // pith
        }
        // The small disc at the centre gives the membranes a common core where they meet.
        if (d < f.r * 0.1f || membrane < 2.2f) {
          return hex(0xF4F8E2);
        }
        return flesh;
      },
      0.45f);
}

void guava(Canvas& c, Frame f) {
  crossSection(
      c, f, hex(0x9DC04A), 0.93f,
      [f](float x, float y) {
        const float d = std::hypot(x - f.cx, y - f.cy);
        // Noise shifts the boundary between pulp and outer flesh, so that it is not a perfect
        // circle.
        const float wobble = (valueNoise(x / 18, y / 18, 21) - 0.5f) * f.r * 0.12f;
        if (d + wobble < f.r * 0.6f) {
          // Seeds scattered through the pulp.
          const float gx = x / 13, gy = y / 13;
          // Each 13 pixel cell holds one candidate seed, placed by hashing the cell's coordinates,
          // so the same cell gives the same seed for all its pixels. With a hash in 0..1 the seed
          // centre stays in 0.25..0.75 of the cell, and a radius of 0.2 never crosses into a
          // neighbour, so one cell is enough to test.
          const int ix = int(std::floor(gx)), iy = int(std::floor(gy));
          const float sx = ix + 0.25f + 0.5f * hash01(ix, iy, 4);
          const float sy = iy + 0.25f + 0.5f * hash01(ix, iy, 5);
          // Seeds end at 0.52 radii, short of the pulp's nominal edge at 0.6, which leaves a
          // seedless band.
          if (std::hypot(gx - sx, gy - sy) < 0.2f && d < f.r * 0.52f) {
            return hex(0xFBE7C4);
          }
          return mix(hex(0xF0607A), hex(0xE84868), valueNoise(x / 9, y / 9, 2));
        }
        return mix(hex(0xF9B2B4), hex(0xF7889A), smooth(f.r * 0.9f, f.r * 0.62f, d));
      },
      0.4f);
}

void coconut(Canvas& c, Frame f) {
  Lighting l;
  l.gloss = 0.08f;
  l.depth = f.r * 0.7f;
  c.body(
      c.all(), roundShape(f),
      [f](float x, float y) {
        float lon, lat;
        sphereUv(x, y, f, lon, lat);
        // Longitude is scaled far more than latitude, so the noise varies quickly across and
        // slowly down, which reads as fibres running from pole to pole. The added lat term slants
        // them a little.
        const float fibres = fbm(std::asin(lon) * 26 + lat * 3, lat * 3.5f, 7);
        const float streak = smooth(0.45f, 0.7f, fibres);
        return mix(mix(hex(0x6B4426), hex(0x4A2C16), fbm(x / 30, y / 30, 9)), hex(0xA8794A),
                   streak * 0.8f);
      },
      [](float x, float y) { return 0.04f * fbm(x / 3, y / 9, 13); }, l);
  const float ey = f.cy - f.r * 0.2f;
  // The element type is deduced from the first entry, which is why that one names std::pair and
  // the others can be plain braces. The offsets are fractions of the radius and place the three
  // eyes in a triangle.
  for (auto [ox, oy] : {std::pair{-0.22f, 0.0f}, {0.22f, 0.0f}, {0.0f, 0.3f}}) {
    c.ellipse(f.cx + ox * f.r, ey + oy * f.r, f.r * 0.1f, f.r * 0.12f, hex(0x2A170A));
    c.ellipse(f.cx + ox * f.r - 2, ey + oy * f.r - 3, f.r * 0.04f, f.r * 0.05f, hex(0x5A3A20));
  }
}

void citrus(Canvas& c, Frame f, Rgb skin, bool lemon) {
  auto shape = [f, lemon](float x, float y) {
    if (!lemon) {
      return std::hypot(x - f.cx, y - f.cy) - f.r;
    }
    // Tilted oval with a nub at each end.
    const float a = -0.45f, ca = std::cos(a), sa = std::sin(a);
    // Rotates the pixel into the lemon's own axes, with u along the long axis and v across it. At
    // -0.45 radians the right end sits lower than the left on screen.
    const float u = (x - f.cx) * ca - (y - f.cy) * sa, v = (x - f.cx) * sa + (y - f.cy) * ca;
    const float body = ellipseDistance(u, v, 0, 0, f.r * 0.9f, f.r * 0.76f);
    // The nubs are circles centred on the two tips of the oval, reaching 1.06 radii along the
    // axis. The soft union below rounds the joint where a plain minimum would leave a crease.
    const float nubs = std::min(std::hypot(u - f.r * 0.9f, v) - f.r * 0.16f,
                                std::hypot(u + f.r * 0.9f, v) - f.r * 0.16f);
    return smoothUnion(body, nubs, f.r * 0.12f);
  };
  Lighting l;
  l.gloss = 0.5f;
  l.shininess = 20;
  l.depth = f.r * 0.7f;
  // The function before the lighting is a relief term; negative values make pits, so the small
  // noise spots become pores in the peel.
  c.body(
      c.all(), shape,
      [skin](float x, float y) {
        return mix(skin, scaled(skin, 0.9f), valueNoise(x / 25, y / 25, 31));
      },
      [](float x, float y) { return -0.025f * smooth(0.55f, 0.8f, valueNoise(x / 3, y / 3, 33)); },
      l);
  if (lemon) {
    leaf(c, f.cx + f.r * 0.62f, f.cy - f.r * 0.5f, f.r * 0.5f, -0.9f);
  } else {
    c.star(f.cx + 2, f.cy - f.r + 10, 9, 4, 5, 0.3f, hex(0x5A7A2A));
    leaf(c, f.cx + 4, f.cy - f.r + 8, f.r * 0.55f, -0.5f);
  }
}

void tomato(Canvas& c, Frame f) {
  auto shape = [f](float x, float y) {
    const float a = std::atan2(y - f.cy, x - f.cx);
    // The radius swings between 0.97 and 1.0 of the frame's five times round, which gives five
    // shallow ribs.
    const float r = f.r * (0.985f + 0.015f * std::cos(5 * a));
    return ellipseDistance(x, y, f.cx, f.cy + f.r * 0.05f, r, r * 0.9f);
  };
  Lighting l;
  l.gloss = 0.9f;
  l.shininess = 45;
  l.depth = f.r * 0.7f;
  c.body(
      c.all(), shape,
      [f](float, float y) {
        const float top = smooth(f.cy - f.r * 0.2f, f.cy - f.r * 0.9f, y);
        return mix(hex(0xE8322A), hex(0xF06A2A), top * 0.35f);
      },
      l);
  // Height shared by the sepals and the stem, so that both stay joined if it is moved.
  const float sy = f.cy - f.r * 0.78f;
  Lighting g;
  g.depth = 6;
  g.gloss = 0.2f;
  g.outline = 1.5f;
  const auto sepals = starPoints(f.cx, sy, f.r * 0.5f, f.r * 0.13f, 5, 0.2f);
  // The points are captured by reference, so they must live until body returns. The same holds for
  // the other polygon shapes below.
  c.body(
      polygonBox(sepals), [&](float x, float y) { return polygonDistance(x, y, sepals); },
      [](float, float) { return hex(0x3A8A2A); }, g);
  stem(c, f.cx, sy + 2, f.r * 0.22f, 0.25f, 8);
}

void apple(Canvas& c, Frame f, bool green = false) {
  auto shape = [f](float x, float y) {
    // Two side circles make the shoulders. On the axis they meet about 0.63 radii above the
    // centre, against 0.74 at their tops, and that difference is the dip for the stem before
    // blending softens it.
    const float lobes =
        std::min(std::hypot(x - (f.cx - f.r * 0.36f), y - (f.cy - f.r * 0.08f)) - f.r * 0.66f,
                 std::hypot(x - (f.cx + f.r * 0.36f), y - (f.cy - f.r * 0.08f)) - f.r * 0.66f);
    const float bottom = std::hypot(x - f.cx, y - (f.cy + f.r * 0.2f)) - f.r * 0.76f;
    return smoothUnion(lobes, bottom, f.r * 0.25f);
  };
  Lighting l;
  l.gloss = 0.75f;
  l.shininess = 34;
  l.depth = f.r * 0.7f;
  c.body(
      c.all(), shape,
      [f, green](float x, float y) {
        // Noise stretched about 7 across to 60 down gives upright streaks.
        const float streak = fbm((x - f.cx) / 7, y / 60, 41);
        // The green variant differs in skin colour and in the strength of the yellow at the top;
        // shape, lighting, stem and leaf are shared with the red one.
        const Rgb skin = green ? mix(hex(0x6CC040), hex(0x8ED850), streak)
                               : mix(hex(0xC81E24), hex(0xE8383A), streak);
        const float top = smooth(f.cy - f.r * 0.3f, f.cy - f.r * 0.85f, y);
        return mix(skin, hex(0xE8C83A), top * (green ? 0.2f : 0.35f));
      },
      l);
  stem(c, f.cx, f.cy - f.r * 0.55f, f.r * 0.35f, 0.25f, 8);
  leaf(c, f.cx + f.r * 0.08f, f.cy - f.r * 0.75f, f.r * 0.5f, -0.25f);
}

void kiwi(Canvas& c, Frame f) {
  crossSection(
      c, f, hex(0x8A6A3A), 0.94f,
      [f](float x, float y) {
        const float dx = x - f.cx, dy = y - f.cy;
        const float d = std::hypot(dx, dy);
        const float a = std::atan2(dy, dx);
        // The edge of the pale core ripples between 0.20 and 0.24 radii, with seven waves round.
        const float core = f.r * (0.22f + 0.02f * std::sin(a * 7));
        if (d < core) {
          return mix(hex(0xF6F3D0), hex(0xE4EBB0), d / core);
        }
        // Two rings of seeds, each turned a little.
        for (int ringIndex = 0; ringIndex < 2; ++ringIndex) {
          const float rr = f.r * (0.36f + 0.1f * ringIndex);
          const int count = 22 + ringIndex * 6;
          const float step = 2 * kPi / count;
          // Rounding finds the nearest seed in the ring directly, so one seed is tested per ring
          // rather than all 22 or 28. The half step offset turns the second ring against the
          // first.
          const float k = std::round((a - ringIndex * step * 0.5f) / step);
          const float sa = k * step + ringIndex * step * 0.5f;
          const float ux = std::cos(sa), uy = std::sin(sa);
          // The offset from the seed is split into a part pointing outwards and a part across it.
          // Dividing the first by 2.2 makes the seed long in the radial direction: at radius 120,
          // about 7.9 pixels half length by 3.6 half width.
          const float along = dx * ux + dy * uy - rr, across = -dx * uy + dy * ux;
          if (std::hypot(along / 2.2f, across) < f.r * 0.03f) {
            return hex(0x1A1410);
          }
        }
        const float rays = 0.5f + 0.5f * std::sin(a * 60 + valueNoise(d / 8, a * 4, 3) * 4);
        const Rgb green = mix(hex(0x7CB82F), hex(0xA8D84A), smooth(f.r * 0.9f, f.r * 0.3f, d));
        return mix(green, hex(0xC8E880), rays * 0.18f);
      },
      0.5f);
}

void chiko(Canvas& c, Frame f) {
  Lighting l;
  l.gloss = 0.12f;
  l.shininess = 10;
  l.depth = f.r * 0.7f;
  c.body(
      kAll,
      [f](float x, float y) {
        return ellipseDistance(x, y, f.cx, f.cy + f.r * 0.03f, f.r * 0.94f, f.r * 0.97f);
      },
      [](float x, float y) {
        const float scruff = fbm(x / 5, y / 5, 51);
        return mix(mix(hex(0xA47A4E), hex(0x8A6238), fbm(x / 30, y / 30, 52)), hex(0xC8A070),
                   smooth(0.6f, 0.8f, scruff) * 0.6f);
      },
      [](float x, float y) { return 0.03f * fbm(x / 4, y / 4, 53); }, l);
  // Disc, leaves and stem are painted in this order, so the stem covers the point where the two
  // leaves meet.
  c.disc(f.cx, f.cy - f.r * 0.84f, f.r * 0.12f, hex(0x5A3A20));
  leaf(c, f.cx - 4, f.cy - f.r * 0.86f, f.r * 0.75f, -2.5f, hex(0x2E7A30));
  leaf(c, f.cx + 4, f.cy - f.r * 0.86f, f.r * 0.75f, -0.6f, hex(0x2E7A30));
  stem(c, f.cx, f.cy - f.r * 0.82f, f.r * 0.16f, 0.1f, 7);
}

void peach(Canvas& c, Frame f) {
  auto shape = [f](float x, float y) {
    const float lobes = std::min(std::hypot(x - (f.cx - f.r * 0.12f), y - f.cy) - f.r * 0.9f,
                                 std::hypot(x - (f.cx + f.r * 0.12f), y - f.cy) - f.r * 0.9f);
    // Averaging the oval's distance with that of two overlapping circles softens the notch between
    // the circles.
    return ellipseDistance(x, y, f.cx, f.cy + f.r * 0.05f, f.r, f.r * 0.95f) * 0.5f + lobes * 0.5f;
  };
  Lighting l;
  l.gloss = 0.18f;
  l.shininess = 7;
  l.depth = f.r * 0.75f;
  c.body(
      c.all(), shape,
      [f](float x, float y) {
        // A diagonal ramp: 0.5 at the centre, reaching 1 before the upper right rim and 0 before
        // the lower left, so the red cheek lies at the upper right.
        const float t = std::clamp(((x - f.cx) - (y - f.cy)) / (2.4f * f.r) + 0.5f, 0.0f, 1.0f);
        return mix(hex(0xFFC46A), hex(0xEE4E52), smooth(0.3f, 0.85f, t));
      },
      [f](float x, float y) {
        // The crease from the top down the middle.
        const float cx = f.cx + (y - f.cy) * 0.18f;
        // A groove a few pixels wide, from the Gaussian around cx, multiplied by a fade over
        // height so that it dies out below the middle. The line leans: 100 pixels above the centre
        // it is 18 pixels to the left.
        return -0.08f * std::exp(-std::pow((x - cx) / 6, 2.0f)) *
               smooth(f.cy + f.r * 0.5f, f.cy - f.r * 0.6f, y);
      },
      l);
  stem(c, f.cx, f.cy - f.r * 0.88f, f.r * 0.14f, 0.2f, 7);
  leaf(c, f.cx + 3, f.cy - f.r * 0.92f, f.r * 0.55f, -0.55f);
}

void strawberry(Canvas& c, Frame f) {
  auto shape = [f](float x, float y) {
    const float t = std::clamp((y - (f.cy - f.r * 0.3f)) / (f.r * 1.3f), 0.0f, 1.0f);
    // Width factor, 1 down to 0.3 radii above the centre and falling to 0.5 at the bottom. At t
    // 0.5 it is 0.875, so a point 70 pixels from the axis is tested as if it were 80 away, which
    // narrows the fruit there.
    const float squeeze = 1 - 0.5f * t * t;
    const float ux = f.cx + (x - f.cx) / squeeze;
    // Stretching x inflates the distance, so the result is scaled back by the same factor to stay
    // nearer to real pixels, which the outline and lighting depend on.
    return ellipseDistance(ux, y, f.cx, f.cy - f.r * 0.02f, f.r * 0.98f, f.r * 0.98f) * squeeze;
  };
  // Seeds on a slanted lattice, each in a small dent.
  auto seedAt = [f](float x, float y, float& dist) {
    // Going down one row of 20 pixels adds 0.5 to u, so neighbouring rows are staggered by half a
    // cell.
    const float u = (x - f.cx) / 20 + (y - f.cy) / 40, v = (y - f.cy) / 20;
    const float cu = std::round(u), cv = std::round(v);
    // Back in pixels, with the vertical part shrunk by 0.8 so that seeds come out taller than
    // wide. Colour and relief both call this function, which keeps each seed in the middle of its
    // dent.
    dist = std::hypot((u - cu) * 20, (v - cv) * 20 * 0.8f);
  };
  Lighting l;
  l.gloss = 0.7f;
  l.shininess = 30;
  l.depth = f.r * 0.6f;
  c.body(
      c.all(), shape,
      [seedAt](float x, float y) {
        float d;
        seedAt(x, y, d);
        if (d < 3) {
          return hex(0xFFE070);
        }
        return mix(hex(0xE0242F), hex(0xC81828), valueNoise(x / 15, y / 15, 61));
      },
      [seedAt](float x, float y) {
        float d;
        seedAt(x, y, d);
        return -0.04f * std::exp(-d * d / 30);
      },
      l);
  Lighting g;
  g.depth = 8;
  g.gloss = 0.25f;
  g.outline = 1.5f;
  const auto cap = starPoints(f.cx, f.cy - f.r * 0.8f, f.r * 0.55f, f.r * 0.16f, 7, 0.1f);
  c.body(
      polygonBox(cap), [&](float x, float y) { return polygonDistance(x, y, cap); },
      [](float, float) { return hex(0x2F9A3A); }, g);
  stem(c, f.cx, f.cy - f.r * 0.8f, f.r * 0.22f, 0.15f, 8);
}

void soursop(Canvas& c, Frame f) {
  auto shape = [f](float x, float y) {
    return ellipseDistance(x, y, f.cx, f.cy, f.r * 0.92f, f.r);
  };
  // Soft spines on a hexagonal lattice.
  auto spine = [](float x, float y, float& d, float& ox, float& oy) {
    // Spacing in pixels. Rows are 0.87 of it apart, about 16.5, close to the height of an
    // equilateral triangle, and odd rows move sideways by half a step, 9.5.
    const float s = 19;
    const float row = std::round(y / (s * 0.87f));
    const float shift = (int(row) & 1) ? s / 2 : 0;
    const float col = std::round((x - shift) / s);
    ox = x - (col * s + shift);
    oy = y - row * s * 0.87f;
    d = std::hypot(ox, oy);
  };
  Lighting l;
  l.gloss = 0.2f;
  l.shininess = 12;
  l.depth = f.r * 0.7f;
  c.body(
      c.all(), shape,
      [spine](float x, float y) {
        float d, ox, oy;
        spine(x, y, d, ox, oy);
        const Rgb base = mix(hex(0x5A9A3E), hex(0x3E7A2E), fbm(x / 30, y / 30, 71));
        // A dark hooked tip on each spine.
        if (std::hypot(ox - 1.5f, oy + 2.5f) < 2.2f) {
          return hex(0x1E3A14);
        }
        return mix(base, hex(0xA8C860), std::exp(-d * d / 18) * 0.5f);
      },
      [spine](float x, float y) {
        float d, ox, oy;
        spine(x, y, d, ox, oy);
        // Must use the same lattice as the colour above, or the bumps and their dark tips would
        // drift apart.
        return 0.09f * std::exp(-d * d / 25);
      },
      l);
  stem(c, f.cx, f.cy - f.r * 0.95f, f.r * 0.14f, 0.1f, 9);
}

void pineapple(Canvas& c, Frame f) {
  // The body is smaller than the frame and set low: its bottom is at 0.98 radii below the centre
  // and its top at 0.54 above, leaving the space above for the crown.
  const float by = f.cy + f.r * 0.22f, rx = f.r * 0.7f, ry = f.r * 0.76f;
  // The crown first, so the body sits over its base.
  const Rgb crown[3] = {hex(0x2E7A2E), hex(0x3E9A3A), hex(0x58B048)};
  for (int i = 0; i < 9; ++i) {
    // Nine leaves in a fan: i 4 points straight up, and the outermost lean 0.8 radians either way.
    // Lengths fall from 0.95 radii in the middle to 0.59 at the sides.
    const float a = -kPi / 2 + (i - 4) * 0.2f;
    const float len = f.r * (0.95f - std::abs(i - 4) * 0.09f);
    const float x0 = f.cx + (i - 4) * 5.0f, y0 = by - ry * 0.85f;
    const float tx = x0 + std::cos(a) * len, ty = y0 + std::sin(a) * len;
    const float nx = -std::sin(a) * 9, ny = std::cos(a) * 9;
    c.polygon({{x0 + nx, y0 + ny}, {tx, ty}, {x0 - nx, y0 - ny}},
              mix(crown[i % 3], hex(0x1E4A1E), 0.0f));
    c.line(x0, y0, (x0 + tx) / 2, (y0 + ty) / 2, 2, hex(0x8AD070));
  }
  Lighting l;
  l.gloss = 0.35f;
  l.shininess = 16;
  l.depth = rx * 0.7f;
  auto cell = [](float x, float y, float& cu, float& cv) {
    // Sum and difference of the coordinates give diagonal axes, so square cells in u and v appear
    // as diamonds 34 pixels wide and high. The results cu and cv are offsets from the nearest cell
    // centre, -0.5 to 0.5.
    const float u = (x + y) / 34, v = (x - y) / 34;
    cu = u - std::round(u);
    cv = v - std::round(v);
  };
  c.body(
      c.all(), [=](float x, float y) { return ellipseDistance(x, y, f.cx, by, rx, ry); },
      [=](float x, float y) {
        float cu, cv;
        cell(x, y, cu, cv);
        // The larger offset is 0 at the cell centre and 0.5 on its border, so values above 0.44
        // form the dark grooves.
        const float edge = std::max(std::fabs(cu), std::fabs(cv));
        if (edge > 0.44f) {
          return hex(0x7A4A12);
        }
        const Rgb gold = mix(hex(0xF0B83A), hex(0xC87A1E), smooth(by - ry, by + ry, y));
        if (std::hypot(cu, cv + 0.12f) < 0.09f) {
          return hex(0x5A8A2A); // the little spike of each eye
        }
        return mix(gold, hex(0xFFE070), (0.44f - edge) * 0.8f);
      },
      [cell](float x, float y) {
        float cu, cv;
        cell(x, y, cu, cv);
        // Height falls from 0.05 at the centre of a cell to 0 at its border, so each eye bulges
        // and neighbouring cells meet without a step.
        return 0.1f * (0.5f - std::max(std::fabs(cu), std::fabs(cv)));
      },
      l);
}

void pear(Canvas& c, Frame f) {
  auto shape = [f](float x, float y) {
    const float bottom = std::hypot(x - f.cx, y - (f.cy + f.r * 0.3f)) - f.r * 0.68f;
    const float top = std::hypot(x - f.cx, y - (f.cy - f.r * 0.4f)) - f.r * 0.44f;
    // The wide blend fills the neck between the large lower circle and the small upper one.
    return smoothUnion(bottom, top, f.r * 0.35f);
  };
  Lighting l;
  l.gloss = 0.35f;
  l.shininess = 18;
  l.depth = f.r * 0.6f;
  c.body(
      c.all(), shape,
      [f](float x, float y) {
        // One hash per 3 pixel square gives specks of a few pixels rather than single dots.
        const float speck = hash01(int(x / 3), int(y / 3), 81);
        // The product needs both factors, so the blush shows on the right side and grows from the
        // top down to the middle.
        const float blush = smooth(f.cx, f.cx + f.r * 0.7f, x) * smooth(f.cy - f.r, f.cy, y);
        Rgb base = mix(hex(0xC8D448), hex(0xB0C038), fbm(x / 25, y / 25, 82));
        base = mix(base, hex(0xE8A050), blush * 0.55f);
        return speck > 0.93f ? mix(base, hex(0x7A6A2A), 0.5f) : base;
      },
      l);
  stem(c, f.cx, f.cy - f.r * 0.8f, f.r * 0.25f, 0.35f, 8);
  leaf(c, f.cx + 5, f.cy - f.r * 0.9f, f.r * 0.5f, -0.35f);
}

void pomegranate(Canvas& c, Frame f) {
  // Slightly smaller and lower than the frame, so that the calyx has room above it.
  const float by = f.cy + f.r * 0.08f, br = f.r * 0.9f;
  Lighting l;
  l.gloss = 0.6f;
  l.shininess = 26;
  l.depth = br * 0.7f;
  c.body(
      c.all(), [=](float x, float y) { return std::hypot(x - f.cx, y - by) - br; },
      [](float x, float y) {
        const float m = fbm(x / 22, y / 22, 91);
        return mix(mix(hex(0xA01828), hex(0xC8283A), m), hex(0xE8806A),
                   smooth(0.7f, 0.9f, fbm(x / 12, y / 40, 92)) * 0.4f);
      },
      l);
  // The crown of the calyx.
  Lighting g;
  g.depth = 10;
  g.gloss = 0.4f;
  g.outline = 1.5f;
  const float ty = by - br - 4;
  // Four spikes traced from the lower left to the lower right, in pixels rather than fractions of
  // the radius. The base lies 22 pixels below the top of the body, and painting it afterwards
  // hides the join.
  const std::vector<std::array<float, 2>> calyx = {
      {f.cx - 30, ty + 26}, {f.cx - 34, ty - 6}, {f.cx - 18, ty + 8},
      {f.cx - 10, ty - 12}, {f.cx, ty + 6},      {f.cx + 10, ty - 12},
      {f.cx + 18, ty + 8},  {f.cx + 34, ty - 6}, {f.cx + 30, ty + 26}};
  c.body(
      polygonBox(calyx), [&](float x, float y) { return polygonDistance(x, y, calyx); },
      [](float, float) { return hex(0x8A1420); }, g);
}

// Kinds follow the order of kColours. Any value not listed, negative ones included, draws the
// pomegranate.
void drawFruit(Canvas& c, int kind, Frame f) {
  switch (kind) {
  case 0:
    return watermelon(c, f);
  case 1:
    return lime(c, f);
  case 2:
    return guava(c, f);
  case 3:
    return coconut(c, f);
  case 4:
    return citrus(c, f, hex(0xF7941D), false);
  case 5:
    return tomato(c, f);
  case 6:
    return apple(c, f);
  case 7:
    return kiwi(c, f);
  case 8:
    return chiko(c, f);
  case 9:
    return peach(c, f);
  case 10:
    return citrus(c, f, hex(0xFCE043), true);
  case 11:
    return strawberry(c, f);
  case 12:
    return soursop(c, f);
  case 13:
    return pineapple(c, f);
  case 14:
    return pear(c, f);
  default:
    return pomegranate(c, f);
  }
}

// ---- the boss's face and headgear ----

void angryFace(Canvas& c, float cx, float cy, float s) {
  const Rgb ink = hex(0x1A0A0A);
  for (float side : {-1.0f, 1.0f}) {
    const float ex = cx + side * s * 0.36f, ey = cy;
    // The eye, cut by the brow's slant.
    auto eye = [=](float x, float y) {
      const float e = ellipseDistance(x, y, ex, ey, s * 0.2f, s * 0.15f);
      // The cut line drops towards the nose on both sides, since side mirrors the slope: 10 pixels
      // inwards lowers it by 4.5. Intersecting with the region below it slices off the top of the
      // eye.
      const float slant = (y - (ey - s * 0.02f)) - side * (ex - x) * 0.45f;
      return std::max(e, -slant);
    };
    const Box box{ex - s * 0.25f, ey - s * 0.2f, ex + s * 0.25f, ey + s * 0.2f};
    // Subtracting 3 grows the shape by about 3 pixels, and painting the white over it leaves an
    // ink border.
    c.fill(box, ink, [&](float x, float y) { return eye(x, y) - 3; });
    c.fill(box, hex(0xFFF8E8), eye);
    c.paint(
        box,
        [&](float x, float y) {
          // Taking the maximum with the eye clips the iris to it. Iris and pupil are shifted by
          // the same amounts towards the nose and down, so they must move together.
          return std::max(eye(x, y), std::hypot(x - (ex - side * s * 0.05f), y - (ey + s * 0.04f)) -
                                         s * 0.085f);
        },
        [](float, float) { return hex(0xE82010); });
    c.fill(box, ink, [&](float x, float y) {
      return std::max(eye(x, y), ellipseDistance(x, y, ex - side * s * 0.05f, ey + s * 0.04f,
                                                 s * 0.025f, s * 0.07f));
    });
    // A thick brow sloping down to the nose.
    const float bx0 = ex + side * s * 0.24f, by0 = ey - s * 0.22f;
    const float bx1 = ex - side * s * 0.2f, by1 = ey - s * 0.04f;
    c.polygon({{bx0, by0 - s * 0.06f},
               {bx1, by1 - s * 0.02f},
               {bx1, by1 + s * 0.06f},
               {bx0, by0 + s * 0.04f}},
              ink);
  }
  // A snarling mouth with jagged teeth.
  const float my = cy + s * 0.42f, mw = s * 0.42f, mh = s * 0.16f;
  // Here u runs from -1 to 1 across the mouth and bends both lips: the opening is 1.6 mh high in
  // the middle and 0.5 mh at the corners.
  auto mouth = [=](float x, float y) {
    const float u = (x - cx) / mw;
    const float top = my - mh * 0.6f + mh * 0.5f * u * u;
    const float bottom = my + mh * (1 - 0.6f * u * u);
    return std::max({std::fabs(x - cx) - mw, top - y, y - bottom});
  };
  // The 4 pixel padding leaves room for the ink border, which grows the mouth by 3.
  const Box mbox{cx - mw - 4, my - mh - 4, cx + mw + 4, my + mh + 4};
  c.fill(mbox, ink, [&](float x, float y) { return mouth(x, y) - 3; });
  c.fill(mbox, hex(0x6A0A12), mouth);
  const int teeth = 6;
  for (int i = 0; i < teeth; ++i) {
    const float x0 = cx - mw + (2 * mw) * i / teeth, x1 = cx - mw + (2 * mw) * (i + 1) / teeth;
    const float xm = (x0 + x1) / 2;
    // Teeth are drawn as plain triangles that start beyond the lips; clipping them to the mouth
    // gives them curved roots.
    auto clip = [&](float x, float y, float d) { return std::max(d, mouth(x, y)); };
    const std::vector<std::array<float, 2>> upper = {{x0, my - mh}, {x1, my - mh}, {xm, my + 2}};
    const std::vector<std::array<float, 2>> lower = {
        {x0, my + mh + 2}, {x1, my + mh + 2}, {xm, my + mh * 0.15f}};
    c.fill(mbox, hex(0xFFFFF0),
           [&](float x, float y) { return clip(x, y, polygonDistance(x, y, upper)); });
    // The corners are too shallow for both rows, so the first and last lower teeth are left out:
    // six above, four below.
    if (i > 0 && i < teeth - 1) {
      c.fill(mbox, hex(0xF0EEDC),
             [&](float x, float y) { return clip(x, y, polygonDistance(x, y, lower)); });
    }
  }
}

void crown(Canvas& c, float cx, float baseY, float w) {
  const float h = w * 0.55f;
  std::vector<std::array<float, 2>> pts = {{cx - w / 2, baseY}};
  for (int i = 0; i <= 4; ++i) {
    const float x = cx - w / 2 + w * i / 4;
    // Odd points are lowered by a quarter of the height, so three tall points alternate with two
    // short ones. The valleys between them sit halfway across, at 0.45 of the height.
    pts.push_back({x, baseY - h + (i % 2) * h * 0.25f});
    if (i < 4) {
      pts.push_back({x + w / 8, baseY - h * 0.45f});
    }
  }
  pts.push_back({cx + w / 2, baseY});
  Lighting l;
  l.depth = 10;
  l.gloss = 0.9f;
  l.shininess = 20;
  l.outline = 2;
  l.outlineDark = 0.5f;
  c.body(
      polygonBox(pts), [&](float x, float y) { return polygonDistance(x, y, pts); },
      [=](float, float y) { return mix(hex(0xFFE066), hex(0xD89A10), (baseY - y) / h); }, l);
  // The band is painted after the points and covers their lower edge; the gems then go on top of
  // it.
  c.body(
      {cx - w / 2 - 3, baseY - 12, cx + w / 2 + 3, baseY + 10},
      [=](float x, float y) {
        return std::max(std::fabs(x - cx) - w / 2 - 2, std::fabs(y - baseY) - 8);
      },
      [](float, float) { return hex(0xE8B020); }, l);
  const Rgb gems[3] = {hex(0xE01830), hex(0x2050E0), hex(0x20B050)};
  for (int i = 0; i < 3; ++i) {
    const float gx = cx + (i - 1) * w * 0.3f;
    Lighting g;
    g.depth = 5;
    g.gloss = 1;
    g.shininess = 12;
    g.outline = 1.2f;
    c.body(
        {gx - 8, baseY - 8, gx + 8, baseY + 8},
        [=](float x, float y) { return std::hypot(x - gx, y - baseY) - 5.5f; },
        [&](float, float) { return gems[i]; }, g);
  }
  // Steps of two visit the three tall points, so the balls sit on their tips.
  for (int i = 0; i <= 4; i += 2) {
    const float x = cx - w / 2 + w * i / 4;
    c.disc(x, baseY - h + (i % 2) * h * 0.25f, 6, hex(0xFFF0A0));
  }
}

void hornedHelmet(Canvas& c, float cx, float cy, float r, Rgb metal) {
  // Horns first, behind the helmet.
  for (float side : {-1.0f, 1.0f}) {
    std::vector<std::array<float, 2>> horn;
    // One edge of the horn from root to tip. The squared t makes it rise slowly at first and
    // steeply at the end, which gives the curve.
    for (int i = 0; i <= 10; ++i) {
      const float t = i / 10.0f;
      const float x = cx + side * (r * 0.6f + t * r * 0.38f);
      const float y = cy - r * 0.45f - t * t * r * 0.62f;
      // The offset from the centre line shrinks with 1 - t and is zero at the tip, so both edges
      // meet there.
      horn.push_back({x - side * (1 - t) * 8, y - (1 - t) * 16});
    }
    // The other edge is walked back from tip to root, so that the outline closes without crossing
    // itself.
    for (int i = 10; i >= 0; --i) {
      const float t = i / 10.0f;
      const float x = cx + side * (r * 0.6f + t * r * 0.38f);
      const float y = cy - r * 0.45f - t * t * r * 0.62f;
      horn.push_back({x + side * (1 - t) * 8, y + (1 - t) * 16});
    }
    Lighting l;
    l.depth = 8;
    l.gloss = 0.5f;
    l.outline = 1.8f;
    c.body(
        polygonBox(horn), [&](float x, float y) { return polygonDistance(x, y, horn); },
        [&](float x, float) {
          const float t = std::fabs(x - cx) / r;
          return mix(hex(0xF4EAD0), hex(0xB8A070), smooth(0.6f, 1.0f, t));
        },
        l);
  }
  Lighting l;
  l.depth = 26;
  l.gloss = 0.9f;
  l.shininess = 24;
  l.outline = 2.2f;
  l.outlineDark = 0.4f;
  const float cut = cy - r * 0.32f;
  auto dome = [=](float x, float y) {
    // A circle cut off at the brow line. In bossPicture r is 0.98 of the fruit's radius, so 1.02
    // brings the dome back almost exactly to the fruit's rim.
    return std::max(std::hypot(x - cx, y - cy) - r * 1.02f, y - cut);
  };
  c.body(
      {cx - r * 1.1f, cy - r * 1.1f, cx + r * 1.1f, cut + 2}, dome,
      [metal](float, float) { return metal; }, l);
  // The rim band with rivets, and a nose guard.
  c.body(
      {cx - r, cut - 16, cx + r, cut + 4},
      [=](float x, float y) {
        return std::max(std::hypot(x - cx, y - cy) - r * 1.04f, std::fabs(y - (cut - 6)) - 7);
      },
      [metal](float, float) { return scaled(metal, 0.8f); }, l);
  for (int i = -3; i <= 3; ++i) {
    const float x = cx + i * r * 0.26f;
    c.disc(x, cut - 6, 3.2f, hex(0xDDE4EA));
  }
  c.body(
      {cx - 9, cut - 10, cx + 9, cut + r * 0.32f},
      [=](float x, float y) {
        // The half width is 6 pixels at the brow line and loses 0.05 per pixel further down, so
        // the guard tapers: 20 pixels lower it is 5.
        return std::max(std::fabs(x - cx) - 6 + (y - cut) * 0.05f,
                        std::fabs(y - (cut + r * 0.1f)) - r * 0.2f);
      },
      [metal](float, float) { return scaled(metal, 0.9f); }, l);
}

} // namespace

// Packs the position into a Frame and forwards to the overload above, which is chosen by its
// argument count.
void drawFruit(Canvas& c, int kind, float cx, float cy, float r) {
  drawFruit(c, kind, {cx, cy, r});
}

void drawGreenApple(Canvas& c, float cx, float cy, float r) {
  apple(c, {cx, cy, r}, true);
}

// Out of range kinds get the nearest end of the table. The reference points into a constant table
// and stays valid for the whole run.
const FruitColours& fruitColours(int kind) {
  return kColours[std::clamp(kind, 0, 15)];
}

Picture fruitPicture(int kind) {
  Canvas c(kSize, kSize);
  drawFruit(c, kind, {128, 129, 120});
  return c.picture();
}

// The layers go on in order: fruit, flush, face, headgear. The face comes after the flush so that
// it keeps its own colours. The kind must be 0 to 15, because it indexes kHelmet directly.
Picture bossPicture(int kind) {
  Canvas c(kSize, kSize);
  // Smaller and lower than in fruitPicture, leaving 26 pixels above the frame for horns or a
  // crown.
  const Frame f{128, 138, 112};
  drawFruit(c, kind, f);
  // Fiercer: a red flush over the fruit.
  c.tint(kAll, [&](float x, float y) {
    const float d = std::hypot(x - f.cx, y - f.cy) / f.r;
    // The second argument is the strength: none within 0.4 radii of the centre, rising to 0.25
    // beyond the rim.
    return hex(0x900010, 0.25f * smooth(0.4f, 1.1f, d));
  });
  float faceY = f.cy + f.r * 0.08f;
  // The pineapple and the pear are widest below the middle, so their faces move down: 33.6 pixels
  // for the pineapple against 9 for most fruits.
  if (kind == 13) {
    faceY = f.cy + f.r * 0.3f;
  } else if (kind == 14) {
    faceY = f.cy + f.r * 0.22f;
  }
  angryFace(c, f.cx, faceY, f.r);
  // Crowned or helmeted, so that bosses of like colour still tell apart; helmets in steel,
  // dark iron or bronze.
  static const int kHelmet[16] = {0, 1, 0, 1, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 0};
  // Entry 0 is a placeholder, since a 0 in kHelmet selects the crown and never reaches this table.
  static const Rgb kMetal[4] = {hex(0), hex(0x9AA4B0), hex(0x4E545C), hex(0xB87A3A)};
  if (kHelmet[kind] == 0) {
    crown(c, f.cx, f.cy - f.r * 0.72f, f.r * 0.95f);
  } else {
    hornedHelmet(c, f.cx, f.cy, f.r * 0.98f, kMetal[kHelmet[kind]]);
  }
  return c.picture();
}

} // namespace zv::art
