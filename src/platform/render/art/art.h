// The game's own pictures, animations and sounds, made in code on first use.
#pragma once

#include "platform/engine/resources.h"
#include "platform/render/art/canvas.h"

#include <string>

namespace zv::art {

// Colours of a fruit kind (0..15), for its bursts: outer skin, flesh, juice and seeds.
struct FruitColours {
  Rgb skin, flesh, juice, seed;
};
const FruitColours& fruitColours(int kind);

Picture fruitPicture(int kind);
// A fruit drawn into any canvas, for icons: centre and radius in its pixels.
void drawFruit(Canvas& c, int kind, float cx, float cy, float r);
void drawGreenApple(Canvas& c, float cx, float cy, float r);
// The boss of a fruit kind: the same fruit, angry, crowned or helmeted.
Picture bossPicture(int kind);

// Look 1..24; later looks are dearer and finer.
Picture spearPicture(int number);
Picture spearShadow();

// The named icons and the seven language flags (by language key).
Picture iconPicture(const std::string& name);
// The rounded face every button draws, tinted by its colour.
Picture buttonPicture();
// The fortune wheel's face and the pointer below it.
Picture wheelPicture();
Picture pointerPicture();
Picture flagPicture(const std::string& key);
// The picture of tutorial page 0..9.
Picture tutorialPicture(int page);
// A dot of a row of pages or stages, tinted by its image colour, and the boss stage's mark.
Picture dotPicture();
Picture bossDotPicture();

// Bursts are drawn frame by frame: pieces of the fruit flying out with its juice.
constexpr int kBurstFrames = 14;
Picture burstFrame(int kind, bool boss, int frame);
Animation burstAnimation(const std::string& framePrefix);
constexpr int kSplashFrames = 10;
Picture splashFrame(int frame);
Animation splashAnimation(const std::string& framePrefix);
constexpr int kPieceFrames = 10;
Picture pickupBreakFrame(int frame);
Animation pickupBreakAnimation(const std::string& framePrefix);
Animation shakeAnimation();
Animation popAnimation();
Animation riseAnimation();

AudioClip effectClip(const std::string& name);
// Music track 1..4: a short loop that joins end to start without a seam.
AudioClip musicTrack(int track);

} // namespace zv::art
