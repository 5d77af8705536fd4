// The tutorial's page pictures: small scenes of the game drawn with the game's own fruit and
// shapes, one per page.
#include "platform/render/art/art.h"

#include <cmath>

namespace zv::art {
namespace {

constexpr int kW = 480, kH = 360;

const Rgb kWhite = hex(0xFFFFFF), kGold = hex(0xF4C430), kInk = hex(0x1E2230),
          kSteel = hex(0xC9D2DC), kWood = hex(0x9A6A3A), kGreen = hex(0x2E9E4F);

// A spear pointing along (dx, dy) with its tip at (x, y); picture rows run down.
void spear(Canvas& c, float x, float y, float dx, float dy, float length) {
  const float n = std::hypot(dx, dy);
  dx /= n;
  dy /= n;
  const float blade = length * 0.22f;
  const float bx = x - dx * blade, by = y - dy * blade;
  c.line(bx, by, x - dx * length, y - dy * length, 7, kWood);
  const float px = -dy * 9, py = dx * 9;
  c.polygon({{x, y}, {bx + px, by + py}, {bx - px, by - py}}, kSteel);
  c.line(bx + px * 0.8f, by + py * 0.8f, bx - px * 0.8f, by - py * 0.8f, 4, hex(0x6A7480));
}

void coin(Canvas& c, float cx, float cy, float r) {
  c.disc(cx, cy, r, hex(0xC8901E));
  c.disc(cx, cy, r * 0.84f, kGold);
  c.ring(cx, cy, r * 0.62f, 2.5f, hex(0xC8901E));
  c.star(cx, cy + 1, r * 0.42f, r * 0.18f, 5, 0, hex(0xFFF0A0));
}

// A finger's tap: rings spreading from the point touched.
void tap(Canvas& c, float cx, float cy) {
  for (int i = 0; i < 3; ++i) {
    c.ring(cx, cy, 16.0f + i * 16, 4, hex(0xFFFFFF, 0.85f - i * 0.25f));
  }
  c.disc(cx, cy, 10, kWhite);
}

void sparkle(Canvas& c, float cx, float cy, float r) {
  c.star(cx, cy, r, r * 0.25f, 4, 0, hex(0xFFF6C0));
}

void person(Canvas& c, float cx, float cy, Rgb shirt) {
  c.disc(cx, cy - 38, 24, hex(0xF2C7A0));
  c.roundRect(cx - 38, cy - 6, cx + 38, cy + 62, 26, shirt);
}

void banknote(Canvas& c, float x0, float y0) {
  c.roundRect(x0, y0, x0 + 150, y0 + 80, 10, kGreen);
  c.roundRect(x0 + 8, y0 + 8, x0 + 142, y0 + 72, 6, hex(0x5CC27A));
  c.disc(x0 + 75, y0 + 40, 22, kGreen);
  c.disc(x0 + 75, y0 + 40, 14, hex(0x8EE0A8));
}

void arrow(Canvas& c, float x0, float y, float x1) {
  c.line(x0, y, x1 - 18, y, 10, kWhite);
  c.polygon({{x1, y}, {x1 - 26, y - 20}, {x1 - 26, y + 20}}, kWhite);
}

void trophy(Canvas& c, float cx, float cy) {
  c.polygon({{cx - 60, cy - 70}, {cx + 60, cy - 70}, {cx + 40, cy + 10}, {cx - 40, cy + 10}},
            kGold);
  c.ring(cx - 62, cy - 40, 20, 8, kGold);
  c.ring(cx + 62, cy - 40, 20, 8, kGold);
  c.rect(cx - 10, cy + 8, cx + 10, cy + 50, hex(0xD8A820));
  c.roundRect(cx - 50, cy + 48, cx + 50, cy + 70, 6, hex(0xB07A18));
  c.star(cx, cy - 34, 22, 9, 5, 0, hex(0xFFF0A0));
}

void podium(Canvas& c, float cx, float base) {
  const float widths = 70;
  const float heights[3] = {70, 110, 50};
  const Rgb colours[3] = {hex(0xC0C6D0), kGold, hex(0xCD8A4A)};
  for (int i = 0; i < 3; ++i) {
    const float x0 = cx + (i - 1.5f) * widths;
    c.rect(x0, base - heights[i], x0 + widths - 4, base, colours[i]);
  }
}

// The tutorial's replay sign: an arrow turning back on itself.
void replay(Canvas& c, float cx, float cy, float r) {
  c.paint(
      {cx - r - 8, cy - r - 8, cx + r + 8, cy + r + 8},
      [=](float x, float y) {
        const float a = std::atan2(y - cy, x - cx);
        const float ringDist = std::fabs(std::hypot(x - cx, y - cy) - r) - 8;
        // A gap at the upper right where the head sits.
        return a > -1.3f && a < -0.3f ? 1e9f : ringDist;
      },
      [](float, float) { return kWhite; });
  const float hx = cx + r * std::cos(-0.3f), hy = cy + r * std::sin(-0.3f);
  c.polygon({{hx - 22, hy}, {hx + 22, hy}, {hx, hy - 28}}, kWhite);
}

void angryBrows(Canvas& c, float cx, float cy, float r) {
  c.line(cx - r * 0.55f, cy - r * 0.42f, cx - r * 0.12f, cy - r * 0.22f, r * 0.1f, kInk);
  c.line(cx + r * 0.55f, cy - r * 0.42f, cx + r * 0.12f, cy - r * 0.22f, r * 0.1f, kInk);
  c.disc(cx - r * 0.3f, cy - r * 0.06f, r * 0.09f, kInk);
  c.disc(cx + r * 0.3f, cy - r * 0.06f, r * 0.09f, kInk);
  c.line(cx - r * 0.25f, cy + r * 0.32f, cx + r * 0.25f, cy + r * 0.32f, r * 0.07f, kInk);
}

} // namespace

Picture tutorialPicture(int page) {
  Canvas c(kW, kH);
  switch (page) {
  case 0: // a fruit with the spears already in it
    drawFruit(c, 0, 240, 160, 110);
    spear(c, 240, 272, 0, -1, 90);
    spear(c, 150, 225, 0.8f, -0.6f, 90);
    spear(c, 330, 225, -0.8f, -0.6f, 90);
    sparkle(c, 90, 60, 20);
    sparkle(c, 400, 80, 16);
    break;
  case 1: // tap, and the spear flies up into the fruit
    drawFruit(c, 6, 240, 100, 80);
    spear(c, 240, 200, 0, -1, 110);
    c.line(240, 260, 240, 300, 4, hex(0xFFFFFF, 0.4f));
    tap(c, 360, 300);
    break;
  case 2: // a spear takes the cash token on the fruit's rim
    drawFruit(c, 4, 240, 130, 90);
    coin(c, 240, 240, 30);
    spear(c, 240, 262, 0, -1, 100);
    sparkle(c, 290, 215, 14);
    sparkle(c, 190, 222, 11);
    break;
  case 3: // a heap of apples
    drawFruit(c, 9, 170, 210, 70);
    drawFruit(c, 9, 310, 210, 70);
    drawFruit(c, 9, 240, 120, 70);
    break;
  case 4: // apples spent on a tournament's cup
    trophy(c, 240, 170);
    drawFruit(c, 9, 90, 260, 45);
    drawFruit(c, 9, 390, 260, 45);
    break;
  case 5: // the most green apples climb the day's podium
    podium(c, 240, 330);
    drawGreenApple(c, 240, 130, 70);
    break;
  case 6: // cash tokens out as money
    coin(c, 110, 180, 60);
    arrow(c, 190, 180, 290);
    banknote(c, 305, 140);
    break;
  case 7: // friends who join
    person(c, 160, 170, hex(0x3A7BD5));
    person(c, 320, 170, hex(0xE0603A));
    c.line(240, 130, 240, 190, 12, kWhite);
    c.line(210, 160, 270, 160, 12, kWhite);
    coin(c, 240, 290, 30);
    break;
  case 8: // the tutorial again, any time
    c.disc(240, 180, 120, hex(0x3A7BD5));
    replay(c, 240, 180, 70);
    break;
  default: // the bosses waiting
    drawFruit(c, 15, 240, 180, 130);
    angryBrows(c, 240, 180, 130);
    break;
  }
  return c.picture();
}

// A dot of the tutorial's page row and the stage row: a light disc with a dark rim.
Picture dotPicture() {
  Canvas c(48, 48);
  c.disc(24, 24, 22, hex(0x1E2230, 0.6f));
  c.disc(24, 24, 18, kWhite);
  return c.picture();
}

// The boss stage of the stage row: a small crowned skull of a fruit.
Picture bossDotPicture() {
  Canvas c(64, 64);
  c.disc(32, 36, 26, hex(0x1E2230, 0.6f));
  c.disc(32, 36, 22, hex(0xE03A3A));
  c.polygon({{14, 20}, {20, 4}, {26, 16}, {32, 2}, {38, 16}, {44, 4}, {50, 20}}, kGold);
  angryBrows(c, 32, 38, 20);
  return c.picture();
}

} // namespace zv::art
