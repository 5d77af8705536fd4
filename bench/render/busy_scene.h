/*
 * Fills an engine's scene with a fixed, crowded picture of the game for drawing benchmarks. Two
 * helpers create an object with an image or with text, and busyGame calls them with set positions,
 * so each run draws the same scene. The objects belong to the engine's scene, and the references
 * returned are of use only while it keeps them. Callers look objects up by name, such as
 * scoreText, so names matter.
 */
#pragma once

#include "platform/engine/engine.h"
#include "platform/engine/widgets.h"

#include <string>

namespace zv::render::bench {

// The position is local: with a parent it counts from the parent and turns with it.
inline GameObject& picture(Engine& e, const std::string& name, const std::string& pic, Vec2 pos,
                           Vec2 size, GameObject* parent = nullptr, Color colour = {}) {
  GameObject& o = e.scene().create(name, parent);
  o.setLocalPosition({pos.x, pos.y, 0});
  o.size = size;
  Image& i = o.add<Image>();
  i.picture = pic;
  i.color = colour;
  return o;
}

inline Text& label(Engine& e, const std::string& name, const std::string& text, Vec2 pos, Vec2 size,
                   float fontSize, GameObject* parent = nullptr) {
  GameObject& o = e.scene().create(name, parent);
  o.setLocalPosition({pos.x, pos.y, 0});
  o.size = size;
  Text& t = o.add<Text>();
  t.text = text;
  t.fontSize = fontSize;
  t.color = {1, 1, 1, 1};
  t.bold = true;
  return t;
}

// A game in play at 720x1280: the fruit with 13 spears and pick-ups on it, the spear column,
// the counters and a splash. Returns the fruit, which the caller turns.
inline GameObject& busyGame(Engine& e) {
  picture(e, "background", "", {360, 640}, {720, 1280}, nullptr, {0.12f, 0.14f, 0.2f, 1});
  GameObject& fruit = picture(e, "fruit", "Fruits/fruit1", {360, 800}, {300, 300});
  // Each spear hangs on an empty arm at the fruit's centre. Turning the arm by 360/13, about 27.7
  // degrees, per spear swings the offset of 230 round the fruit, so one offset serves all 13.
  for (int i = 0; i < 13; ++i) {
    GameObject& arm = e.scene().create("arm", &fruit);
    arm.setLocalRotation(i * 360.0f / 13);
    picture(e, "spear", "Spears/spear" + std::to_string(i % 24 + 1), {0, -230}, {40, 256}, &arm);
  }
  for (int i = 0; i < 3; ++i) {
    GameObject& arm = e.scene().create("pickArm", &fruit);
    // The arms stand at 60, 180 and 300 degrees, and the last one carries the green apple.
    arm.setLocalRotation(60.0f + i * 120);
    picture(e, "peach", i == 2 ? "green_apples" : "peach", {0, 170}, {60, 60}, &arm);
  }
  GameObject& splash =
      picture(e, "splash", "fx/splash", {360, 660}, {200, 200}, nullptr, {1, 0, 0, 0.8f});
  splash.add<Animator>().play("splash");
  for (int i = 0; i < 5; ++i) {
    picture(e, "spearIco", "Spears/spear1", {40, 80.0f + i * 60}, {16, 100});
  }
  picture(e, "coinIco", "peach", {560, 1210}, {50, 50});
  picture(e, "greenIco", "green_apples", {560, 1150}, {50, 50});
  label(e, "coinsText", "1234", {650, 1210}, {120, 50}, 36);
  label(e, "greenApplesText", "56", {650, 1150}, {120, 50}, 36);
  label(e, "stageText", "STAGE 7", {360, 1150}, {400, 60}, 44);
  label(e, "scoreText", "0", {360, 1060}, {400, 90}, 80);
  GameObject& skip =
      picture(e, "skipButton", "", {620, 100}, {160, 70}, nullptr, {0.2f, 0.6f, 0.3f, 1});
  skip.add<Button>();
  // A child of the button, so {0, 0} puts the text at the button's own position.
  label(e, "skipText", "SKIP", {0, 0}, {160, 70}, 32, &skip);
  return fruit;
}

} // namespace zv::render::bench
