#pragma once

// What the app uses of rendering: the window, the off-screen renderer, audio, the placeholder
// art, the URL opener and the clipboard.

#include "platform/engine/engine.h"

#include <memory>
#include <string>

namespace zv::render {

// Draws the scene into an offscreen surface with SDL's software renderer: needs no display and
// is what capture() saves. The caller installs it (engine.setRenderer).
std::unique_ptr<zv::Renderer> makeOffscreenRenderer(zv::Engine& engine);

// Where the scene lands inside a window of another shape: scaled to fit, centred, with bars.
struct Letterbox {
  float scale = 1;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
Letterbox fitScene(int sceneWidth, int sceneHeight, int windowWidth, int windowHeight);
// A window pixel (origin top-left) as a scene pixel (origin bottom-left).
Vec2 windowToScene(const Letterbox& box, int sceneHeight, float windowX, float windowY);

// The rectangle of an object in scene pixels: its four corners, lower-left, lower-right,
// upper-right, upper-left.
struct Quad {
  Vec2 corners[4];
  bool contains(Vec2 point) const;
};
Quad objectQuad(const GameObject& object);

// The frontmost active object under a scene point that `accepts` takes; later siblings and
// children are drawn over earlier ones, so they win.
GameObject* topmostAt(Scene& scene, Vec2 point, bool (*accepts)(const GameObject&));
// What a tap at a scene point lands on: the frontmost object with a picture, a button or a text
// input. A panel's picture thus shields the buttons under it, and while a modal panel is open a
// tap on anything under it lands on nothing (the dimmer).
GameObject* pointerTarget(Scene& scene, Vec2 point);

// A real SDL2 window, portrait engine.width() x engine.height() (shrunk to fit the desktop, the
// scene then scaled to fit), resizable: a resize lays the scene out for the window's new size
// (Engine::resize). Installs its own Renderer into the engine.
class Window {
public:
  // Throws std::runtime_error when no window can be opened.
  Window(zv::Engine& engine, const std::string& title);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Handles pending SDL events: mouse and touch as the first touch, Escape as the back key,
  // focus changes, close, F11 and Alt+Enter for fullscreen, resizes, and text input for the
  // focused InputField. A press and release on the same interactable button clicks it.
  void pumpEvents();
  // Real time since the last call, for engine.frame(seconds).
  double frameSeconds();
  // The focused text input, or nullptr.
  GameObject* focusedInput() const;

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

// SDL_mixer playback of AudioSource clips. nullptr when no audio device opens: the game is then
// silent, not broken.
std::unique_ptr<zv::AudioBackend> makeSdlAudio();

// Placeholder pictures, animations and clips, drawn and synthesised here, for every name the
// game loads. Registered into `resources` by name. With `keepForProcess`, each is drawn once
// for the whole process (for tests that boot many engines), at the cost of a second copy.
void registerPlaceholderResources(zv::Resources& resources, bool keepForProcess = false);

// Opens an address in the desktop's handler.
void openUrl(const std::string& url);
// Puts a text on the desktop's clipboard.
void setClipboardText(const std::string& text);

} // namespace zv::render
