#pragma once

#include "backend/network_script.h"
#include "economy/economy.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/widgets.h"
#include "play/spear_physics.h"
#include "play/zolvane_game_code.h"
#include "ui/fruit_ui.h"
#include "ui/strings.h"
#include "ui/tutorial_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace zv::testing {

// What every test on the real scene needs: a fresh run's class-wide state,
// the log kept and shown when the test fails, and a few ways to drive the
// engine. The fixtures of each subsystem build their scene on it.
class SceneFixture : public ::testing::Test {
protected:
  void TearDown() override {
    if (HasFailure()) {
      for (auto& l : logs) {
        std::cerr << l << "\n";
      }
    }
    setLogSink({});
  }

  // Puts back every class-wide field, as at the start of a run, and starts
  // collecting the log.
  void freshRun() {
    ZolvaneGameCode::resetClassState();
    SpearPhysics::resetClassState();
    FruitUI::resetClassState();
    NetworkScript::resetClassState();
    Strings::resetClassState();
    TutorialScript::resetClassState();
    economy::resetClassState();
    logs.clear();
    setLogSink([this](LogLevel, const std::string& line) { logs.push_back(line); });
  }

  // A one-pixel picture under `name`, so the pictures a game shows can be
  // told apart without drawing them.
  void addPicture(const std::string& name) {
    engine->resources().addPicture(name, [](const std::string& n) {
      Picture p;
      p.name = n;
      p.width = p.height = 1;
      p.rgba = {255, 255, 255, 255};
      return p;
    });
  }

  // Runs frames until `done` holds or `seconds` of game time have passed.
  template <class F> bool runUntil(F done, double seconds) {
    const double until = engine->time() + seconds;
    while (engine->time() < until) {
      engine->frame();
      if (done()) {
        return true;
      }
    }
    return false;
  }

  // A touch that begins, then ends on the next frame.
  void tapAt(Vec2 at) {
    engine->input().touchDown(at);
    engine->frame();
    engine->input().touchUp();
    engine->frame();
  }

  void click(const std::string& name) {
    GameObject* o = engine->scene().find(name);
    ASSERT_NE(o, nullptr) << name << " is not showing";
    auto* b = o->get<Button>();
    ASSERT_NE(b, nullptr) << name << " is not a button";
    b->click();
    engine->frame();
  }

  bool shows(const std::string& name) const { return engine->scene().find(name) != nullptr; }

  std::string textOf(const std::string& name) const {
    GameObject* o = engine->scene().findAny(name);
    auto* t = o ? o->get<Text>() : nullptr;
    return t ? t->text : "<no text " + name + ">";
  }

  bool logged(const std::string& line) const {
    return std::find(logs.begin(), logs.end(), line) != logs.end();
  }
  long count(const std::string& line) const { return std::count(logs.begin(), logs.end(), line); }

  std::unique_ptr<Engine> engine;
  std::vector<std::string> logs;
};

} // namespace zv::testing
