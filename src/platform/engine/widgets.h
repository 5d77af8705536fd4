#pragma once

// UI widgets (text, image, button, input, scroll, layout, animator, audio) and the null-safe
// helpers game code uses on its optional references.

#include "platform/engine/object.h"
#include "platform/engine/resources.h"

#include <functional>
#include <string>
#include <vector>

namespace zv {

template <class T> class ComponentOf : public Component {
public:
  std::unique_ptr<Component> clone() const override {
    return std::make_unique<T>(static_cast<const T&>(*this));
  }
};

enum class TextAlign { Left, Center, Right };

class Text : public ComponentOf<Text> {
public:
  std::string text;
  float fontSize = 32;
  Color color{0, 0, 0, 1};
  TextAlign align = TextAlign::Center;
  bool bold = false;
};

class Image : public ComponentOf<Image> {
public:
  // Empty: a plain rectangle in `color`.
  std::string picture;
  Color color;
  void setPicture(const Picture* p) { picture = p ? p->name : std::string(); }
};

class Button : public ComponentOf<Button> {
public:
  bool interactable = true;
  // Handlers are wiring, not data: a copy starts with none.
  std::unique_ptr<Component> clone() const override;
  void addListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
  void removeAllListeners() { listeners_.clear(); }
  void click();
  std::size_t listenerCount() const { return listeners_.size(); }

private:
  std::vector<std::function<void()>> listeners_;
};

class InputField : public ComponentOf<InputField> {
public:
  std::string text;
  std::string placeholder;
  bool password = false;
  std::unique_ptr<Component> clone() const override;
  void setText(std::string t);
  void onChanged(std::function<void(const std::string&)> fn) { changed_.push_back(std::move(fn)); }

private:
  std::vector<std::function<void(const std::string&)>> changed_;
};

// Scroll position of a list that may be longer than its view: 0 at the left (top) end, 1 at the
// right (bottom) end. What lies outside the view is not drawn.
class ScrollRect : public ComponentOf<ScrollRect> {
public:
  float horizontalPosition = 0;
  // A column of rows instead of a row of items.
  bool vertical = false;
  float verticalPosition = 0;
};

// Padding of a layout group that stacks its children.
class LayoutGroup : public ComponentOf<LayoutGroup> {
public:
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  float spacing = 0;
  bool vertical = true;
};

// Keeps an object where it was laid out relative to a point of its parent's rectangle when
// that rectangle is not the size the scene was laid out at: a top bar stays at the top, the
// bottom buttons at the bottom, the rest centred. `point` runs from 0 (left, bottom) to 1
// (right, top). With `fill` the object covers the whole screen instead (a full-screen panel:
// its backdrop grows with the screen, what is anchored inside follows its edges).
class Anchor : public ComponentOf<Anchor> {
public:
  Vec2 point{0.5f, 0.5f};
  bool fill = false;

private:
  friend class Layout;
  // Where the object sat and how big it and its parent were as the scene laid them out,
  // taken the first time the layout sees it.
  bool known_ = false;
  Vec2 position_;
  Vec2 size_;
  Vec2 parentSize_;
};

class Animator : public ComponentOf<Animator> {
public:
  void play(const std::string& clip);
  const std::string& current() const { return current_; }
  double startedAt() const { return startedAt_; }
  int plays() const { return plays_; }

private:
  std::string current_;
  double startedAt_ = 0;
  int plays_ = 0;
};

class AudioSource : public ComponentOf<AudioSource> {
public:
  std::string clip;
  float volume = 1;
  bool loop = false;
  void play();
  void pause();
  void stop();
  bool isPlaying() const;
  // Times play() was called: what a silent headless run can check.
  int plays() const { return plays_; }
  bool paused() const { return paused_; }
  double startedAt() const { return startedAt_; }
  void setClip(const AudioClip* c) { clip = c ? c->name : std::string(); }

private:
  int plays_ = 0;
  bool playing_ = false;
  bool paused_ = false;
  double startedAt_ = 0;
};

// Null-safe helpers for the optional scene references game code holds.
inline void setText(Text* t, const std::string& s) {
  if (t) {
    t->text = s;
  }
}
inline void show(GameObject* obj, bool on) {
  if (obj) {
    obj->setActive(on);
  }
}
inline bool showing(const GameObject* obj) {
  return obj && obj->activeInHierarchy();
}
// Adds a click handler when `obj` is there and is a button.
inline void wire(GameObject* obj, std::function<void()> fn) {
  if (auto* b = obj ? obj->get<Button>() : nullptr) {
    b->addListener(std::move(fn));
  }
}
// Plays `clip` when `obj` is there and has an animator.
inline void playAnim(GameObject* obj, const std::string& clip) {
  if (auto* a = obj ? obj->get<Animator>() : nullptr) {
    a->play(clip);
  }
}

} // namespace zv
