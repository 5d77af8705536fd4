// The UI widgets' behaviour: clicks, text input.

#include "platform/engine/widgets.h"

#include "platform/engine/engine.h"

namespace zv {

// Copies widgets, runs their handlers and tracks what animators and audio sources play. Playback
// state is kept here in game time, so it also works when the engine has no audio output.
std::unique_ptr<Component> Button::clone() const {
  auto b = std::make_unique<Button>();
  b->interactable = interactable;
  return b;
}

void Button::click() {
  // A handler may rewire the button; run the ones present at the click.
  auto handlers = listeners_;
  for (auto& fn : handlers) {
    fn();
  }
}

std::unique_ptr<Component> InputField::clone() const {
  auto f = std::make_unique<InputField>();
  f->text = text;
  f->placeholder = placeholder;
  f->password = password;
  return f;
}

void InputField::setText(std::string t) {
  // Stopping on equal text lets a handler write the same text back without an endless loop.
  if (t == text) {
    return;
  }
  text = std::move(t);
  for (auto& fn : changed_) {
    fn(text);
  }
}

void Animator::play(const std::string& clip) {
  current_ = clip;
  startedAt_ = Engine::current().time();
  ++plays_;
}

void AudioSource::play() {
  ++plays_;
  playing_ = true;
  paused_ = false;
  startedAt_ = Engine::current().time();
  if (auto* audio = Engine::current().audio()) {
    audio->play(*this, Engine::current().resources().clip(clip));
  }
}

void AudioSource::pause() {
  if (!playing_) {
    return;
  }
  paused_ = true;
  playing_ = false;
  if (auto* audio = Engine::current().audio()) {
    audio->pause(*this);
  }
}

void AudioSource::stop() {
  playing_ = false;
  paused_ = false;
  if (auto* audio = Engine::current().audio()) {
    audio->stop(*this);
  }
}

bool AudioSource::isPlaying() const {
  if (!playing_) {
    return false;
  }
  if (loop) {
    return true;
  }
  // playing_ stays true after a clip runs out, so the end is worked out here: started at 10 with a
  // length of 2.5, it counts as playing until 12.5. An unknown clip is not playing.
  const AudioClip* c = Engine::current().resources().clip(clip);
  return c && Engine::current().time() < startedAt_ + c->length();
}

} // namespace zv
