// Pictures, animations and clips by name, made on first use.

#include "platform/engine/resources.h"

namespace zv {
namespace {

// Makes named resources on demand. lookup() returns the kept item or else runs the maker
// registered for the name and keeps its result; a name without a maker gives nullptr. Items sit
// behind unique_ptr, so returned pointers stay valid while others are added.
template <class T, class Maker>
const T* lookup(std::map<std::string, std::unique_ptr<T>>& made,
                const std::map<std::string, Maker>& makers, const std::string& name) {
  if (auto it = made.find(name); it != made.end()) {
    return it->second.get();
  }
  auto m = makers.find(name);
  if (m == makers.end()) {
    return nullptr;
  }
  auto item = std::make_unique<T>(m->second(name));
  item->name = name;
  return made.emplace(name, std::move(item)).first->second.get();
}

} // namespace

void Resources::addPicture(const std::string& name, PictureMaker maker) {
  pictureMakers_[name] = std::move(maker);
  // Drops the item the old maker made, so the next request runs the new one. Pointers handed out
  // earlier for this name dangle from here on.
  pictures_.erase(name);
}

void Resources::addAnimation(const std::string& name, AnimationMaker maker) {
  animationMakers_[name] = std::move(maker);
  animations_.erase(name);
}

void Resources::addClip(const std::string& name, ClipMaker maker) {
  clipMakers_[name] = std::move(maker);
  clips_.erase(name);
}

const Picture* Resources::picture(const std::string& name) {
  return lookup(pictures_, pictureMakers_, name);
}

const Animation* Resources::animation(const std::string& name) {
  return lookup(animations_, animationMakers_, name);
}

const AudioClip* Resources::clip(const std::string& name) {
  return lookup(clips_, clipMakers_, name);
}

} // namespace zv
