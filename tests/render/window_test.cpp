/*
 * Drives a Window and its Engine through SDL's own event queue and checks what comes out in input
 * state, widgets and rendered pixels. A test pushes made-up events, pumpEvents() takes them off
 * the queue, and engine.frame() then makes touches and the back key visible in engine.input().
 * Clicks, field typing, focus changes and the quit request are checked straight after
 * pumpEvents(), without a frame. The last test leaves the window out and checks audio sources by
 * counting SDL_mixer channels.
 */
#include "platform/engine/behaviour.h"
#include "platform/engine/widgets.h"
#include "platform/render/render.h"
#include "shot.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace zv::render {
namespace {

// FocusProbe is created by the scene without arguments, so it reports here; SetUp empties the list
// so that no test sees another's changes.
std::vector<bool> focusChanges;

struct FocusProbe : Behaviour {
  const char* typeName() const override { return "FocusProbe"; }
  void onFocus(bool focused) override { focusChanges.push_back(focused); }
};

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Has to come before the Window is built, because SDL reads the driver name when its video
    // part starts.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    focusChanges.clear();
    try {
      window.emplace(engine, "Zolvane test");
    } catch (const std::runtime_error& e) {
      GTEST_SKIP() << "no window: " << e.what();
    }
  }
  void push(SDL_Event e) { SDL_PushEvent(&e); }
  // Serves button and motion events alike: both views of the SDL_Event union are filled. x and y
  // sit at the same offsets in the two structs, so the second pair of writes leaves the first
  // intact. Coordinates are window pixels, counted from the top.
  void mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = 0;
    e.button.x = x;
    e.button.y = y;
    e.motion.x = x;
    e.motion.y = y;
    push(e);
  }
  void key(SDL_Keycode code, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = code;
    e.key.keysym.mod = mod;
    push(e);
  }
  void text(const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, t, sizeof(e.text.text));
    push(e);
  }
  // Small enough that no desktop shrinks it, so window pixels are scene pixels.
  Engine engine{test::options(200, 300)};
  // Declared after the engine it refers to, so it is destroyed first. It is optional so that SetUp
  // can catch a failed construction and skip the test.
  std::optional<Window> window;
};

TEST_F(WindowTest, MouseBecomesTheFirstTouchInScenePixelsFromTheBottom) {
  mouse(SDL_MOUSEBUTTONDOWN, 50, 100);
  window->pumpEvents();
  engine.frame();
  ASSERT_EQ(engine.input().touchCount(), 1);
  EXPECT_EQ(engine.input().touch().phase, TouchPhase::Began);
  EXPECT_FLOAT_EQ(engine.input().touch().position.x, 50);
  EXPECT_FLOAT_EQ(engine.input().touch().position.y, 200);
  mouse(SDL_MOUSEMOTION, 60, 120);
  window->pumpEvents();
  engine.frame();
  EXPECT_FLOAT_EQ(engine.input().touch().position.y, 180);
  mouse(SDL_MOUSEBUTTONUP, 60, 120);
  window->pumpEvents();
  engine.frame();
  // The released touch is still counted in the frame that reports its end.
  ASSERT_EQ(engine.input().touchCount(), 1);
  EXPECT_EQ(engine.input().touch().phase, TouchPhase::Ended);
}

TEST_F(WindowTest, EscapeIsBackAndCloseQuits) {
  key(SDLK_ESCAPE);
  window->pumpEvents();
  engine.frame();
  EXPECT_TRUE(engine.input().backPressed());
  EXPECT_FALSE(engine.quitRequested());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  window->pumpEvents();
  EXPECT_TRUE(engine.quitRequested());
}

TEST_F(WindowTest, FocusChangesReachTheBehaviours) {
  engine.scene().create("probe").add<FocusProbe>();
  engine.frame();
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  push(e);
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  push(e);
  window->pumpEvents();
  EXPECT_EQ(focusChanges, (std::vector<bool>{false, true}));
}

TEST_F(WindowTest, ClickFocusesAFieldThatThenTakesTypingAndBackspace) {
  GameObject& o = engine.scene().create("email");
  o.setLocalPosition({100, 200, 0});
  o.size = {160, 40};
  InputField& field = o.add<InputField>();
  // Window y 100 is scene y 200 in the 300 high scene, the middle of the field. The later click at
  // window y 280 is scene y 20, well below it.
  mouse(SDL_MOUSEBUTTONDOWN, 100, 100);
  window->pumpEvents();
  ASSERT_EQ(window->focusedInput(), &o);
  text("ab");
  text("\xC3\xA9"); // é: two bytes, one letter
  // Has to remove both bytes of the letter before it, leaving "ab". Removing a single byte would
  // leave half a UTF-8 sequence in front of the "c".
  key(SDLK_BACKSPACE);
  text("c");
  window->pumpEvents();
  EXPECT_EQ(field.text, "abc");
  // A click elsewhere lets go of the field; typing then changes nothing.
  mouse(SDL_MOUSEBUTTONDOWN, 100, 280);
  text("x");
  window->pumpEvents();
  EXPECT_EQ(window->focusedInput(), nullptr);
  EXPECT_EQ(field.text, "abc");
}

// One press and release, both in window pixels, with the number of clicks expected from them. The
// name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct ClickCase {
  const char* name;
  SDL_Point press;
  SDL_Point release;
  bool shielded;
  bool interactable;
  int clicks;
};

class ButtonClickTest : public WindowTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ButtonClickTest, PressAndReleaseOverTheSameButtonClicksIt) {
  const ClickCase& c = GetParam();
  // The button spans window x 50..150, y 125..175; its icon sits at x 120..140.
  GameObject& button = engine.scene().create("buy");
  button.setLocalPosition({100, 150, 0});
  button.size = {100, 50};
  button.add<Image>();
  Button& b = button.add<Button>();
  b.interactable = c.interactable;
  int clicks = 0;
  b.addListener([&] { ++clicks; });
  // A child with its own Image lies over part of the button; a press that lands on it must still
  // count for the button.
  GameObject& icon = engine.scene().create("icon", &button);
  icon.setLocalPosition({30, 0, 0});
  icon.size = {20, 20};
  icon.add<Image>();
  // The panel covers the whole 200 by 300 scene and has an Image but no Button, so it must swallow
  // the press without clicking anything.
  if (c.shielded) {
    GameObject& panel = engine.scene().create("dialog");
    panel.setLocalPosition({100, 150, 0});
    panel.size = {200, 300};
    panel.add<Image>().color = {0, 0, 0, 0.5f};
  }
  mouse(SDL_MOUSEBUTTONDOWN, c.press.x, c.press.y);
  mouse(SDL_MOUSEBUTTONUP, c.release.x, c.release.y);
  window->pumpEvents();
  EXPECT_EQ(clicks, c.clicks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonClickTest,
    ::testing::Values(ClickCase{"onButton", {60, 150}, {70, 160}, false, true, 1},
                      ClickCase{"onItsIcon", {130, 150}, {130, 150}, false, true, 1},
                      ClickCase{"releasedElsewhere", {60, 150}, {60, 250}, false, true, 0},
                      ClickCase{"pressedElsewhere", {60, 250}, {60, 150}, false, true, 0},
                      ClickCase{"underADialog", {60, 150}, {60, 150}, true, true, 0},
                      ClickCase{"notInteractable", {60, 150}, {60, 150}, false, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, ButtonHiddenBetweenPressAndReleaseIsNotClicked) {
  GameObject& button = engine.scene().create("play");
  button.setLocalPosition({100, 150, 0});
  button.size = {100, 50};
  int clicks = 0;
  button.add<Button>().addListener([&] { ++clicks; });
  // Press and release are pumped separately here, so that the button can be hidden after the press
  // has been handled and before the release arrives.
  mouse(SDL_MOUSEBUTTONDOWN, 100, 150);
  window->pumpEvents();
  button.setActive(false);
  mouse(SDL_MOUSEBUTTONUP, 100, 150);
  window->pumpEvents();
  EXPECT_EQ(clicks, 0);
}

TEST_F(WindowTest, RendersIntoTheWindowAndCapturesTheSceneAtItsOwnSize) {
  GameObject& o = engine.scene().create("red");
  o.setLocalPosition({40, 50, 0});
  o.size = {20, 20};
  o.add<Image>().color = {1, 0, 0, 1};
  ASSERT_NE(engine.renderer(), nullptr);
  window->pumpEvents();
  engine.frame(window->frameSeconds());
  engine.renderer()->render();
  const auto file = test::tempPng("window");
  ASSERT_TRUE(engine.renderer()->capture(file));
  const test::Shot shot = test::readPng(file);
  ASSERT_EQ(shot.width, 200);
  ASSERT_EQ(shot.height, 300);
  // The box spans x 30..50 and y 40..60, so (40, 50) is its middle. The second point is the same
  // place mirrored in height, 300 - 50 = 250, and would be red if the capture were upside down.
  EXPECT_TRUE(shot.at(40, 50).red());
  EXPECT_TRUE(shot.at(40, 250).black());
}

TEST_F(WindowTest, ClosingTheWindowTakesItsRendererOutOfTheEngine) {
  window.reset();
  EXPECT_EQ(engine.renderer(), nullptr);
}

TEST(SdlAudio, SourcesPlayPauseAndStopOnTheMixer) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Engine engine{EngineOptions{}};
  auto audio = makeSdlAudio();
  if (!audio) {
    GTEST_SKIP() << "no audio device";
  }
  engine.setAudio(std::move(audio));
  registerPlaceholderResources(engine.resources());
  AudioSource& music = engine.scene().create("music").add<AudioSource>();
  music.clip = "m1";
  music.loop = true;
  music.play();
  // Mix_Playing(-1) counts the channels in use, paused ones included. That is why the paused music
  // and the new effect together give 2 further down.
  EXPECT_EQ(Mix_Playing(-1), 1);
  music.pause();
  EXPECT_EQ(Mix_Paused(-1), 1);
  AudioSource& effect = engine.scene().create("effect").add<AudioSource>();
  effect.clip = "spearClip";
  effect.play();
  EXPECT_EQ(Mix_Playing(-1), 2);
  music.stop();
  effect.stop();
  EXPECT_EQ(Mix_Playing(-1), 0);
}

} // namespace
} // namespace zv::render
