// A small painter for the game's own art: shapes are signed distances (negative inside), so
// edges come out smooth at any size, and round bodies get light, shade and an outline.
#pragma once

#include "platform/engine/resources.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zv::art {

constexpr float kPi = 3.14159265358979f;

struct Rgb {
  float r = 0, g = 0, b = 0, a = 1;
};

inline Rgb hex(std::uint32_t v, float a = 1) {
  return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, a};
}

inline Rgb mix(Rgb x, Rgb y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
          x.a + (y.a - x.a) * t};
}

inline Rgb scaled(Rgb c, float k) {
  return {c.r * k, c.g * k, c.b * k, c.a};
}
inline Rgb withAlpha(Rgb c, float a) {
  return {c.r, c.g, c.b, a};
}

inline float smooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Reproducible pseudo-random numbers: the art is the same on every run.
float hash01(int x, int y, int seed);
// Smooth value noise in 0..1 with features about one unit apart.
float valueNoise(float x, float y, int seed);
// A few octaves of value noise.
float fbm(float x, float y, int seed, int octaves = 3);

float segmentDistance(float x, float y, float x0, float y0, float x1, float y1);
float ellipseDistance(float x, float y, float cx, float cy, float rx, float ry);
// Inside-negative distance of a closed polygon.
float polygonDistance(float x, float y, const std::vector<std::array<float, 2>>& pts);
inline float smoothUnion(float a, float b, float k) {
  const float h = std::clamp(0.5f + 0.5f * (b - a) / k, 0.0f, 1.0f);
  return b + (a - b) * h - k * h * (1 - h);
}

struct Box {
  float x0, y0, x1, y1;
};

// How a round body is lit: from the upper left, towards the viewer.
struct Lighting {
  float depth = 40;      // how far in from the edge the surface flattens out, in pixels
  float ambient = 0.42f; // light in the shade
  float gloss = 0.55f;   // strength of the shine
  float shininess = 28;  // tightness of the shine
  float outline = 2.5f;  // dark rim width in pixels; 0 for none
  float outlineDark = 0.45f;
};

class Canvas {
public:
  Canvas(int w, int h) : w_(w), h_(h), px_(std::size_t(w) * h * 4, 0) {}

  int width() const { return w_; }
  int height() const { return h_; }
  Box all() const { return {0, 0, float(w_), float(h_)}; }

  // Paints `colour(x, y)` where `dist(x, y)` < 0, with a soft edge, inside `box`.
  template <class Dist, class Colour> void paint(Box box, Dist dist, Colour colour) {
    const int x0 = std::max(0, int(std::floor(box.x0)) - 1);
    const int y0 = std::max(0, int(std::floor(box.y0)) - 1);
    const int x1 = std::min(w_, int(std::ceil(box.x1)) + 1);
    const int y1 = std::min(h_, int(std::ceil(box.y1)) + 1);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        const float cover = std::clamp(0.5f - dist(px, py), 0.0f, 1.0f);
        if (cover > 0) {
          blend(x, y, colour(px, py), cover);
        }
      }
    }
  }
  template <class Dist> void fill(Box box, Rgb c, Dist dist) {
    paint(box, dist, [c](float, float) { return c; });
  }
  // A lit, rounded body: `albedo(x, y)` is its own colour, `bump(x, y)` small dents (in units of
  // the dome's height) that catch the light.
  template <class Dist, class Albedo, class Bump>
  void body(Box box, Dist dist, Albedo albedo, Bump bump, const Lighting& light = {}) {
    const float lx = -0.5f, ly = -0.62f, lz = 0.6f;
    const float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    const float Lx = lx / ll, Ly = ly / ll, Lz = lz / ll;
    float hx = Lx, hy = Ly, hz = Lz + 1;
    const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    hx /= hl;
    hy /= hl;
    hz /= hl;
    auto height = [&](float x, float y) {
      const float in = std::clamp(-dist(x, y) / light.depth, 0.0f, 1.0f);
      return std::sqrt(std::max(0.0f, 1 - (1 - in) * (1 - in))) + bump(x, y);
    };
    paint(box, dist, [&](float x, float y) {
      const float gx = (height(x + 1, y) - height(x - 1, y)) * 0.5f * light.depth;
      const float gy = (height(x, y + 1) - height(x, y - 1)) * 0.5f * light.depth;
      const float nl = std::sqrt(gx * gx + gy * gy + 1);
      const float nx = -gx / nl, ny = -gy / nl, nz = 1 / nl;
      const float diffuse = std::max(0.0f, nx * Lx + ny * Ly + nz * Lz);
      const float specular =
          std::pow(std::max(0.0f, nx * hx + ny * hy + nz * hz), light.shininess) * light.gloss;
      const Rgb a = albedo(x, y);
      const float k = light.ambient + (1 - light.ambient) * diffuse;
      Rgb c{std::min(1.0f, a.r * k + specular), std::min(1.0f, a.g * k + specular),
            std::min(1.0f, a.b * k + specular), a.a};
      if (light.outline > 0) {
        const float edge = smooth(light.outline + 0.8f, light.outline - 0.4f, -dist(x, y));
        c = mix(c, withAlpha(scaled(a, light.outlineDark), a.a), edge);
      }
      return c;
    });
  }
  template <class Dist, class Albedo>
  void body(Box box, Dist dist, Albedo albedo, const Lighting& light = {}) {
    body(
        box, dist, albedo, [](float, float) { return 0.0f; }, light);
  }

  void disc(float cx, float cy, float r, Rgb c);
  void ellipse(float cx, float cy, float rx, float ry, Rgb c);
  void ring(float cx, float cy, float r, float width, Rgb c);
  void rect(float x0, float y0, float x1, float y1, Rgb c);
  void roundRect(float x0, float y0, float x1, float y1, float radius, Rgb c);
  void line(float x0, float y0, float x1, float y1, float width, Rgb c);
  void polygon(const std::vector<std::array<float, 2>>& pts, Rgb c);
  void star(float cx, float cy, float outer, float inner, int points, float turn, Rgb c);
  // Moves the colour of what is already painted towards `colour(x, y)` by its alpha, leaving
  // the coverage as it is.
  template <class Colour> void tint(Box box, Colour colour) {
    const int x0 = std::max(0, int(box.x0)), y0 = std::max(0, int(box.y0));
    const int x1 = std::min(w_, int(std::ceil(box.x1))), y1 = std::min(h_, int(std::ceil(box.y1)));
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        std::uint8_t* p = &px_[(std::size_t(y) * w_ + x) * 4];
        if (p[3] == 0) {
          continue;
        }
        const Rgb c = colour(x + 0.5f, y + 0.5f);
        const float k = std::clamp(c.a, 0.0f, 1.0f);
        p[0] = std::uint8_t(std::lround(p[0] + (c.r * 255 - p[0]) * k));
        p[1] = std::uint8_t(std::lround(p[1] + (c.g * 255 - p[1]) * k));
        p[2] = std::uint8_t(std::lround(p[2] + (c.b * 255 - p[2]) * k));
      }
    }
  }
  // A soft glow: colour fading from the centre out to radius r.
  void glow(float cx, float cy, float r, Rgb c);

  Picture picture() const;

private:
  void blend(int x, int y, Rgb c, float cover);

  int w_, h_;
  std::vector<std::uint8_t> px_;
};

std::vector<std::array<float, 2>> starPoints(float cx, float cy, float outer, float inner,
                                             int points, float turn);
Box polygonBox(const std::vector<std::array<float, 2>>& pts);

} // namespace zv::art
