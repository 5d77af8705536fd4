// Icons of the menus and panels, and the language flags.
#include "platform/render/art/art.h"

#include <cmath>

namespace zv::art {
namespace {

// Paints every picture here from code on a Canvas, with shapes given as signed distance functions
// that are negative inside, zero on the edge and positive outside. The helpers pass such a
// function and a colour through solid(), which adds the shared lighting, and composite shapes such
// as coins and medals are stacked from those helpers. icon() picks a drawing by name, while the
// public functions at the end build the button, wheel, pointer and flags. Each drawing uses fixed
// pixel coordinates on its own canvas with y running down, and later shapes cover earlier ones, so
// the order of the calls is part of the design.
const Rgb kGold = hex(0xF4C430), kInk = hex(0x1E2230), kWhite = hex(0xFFFFFF), kRed = hex(0xE03A3A),
          kGreen = hex(0x2EAA4A);

// solid() passes only the depth, so every shape drawn through it shares the 2.5 outline, the gloss
// and the shininess set here.
Lighting flatLight(float depth = 10, float outline = 2.5f) {
  Lighting l;
  l.depth = depth;
  l.gloss = 0.45f;
  l.shininess = 16;
  l.outline = outline;
  l.outlineDark = 0.5f;
  return l;
}

template <class Dist> void solid(Canvas& c, Box box, Rgb colour, Dist dist, float depth = 10) {
  c.body(
      box, dist, [colour](float, float) { return colour; }, flatLight(depth));
}

void shadedDisc(Canvas& c, float cx, float cy, float r, Rgb colour, float depth = 14) {
  solid(
      c, {cx - r, cy - r, cx + r, cy + r}, colour,
      [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; }, depth);
}

void shadedPolygon(Canvas& c, const std::vector<std::array<float, 2>>& pts, Rgb colour,
                   float depth = 8) {
  // The points are captured by reference, so they must live until the drawing call returns. Brace
  // lists written in a call do, because temporaries last to the end of the full statement.
  solid(
      c, polygonBox(pts), colour, [&](float x, float y) { return polygonDistance(x, y, pts); },
      depth);
}

// Subtracting half the width from the distance to the segment gives a stroke with round ends. The
// box is padded by the full width, twice the stroke's reach, so with width 12 the stroke extends 6
// and another 6 stays free around it.
void thickLine(Canvas& c, float x0, float y0, float x1, float y1, float width, Rgb colour) {
  solid(
      c,
      {std::min(x0, x1) - width, std::min(y0, y1) - width, std::max(x0, x1) + width,
       std::max(y0, y1) + width},
      colour, [=](float x, float y) { return segmentDistance(x, y, x0, y0, x1, y1) - width / 2; },
      width * 0.4f);
}

// A white glyph with a soft dark shadow, readable on any button.
template <class Dist> void glyph(Canvas& c, Dist dist) {
  // Sampling at (x - 3, y - 4) moves the shape 3 right and 4 down, and the extra - 1 grows it by
  // one pixel. It must be painted before the white fill, which would otherwise be darkened by it.
  c.fill(c.all(), hex(0x000000, 0.35f), [&](float x, float y) { return dist(x - 3, y - 4) - 1; });
  c.fill(c.all(), kWhite, dist);
}

// Both strokes share the corner at (cx - 0.12s, cy + 0.35s), so the two calls must change
// together. With centre 66, 66 and s = 56 the tick runs from about (41, 67) through (59, 86) to
// (94, 46).
void tick(Canvas& c, float cx, float cy, float s, Rgb colour) {
  thickLine(c, cx - s * 0.45f, cy + s * 0.02f, cx - s * 0.12f, cy + s * 0.35f, s * 0.22f, colour);
  thickLine(c, cx - s * 0.12f, cy + s * 0.35f, cx + s * 0.5f, cy - s * 0.35f, s * 0.22f, colour);
}

void cross(Canvas& c, float cx, float cy, float s, Rgb colour) {
  thickLine(c, cx - s * 0.38f, cy - s * 0.38f, cx + s * 0.38f, cy + s * 0.38f, s * 0.22f, colour);
  thickLine(c, cx + s * 0.38f, cy - s * 0.38f, cx - s * 0.38f, cy + s * 0.38f, s * 0.22f, colour);
}

// All radii scale with r, but the ring keeps a fixed width of 2.5, so it looks relatively heavier
// on a small coin. Its radius of 0.62r keeps it on the inner disc, which ends at 0.78r.
void coin(Canvas& c, float cx, float cy, float r) {
  shadedDisc(c, cx, cy, r, hex(0xE0A820), r * 0.3f);
  shadedDisc(c, cx, cy, r * 0.78f, kGold, r * 0.6f);
  c.ring(cx, cy, r * 0.62f, 2.5f, hex(0xC8901E));
  c.star(cx, cy + 1, r * 0.42f, r * 0.18f, 5, 0, hex(0xFFF0A0));
}

float noteShape(float x, float y) {
  // Taking the min of distances joins shapes, and taking the max keeps only their overlap. Two
  // slab distances under max therefore make a rectangle: the first stem covers x 53 to 61 and y 24
  // to 96.
  const float heads =
      std::min(ellipseDistance(x, y, 42, 96, 18, 13), ellipseDistance(x, y, 94, 84, 18, 13));
  const float stems = std::min(std::max(std::fabs(x - 57) - 4, std::fabs(y - 60) - 36),
                               std::max(std::fabs(x - 109) - 4, std::fabs(y - 50) - 36));
  // The beam spans x 53 to 113, exactly the outer edges of the two stems. Moving a stem means
  // moving these points too.
  const float beam = polygonDistance(x, y, {{53, 22}, {113, 10}, {113, 30}, {53, 42}});
  return std::min({heads, stems, beam});
}

float speakerShape(float x, float y, bool waves) {
  float d = std::min(std::max(std::fabs(x - 27) - 13, std::fabs(y - 64) - 18),
                     polygonDistance(x, y, {{38, 46}, {72, 18}, {72, 110}, {38, 82}}));
  if (waves) {
    // Each wave is a ring around (70, 64), 10 wide, cut to the part right of a vertical line. The
    // first has radius 26 and survives only where x > 80, since 80 - x is positive elsewhere and
    // wins the max.
    const float r = std::hypot(x - 70, y - 64);
    d = std::min(d, std::max(std::fabs(r - 26) - 5, 80 - x));
    d = std::min(d, std::max(std::fabs(r - 46) - 5, 88 - x));
  }
  return d;
}

void slash(Canvas& c) {
  thickLine(c, 18, 18, 110, 110, 13, kRed);
}

void medal(Canvas& c, Rgb metal) {
  // The ribbons come first because the disc hides their lower ends: they reach down to y = 60,
  // while the disc starts at y = 44.
  shadedPolygon(c, {{36, 0}, {60, 0}, {74, 60}, {50, 60}}, hex(0x2E5FB0), 6);
  shadedPolygon(c, {{92, 0}, {68, 0}, {54, 60}, {78, 60}}, hex(0xC83838), 6);
  shadedDisc(c, 64, 84, 40, scaled(metal, 0.85f), 12);
  shadedDisc(c, 64, 84, 31, metal, 20);
  c.star(64, 86, 19, 8, 5, 0, mix(metal, kWhite, 0.45f));
}

// Names are matched exactly. An unknown name matches no branch and yields a 128 by 128 picture
// with nothing drawn on it, whereas "blank" gives a 4 by 4 one.
Picture icon(const std::string& name) {
  Canvas c(128, 128);
  if (name == "blank") {
    return Canvas(4, 4).picture();
  }
  if (name == "peach") { // the coin of the game, a peach
    drawFruit(c, 9, 64, 68, 56);
  } else if (name == "cash_token") { // the cash token a spear collects on the fruit
    coin(c, 64, 64, 58);
  } else if (name == "green_apples") {
    drawGreenApple(c, 64, 68, 56);
  } else if (name == "highlight") {
    // A glowing frame around the chosen market item.
    c.paint(
        c.all(),
        [](float x, float y) {
          // Distance to a rounded square: a core of half size 44 with corners of radius 14, so its
          // edge lies 58 from the centre. The first term measures outside the core, the second
          // inside it.
          const float qx = std::fabs(x - 64) - 44, qy = std::fabs(y - 64) - 44;
          const float box = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) +
                            std::min(std::max(qx, qy), 0.0f) - 14;
          // The absolute value turns the filled square into a band 6 to each side of its edge, so
          // along the axes it runs from 52 to 64 from the centre and just touches the picture's
          // border.
          return std::fabs(box) - 6;
        },
        [](float x, float y) {
          const float t = (x + y) / 256;
          return mix(hex(0xFFF2A0), hex(0xFFB020), t);
        });
  } else if (name == "star") {
    shadedPolygon(c, starPoints(64, 68, 60, 26, 5, 0), kGold, 14);
  } else if (name == "gold" || name == "silver" || name == "bronze") {
    medal(c, name == "gold" ? kGold : name == "silver" ? hex(0xC8D0D8) : hex(0xCD7F32));
  } else if (name == "avatar") {
    shadedDisc(c, 64, 64, 62, hex(0xB8C6D4), 30);
    c.paint(
        c.all(),
        [](float x, float y) {
          const float head = std::hypot(x - 64, y - 50) - 24;
          const float body = std::max(std::hypot(x - 64, y - 120) - 44, y - 125.0f);
          // Head and shoulders are joined, then cut to a circle of radius 60 so that they stay
          // within the disc of radius 62 behind them.
          return std::max(std::min(head, body), std::hypot(x - 64, y - 64) - 60);
        },
        [](float, float y) { return mix(hex(0x7A8A9C), hex(0x54606E), y / 128); });
  } else if (name == "ver") {
    shadedPolygon(c, starPoints(64, 64, 60, 50, 12, 0), hex(0x1DA1F2), 16);
    tick(c, 66, 66, 56, kWhite);
  } else if (name == "check_on" || name == "check_off") {
    solid(
        c, c.all(), hex(0xF4F6FA),
        [](float x, float y) {
          const float qx = std::fabs(x - 64) - 38, qy = std::fabs(y - 64) - 38;
          return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) +
                 std::min(std::max(qx, qy), 0.0f) - 14;
        },
        16);
    if (name == "check_on") {
      tick(c, 66, 62, 76, kGreen);
    }
  } else if (name == "music_on" || name == "music_off") {
    glyph(c, noteShape);
    if (name == "music_off") {
      slash(c);
    }
  } else if (name == "sound_on" || name == "sound_off") {
    // The waves and the cross occupy the same space on the right, so exactly one of them is drawn.
    const bool on = name == "sound_on";
    glyph(c, [on](float x, float y) { return speakerShape(x, y, on); });
    if (!on) {
      cross(c, 100, 64, 52, kRed);
    }
  } else if (name == "action2") { // coins for watching a video
    solid(
        c, c.all(), hex(0x3A4452),
        [](float x, float y) {
          return std::max(std::fabs(x - 58) - 50, std::fabs(y - 56) - 38) + 0.0f;
        },
        8);
    c.rect(16, 26, 100, 86, hex(0x1E2430));
    shadedPolygon(c, {{46, 38}, {46, 76}, {78, 57}}, kWhite, 6);
    coin(c, 98, 98, 26);
  } else if (name == "action3") { // the spear market
    solid(
        c, c.all(), hex(0x9A6A3A),
        [](float x, float y) { return std::max(std::fabs(x - 64) - 52, std::fabs(y - 86) - 32); },
        8);
    for (int i = 0; i < 5; ++i) {
      // Five stripes of 23.2 starting at 6 end at 122, the same span as the roof above. Even
      // stripes are red, so both ends match the roof.
      const float x0 = 6 + i * 23.2f;
      shadedPolygon(c, {{x0, 30}, {x0 + 23.2f, 30}, {x0 + 23.2f, 56}, {x0, 56}},
                    i % 2 ? kWhite : kRed, 6);
    }
    shadedPolygon(c, {{6, 30}, {64, 8}, {122, 30}}, kRed, 6);
    thickLine(c, 36, 112, 86, 66, 6, hex(0x8A5A2A));
    shadedPolygon(c, {{80, 58}, {100, 50}, {92, 72}}, hex(0xD8E0E8), 5);
  } else if (name == "consent_yes") {
    shadedDisc(c, 64, 64, 60, kGreen, 24);
    tick(c, 66, 66, 66, kWhite);
  } else if (name == "consent_no") {
    shadedDisc(c, 64, 64, 60, hex(0xD03838), 24);
    cross(c, 64, 64, 64, kWhite);
  } else if (name == "t_luck") { // the bid draw: a four-leaf clover
    thickLine(c, 64, 64, 80, 122, 8, hex(0x2E7A2A));
    for (int i = 0; i < 4; ++i) {
      // The leaves lie on the diagonals, at 45, 135, 225 and 315 degrees, with centres 26 from
      // (64, 58).
      const float a = kPi / 4 + i * kPi / 2;
      const float lx = 64 + std::cos(a) * 26, ly = 58 + std::sin(a) * 26;
      // (px, py) is the unit vector across the leaf, used to set the two lobes 10 to either side.
      // For the first leaf, centred near (82, 76), they fall near (75, 83) and (89, 69).
      const float px = -std::sin(a), py = std::cos(a);
      solid(
          c, c.all(), hex(0x3AAA48),
          [=](float x, float y) {
            // A heart-shaped leaf: two lobes and a point towards the middle.
            const float lobes = std::min(std::hypot(x - (lx + px * 10), y - (ly + py * 10)) - 15,
                                         std::hypot(x - (lx - px * 10), y - (ly - py * 10)) - 15);
            const float point =
                segmentDistance(x, y, 64, 58, lx - std::cos(a) * 4, ly - std::sin(a) * 4) - 9;
            return std::min(lobes, point);
          },
          12);
    }
  } else if (name == "t_top") { // a trophy
    // The handles are full rings drawn before the cup, which then covers their inner sides.
    c.ring(26, 44, 15, 7, scaled(kGold, 0.85f));
    c.ring(102, 44, 15, 7, scaled(kGold, 0.85f));
    solid(
        c, c.all(), kGold,
        [](float x, float y) {
          // The -0.2 factor makes the stem flare downwards: its half width is 9 at y = 72 and
          // about 14 at y = 98, where the base begins.
          return std::min(
              std::max(std::hypot(x - 64, y - 24) - 44, y - 72.0f),
              std::max(std::fabs(x - 64) - 9 + (y - 72) * -0.2f, std::fabs(y - 84) - 14));
        },
        18);
    solid(
        c, c.all(), hex(0x8A5A2B),
        [](float x, float y) { return std::max(std::fabs(x - 64) - 30, std::fabs(y - 108) - 10); },
        6);
    c.star(64, 42, 16, 7, 5, 0, hex(0xFFF0A0));
  } else if (name == "t_target") {
    const Rgb ringColour[4] = {hex(0xD03838), kWhite, hex(0xD03838), kWhite};
    for (int i = 0; i < 4; ++i) {
      // The radii shrink from 60 through 45 and 30 to 15. Drawing the largest first leaves a ring
      // of each colour showing.
      shadedDisc(c, 64, 64, 60 - i * 15.0f, ringColour[i], 8);
    }
    thickLine(c, 64, 64, 112, 16, 6, hex(0x8A5A2A));
    shadedPolygon(c, {{104, 12}, {120, 4}, {116, 24}}, hex(0x2E5FB0), 4);
  } else if (name == "t_watch") { // a stopwatch
    solid(
        c, c.all(), hex(0x5A6270),
        [](float x, float y) { return std::max(std::fabs(x - 64) - 10, std::fabs(y - 12) - 8); },
        4);
    shadedDisc(c, 64, 72, 52, hex(0x4A5260), 14);
    shadedDisc(c, 64, 72, 43, hex(0xF4F6FA), 40);
    for (int i = 0; i < 12; ++i) {
      const float a = i * kPi / 6;
      // i % 3 is zero for 0, 3, 6 and 9, so the marks at the quarters are 4 thick and the others
      // 2.
      c.line(64 + std::cos(a) * 34, 72 + std::sin(a) * 34, 64 + std::cos(a) * 40,
             72 + std::sin(a) * 40, i % 3 ? 2.0f : 4.0f, kInk);
    }
    c.line(64, 72, 64, 40, 5, kInk);
    c.line(64, 72, 86, 84, 4, hex(0xD03838));
    // Drawn after both hands so that it covers the point where they meet.
    c.disc(64, 72, 5, kInk);
  }
  return c.picture();
}

} // namespace

Picture buttonPicture() {
  // Drawn light grey so a button's colour tints it: a darker lip below, a soft shine above.
  Canvas c(300, 90);
  c.roundRect(0, 0, 300, 90, 22, hex(0x9AA0A8));
  // This layer is 6 shorter than the grey one beneath it, and that difference is the visible lip.
  // Changing 84 changes the lip's height.
  c.roundRect(0, 0, 300, 84, 22, hex(0xFFFFFF));
  c.roundRect(10, 5, 290, 40, 16, withAlpha(kWhite, 0.35f));
  return c.picture();
}

Picture wheelPicture() {
  // Sixteen sectors with edges at every 22.5 degrees, as the wheel pays them; the four cash
  // sectors in green.
  constexpr float R = 240, cx = 240, cy = 240;
  Canvas c(480, 480);
  c.disc(cx, cy, R, hex(0xE0A820));
  for (int k = 0; k < 16; ++k) {
    // Sectors count counter-clockwise from the right, so k = 3 spans 67.5 to 90 degrees, just
    // right of the top. These indices only choose colours, so they must be kept in step with the
    // payout by hand.
    const bool cash = k == 3 || k == 6 || k == 11 || k == 14;
    const Rgb colour = cash ? hex(0x2E9E4F) : k % 2 ? hex(0x5B2E8C) : hex(0x7A44B5);
    const float a0 = k * kPi / 8, a1 = (k + 1) * kPi / 8;
    c.fill(c.all(), colour, [=](float x, float y) {
      // Scene angles run counter-clockwise with y up; picture rows run down.
      const float dx = x - cx, dy = cy - y;
      const float r = std::hypot(dx, dy);
      float a = std::atan2(dy, dx);
      // atan2 gives angles from -pi to pi, but sectors run from 0 to 2 pi. Without the shift the
      // lower half would match no sector: a point at -80 degrees becomes 280 and lands in k = 12,
      // which spans 270 to 292.5.
      if (a < 0) {
        a += 2 * kPi;
      }
      // Multiplying the angle by r turns it into an arc length, so both terms are in pixels.
      // Stopping at R - 14 leaves a rim of the gold disc visible.
      return std::max(r - (R - 14), std::max(a0 - a, a - a1) * r);
    });
  }
  for (int k = 0; k < 16; ++k) {
    const float a = (k + 0.5f) * kPi / 8;
    // The studs sit at the middle of each sector and, at R - 7, in the middle of the 14 wide rim.
    // The sine is subtracted because y runs down.
    c.disc(cx + std::cos(a) * (R - 7), cy - std::sin(a) * (R - 7), 4, hex(0xFFF6C8));
  }
  c.disc(cx, cy, 34, hex(0xE0A820));
  c.disc(cx, cy, 24, hex(0xFFE070));
  return c.picture();
}

Picture pointerPicture() {
  Canvas c(30, 40);
  // The tip is at the top, (15, 1), and the base lies along y = 39.
  c.fill(c.all(), hex(0xE8322C), [](float x, float y) {
    return polygonDistance(x, y, {{15, 1}, {29, 39}, {1, 39}});
  });
  return c.picture();
}

// The public way in to icon(), which the unnamed namespace keeps local.
Picture iconPicture(const std::string& name) {
  return icon(name);
}

// Keys are compared exactly, including the spelling "portugese". Any key that matches no branch
// gets the flag in the last one.
Picture flagPicture(const std::string& key) {
  Canvas c(120, 80);
  auto stripes3 = [&](Rgb a, Rgb b, Rgb d, bool vertical) {
    for (int i = 0; i < 3; ++i) {
      const Rgb colour = i == 0 ? a : i == 1 ? b : d;
      if (vertical) {
        c.rect(i * 40.0f, 0, (i + 1) * 40.0f, 80, colour);
      } else {
        // i * 80 is divided by a float, so the thirds are not truncated: the middle stripe runs
        // from 26.67 to 53.33.
        c.rect(0, i * 80 / 3.0f, 120, (i + 1) * 80 / 3.0f, colour);
      }
    }
  };
  if (key == "english") {
    const Rgb blue = hex(0x012169), red = hex(0xC8102E);
    c.rect(0, 0, 120, 80, blue);
    c.line(0, 0, 120, 80, 16, kWhite);
    c.line(120, 0, 0, 80, 16, kWhite);
    // The red diagonals sit off the centre lines, as on the real flag.
    c.fill(c.all(), red, [](float x, float y) {
      // 144.2 is the length of the 120 by 80 diagonal. Dividing by it makes d1 and d2 signed pixel
      // distances from the two diagonals.
      const float d1 = ((x - 60) * 80 - (y - 40) * 120) / 144.2f;
      const float d2 = ((x - 60) * 80 + (y - 40) * 120) / 144.2f;
      const bool left = x < 60;
      // Each red band is 5 wide with one edge on the centre line, and changes side at x = 60. For
      // d1 = 4 the left half gives 1.5 - 2.5 = -1, inside, and the right half 6.5 - 2.5 = 4,
      // outside.
      const float a = left ? std::fabs(d1 - 2.5f) - 2.5f : std::fabs(d1 + 2.5f) - 2.5f;
      const float b = left ? std::fabs(d2 + 2.5f) - 2.5f : std::fabs(d2 - 2.5f) - 2.5f;
      return std::min(a, b);
    });
    // The upright cross comes after the diagonals so that it covers their crossing. White is 26
    // wide and red 16, which leaves a white border of 5 on each side.
    c.rect(0, 27, 120, 53, kWhite);
    c.rect(47, 0, 73, 80, kWhite);
    c.rect(0, 32, 120, 48, red);
    c.rect(52, 0, 68, 80, red);
  } else if (key == "french") {
    stripes3(hex(0x0055A4), kWhite, hex(0xEF4135), true);
  } else if (key == "italian") {
    stripes3(hex(0x009246), kWhite, hex(0xCE2B37), true);
  } else if (key == "german") {
    stripes3(hex(0x000000), hex(0xDD0000), hex(0xFFCE00), false);
  } else if (key == "spanish") {
    c.rect(0, 0, 120, 20, hex(0xAA151B));
    c.rect(0, 20, 120, 60, hex(0xF1BF00));
    c.rect(0, 60, 120, 80, hex(0xAA151B));
    // The coat of arms, simplified: a crowned shield between two pillars.
    c.rect(26, 30, 30, 52, hex(0xC8C8C8));
    c.rect(50, 30, 54, 52, hex(0xC8C8C8));
    c.fill(c.all(), hex(0xAA151B), [](float x, float y) {
      return std::max(std::fabs(x - 40) - 8, std::max(28 - y, std::hypot(x - 40, y - 44) - 10));
    });
    c.rect(34, 24, 46, 29, hex(0xD4A017));
  } else if (key == "portugese") {
    c.rect(0, 0, 48, 80, hex(0x046A38));
    c.rect(48, 0, 120, 80, hex(0xDA291C));
    c.ring(48, 40, 15, 4, hex(0xFFE000));
    c.fill(c.all(), kWhite, [](float x, float y) {
      return std::max(std::fabs(x - 48) - 8, std::max(30 - y, std::hypot(x - 48, y - 42) - 10));
    });
    // The white shield again, with its half width and radius both reduced by 2.5, which leaves a
    // white border of that width at the sides and the curved bottom.
    c.fill(c.all(), hex(0xDA291C), [](float x, float y) {
      return std::max(std::fabs(x - 48) - 5.5f,
                      std::max(32.5f - y, std::hypot(x - 48, y - 42) - 7.5f));
    });
    c.rect(46, 36, 50, 44, hex(0x002B7F));
  } else { // filipino
    c.rect(0, 0, 120, 40, hex(0x0038A8));
    c.rect(0, 40, 120, 80, hex(0xCE1126));
    c.polygon({{0, 0}, {69, 40}, {0, 80}}, kWhite);
    const Rgb sun = hex(0xFCD116);
    for (int i = 0; i < 8; ++i) {
      const float a = i * kPi / 4;
      c.line(22 + std::cos(a) * 8, 40 + std::sin(a) * 8, 22 + std::cos(a) * 15,
             40 + std::sin(a) * 15, 3, sun);
    }
    c.disc(22, 40, 7, sun);
    c.star(7, 9, 4, 1.6f, 5, 0, sun);
    c.star(7, 71, 4, 1.6f, 5, 0, sun);
    c.star(55, 40, 4, 1.6f, 5, 0, sun);
  }
  // A gentle wave of light over the cloth and a fine edge.
  c.tint(c.all(), [](float x, float y) {
    // The phase makes 1.2 waves across the width, and y / 80 adds up to one radian down the
    // height, which slants the bands. Positive w lightens by up to 0.12; negative w darkens, and
    // the minus sign keeps that alpha positive.
    const float w = std::sin(x / 120 * 2 * kPi * 1.2f + y / 80);
    return w > 0 ? hex(0xFFFFFF, 0.12f * w) : hex(0x000000, -0.14f * w);
  });
  c.tint(c.all(), [](float x, float y) {
    // Only the outermost pixel on each side is darkened; elsewhere the alpha is 0, so the flag is
    // left as it was.
    const bool edge = x < 1 || y < 1 || x > 119 || y > 79;
    return hex(0x000000, edge ? 0.35f : 0.0f);
  });
  return c.picture();
}

} // namespace zv::art
