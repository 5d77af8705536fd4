// Stand-in art and sound, drawn and synthesised here so the game runs with nothing from
// elsewhere. Each is recognisable by colour and shape; the real art replaces them by name.
#include "platform/render/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::render {
namespace {

constexpr float kPi = 3.14159265358979f;

struct Rgb {
  float r, g, b, a = 1;
};

Rgb hex(std::uint32_t v, float a = 1) {
  return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, a};
}

Rgb mix(Rgb x, Rgb y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
          x.a + (y.a - x.a) * t};
}

Rgb hsv(float h, float s, float v) {
  h = std::fmod(h, 360.0f) / 60.0f;
  const int i = int(h);
  const float f = h - i;
  const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
  case 0:
    return {v, t, p};
  case 1:
    return {q, v, p};
  case 2:
    return {p, v, t};
  case 3:
    return {p, q, v};
  case 4:
    return {t, p, v};
  default:
    return {v, p, q};
  }
}

// A small painter in picture coordinates: x right, y down, one unit a pixel. Shapes are
// described by a signed distance (negative inside) so edges come out smooth.
class Canvas {
public:
  Canvas(int w, int h) : w_(w), h_(h), px_(std::size_t(w) * h * 4, 0) {}

  template <class Dist> void fill(Rgb c, Dist dist) {
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        const float d = dist(x + 0.5f, y + 0.5f);
        const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
        if (cover > 0) {
          blend(x, y, c, cover);
        }
      }
    }
  }
  // Paints with a colour that depends on the point, inside a shape.
  template <class Dist, class Shade> void shade(Dist dist, Shade colour) {
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        const float d = dist(x + 0.5f, y + 0.5f);
        const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
        if (cover > 0) {
          blend(x, y, colour(x + 0.5f, y + 0.5f), cover);
        }
      }
    }
  }
  void disc(float cx, float cy, float r, Rgb c) {
    fill(c, [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; });
  }
  void ellipse(float cx, float cy, float rx, float ry, Rgb c) {
    fill(c, [=](float x, float y) {
      const float k = std::hypot((x - cx) / rx, (y - cy) / ry);
      return (k - 1) * std::min(rx, ry);
    });
  }
  void ring(float cx, float cy, float r, float width, Rgb c) {
    fill(c,
         [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - width / 2; });
  }
  void rect(float x0, float y0, float x1, float y1, Rgb c) {
    fill(c, [=](float x, float y) {
      return std::max(std::max(x0 - x, x - x1), std::max(y0 - y, y - y1));
    });
  }
  void line(float x0, float y0, float x1, float y1, float width, Rgb c) {
    fill(c, [=](float x, float y) { return segment(x, y, x0, y0, x1, y1) - width / 2; });
  }
  void polygon(const std::vector<std::array<float, 2>>& pts, Rgb c) {
    fill(c, [&](float x, float y) {
      float best = 1e9f;
      bool inside = false;
      for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const auto& a = pts[i];
        const auto& b = pts[j];
        best = std::min(best, segment(x, y, a[0], a[1], b[0], b[1]));
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) {
          inside = !inside;
        }
      }
      return inside ? -best : best;
    });
  }
  void star(float cx, float cy, float outer, float inner, int points, float turn, Rgb c) {
    std::vector<std::array<float, 2>> pts;
    for (int i = 0; i < points * 2; ++i) {
      const float a = turn + kPi * i / points - kPi / 2;
      const float r = i % 2 ? inner : outer;
      pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    polygon(pts, c);
  }

  Picture picture() const {
    Picture p;
    p.width = w_;
    p.height = h_;
    p.rgba = px_;
    return p;
  }
  int width() const { return w_; }
  int height() const { return h_; }

private:
  static float segment(float x, float y, float x0, float y0, float x1, float y1) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float len2 = dx * dx + dy * dy;
    const float t = len2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0f, 1.0f) : 0;
    return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
  }
  void blend(int x, int y, Rgb c, float cover) {
    std::uint8_t* p = &px_[(std::size_t(y) * w_ + x) * 4];
    const float a = std::clamp(c.a, 0.0f, 1.0f) * cover;
    const float da = p[3] / 255.0f;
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

  int w_, h_;
  std::vector<std::uint8_t> px_;
};

// ---- fruits ---------------------------------------------------------------------------------

// The main colour of each fruit kind, by fruit stage; bursts use it too.
const Rgb kFruitColour[16] = {hex(0x2E8B3A), hex(0x7CC242), hex(0xC9D65A), hex(0x7A5230),
                              hex(0xF39A1E), hex(0xE23B2E), hex(0xD7263D), hex(0x8B6B3E),
                              hex(0xA57A4F), hex(0xF7A07C), hex(0xF5E04A), hex(0xE0323C),
                              hex(0x6FA85B), hex(0xE5B43A), hex(0xB7CF4A), hex(0x9E1B32)};

void leaf(Canvas& c, float x, float y, float size, float angle) {
  const float dx = std::cos(angle) * size, dy = std::sin(angle) * size;
  c.fill(hex(0x3C9A3A), [=](float px, float py) {
    // An eye shape: the intersection of two discs.
    const float mx = x + dx / 2, my = y + dy / 2;
    const float nx = -dy * 0.35f, ny = dx * 0.35f;
    const float r = size * 0.62f;
    return std::max(std::hypot(px - (mx + nx), py - (my + ny)) - r,
                    std::hypot(px - (mx - nx), py - (my - ny)) - r);
  });
}

void stem(Canvas& c, float x, float y, float length) {
  c.line(x, y, x + length * 0.25f, y - length, length * 0.22f, hex(0x5B3A1E));
}

void drawFruit(Canvas& c, int kind, float cx, float cy, float r) {
  const Rgb base = kFruitColour[kind];
  auto round = [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
  switch (kind) {
  case 0: // watermelon: dark rind with pale stripes
    c.shade(round, [=](float x, float y) {
      const float a = std::atan2(y - cy, x - cx);
      const float stripe = 0.5f + 0.5f * std::sin(a * 9 + std::sin((x - cx) / r * 3) * 1.5f);
      return mix(hex(0x1E6B2A), hex(0x6FBF57), stripe > 0.7f ? 1.0f : 0.0f);
    });
    break;
  case 1: // lime: a cut face with segments
    c.disc(cx, cy, r, hex(0x4E9A2A));
    c.disc(cx, cy, r * 0.86f, hex(0xC8E68A));
    for (int i = 0; i < 8; ++i) {
      const float a = kPi * i / 4;
      c.line(cx, cy, cx + std::cos(a) * r * 0.84f, cy + std::sin(a) * r * 0.84f, r * 0.06f,
             hex(0xF2F8DC));
    }
    c.disc(cx, cy, r * 0.1f, hex(0xF2F8DC));
    break;
  case 2: // guava: green skin, pink flesh, seeds
    c.disc(cx, cy, r, base);
    c.disc(cx, cy, r * 0.78f, hex(0xF58FA0));
    for (int i = 0; i < 10; ++i) {
      const float a = kPi * i / 5;
      c.disc(cx + std::cos(a) * r * 0.42f, cy + std::sin(a) * r * 0.42f, r * 0.06f, hex(0xFCE3C0));
    }
    break;
  case 3: // coconut: hairy brown ball with three eyes
    c.shade(round, [=](float x, float y) {
      const float n = std::sin(x * 1.7f) * std::sin(y * 2.3f);
      return mix(base, hex(0x4A2F18), n > 0.3f ? 0.8f : 0.0f);
    });
    c.disc(cx - r * 0.25f, cy - r * 0.2f, r * 0.11f, hex(0x2A1A0C));
    c.disc(cx + r * 0.25f, cy - r * 0.2f, r * 0.11f, hex(0x2A1A0C));
    c.disc(cx, cy + r * 0.15f, r * 0.11f, hex(0x2A1A0C));
    break;
  case 4: // orange: dimpled skin and a leaf
    c.shade(round, [=](float x, float y) {
      const float n = std::sin(x * 1.3f) * std::sin(y * 1.3f);
      return mix(base, hex(0xD97E0E), n > 0.6f ? 1.0f : 0.0f);
    });
    leaf(c, cx, cy - r * 0.95f, r * 0.45f, -0.6f);
    break;
  case 5: // tomato: red with a green star on top
    c.ellipse(cx, cy, r, r * 0.9f, base);
    c.star(cx, cy - r * 0.72f, r * 0.38f, r * 0.12f, 5, 0, hex(0x2F8A2F));
    break;
  case 6: // apple: two lobes, stem and leaf
    c.fill(base, [=](float x, float y) {
      return std::min(std::hypot(x - (cx - r * 0.3f), y - cy) - r * 0.72f,
                      std::hypot(x - (cx + r * 0.3f), y - cy) - r * 0.72f) +
             std::max(0.0f, (cy - r * 0.55f - y) * 0.6f);
    });
    stem(c, cx, cy - r * 0.55f, r * 0.45f);
    leaf(c, cx + r * 0.08f, cy - r * 0.75f, r * 0.42f, -0.3f);
    break;
  case 7: // kiwi: brown rim, green flesh, seed ring, pale core
    c.disc(cx, cy, r, base);
    c.disc(cx, cy, r * 0.88f, hex(0x8CC63F));
    for (int i = 0; i < 18; ++i) {
      const float a = 2 * kPi * i / 18;
      c.ellipse(cx + std::cos(a) * r * 0.42f, cy + std::sin(a) * r * 0.42f, r * 0.05f, r * 0.05f,
                hex(0x1A1A1A));
    }
    c.disc(cx, cy, r * 0.25f, hex(0xF0F5D0));
    break;
  case 8: // chiko: rough brown oval
    c.ellipse(cx, cy, r * 0.92f, r, base);
    c.ellipse(cx - r * 0.3f, cy - r * 0.35f, r * 0.25f, r * 0.15f, hex(0xC8A276));
    c.disc(cx, cy - r * 0.95f, r * 0.08f, hex(0x4A3220));
    break;
  case 9: // peach: blush, crease and leaf
    c.shade(round, [=](float x, float) {
      return mix(hex(0xFFC08A), hex(0xF0605A), std::clamp((x - cx + r) / (2 * r), 0.0f, 1.0f));
    });
    c.line(cx, cy - r * 0.9f, cx - r * 0.15f, cy + r * 0.3f, r * 0.05f, hex(0xC84840, 0.7f));
    leaf(c, cx, cy - r * 0.9f, r * 0.45f, -0.9f);
    break;
  case 10: // lemon: pointed oval
    c.ellipse(cx, cy, r, r * 0.75f, base);
    c.disc(cx + r * 0.98f, cy, r * 0.12f, base);
    c.disc(cx - r * 0.98f, cy, r * 0.12f, base);
    break;
  case 11: { // strawberry: a rounded triangle with seeds and a green cap
    c.fill(base, [=](float x, float y) {
      const float top = std::hypot(x - cx, y - (cy - r * 0.1f)) - r * 0.85f;
      const float v = (std::fabs(x - cx) * 1.2f + (y - cy)) - r * 0.75f;
      return std::max(top, v * 0.7f);
    });
    for (int i = 0; i < 12; ++i) {
      const float sx = cx + (i % 4 - 1.5f) * r * 0.35f + (i / 4 % 2) * r * 0.17f;
      const float sy = cy - r * 0.3f + (i / 4) * r * 0.35f;
      c.ellipse(sx, sy, r * 0.04f, r * 0.07f, hex(0xFFE9A0));
    }
    c.star(cx, cy - r * 0.85f, r * 0.45f, r * 0.15f, 6, 0.2f, hex(0x2F9A3A));
    break;
  }
  case 12: // soursop: green with soft spines
    c.disc(cx, cy, r * 0.93f, base);
    for (int i = 0; i < 30; ++i) {
      const float a = i * 2.4f;
      const float d = r * (0.2f + 0.7f * float((i * 37) % 100) / 100.0f);
      c.disc(cx + std::cos(a) * d, cy + std::sin(a) * d, r * 0.05f, hex(0x2F5E2A));
    }
    break;
  case 13: // pineapple: diamond pattern and a crown of leaves
    c.shade(
        [=](float x, float y) {
          return (std::hypot((x - cx) / 0.75f, y - cy - r * 0.15f) - r * 0.8f) * 0.75f;
        },
        [=](float x, float y) {
          const bool line = std::fmod(std::fabs(x + y), 16.0f) < 2 ||
                            std::fmod(std::fabs(x - y + 512), 16.0f) < 2;
          return line ? hex(0x9A6A1A) : base;
        });
    for (int i = -2; i <= 2; ++i) {
      leaf(c, cx, cy - r * 0.6f, r * 0.6f, -kPi / 2 + i * 0.35f);
    }
    break;
  case 14: // pear: small top, wide bottom
    c.fill(base, [=](float x, float y) {
      return std::min(std::hypot(x - cx, y - (cy + r * 0.3f)) - r * 0.68f,
                      std::hypot(x - cx, y - (cy - r * 0.4f)) - r * 0.42f);
    });
    stem(c, cx, cy - r * 0.78f, r * 0.3f);
    break;
  default: // pomegranate: deep red with a little crown
    c.disc(cx, cy + r * 0.05f, r * 0.92f, base);
    c.star(cx, cy - r * 0.82f, r * 0.28f, r * 0.12f, 5, 0, hex(0x7A1020));
    c.ellipse(cx - r * 0.35f, cy - r * 0.3f, r * 0.18f, r * 0.12f, hex(0xFFFFFF, 0.35f));
    break;
  }
  // A soft highlight so every fruit reads as round.
  c.ellipse(cx - r * 0.35f, cy - r * 0.4f, r * 0.22f, r * 0.14f, hex(0xFFFFFF, 0.25f));
}

Picture fruitPicture(int kind) {
  Canvas c(128, 128);
  drawFruit(c, kind, 64, 66, 56);
  return c.picture();
}

// A boss: the fruit grown to fill its frame, with angry eyes and a gold crown.
Picture bossPicture(int kind) {
  Canvas c(160, 160);
  drawFruit(c, kind, 80, 92, 64);
  c.star(80, 28, 34, 20, 5, 0, hex(0xF4C430));
  c.rect(50, 26, 110, 40, hex(0xF4C430));
  c.disc(80, 30, 5, hex(0xD6263A));
  for (float side : {-1.0f, 1.0f}) {
    const float ex = 80 + side * 22;
    c.disc(ex, 88, 12, hex(0xFFFFFF));
    c.disc(ex + side * -3, 90, 6, hex(0x111111));
    c.line(ex - side * 14, 70, ex + side * 12, 80, 6, hex(0x111111));
  }
  c.line(66, 118, 94, 118, 5, hex(0x111111));
  return c.picture();
}

// ---- spears ---------------------------------------------------------------------------------

// Spear looks get longer tips, more bands and brighter metal as their number rises.
Picture spearPicture(int number) {
  Canvas c(40, 256);
  const int tier = (number - 1) / 6; // 0..3
  const float hue = std::fmod((number - 1) * 47.0f, 360.0f);
  const Rgb shaft = hsv(hue, 0.65f, 0.55f + tier * 0.12f);
  const Rgb metal = tier == 3 ? hex(0xF4C430) : tier == 2 ? hex(0xE0E6EE) : hex(0xA8B0B8);
  const float width = 6 + tier * 1.5f;
  c.rect(20 - width / 2, 70, 20 + width / 2, 250, shaft);
  const float tip = 40 + tier * 10;
  switch ((number - 1) % 4) {
  case 0:
    c.polygon({{20, 4}, {31, 70}, {9, 70}}, metal);
    break;
  case 1:
    c.polygon({{20, 4}, {34, 50}, {20, 74}, {6, 50}}, metal);
    break;
  case 2:
    c.polygon({{20, 4}, {28, 40}, {36, 70}, {20, 62}, {4, 70}, {12, 40}}, metal);
    break;
  default:
    c.polygon({{20, 2}, {25, 70}, {15, 70}}, metal);
    c.polygon({{8, 30}, {12, 72}, {4, 72}}, metal);
    c.polygon({{32, 30}, {36, 72}, {28, 72}}, metal);
    break;
  }
  c.rect(20 - tip / 6, 68, 20 + tip / 6, 76, metal);
  for (int b = 0; b <= tier; ++b) {
    const float y = 110 + b * 34;
    c.rect(20 - width / 2 - 1, y, 20 + width / 2 + 1, y + 6, metal);
  }
  // The tail: plain for the cheap ones, a tassel for the dear ones.
  if (tier >= 1) {
    c.polygon({{20, 226}, {34, 254}, {20, 246}, {6, 254}}, hsv(hue + 180, 0.7f, 0.9f));
  }
  return c.picture();
}

Picture spearShadow() {
  Canvas c(40, 256);
  c.rect(17, 70, 23, 250, hex(0x000000, 0.35f));
  c.polygon({{20, 4}, {31, 70}, {9, 70}}, hex(0x000000, 0.35f));
  return c.picture();
}

// ---- icons ----------------------------------------------------------------------------------

Picture icon(const std::string& name) {
  Canvas c(128, 128);
  const Rgb gold = hex(0xF4C430), dark = hex(0x222222), white = hex(0xFFFFFF);
  if (name == "blank") {
    return Canvas(4, 4).picture();
  }
  if (name == "peach") { // the coin
    c.disc(64, 64, 58, hex(0xC8961E));
    c.disc(64, 64, 50, gold);
    c.ring(64, 64, 40, 4, hex(0xC8961E));
    c.fill(hex(0xC8961E), [](float x, float y) {
      return std::min(std::hypot(x - 56, y - 68) - 18, std::hypot(x - 72, y - 68) - 18);
    });
  } else if (name == "green_apples") {
    c.fill(hex(0x5DBB3A), [](float x, float y) {
      return std::min(std::hypot(x - 50, y - 70) - 40, std::hypot(x - 78, y - 70) - 40);
    });
    stem(c, 64, 34, 24);
    leaf(c, 68, 28, 26, -0.3f);
  } else if (name == "highlight") {
    c.ring(64, 64, 54, 10, hex(0xFFF2A0, 0.9f));
    c.ring(64, 64, 46, 6, hex(0xFFF2A0, 0.4f));
  } else if (name == "star") {
    c.star(64, 68, 60, 26, 5, 0, gold);
  } else if (name == "gold" || name == "silver" || name == "bronze") {
    const Rgb m = name == "gold" ? gold : name == "silver" ? hex(0xC0C6CC) : hex(0xCD7F32);
    c.polygon({{40, 0}, {60, 0}, {72, 60}, {52, 60}}, hex(0x2E5FB0));
    c.polygon({{88, 0}, {68, 0}, {56, 60}, {76, 60}}, hex(0xC83838));
    c.disc(64, 84, 40, m);
    c.ring(64, 84, 30, 4, mix(m, dark, 0.3f));
    c.star(64, 86, 18, 8, 5, 0, mix(m, white, 0.4f));
  } else if (name == "avatar") {
    c.disc(64, 64, 62, hex(0xB8C2CC));
    c.disc(64, 50, 24, hex(0x6E7C8A));
    c.fill(hex(0x6E7C8A), [](float x, float y) {
      return std::max(std::hypot(x - 64, y - 118) - 44, std::hypot(x - 64, y - 64) - 62);
    });
  } else if (name == "ver") {
    c.star(64, 64, 60, 48, 12, 0, hex(0x1DA1F2));
    c.line(40, 66, 58, 84, 12, white);
    c.line(58, 84, 90, 46, 12, white);
  } else if (name == "check_on" || name == "check_off") {
    c.rect(12, 12, 116, 116, dark);
    c.rect(22, 22, 106, 106, white);
    if (name == "check_on") {
      c.line(36, 66, 56, 88, 14, hex(0x2EAA4A));
      c.line(56, 88, 96, 38, 14, hex(0x2EAA4A));
    }
  } else if (name == "music_on" || name == "music_off") {
    c.ellipse(42, 96, 18, 13, white);
    c.ellipse(94, 84, 18, 13, white);
    c.rect(54, 24, 62, 96, white);
    c.rect(106, 14, 114, 84, white);
    c.polygon({{54, 24}, {114, 12}, {114, 30}, {54, 42}}, white);
    if (name == "music_off") {
      c.line(16, 16, 112, 112, 12, hex(0xE03030));
    }
  } else if (name == "sound_on" || name == "sound_off") {
    c.rect(14, 46, 40, 82, white);
    c.polygon({{40, 46}, {72, 18}, {72, 110}, {40, 82}}, white);
    if (name == "sound_on") {
      c.fill(white, [](float x, float y) {
        const float d = std::hypot(x - 72, y - 64);
        return std::max(std::fabs(d - 26) - 5, 78 - x);
      });
      c.fill(white, [](float x, float y) {
        const float d = std::hypot(x - 72, y - 64);
        return std::max(std::fabs(d - 46) - 5, 86 - x);
      });
    } else {
      c.line(84, 44, 116, 84, 10, hex(0xE03030));
      c.line(116, 44, 84, 84, 10, hex(0xE03030));
    }
  } else if (name == "action2") { // coins for a video
    c.rect(6, 20, 122, 108, hex(0x333A44));
    c.polygon({{48, 40}, {48, 88}, {88, 64}}, white);
    c.disc(100, 96, 22, gold);
    c.ring(100, 96, 15, 3, hex(0xC8961E));
  } else if (name == "action3") { // the spear market
    c.rect(10, 50, 118, 118, hex(0x8A5A2B));
    c.polygon({{4, 50}, {64, 10}, {124, 50}}, hex(0xC83838));
    c.line(40, 110, 90, 60, 6, hex(0xA8B0B8));
    c.polygon({{84, 52}, {100, 50}, {96, 66}}, hex(0xE0E6EE));
  } else if (name == "consent_yes") {
    c.disc(64, 64, 60, hex(0x2EAA4A));
    c.line(34, 66, 56, 88, 14, white);
    c.line(56, 88, 96, 40, 14, white);
  } else if (name == "consent_no") {
    c.disc(64, 64, 60, hex(0xD03838));
    c.line(40, 40, 88, 88, 14, white);
    c.line(88, 40, 40, 88, 14, white);
  } else if (name == "t_luck") { // the bid draw: a four-leaf clover
    for (int i = 0; i < 4; ++i) {
      const float a = kPi / 4 + i * kPi / 2;
      c.disc(64 + std::cos(a) * 24, 56 + std::sin(a) * 24, 22, hex(0x2E9A3A));
    }
    c.line(64, 60, 78, 120, 8, hex(0x2E7A2A));
  } else if (name == "t_top") { // a trophy
    c.fill(gold,
           [](float x, float y) { return std::max(std::hypot(x - 64, y - 30) - 42, y - 72.0f); });
    c.ring(24, 46, 14, 6, gold);
    c.ring(104, 46, 14, 6, gold);
    c.rect(56, 70, 72, 96, gold);
    c.rect(36, 96, 92, 114, hex(0x8A5A2B));
  } else if (name == "t_target") {
    c.disc(64, 64, 60, hex(0xD03838));
    c.disc(64, 64, 44, white);
    c.disc(64, 64, 28, hex(0xD03838));
    c.disc(64, 64, 12, white);
  } else if (name == "t_watch") { // a stopwatch
    c.rect(54, 4, 74, 16, dark);
    c.disc(64, 72, 52, dark);
    c.disc(64, 72, 44, white);
    c.line(64, 72, 64, 40, 6, dark);
    c.line(64, 72, 84, 82, 6, hex(0xD03838));
  }
  return c.picture();
}

// ---- flags ----------------------------------------------------------------------------------

Picture flag(const std::string& key) {
  Canvas c(120, 80);
  auto vertical = [&](Rgb a, Rgb b, Rgb d) {
    c.rect(0, 0, 40, 80, a);
    c.rect(40, 0, 80, 80, b);
    c.rect(80, 0, 120, 80, d);
  };
  if (key == "english") {
    c.rect(0, 0, 120, 80, hex(0x012169));
    c.line(0, 0, 120, 80, 14, hex(0xFFFFFF));
    c.line(120, 0, 0, 80, 14, hex(0xFFFFFF));
    c.line(0, 0, 120, 80, 5, hex(0xC8102E));
    c.line(120, 0, 0, 80, 5, hex(0xC8102E));
    c.rect(0, 28, 120, 52, hex(0xFFFFFF));
    c.rect(48, 0, 72, 80, hex(0xFFFFFF));
    c.rect(0, 33, 120, 47, hex(0xC8102E));
    c.rect(53, 0, 67, 80, hex(0xC8102E));
  } else if (key == "french") {
    vertical(hex(0x0055A4), hex(0xFFFFFF), hex(0xEF4135));
  } else if (key == "italian") {
    vertical(hex(0x009246), hex(0xFFFFFF), hex(0xCE2B37));
  } else if (key == "german") {
    c.rect(0, 0, 120, 27, hex(0x000000));
    c.rect(0, 27, 120, 54, hex(0xDD0000));
    c.rect(0, 54, 120, 80, hex(0xFFCE00));
  } else if (key == "spanish") {
    c.rect(0, 0, 120, 20, hex(0xAA151B));
    c.rect(0, 20, 120, 60, hex(0xF1BF00));
    c.rect(0, 60, 120, 80, hex(0xAA151B));
  } else if (key == "portugese") {
    c.rect(0, 0, 48, 80, hex(0x006600));
    c.rect(48, 0, 120, 80, hex(0xFF0000));
    c.disc(48, 40, 16, hex(0xFFCC00));
  } else { // filipino
    c.rect(0, 0, 120, 40, hex(0x0038A8));
    c.rect(0, 40, 120, 80, hex(0xCE1126));
    c.polygon({{0, 0}, {69, 40}, {0, 80}}, hex(0xFFFFFF));
    c.star(22, 40, 12, 5, 8, 0, hex(0xFCD116));
  }
  return c.picture();
}

// ---- effects --------------------------------------------------------------------------------

Picture splashPicture() {
  // White, so the splash object's colour tints it to the fruit's juice.
  Canvas c(128, 128);
  c.disc(64, 64, 34, hex(0xFFFFFF));
  for (int i = 0; i < 9; ++i) {
    const float a = i * 2 * kPi / 9 + 0.3f;
    const float d = 40 + (i % 3) * 8;
    c.disc(64 + std::cos(a) * d, 64 + std::sin(a) * d, 7 + (i % 2) * 4, hex(0xFFFFFF));
    c.line(64, 64, 64 + std::cos(a) * d, 64 + std::sin(a) * d, 8, hex(0xFFFFFF));
  }
  return c.picture();
}

Picture piecesPicture(Rgb colour, int pieces, int size) {
  Canvas c(size, size);
  const float h = size / 2.0f;
  for (int i = 0; i < pieces; ++i) {
    const float a = i * 2.39996f;
    const float d = h * (0.3f + 0.6f * float((i * 53) % 100) / 100.0f);
    const float x = h + std::cos(a) * d, y = h + std::sin(a) * d;
    const float r = size * (0.04f + 0.03f * (i % 3));
    c.disc(x, y, r, i % 4 == 0 ? mix(colour, hex(0xFFFFFF), 0.5f) : colour);
  }
  return c.picture();
}

Animation fade(const std::string& picture, int frames, float fromScale, float toScale,
               float holdFrames = 0) {
  Animation a;
  a.fps = 30;
  for (int i = 0; i < frames; ++i) {
    const float t = frames > 1 ? float(i) / (frames - 1) : 1.0f;
    AnimationFrame f;
    f.picture = picture;
    f.scale = fromScale + (toScale - fromScale) * std::min(1.0f, t * 1.5f);
    f.alpha =
        i < holdFrames ? 1.0f : 1.0f - (i - holdFrames) / std::max(1.0f, frames - 1 - holdFrames);
    a.frames.push_back(f);
  }
  return a;
}

Animation shake() {
  Animation a;
  a.fps = 30;
  for (float y : {10.0f, -6.0f, 4.0f, -2.0f, 1.0f, 0.0f}) {
    AnimationFrame f;
    f.offset = {0, y};
    f.scale = 1 + std::fabs(y) * 0.004f;
    a.frames.push_back(f);
  }
  return a;
}

Animation pop() {
  // Grows in, stays a second, fades out.
  Animation a;
  a.fps = 30;
  for (float s : {0.2f, 0.6f, 1.0f, 1.2f, 1.1f, 1.0f}) {
    AnimationFrame f;
    f.scale = s;
    a.frames.push_back(f);
  }
  a.frames.insert(a.frames.end(), 30, AnimationFrame{});
  for (int i = 1; i <= 8; ++i) {
    AnimationFrame f;
    f.alpha = 1 - i / 8.0f;
    a.frames.push_back(f);
  }
  return a;
}

Animation rise() {
  Animation a;
  a.fps = 30;
  for (int i = 0; i <= 30; ++i) {
    AnimationFrame f;
    f.offset = {0, i * 2.0f};
    f.alpha = i < 20 ? 1.0f : 1 - (i - 20) / 10.0f;
    a.frames.push_back(f);
  }
  return a;
}

// ---- sound ----------------------------------------------------------------------------------

constexpr int kRate = 22050;

// Samples of `seconds` from a generator of time -> -1..1.
template <class Gen> AudioClip synth(double seconds, float gain, Gen gen) {
  AudioClip clip;
  clip.sampleRate = kRate;
  const int n = int(seconds * kRate);
  clip.samples.resize(n);
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    // Short fades at both ends avoid clicks.
    const double edge = std::min({1.0, t / 0.004, (seconds - t) / 0.004});
    const double v = std::clamp(gen(t) * gain * edge, -1.0, 1.0);
    clip.samples[i] = std::int16_t(v * 32000);
  }
  return clip;
}

// Reproducible noise, so the clips are the same on every run.
double noise(double t) {
  std::uint32_t x = std::uint32_t(t * kRate) * 2654435761u;
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  x ^= x >> 15;
  return (x & 0xFFFF) / 32768.0 - 1.0;
}

double tone(double freq, double t) {
  return std::sin(2 * kPi * freq * t);
}

AudioClip effect(const std::string& name) {
  if (name == "spearClip") {
    return synth(0.16, 0.8, [](double t) {
      return (noise(t) * 0.5 + tone(140 - 300 * t, t)) * std::exp(-t * 30);
    });
  }
  if (name == "fruitClip") {
    return synth(0.45, 0.8, [](double t) {
      return (noise(t) * 0.7 + tone(220 * std::exp(-t * 4), t) * 0.6) * std::exp(-t * 8);
    });
  }
  if (name == "smallfruitClip") {
    return synth(0.14, 0.7, [](double t) {
      return (noise(t) * 0.4 + tone(600 - 1500 * t, t)) * std::exp(-t * 25);
    });
  }
  if (name == "clashClip") {
    return synth(0.4, 0.6, [](double t) {
      return (tone(820, t) + tone(1233, t) * 0.7 + tone(1871, t) * 0.5) * std::exp(-t * 9) / 2;
    });
  }
  if (name == "spinClip") {
    // One turn of ticks; it loops while the wheel spins.
    return synth(0.5, 0.7, [](double t) {
      const double local = std::fmod(t, 0.0625);
      return tone(1800, t) * std::exp(-local * 250);
    });
  }
  if (name == "spinEndClip") {
    return synth(0.7, 0.6,
                 [](double t) { return (tone(880, t) + tone(1320, t) * 0.5) * std::exp(-t * 5); });
  }
  if (name == "coinsClip") {
    return synth(0.32, 0.5, [](double t) {
      const double f = t < 0.08 ? 988 : 1319;
      return (tone(f, t) > 0 ? 1.0 : -1.0) * 0.5 * std::exp(-(t < 0.08 ? t : t - 0.08) * 10);
    });
  }
  if (name == "buttonClip") {
    return synth(0.06, 0.7, [](double t) { return tone(660, t) * std::exp(-t * 70); });
  }
  if (name == "buttonClip2") {
    return synth(0.12, 0.7, [](double t) {
      const double local = t < 0.05 ? t : t - 0.05;
      return tone(t < 0.05 ? 880 : 1175, t) * std::exp(-local * 60);
    });
  }
  if (name == "selectClip") {
    return synth(0.14, 0.6, [](double t) { return tone(500 + 2800 * t, t) * std::exp(-t * 12); });
  }
  if (name == "bossClip") {
    return synth(1.1, 0.45, [](double t) {
      const double vib = 1 + 0.01 * std::sin(2 * kPi * 6 * t);
      double saw = 0;
      for (int h = 1; h <= 6; ++h) {
        saw += tone(110 * vib * h, t) / h + tone(165 * vib * h, t) / (h * 2);
      }
      return saw * 0.4 * std::min(1.0, t * 8) * std::exp(-t * 1.5);
    });
  }
  // gameOverClip: three falling notes.
  return synth(0.9, 0.5, [](double t) {
    const double f = t < 0.3 ? 523 : t < 0.6 ? 415 : 330;
    const double local = std::fmod(t, 0.3);
    return (tone(f, t) + tone(f * 2, t) * 0.3) * std::exp(-local * 5);
  });
}

// A short loop: a bass line and a melody over four chords.
AudioClip music(int track) {
  struct Style {
    double bpm;
    double root;
    int chords[4];
    int melody[16];
    double bright;
  };
  static const Style styles[4] = {
      {112, 220.0, {0, 5, 7, 3}, {0, 4, 7, 4, 9, 7, 4, 2, 0, 2, 4, 7, 5, 4, 2, 0}, 0.5},
      {96, 196.0, {0, 3, 4, 0}, {7, 5, 4, 2, 4, 5, 7, 9, 7, 4, 2, 4, 0, 2, 4, 2}, 0.3},
      {128, 246.9, {0, 7, 9, 5}, {0, 0, 7, 7, 9, 9, 7, 5, 5, 4, 4, 2, 2, 0, 4, 7}, 0.7},
      {104, 174.6, {0, 9, 5, 7}, {4, 7, 11, 7, 12, 11, 9, 7, 5, 9, 12, 9, 7, 4, 2, 4}, 0.4}};
  const Style& s = styles[(track - 1) & 3];
  const double beat = 60.0 / s.bpm;
  const double length = beat * 16;
  auto semis = [](double root, int n) { return root * std::pow(2.0, n / 12.0); };
  return synth(length, 0.35, [=](double t) {
    const int step = std::min(15, int(t / beat));
    const double local = t - step * beat;
    const double bass = semis(s.root / 2, s.chords[step / 4]);
    const double lead = semis(s.root * 2, s.melody[step]);
    const double env = std::exp(-local * 3);
    const double leadTone = tone(lead, t) + s.bright * tone(lead * 2, t) * 0.3;
    return tone(bass, t) * 0.5 * (0.6 + 0.4 * env) + leadTone * 0.45 * env;
  });
}

const char* const kIcons[] = {"blank",     "peach",     "green_apples", "highlight",   "star",
                              "gold",      "silver",    "bronze",       "avatar",      "ver",
                              "check_on",  "check_off", "music_on",     "music_off",   "sound_on",
                              "sound_off", "action2",   "action3",      "consent_yes", "consent_no",
                              "t_luck",    "t_top",     "t_target",     "t_watch"};
const char* const kLanguages[] = {"english", "french",    "german",  "spanish",
                                  "italian", "portugese", "filipino"};
const char* const kEffects[] = {"spearClip",   "fruitClip",   "smallfruitClip", "clashClip",
                                "spinClip",    "spinEndClip", "coinsClip",      "buttonClip",
                                "buttonClip2", "selectClip",  "bossClip",       "gameOverClip"};

} // namespace

void registerPlaceholderResources(zv::Resources& res) {
  for (int k = 1; k <= 16; ++k) {
    const std::string n = std::to_string(k);
    res.addPicture("Fruits/fruit" + n, [k](const std::string&) { return fruitPicture(k - 1); });
    res.addPicture("Fruits/fruitboss" + n, [k](const std::string&) { return bossPicture(k - 1); });
    const Rgb colour = kFruitColour[k - 1];
    res.addPicture("fx/burst" + n,
                   [colour](const std::string&) { return piecesPicture(colour, 14, 160); });
    res.addPicture("fx/burstboss" + n,
                   [colour](const std::string&) { return piecesPicture(colour, 26, 220); });
    res.addAnimation("f" + n,
                     [n](const std::string&) { return fade("fx/burst" + n, 14, 0.7f, 1.8f); });
    res.addAnimation("fb" + n,
                     [n](const std::string&) { return fade("fx/burstboss" + n, 20, 0.7f, 2.2f); });
  }
  for (int k = 1; k <= 24; ++k) {
    res.addPicture("Spears/spear" + std::to_string(k),
                   [k](const std::string&) { return spearPicture(k); });
  }
  res.addPicture("spear_shadow", [](const std::string&) { return spearShadow(); });
  for (const char* name : kIcons) {
    res.addPicture(name, [](const std::string& n) { return icon(n); });
  }
  for (const char* key : kLanguages) {
    res.addPicture(key, [](const std::string& n) { return flag(n); });
  }
  res.addPicture("fx/splash", [](const std::string&) { return splashPicture(); });
  res.addPicture("fx/pieces",
                 [](const std::string&) { return piecesPicture(hex(0xF4C430), 10, 128); });
  res.addAnimation("splash",
                   [](const std::string&) { return fade("fx/splash", 12, 0.5f, 1.3f, 3); });
  res.addAnimation("tyre_collide", [](const std::string&) { return shake(); });
  res.addAnimation("boss_fight", [](const std::string&) { return pop(); });
  res.addAnimation("pc_break",
                   [](const std::string&) { return fade("fx/pieces", 12, 0.6f, 1.6f); });
  res.addAnimation("money_anim", [](const std::string&) { return rise(); });
  for (const char* name : kEffects) {
    res.addClip(name, [](const std::string& n) { return effect(n); });
  }
  for (int k = 1; k <= 4; ++k) {
    res.addClip("m" + std::to_string(k), [k](const std::string&) { return music(k); });
  }
}

} // namespace zv::render
