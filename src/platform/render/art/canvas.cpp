// The software canvas the game's own art is painted on.

#include "platform/render/art/canvas.h"

namespace zv::art {

// Supplies the noise, the signed distances and the pixel blending that painted art is built from.
// The shape methods of Canvas hand a bounding box and a distance function to fill, whose paint
// samples it at pixel centres and passes covered pixels to blend; glow goes to paint directly,
// because its alpha varies from pixel to pixel. Stars become polygons on the way. The pixels in
// px_ are the shared state, and blend composites over what is there, so the order of calls decides
// what ends up on top until picture copies the result out.
float hash01(int x, int y, int seed) {
  std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u +
                    std::uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / float(0x1000000);
}

float valueNoise(float x, float y, int seed) {
  // Floor, not a plain cast, keeps tx and ty in 0..1 for negative coordinates too: x = -0.3 gives
  // cell -1 and tx = 0.7.
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = int(fx), iy = int(fy);
  const float tx = x - fx, ty = y - fy;
  // These weights have zero slope at 0 and 1, so neighbouring cells meet without a visible crease.
  const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const float a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
  const float c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

float fbm(float x, float y, int seed, int octaves) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += valueNoise(x, y, seed + i * 17) * amp;
    norm += amp;
    x *= 2.03f;
    y *= 2.03f;
    amp *= 0.5f;
  }
  // Dividing by the summed weights keeps the result in 0..1: three octaves weigh 0.5, 0.25 and
  // 0.125, so norm is 0.875. At least one octave is needed, or this is 0 / 0.
  return sum / norm;
}

float segmentDistance(float x, float y, float x0, float y0, float x1, float y1) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float len2 = dx * dx + dy * dy;
  const float t = len2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0f, 1.0f) : 0;
  return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
}

float ellipseDistance(float x, float y, float cx, float cy, float rx, float ry) {
  // Exact on the rim but an estimate elsewhere: with radii 10 and 5, a point 10 beyond the long
  // end has k = 2 and gets 5.
  const float k = std::hypot((x - cx) / rx, (y - cy) / ry);
  return (k - 1) * std::min(rx, ry);
}

float polygonDistance(float x, float y, const std::vector<std::array<float, 2>>& pts) {
  float best = 1e9f;
  bool inside = false;
  for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    const auto& a = pts[i];
    const auto& b = pts[j];
    best = std::min(best, segmentDistance(x, y, a[0], a[1], b[0], b[1]));
    // Even-odd rule: an edge crossed to the right of the point flips inside. The first test rules
    // out level edges, so the division never sees zero.
    if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) {
      inside = !inside;
    }
  }
  return inside ? -best : best;
}

std::vector<std::array<float, 2>> starPoints(float cx, float cy, float outer, float inner,
                                             int points, float turn) {
  std::vector<std::array<float, 2>> pts;
  for (int i = 0; i < points * 2; ++i) {
    const float a = turn + kPi * i / points - kPi / 2;
    const float r = i % 2 ? inner : outer;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return pts;
}

Box polygonBox(const std::vector<std::array<float, 2>>& pts) {
  Box b{1e9f, 1e9f, -1e9f, -1e9f};
  for (const auto& p : pts) {
    b.x0 = std::min(b.x0, p[0]);
    b.y0 = std::min(b.y0, p[1]);
    b.x1 = std::max(b.x1, p[0]);
    b.y1 = std::max(b.y1, p[1]);
  }
  return b;
}

void Canvas::disc(float cx, float cy, float r, Rgb c) {
  fill({cx - r, cy - r, cx + r, cy + r}, c,
       [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; });
}

void Canvas::ellipse(float cx, float cy, float rx, float ry, Rgb c) {
  fill({cx - rx, cy - ry, cx + rx, cy + ry}, c,
       [=](float x, float y) { return ellipseDistance(x, y, cx, cy, rx, ry); });
}

void Canvas::ring(float cx, float cy, float r, float width, Rgb c) {
  const float o = r + width;
  fill({cx - o, cy - o, cx + o, cy + o}, c,
       [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - width / 2; });
}

void Canvas::rect(float x0, float y0, float x1, float y1, Rgb c) {
  fill({x0, y0, x1, y1}, c, [=](float x, float y) {
    return std::max(std::max(x0 - x, x - x1), std::max(y0 - y, y - y1));
  });
}

void Canvas::roundRect(float x0, float y0, float x1, float y1, float radius, Rgb c) {
  fill({x0, y0, x1, y1}, c, [=](float x, float y) {
    // Measured from the corner of the straight part: in a 100 by 40 box with radius 10, the centre
    // has qx = -40, qy = -10 and a distance of -20.
    const float qx = std::fabs(x - (x0 + x1) / 2) - ((x1 - x0) / 2 - radius);
    const float qy = std::fabs(y - (y0 + y1) / 2) - ((y1 - y0) / 2 - radius);
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) -
           radius;
  });
}

void Canvas::line(float x0, float y0, float x1, float y1, float width, Rgb c) {
  const float w = width / 2;
  fill({std::min(x0, x1) - w, std::min(y0, y1) - w, std::max(x0, x1) + w, std::max(y0, y1) + w}, c,
       [=](float x, float y) { return segmentDistance(x, y, x0, y0, x1, y1) - w; });
}

void Canvas::polygon(const std::vector<std::array<float, 2>>& pts, Rgb c) {
  fill(polygonBox(pts), c, [&](float x, float y) { return polygonDistance(x, y, pts); });
}

void Canvas::star(float cx, float cy, float outer, float inner, int points, float turn, Rgb c) {
  polygon(starPoints(cx, cy, outer, inner, points, turn), c);
}

void Canvas::glow(float cx, float cy, float r, Rgb c) {
  paint(
      {cx - r, cy - r, cx + r, cy + r},
      [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; },
      [=](float x, float y) {
        const float t = 1 - std::hypot(x - cx, y - cy) / r;
        return withAlpha(c, c.a * t * t);
      });
}

Picture Canvas::picture() const {
  Picture p;
  p.width = w_;
  p.height = h_;
  p.rgba = px_;
  return p;
}

void Canvas::blend(int x, int y, Rgb c, float cover) {
  std::uint8_t* p = &px_[(std::size_t(y) * w_ + x) * 4];
  const float a = std::clamp(c.a, 0.0f, 1.0f) * cover;
  const float da = p[3] / 255.0f;
  // Source-over on unmultiplied colour: half cover over half-opaque paint gives alpha 0.75, and
  // the new colour weighs 0.5 / 0.75, two thirds of the result.
  const float outA = a + da * (1 - a);
  auto ch = [&](int i, float v) {
    const float dst = p[i] / 255.0f;
    const float out = outA > 0 ? (v * a + dst * da * (1 - a)) / outA : 0;
    p[i] = std::uint8_t(std::lround(std::clamp(out, 0.0f, 1.0f) * 255));
  };
  ch(0, c.r);
  ch(1, c.g);
  ch(2, c.b);
  p[3] = std::uint8_t(std::lround(outA * 255));
}

} // namespace zv::art
