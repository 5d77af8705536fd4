// The SDL window: events to input, frames, scaling, the clipboard and URL opener.

#include "platform/engine/log.h"
#include "platform/engine/widgets.h"
#include "platform/render/offscreen.h"

#include <SDL.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace zv::render {
namespace {

// A long stall (a dragged window, a debugger) should not replay seconds of game at once.
constexpr double kLongestFrame = 0.25;

// The object or its nearest ancestor with a T: a tap on a button's label presses the button.
template <class T> GameObject* nearestWith(GameObject* o) {
  // The search starts at the object itself, so a hit on the button proper counts too. A null start
  // skips the loop and gives null, so press and release pass on the result of pointerTarget
  // unchecked.
  for (; o; o = o->parent()) {
    if (o->get<T>()) {
      return o;
    }
  }
  return nullptr;
}

// Compares addresses only and never follows `wanted`, so it can be asked about an object that may
// already be destroyed.
bool inScene(GameObject& top, const GameObject* wanted) {
  bool found = false;
  top.visit([&](GameObject& o) { found = found || &o == wanted; });
  return found;
}

// Removes one UTF-8 code point, not one byte. Continuation bytes have the top bits 10, so they are
// popped until the lead byte has gone too: for "é" (C3 A9), A9 & C0 is 80 and the loop goes on,
// then C3 & C0 is C0 and it stops. Empty text stays empty.
void dropLastCharacter(std::string& text) {
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((c & 0xC0) != 0x80) {
      break;
    }
  }
}

} // namespace

// Owns the SDL window and renderer; the engine and the scene objects are only pointed at.
struct Window::Impl {
  Engine& engine;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  bool videoReady = false;
  // The scene owns this object and may drop it at any time, so pumpEvents checks it with live()
  // before handling events.
  GameObject* focused = nullptr;
  // The object with the Button that the current press began on, or null; release() uses it up.
  GameObject* pressed = nullptr;
  // The one finger being followed. Others are ignored until it lifts.
  std::optional<SDL_FingerID> finger;
  bool mouseDown = false;
  Uint64 lastTick = 0;
  // Points into the WindowRenderer, which sets it when built and clears it when destroyed.
  SceneDrawer* drawer = nullptr;

  explicit Impl(Engine& e) : engine(e) {}
  // Also runs when the Window constructor throws, as impl_ is complete by then, so each step is
  // undone only if it was reached. The renderer goes before its window, and the window before the
  // video subsystem.
  ~Impl() {
    if (renderer) {
      SDL_DestroyRenderer(renderer);
    }
    if (window) {
      SDL_DestroyWindow(window);
    }
    if (videoReady) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }

  // Uses the window's own size because mouse positions come in those units. Drawing uses the
  // renderer's output size, which is in pixels.
  Letterbox windowBox() const {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return fitScene(engine.width(), engine.height(), w, h);
  }
  Vec2 toScene(float x, float y) const { return windowToScene(windowBox(), engine.height(), x, y); }
  // The one place that changes `focused`, keeping SDL's text input and the drawer's focus in step
  // with it. Null ends editing.
  void focus(GameObject* field) {
    if (field == focused) {
      return;
    }
    focused = field;
    if (focused) {
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
    if (drawer) {
      drawer->setFocused(focused);
    }
  }
  // The order matters: only once the object is found in the scene may it be dereferenced for its
  // active state.
  bool live(const GameObject* o) const {
    return o && inScene(engine.scene().root(), o) && o->activeInHierarchy();
  }
  // A press that lands on no input field passes null to focus(), so tapping elsewhere ends
  // editing.
  void press(Vec2 at) {
    GameObject* target = pointerTarget(engine.scene(), at);
    pressed = nearestWith<Button>(target);
    focus(nearestWith<InputField>(target));
    engine.input().touchDown(at);
  }
  void release(Vec2 at) {
    // As on a phone: the click comes when the finger lifts over the button it pressed.
    GameObject* button = pressed;
    // Cleared before the click, which can run game code, so no old press is left behind whatever
    // that code does.
    pressed = nullptr;
    engine.input().touchUp();
    // The hit test is repeated where the pointer lifts, so sliding off the button cancels the
    // click. live() comes first because the button may have been removed while held.
    if (live(button) && nearestWith<Button>(pointerTarget(engine.scene(), at)) == button) {
      if (auto* b = button->get<Button>(); b && b->interactable) {
        b->click();
      }
    }
  }
  // Replaces the whole text, so callers build the new one from fieldText(). Without a focused
  // field it does nothing.
  void edit(const std::string& text) {
    if (auto* field = focused ? focused->get<InputField>() : nullptr) {
      field->setText(text);
    }
  }
  std::string fieldText() const {
    auto* field = focused ? focused->get<InputField>() : nullptr;
    return field ? field->text : std::string();
  }
  void toggleFullscreen() {
    const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  void key(const SDL_KeyboardEvent& k) {
    const SDL_Keycode code = k.keysym.sym;
    if (code == SDLK_ESCAPE) {
      focus(nullptr);
      engine.input().pressBack();
    } else if (code == SDLK_F11 && !k.repeat) {
      toggleFullscreen();
    } else if ((code == SDLK_RETURN || code == SDLK_KP_ENTER) && (k.keysym.mod & KMOD_ALT)) {
      // Tested inside the branch so that a repeated Alt+Enter is swallowed here; otherwise it
      // would fall through to the plain Enter case and drop the field's focus.
      if (!k.repeat) {
        toggleFullscreen();
      }
    } else if (focused && (code == SDLK_RETURN || code == SDLK_KP_ENTER)) {
      focus(nullptr);
    } else if (focused && code == SDLK_BACKSPACE) {
      // Backspace produces no text input event, so it is handled as a key. Repeats are accepted,
      // so holding it keeps deleting.
      std::string t = fieldText();
      dropLastCharacter(t);
      edit(t);
    } else if (focused && code == SDLK_v && (k.keysym.mod & KMOD_CTRL)) {
      if (char* clip = SDL_GetClipboardText()) {
        edit(fieldText() + clip);
        // SDL allocated the clipboard copy, and the caller has to release it with SDL_free.
        SDL_free(clip);
      }
    }
  }
  void event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
      engine.quit();
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        engine.setFocus(true);
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        engine.setFocus(false);
      } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        engine.quit();
      } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        // The scene takes the window's new shape rather than bars beside it.
        engine.resize(e.window.data1, e.window.data2);
      }
      break;
    case SDL_KEYDOWN:
      key(e.key);
      break;
    case SDL_TEXTINPUT:
      if (focused) {
        edit(fieldText() + e.text.text);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      // Touches arrive as finger events; SDL's copies of them as mouse events are skipped.
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
        // Set only by a left press, so plain hovering sends no touch moves and a button-up without
        // a press seen here is ignored.
        mouseDown = true;
        press(toScene(float(e.button.x), float(e.button.y)));
      }
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID && mouseDown) {
        engine.input().touchMove(toScene(float(e.motion.x), float(e.motion.y)));
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && mouseDown) {
        mouseDown = false;
        release(toScene(float(e.button.x), float(e.button.y)));
      }
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL gives finger positions as fractions of the window, so they are scaled first: x 0.5 in
      // a window 720 wide is 360.
      int w = 0;
      int h = 0;
      SDL_GetWindowSize(window, &w, &h);
      const Vec2 at = toScene(e.tfinger.x * w, e.tfinger.y * h);
      if (e.type == SDL_FINGERDOWN && !finger) {
        finger = e.tfinger.fingerId;
        press(at);
      } else if (finger && *finger == e.tfinger.fingerId) {
        if (e.type == SDL_FINGERMOTION) {
          engine.input().touchMove(at);
        } else if (e.type == SDL_FINGERUP) {
          finger.reset();
          release(at);
        }
      }
      break;
    }
    default:
      break;
    }
  }
};

namespace {

// Draws into the window, letterboxed; captures at the scene's own size.
class WindowRenderer : public zv::Renderer {
public:
  // The drawer is built on the SDL renderer, which must exist by now. Focus set earlier is handed
  // over, since focus() reports only changes.
  WindowRenderer(Window::Impl& window) : window_(window), drawer_(window.engine, window.renderer) {
    window_.drawer = &drawer_;
    drawer_.setFocused(window_.focused);
  }
  ~WindowRenderer() override { window_.drawer = nullptr; }
  void render() override {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(window_.renderer, &w, &h);
    drawer_.draw(fitScene(window_.engine.width(), window_.engine.height(), w, h));
    SDL_RenderPresent(window_.renderer);
  }
  bool capture(const std::filesystem::path& file) override {
    // Created at the first capture and then kept. If that fails it stays empty, so the next
    // capture tries again.
    if (!offscreen_) {
      try {
        offscreen_ = std::make_unique<OffscreenRenderer>(window_.engine);
      } catch (const std::exception& e) {
        logError(e.what());
        return false;
      }
    }
    // focus() tells only the window's drawer, so the offscreen one is brought up to date before
    // each capture.
    offscreen_->drawer().setFocused(window_.focused);
    offscreen_->render();
    return offscreen_->capture(file);
  }

private:
  Window::Impl& window_;
  SceneDrawer drawer_;
  std::unique_ptr<OffscreenRenderer> offscreen_;
};

} // namespace

Window::Window(zv::Engine& engine, const std::string& title)
    : impl_(std::make_unique<Impl>(engine)) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw std::runtime_error(std::string("cannot start SDL video: ") + SDL_GetError());
  }
  impl_->videoReady = true;
  // SDL reads this hint when a texture is created, so it is set before the renderer exists. "1"
  // asks for linear filtering.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  // Keep the portrait shape but fit the desktop: 1280 rows do not fit most screens.
  int w = engine.width();
  int h = engine.height();
  SDL_Rect usable;
  // With 1040 usable rows the limit is 936, so a 720 by 1280 scene shrinks by 0.73125 to a window
  // about 526 by 936. If the bounds cannot be read, the scene's own size is used.
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 && h > usable.h * 9 / 10) {
    const double shrink = usable.h * 0.9 / h;
    w = std::max(1, int(w * shrink));
    h = std::max(1, int(h * shrink));
  }
  impl_->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                   h, SDL_WINDOW_RESIZABLE);
  if (!impl_->window) {
    throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
  }
  impl_->renderer =
      SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!impl_->renderer) {
    // Falls back to software drawing when no accelerated renderer with vsync can be had.
    impl_->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!impl_->renderer) {
    throw std::runtime_error(std::string("cannot draw into the window: ") + SDL_GetError());
  }
  // Text input starts only when a field takes focus.
  SDL_StopTextInput();
  engine.setRenderer(std::make_unique<WindowRenderer>(*impl_));
  // Taken last, so the time spent opening the window is not counted in the first frame.
  impl_->lastTick = SDL_GetPerformanceCounter();
}

Window::~Window() {
  // The engine may outlive the window; its renderer must not.
  if (impl_->drawer) {
    // Has to happen before impl_ is destroyed, as the renderer refers to it and to the SDL
    // renderer. A null drawer means the engine has already let go of it.
    impl_->engine.setRenderer(nullptr);
  }
}

void Window::pumpEvents() {
  // The scene may have removed or hidden the field since the last call, and the events below would
  // edit it.
  if (impl_->focused && !impl_->live(impl_->focused)) {
    impl_->focus(nullptr);
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    impl_->event(e);
  }
}

// Seconds since the previous call, so call it once a frame. After a stall of 2 seconds it returns
// 0.25 and the rest is dropped, because lastTick has moved to now.
double Window::frameSeconds() {
  const Uint64 now = SDL_GetPerformanceCounter();
  const double seconds = double(now - impl_->lastTick) / double(SDL_GetPerformanceFrequency());
  impl_->lastTick = now;
  return std::min(seconds, kLongestFrame);
}

GameObject* Window::focusedInput() const {
  return impl_->focused;
}

} // namespace zv::render
