// The 24 spear looks, point up, in the tall narrow shape the game flies them in. Dearer looks
// get finer metal, more bands, gems, fins and at the top a glow.
#include "platform/render/art/art.h"

#include <cmath>

namespace zv::art {
namespace {

// Paints a spear picture from one row of a table of looks, layering parts from back to front:
// glow, haft, blade, socket, bands, gem, tail and sparkles. Most parts pair a signed distance
// function, negative inside the shape, with a function giving the colour at a pixel. Rows are
// counted down from the tip, and the length of the blade sets where the haft, socket, bands and
// gem go, while the tail hangs from the canvas's lower end. The shadow is a separate fixed
// silhouette on a canvas of the same size.
constexpr int kW = 40, kH = 320;
constexpr float kMid = kW / 2.0f;

enum class Blade { Triangle, Leaf, Pike, Diamond, Barbed, Serrated, Flame, Winged, Trident };
enum class Haft { Wood, Paint, Wrap, Metal };
enum class Tail { None, Cap, Fins, Tassel };

struct Look {
  Blade blade;
  Rgb metal;
  float bladeLength; // pixels from the tip
  float bladeWidth;  // half width at the widest, pixels
  Haft haft;
  Rgb haftColour;
  // Wood grain, the second stripe of a wrap, or the right-hand side of a metal haft.
  Rgb haftColour2;
  int bands;
  // Also colours the socket when there is at least one band, and the binding of a tassel.
  Rgb bandColour;
  Rgb gem; // alpha 0: none
  Tail tail;
  Rgb tailColour;
  // The alpha is the strength at the centre of the halo; from 0.5 up the look also gets sparkles,
  // which the last three rows reach.
  Rgb glow; // alpha 0: none
};

const Rgb kIron = hex(0x8E969E), kSteel = hex(0xC8D2DC), kBlueSteel = hex(0x8EB8E8),
          kBronze = hex(0xCD8A42), kGold = hex(0xF4C430), kSilver = hex(0xE4EAF0);
const Rgb kNone = hex(0, 0);

// Position is identity: row 0 is spear number 1, so inserting or reordering rows changes the look
// behind existing numbers. Rows are filled by field order, so a new field in Look must be matched
// here.
const Look kLooks[24] = {
    {Blade::Triangle, kIron, 62, 9, Haft::Wood, hex(0xB88A52), hex(0x8A6236), 0, kIron, kNone,
     Tail::None, kNone, kNone},
    {Blade::Leaf, kIron, 70, 10, Haft::Wood, hex(0x7A4E2A), hex(0x5A3418), 0, kIron, kNone,
     Tail::None, kNone, kNone},
    {Blade::Pike, kIron, 76, 7, Haft::Paint, hex(0xB83A2E), hex(0x8A2418), 1, kIron, kNone,
     Tail::None, kNone, kNone},
    {Blade::Diamond, kIron, 66, 11, Haft::Paint, hex(0x2E62B8), hex(0x1E428A), 1, kIron, kNone,
     Tail::Cap, kIron, kNone},
    {Blade::Leaf, kSteel, 74, 11, Haft::Wrap, hex(0x3A9A4A), hex(0xE8E0C0), 1, kSteel, kNone,
     Tail::Cap, kSteel, kNone},
    {Blade::Barbed, kSteel, 70, 12, Haft::Paint, hex(0xE0781E), hex(0xA8500E), 1, kSteel, kNone,
     Tail::Cap, kSteel, kNone},
    {Blade::Serrated, kSteel, 74, 11, Haft::Wrap, hex(0x7A3AB0), hex(0x2A1A3A), 2, kSteel, kNone,
     Tail::Cap, kSteel, kNone},
    {Blade::Winged, kSteel, 78, 12, Haft::Wrap, hex(0x1A1A1E), hex(0xC82828), 2, kSteel, kNone,
     Tail::Fins, hex(0xD03030), kNone},
    {Blade::Triangle, kSteel, 84, 12, Haft::Wrap, hex(0x1E8A8A), hex(0xE0F0F0), 2, kSteel, kNone,
     Tail::Fins, hex(0x20B0B0), kNone},
    {Blade::Flame, kSteel, 86, 12, Haft::Paint, hex(0xA8142A), hex(0x700A18), 2, kSteel, kNone,
     Tail::Fins, hex(0xE8E8E8), kNone},
    {Blade::Diamond, kSteel, 80, 14, Haft::Wrap, hex(0x1E2E6A), hex(0xB8C4E0), 2, kSilver,
     hex(0x2A7AF0), Tail::Fins, hex(0x3A6AD0), kNone},
    {Blade::Leaf, kSilver, 88, 13, Haft::Metal, hex(0xA8B2BC), hex(0x6A747E), 2, kSilver,
     hex(0x20C050), Tail::Cap, kSilver, kNone},
    {Blade::Pike, kBlueSteel, 96, 10, Haft::Wrap, hex(0x142A5A), hex(0x5A9AE8), 3, kSilver,
     hex(0x30E0F0), Tail::Fins, hex(0x4A8AE0), kNone},
    {Blade::Barbed, kSilver, 88, 14, Haft::Paint, hex(0x1A7A42), hex(0x0E5028), 3, kGold,
     hex(0x30E080), Tail::Fins, hex(0x20A050), kNone},
    {Blade::Serrated, hex(0x3A3448), 90, 13, Haft::Wrap, hex(0x5A2A8A), hex(0x1A1420), 3, kSilver,
     hex(0xC040F0), Tail::Fins, hex(0x8A40D0), hex(0xA040F0, 0.35f)},
    {Blade::Winged, kBronze, 92, 15, Haft::Wrap, hex(0x5A2E14), hex(0xCD8A42), 3, kBronze,
     hex(0xFFA020), Tail::Tassel, hex(0xD02A1A), kNone},
    {Blade::Leaf, kSilver, 96, 15, Haft::Paint, hex(0x9A1020), hex(0x600810), 3, kGold,
     hex(0xFF2040), Tail::Tassel, hex(0xE02030), hex(0xFF4060, 0.3f)},
    {Blade::Flame, kSilver, 98, 14, Haft::Wrap, hex(0x14307A), hex(0xF4C430), 3, kGold,
     hex(0x3080FF), Tail::Fins, kGold, hex(0x50A0FF, 0.35f)},
    {Blade::Trident, kSilver, 90, 16, Haft::Paint, hex(0x0E5A3A), hex(0x083A24), 4, kGold,
     hex(0x30F090), Tail::Cap, kGold, hex(0x40F0A0, 0.3f)},
    {Blade::Leaf, kGold, 100, 15, Haft::Wrap, hex(0x14141A), hex(0xF4C430), 4, kGold, hex(0xE8102A),
     Tail::Tassel, hex(0xE8102A), hex(0xFFD040, 0.4f)},
    {Blade::Serrated, kGold, 100, 15, Haft::Paint, hex(0xF2F2F4), hex(0xC8CCD4), 4, kGold,
     hex(0x2050FF), Tail::Fins, kGold, hex(0xFFE060, 0.4f)},
    {Blade::Diamond, hex(0xB8F4FF), 104, 16, Haft::Metal, hex(0xD8E4EE), hex(0x8A9AAA), 4, kSilver,
     hex(0x40E8FF), Tail::Fins, hex(0x80E8FF), hex(0x60E0FF, 0.55f)},
    {Blade::Flame, hex(0xFF7A20), 104, 16, Haft::Wrap, hex(0x1A0A08), hex(0xE0301A), 4, kGold,
     hex(0xFFD020), Tail::Fins, hex(0xFF5A1A), hex(0xFF6A10, 0.6f)},
    {Blade::Winged, hex(0xE8A0FF), 112, 18, Haft::Metal, kGold, hex(0xB8860B), 5, hex(0xFFF0A0),
     hex(0xFF40C0), Tail::Fins, hex(0xC060FF), hex(0xD070FF, 0.7f)},
};

// Half width of the blade at `t` = 0 (tip) .. 1 (base), and the shape's extra parts.
float bladeProfile(Blade blade, float t, float y) {
  // The result is a fraction of bladeWidth. Serrated and Flame also use the pixel row y, so their
  // teeth and waves keep the same size however long the blade is.
  switch (blade) {
  case Blade::Triangle:
    return std::min(1.0f, t * 1.05f);
  case Blade::Leaf:
    // Widest just before the middle, about 1.0 at t = 0.47, then drawn in to about 0.34 at the
    // base.
    return std::sin(std::pow(t, 0.8f) * kPi * 0.92f) * 0.95f + 0.1f * t;
  case Blade::Pike:
    return 0.35f + 0.65f * std::min(1.0f, t * 3.0f) * (1 - 0.5f * t);
  case Blade::Diamond:
    // Full width at t = 0.45, then a straight taper to a quarter at the base.
    return t < 0.45f ? t / 0.45f : 1 - (t - 0.45f) / 0.55f * 0.75f;
  case Blade::Barbed:
    // Both pieces give 0.75 at t = 0.8, so the edge has no step there; the last fifth flares
    // faster, to 1.0.
    return t < 0.8f ? t / 0.8f * 0.75f : 0.75f + (t - 0.8f) * 1.25f;
  case Blade::Serrated:
    // The sine's absolute value repeats about every 7 pixels, cutting teeth that take at most 18%
    // off the width.
    return std::min(1.0f, t * 1.05f) * (0.82f + 0.18f * std::fabs(std::sin(y * 0.45f)));
  case Blade::Flame: {
    // A wavy blade: the edge swings in and out in sharp curves, narrowing to the point.
    const float wave = std::fabs(std::fmod(y / 18.0f, 2.0f) - 1); // 0..1 triangle
    // The wave repeats every 36 pixels; squaring it leaves the crests sharp and rounds the
    // hollows. The first factor tapers the tip and reaches 1 at t = 0.45.
    return std::min(1.0f, t * 2.2f) * (0.55f + 0.4f * (1 - t * 0.4f) * wave * wave);
  }
  case Blade::Winged:
    // The width drops on purpose from about 0.71 to 0.35 at t = 0.7, which makes the notch above
    // the wings; they then spread to 0.98 at the base.
    return t < 0.7f ? std::sin(t / 0.7f * kPi * 0.6f) * 0.75f : 0.35f + (t - 0.7f) * 2.1f;
  case Blade::Trident:
    return 0.3f;
  }
  return 1;
}

void drawGlow(Canvas& c, const Look& l) {
  if (l.glow.a <= 0) {
    return;
  }
  c.paint(
      c.all(),
      [&](float x, float y) {
        return ellipseDistance(x, y, kMid, l.bladeLength * 0.55f, l.bladeWidth + 8,
                               l.bladeLength * 0.7f);
      },
      [&](float x, float y) {
        // The same ellipse as the distance above, 0 at the centre and 1 on the rim, so the alpha
        // fades to nothing just where the shape ends. Halfway out it is a quarter of the full
        // strength.
        const float k = std::hypot((x - kMid) / (l.bladeWidth + 8),
                                   (y - l.bladeLength * 0.55f) / (l.bladeLength * 0.7f));
        return withAlpha(l.glow, l.glow.a * (1 - k) * (1 - k));
      });
}

// Metal with a ridge down the middle: lit on the left, shaded on the right, bright edges.
Rgb metalAt(const Look& l, float x, float y, float halfWidth) {
  const float u = halfWidth > 0 ? (x - kMid) / halfWidth : 0; // -1..1 across
  // Brightness runs from 1.1 at the left edge to 0.85 at the middle, then steps down to 0.7 and on
  // to 0.55 at the right. That step is what reads as a ridge.
  float k = u < 0 ? 1.1f - 0.25f * (1 + u) : 0.7f - 0.15f * u;
  k += 0.25f * std::exp(-std::pow(u * 8, 2.0f)); // the ridge catches the light
  k += 0.2f * smooth(0.75f, 1.0f, std::fabs(u)); // honed edge
  k *= 0.9f + 0.2f * (1 - y / l.bladeLength);
  // The factors can together exceed 1.4 near the tip, so each channel is capped at 1.
  return {std::min(1.0f, l.metal.r * k), std::min(1.0f, l.metal.g * k),
          std::min(1.0f, l.metal.b * k), 1};
}

void drawBlade(Canvas& c, const Look& l) {
  const float top = 3, base = l.bladeLength;
  auto half = [&](float y) {
    const float t = std::clamp((y - top) / (base - top), 0.0f, 1.0f);
    return l.bladeWidth * bladeProfile(l.blade, t, y);
  };
  auto shape = [&](float x, float y) {
    if (y < top || y > base) {
      // The test further down measures sideways only, so rows beyond either end need a positive
      // distance of their own or the blade would run on past them.
      return std::max(top - y, y - base) + std::fabs(x - kMid);
    }
    if (l.blade == Blade::Trident) {
      // Three prongs on a cross bar.
      const float bar = std::max(std::fabs(x - kMid) - l.bladeWidth, std::fabs(y - base + 8) - 6);
      // The minimum over three prongs is their union. For a width of 16 and length of 90 they
      // stand at x = 7, 20 and 33, the outer two starting at row 25.5 and the middle one at row 3;
      // each widens from 0.4 to 3.6 pixels either side over 14 rows.
      float prongs = 1e9f;
      for (float side : {-1.0f, 0.0f, 1.0f}) {
        const float px = kMid + side * (l.bladeWidth - 3);
        const float ptop = top + std::fabs(side) * l.bladeLength * 0.25f;
        const float t = std::clamp((y - ptop) / 14, 0.0f, 1.0f);
        const float w = 3.2f * t + 0.4f;
        prongs = std::min(prongs, std::max(std::fabs(x - px) - w, ptop - y));
      }
      // Cuts the prongs off at the base, then joins them to the bar.
      return std::min(bar, std::max(prongs, y - base));
    }
    return std::fabs(x - kMid) - half(y);
  };
  c.paint({0, 0, float(kW), base + 2}, shape, [&](float x, float y) {
    // A trident is shaded across its full width as one piece of metal. Other blades use their own
    // outline, kept to at least a pixel so that the shading does not divide by almost nothing at
    // the tip.
    const float hw = l.blade == Blade::Trident ? l.bladeWidth : std::max(1.0f, half(y));
    Rgb m = metalAt(l, x, y, hw);
    // A thin dark rim keeps the blade readable against any fruit.
    const float edge = smooth(1.6f, 0.4f, -shape(x, y));
    return mix(m, scaled(l.metal, 0.35f), edge);
  });
}

Rgb haftAt(const Look& l, float x, float y, float hw) {
  const float u = (x - kMid) / hw;
  // Brightest at about u = -0.3, so the haft is lit from the left like the blade: roughly 0.93 at
  // the left edge, 1.12 at the peak and 0.56 at the right.
  const float shade = 0.62f + 0.5f * std::cos(std::clamp(u, -1.0f, 1.0f) * 1.3f + 0.4f);
  Rgb base = l.haftColour;
  switch (l.haft) {
  case Haft::Wood:
    // The noise is stretched fifteen times further along the haft than across it, which turns
    // blotches into grain.
    base = mix(l.haftColour, l.haftColour2, smooth(0.4f, 0.7f, fbm(x / 2.0f, y / 30, 5)));
    break;
  case Haft::Paint:
    break;
  case Haft::Wrap:
    // Stripes of 6 pixels, slanted by the u term. At y = 100 the left edge gives 496, remainder 4,
    // the first colour; the centre gives 500, remainder 8, the second.
    base = std::fmod(y + u * 4 + 400, 12.0f) < 6 ? l.haftColour : l.haftColour2;
    break;
  case Haft::Metal:
    base = mix(l.haftColour, l.haftColour2, 0.5f + 0.5f * u);
    break;
  }
  const float specular =
      l.haft == Haft::Wood ? 0.05f : 0.35f * std::exp(-std::pow((u + 0.35f) * 4, 2.0f));
  return {std::min(1.0f, base.r * shade + specular), std::min(1.0f, base.g * shade + specular),
          std::min(1.0f, base.b * shade + specular), 1};
}

// Here y is the band's top row, not its middle, and hw is the band's own half width; callers pass
// slightly more than the haft's so that the band stands proud of it.
void drawMetalBand(Canvas& c, float y, float hw, float h, Rgb colour) {
  c.paint(
      {kMid - hw - 1, y - 1, kMid + hw + 1, y + h + 1},
      [=](float x, float py) {
        return std::max(std::fabs(x - kMid) - hw, std::fabs(py - y - h / 2) - h / 2);
      },
      [=](float x, float) {
        const float u = (x - kMid) / hw;
        const float k = 0.75f + 0.45f * std::cos(std::clamp(u, -1.0f, 1.0f) * 1.3f + 0.4f);
        return Rgb{std::min(1.0f, colour.r * k), std::min(1.0f, colour.g * k),
                   std::min(1.0f, colour.b * k), 1};
      });
}

void drawGem(Canvas& c, float x, float y, float r, Rgb gem) {
  Lighting g;
  g.depth = r;
  g.gloss = 1;
  g.shininess = 10;
  g.outline = 1;
  g.outlineDark = 0.35f;
  // Adding the two offsets gives a square standing on its corner, reaching r pixels each way.
  c.body(
      {x - r - 1, y - r - 1, x + r + 1, y + r + 1},
      [=](float px, float py) { return std::fabs(px - x) + std::fabs(py - y) - r; },
      [=](float, float) { return gem; }, g);
}

void drawTail(Canvas& c, const Look& l, float hw) {
  const float end = kH - 4;
  switch (l.tail) {
  case Tail::None:
    break;
  case Tail::Cap:
    drawMetalBand(c, end - 12, hw + 2, 10, l.tailColour);
    c.disc(kMid, end - 1, hw + 1, scaled(l.tailColour, 0.8f));
    break;
  case Tail::Fins:
    for (float side : {-1.0f, 1.0f}) {
      // The fins reach 17 pixels from the centre line, inside the canvas's half width of 20. The
      // smaller polygon drawn on top leaves the darker one showing as a border.
      const std::vector<std::array<float, 2>> fin = {{kMid + side * hw, end - 58},
                                                     {kMid + side * 17, end - 14},
                                                     {kMid + side * 17, end},
                                                     {kMid + side * hw, end - 14}};
      c.polygon(fin, scaled(l.tailColour, 0.55f));
      const std::vector<std::array<float, 2>> inner = {{kMid + side * hw, end - 52},
                                                       {kMid + side * 15, end - 14},
                                                       {kMid + side * 15, end - 3},
                                                       {kMid + side * hw, end - 16}};
      c.polygon(inner, l.tailColour);
    }
    break;
  case Tail::Tassel:
    drawMetalBand(c, end - 64, hw + 2, 7, l.bandColour);
    for (int i = -3; i <= 3; ++i) {
      const float x0 = kMid + i * 1.5f, x1 = kMid + i * 4.0f;
      // Seven strands fan out from 1.5 to 4 pixels apart. An odd negative i leaves remainder -1,
      // which still counts as true, so the two shades alternate on both sides.
      c.line(x0, end - 58, x1, end - 8, 3, i % 2 ? l.tailColour : scaled(l.tailColour, 0.75f));
    }
    break;
  }
}

Picture drawSpear(const Look& l) {
  Canvas c(kW, kH);
  drawGlow(c, l);
  const float hw = l.haft == Haft::Metal ? 4.5f : 4.0f;
  // The haft starts 4 pixels above the blade's base, so the two overlap and no gap can show
  // between them.
  const float haftTop = l.bladeLength - 4, haftBottom = kH - 6;
  c.paint(
      {kMid - hw - 1, haftTop, kMid + hw + 1, haftBottom + 1},
      [=](float x, float y) {
        return std::max(std::fabs(x - kMid) - hw, std::max(haftTop - y, y - haftBottom));
      },
      [&](float x, float y) { return haftAt(l, x, y, hw); });
  // Must follow the haft, to cover its top end; the socket then hides the join, and the gem later
  // lands on the socket's centre.
  drawBlade(c, l);
  // The socket joining blade and haft.
  drawMetalBand(c, l.bladeLength - 2, hw + 2.5f, 12, l.bands > 0 ? l.bandColour : l.metal);
  // Bands share the stretch from 24 pixels below the blade down to row 230, clear of the tail
  // parts that start at row 252 or lower. With a blade of 76 and one band, the span is 130 and the
  // band sits at 100 + 65 = 165.
  const float span = kH - 90 - (l.bladeLength + 24);
  for (int b = 0; b < l.bands; ++b) {
    const float y = l.bladeLength + 24 + span * (b + 1) / (l.bands + 1);
    drawMetalBand(c, y, hw + 1.5f, 6, l.bandColour);
  }
  if (l.gem.a > 0) {
    drawGem(c, kMid, l.bladeLength + 4, 5.5f, l.gem);
  }
  drawTail(c, l, hw);
  if (l.glow.a >= 0.5f) {
    // The finest looks sparkle.
    for (int i = 0; i < 3; ++i) {
      // Steps diagonally down the blade: for a length of 104, about (9, 26), (20, 57) and (31,
      // 88).
      const float sx = kMid + (i - 1) * 11.0f, sy = l.bladeLength * (0.25f + 0.3f * i);
      c.star(sx, sy, 5.5f, 1.4f, 4, 0, hex(0xFFFFFF, 0.9f));
    }
  }
  return c.picture();
}

} // namespace

// Numbers outside 1 to 24 take the nearest end, so 0 gives the first look. The 24 has to stay
// equal to the table's length.
Picture spearPicture(int number) {
  return drawSpear(kLooks[std::clamp(number, 1, 24) - 1]);
}

Picture spearShadow() {
  Canvas c(kW, kH);
  const Rgb dark = hex(0x101418, 0.55f);
  // Blade and haft are joined into one distance and filled once, because two translucent fills
  // would darken the rows from 66 to 70 where they overlap.
  c.fill(c.all(), dark, [](float x, float y) {
    // A plain triangle from row 3, widening to 10 pixels either side at row 70; below that the
    // huge distance takes it out of the union and leaves the haft alone.
    const float blade = y < 70 ? std::fabs(x - kMid) - 10 * std::min(1.0f, (y - 3) / 67) : 1e9f;
    const float haft = std::max(std::fabs(x - kMid) - 4, std::max(66 - y, y - (kH - 6)));
    return std::min(std::max(blade, 3 - y), haft);
  });
  return c.picture();
}

} // namespace zv::art
