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

std::vector<bool> focusChanges;

struct FocusProbe : Behaviour {
  const char* typeName() const override { return "FocusProbe"; }
  void onFocus(bool focused) override { focusChanges.push_back(focused); }
};

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    focusChanges.clear();
    try {
      window.emplace(engine, "Zolvane test");
    } catch (const std::runtime_error& e) {
      GTEST_SKIP() << "no window: " << e.what();
    }
  }
  void push(SDL_Event e) { SDL_PushEvent(&e); }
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
  mouse(SDL_MOUSEBUTTONDOWN, 100, 100);
  window->pumpEvents();
  ASSERT_EQ(window->focusedInput(), &o);
  text("ab");
  text("\xC3\xA9"); // é: two bytes, one letter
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
