// Every picture, animation and clip the game loads by name, drawn and synthesised by our own
// code (src/platform/render/art) the first time it is asked for.
#include "platform/render/art/art.h"
#include "platform/render/render.h"

#include <string>

namespace zv::render {
namespace {

const char* const kIcons[] = {
    "blank",    "peach",     "green_apples", "highlight", "star",        "gold",       "silver",
    "bronze",   "avatar",    "ver",          "check_on",  "check_off",   "music_on",   "music_off",
    "sound_on", "sound_off", "action2",      "action3",   "consent_yes", "consent_no", "t_luck",
    "t_top",    "t_target",  "t_watch",      "cash_token"};
const char* const kLanguages[] = {"english", "french",    "german",  "spanish",
                                  "italian", "portugese", "filipino"};
const char* const kEffects[] = {"spearClip",   "fruitClip",   "smallfruitClip", "clashClip",
                                "spinClip",    "spinEndClip", "coinsClip",      "buttonClip",
                                "buttonClip2", "selectClip",  "bossClip",       "gameOverClip"};

// Built by appending: GCC 12 warns falsely about `"literal" + string` at -O2.
std::string named(const char* prefix, int k) {
  std::string s(prefix);
  s += std::to_string(k);
  return s;
}

// Registers an animation drawn frame by frame: its frames are pictures named prefix + index.
template <class Frame, class Anim>
void addFrames(zv::Resources& res, const std::string& name, const std::string& prefix, int frames,
               Frame frame, Anim animation) {
  for (int i = 0; i < frames; ++i) {
    res.addPicture(prefix + std::to_string(i), [frame, i](const std::string&) { return frame(i); });
  }
  res.addAnimation(name, [animation, prefix](const std::string&) { return animation(prefix); });
}

} // namespace

void registerPlaceholderResources(zv::Resources& res) {
  for (int k = 1; k <= 16; ++k) {
    res.addPicture(named("Fruits/fruit", k),
                   [k](const std::string&) { return art::fruitPicture(k - 1); });
    res.addPicture(named("Fruits/fruitboss", k),
                   [k](const std::string&) { return art::bossPicture(k - 1); });
    for (bool boss : {false, true}) {
      const std::string name = named(boss ? "fb" : "f", k);
      addFrames(
          res, name, "fx/" + name + "/", art::kBurstFrames,
          [k, boss](int i) { return art::burstFrame(k - 1, boss, i); }, art::burstAnimation);
    }
  }
  // Single pictures of the effects, under the names they had before the effects were drawn
  // frame by frame: a burst just after it starts, the splash at its widest, the cut pick-up.
  for (int k = 1; k <= 16; ++k) {
    res.addPicture(named("fx/burst", k),
                   [k](const std::string&) { return art::burstFrame(k - 1, false, 3); });
    res.addPicture(named("fx/burstboss", k),
                   [k](const std::string&) { return art::burstFrame(k - 1, true, 3); });
  }
  res.addPicture("fx/splash", [](const std::string&) { return art::splashFrame(2); });
  res.addPicture("fx/pieces", [](const std::string&) { return art::pickupBreakFrame(3); });
  for (int k = 1; k <= 24; ++k) {
    res.addPicture(named("Spears/spear", k),
                   [k](const std::string&) { return art::spearPicture(k); });
  }
  res.addPicture("ui/button", [](const std::string&) { return art::buttonPicture(); });
  res.addPicture("ui/wheel", [](const std::string&) { return art::wheelPicture(); });
  res.addPicture("ui/pointer", [](const std::string&) { return art::pointerPicture(); });
  res.addPicture("spear_shadow", [](const std::string&) { return art::spearShadow(); });
  for (int page = 0; page < 10; ++page) {
    res.addPicture(named("tutorial/page", page),
                   [page](const std::string&) { return art::tutorialPicture(page); });
  }
  res.addPicture("ui/dot", [](const std::string&) { return art::dotPicture(); });
  res.addPicture("ui/boss_dot", [](const std::string&) { return art::bossDotPicture(); });
  for (const char* name : kIcons) {
    res.addPicture(name, [](const std::string& n) { return art::iconPicture(n); });
  }
  for (const char* key : kLanguages) {
    res.addPicture(key, [](const std::string& n) { return art::flagPicture(n); });
  }
  addFrames(res, "splash", "fx/splash/", art::kSplashFrames, art::splashFrame,
            art::splashAnimation);
  addFrames(res, "pc_break", "fx/pc_break/", art::kPieceFrames, art::pickupBreakFrame,
            art::pickupBreakAnimation);
  res.addAnimation("tyre_collide", [](const std::string&) { return art::shakeAnimation(); });
  res.addAnimation("boss_fight", [](const std::string&) { return art::popAnimation(); });
  res.addAnimation("money_anim", [](const std::string&) { return art::riseAnimation(); });
  for (const char* name : kEffects) {
    res.addClip(name, [](const std::string& n) { return art::effectClip(n); });
  }
  for (int k = 1; k <= 4; ++k) {
    res.addClip(named("m", k), [k](const std::string&) { return art::musicTrack(k); });
  }
}

} // namespace zv::render
