#pragma once

// The resource registry: every picture and clip the game names.

#include "platform/engine/math.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zv {

// A picture in memory, RGBA 8 bits per channel, rows top to bottom.
struct Picture {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// One frame of an animation: an optional picture and a change of the
// object's look while the frame shows.
struct AnimationFrame {
  std::string picture;
  Vec2 offset;
  float scale = 1;
  float alpha = 1;
};

struct Animation {
  std::string name;
  float fps = 30;
  bool loop = false;
  std::vector<AnimationFrame> frames;
  double duration() const { return frames.empty() ? 0.0 : frames.size() / double(fps); }
};

// Mono 16-bit samples.
struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  std::vector<std::int16_t> samples;
  double length() const { return samples.size() / double(sampleRate); }
};

// Everything the game loads by name. Makers are registered once; a resource
// is made the first time it is asked for and then kept.
class Resources {
public:
  using PictureMaker = std::function<Picture(const std::string& name)>;
  using AnimationMaker = std::function<Animation(const std::string& name)>;
  using ClipMaker = std::function<AudioClip(const std::string& name)>;

  void addPicture(const std::string& name, PictureMaker maker);
  void addAnimation(const std::string& name, AnimationMaker maker);
  void addClip(const std::string& name, ClipMaker maker);

  // nullptr when no resource has that name.
  const Picture* picture(const std::string& name);
  const Animation* animation(const std::string& name);
  const AudioClip* clip(const std::string& name);
  bool hasPicture(const std::string& name) const { return pictureMakers_.count(name) != 0; }

private:
  std::map<std::string, PictureMaker> pictureMakers_;
  std::map<std::string, AnimationMaker> animationMakers_;
  std::map<std::string, ClipMaker> clipMakers_;
  std::map<std::string, std::unique_ptr<Picture>> pictures_;
  std::map<std::string, std::unique_ptr<Animation>> animations_;
  std::map<std::string, std::unique_ptr<AudioClip>> clips_;
};

} // namespace zv
