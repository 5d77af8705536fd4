// Every picture, animation and clip the game loads by name, drawn and synthesised by our own
// code (src/platform/render/art) the first time it is asked for.
#include "platform/render/art/art.h"
#include "platform/render/render.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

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

// What a maker made, kept for the process under the name it was made for, so that tests
// booting many engines draw each picture once. Copies are handed out; the art is the same every
// time it is drawn.
template <class T>
std::function<T(const std::string&)> kept(std::function<T(const std::string&)> make) {
  return [make = std::move(make)](const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, T> made;
    std::lock_guard lock(mutex);
    auto it = made.find(name);
    if (it == made.end()) {
      it = made.emplace(name, make(name)).first;
    }
    return it->second;
  };
}

struct Makers {
  zv::Resources& res;
  bool keep;
  void picture(const std::string& name, zv::Resources::PictureMaker make) {
    res.addPicture(name, keep ? kept(std::move(make)) : std::move(make));
  }
  void animation(const std::string& name, zv::Resources::AnimationMaker make) {
    res.addAnimation(name, std::move(make));
  }
  void clip(const std::string& name, zv::Resources::ClipMaker make) {
    res.addClip(name, keep ? kept(std::move(make)) : std::move(make));
  }
};

// Registers an animation drawn frame by frame: its frames are pictures named prefix + index.
template <class Frame, class Anim>
void addFrames(Makers& add, const std::string& name, const std::string& prefix, int frames,
               Frame frame, Anim animation) {
  for (int i = 0; i < frames; ++i) {
    add.picture(prefix + std::to_string(i), [frame, i](const std::string&) { return frame(i); });
  }
  add.animation(name, [animation, prefix](const std::string&) { return animation(prefix); });
}

} // namespace

void registerPlaceholderResources(zv::Resources& res, bool keepForProcess) {
  Makers add{res, keepForProcess};
  for (int k = 1; k <= 16; ++k) {
    add.picture(named("Fruits/fruit", k),
                [k](const std::string&) { return art::fruitPicture(k - 1); });
    add.picture(named("Fruits/fruitboss", k),
                [k](const std::string&) { return art::bossPicture(k - 1); });
    for (bool boss : {false, true}) {
      const std::string name = named(boss ? "fb" : "f", k);
      addFrames(
          add, name, "fx/" + name + "/", art::kBurstFrames,
          [k, boss](int i) { return art::burstFrame(k - 1, boss, i); }, art::burstAnimation);
    }
  }
  // Single pictures of the effects, under the names they had before the effects were drawn
  // frame by frame: a burst just after it starts, the splash at its widest, the cut pick-up.
  for (int k = 1; k <= 16; ++k) {
    add.picture(named("fx/burst", k),
                [k](const std::string&) { return art::burstFrame(k - 1, false, 3); });
    add.picture(named("fx/burstboss", k),
                [k](const std::string&) { return art::burstFrame(k - 1, true, 3); });
  }
  add.picture("fx/splash", [](const std::string&) { return art::splashFrame(2); });
  add.picture("fx/pieces", [](const std::string&) { return art::pickupBreakFrame(3); });
  for (int k = 1; k <= 24; ++k) {
    add.picture(named("Spears/spear", k), [k](const std::string&) { return art::spearPicture(k); });
  }
  add.picture("ui/button", [](const std::string&) { return art::buttonPicture(); });
  add.picture("ui/wheel", [](const std::string&) { return art::wheelPicture(); });
  add.picture("ui/pointer", [](const std::string&) { return art::pointerPicture(); });
  add.picture("spear_shadow", [](const std::string&) { return art::spearShadow(); });
  for (int page = 0; page < 10; ++page) {
    add.picture(named("tutorial/page", page),
                [page](const std::string&) { return art::tutorialPicture(page); });
  }
  add.picture("ui/dot", [](const std::string&) { return art::dotPicture(); });
  add.picture("ui/boss_dot", [](const std::string&) { return art::bossDotPicture(); });
  for (const char* name : kIcons) {
    add.picture(name, [](const std::string& n) { return art::iconPicture(n); });
  }
  for (const char* key : kLanguages) {
    add.picture(key, [](const std::string& n) { return art::flagPicture(n); });
  }
  addFrames(add, "splash", "fx/splash/", art::kSplashFrames, art::splashFrame,
            art::splashAnimation);
  addFrames(add, "pc_break", "fx/pc_break/", art::kPieceFrames, art::pickupBreakFrame,
            art::pickupBreakAnimation);
  add.animation("tyre_collide", [](const std::string&) { return art::shakeAnimation(); });
  add.animation("boss_fight", [](const std::string&) { return art::popAnimation(); });
  add.animation("money_anim", [](const std::string&) { return art::riseAnimation(); });
  for (const char* name : kEffects) {
    add.clip(name, [](const std::string& n) { return art::effectClip(n); });
  }
  for (int k = 1; k <= 4; ++k) {
    add.clip(named("m", k), [k](const std::string&) { return art::musicTrack(k); });
  }
}

} // namespace zv::render
