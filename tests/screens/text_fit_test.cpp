#include "app/game.h"
#include "platform/engine/widgets.h"
#include "platform/render/offscreen.h"
#include "platform/settings/settings.h"
#include "ui/fruit_ui.h"
#include "ui/language_table.h"

#include <gtest/gtest.h>

#include <set>

namespace zv {
namespace {

// Every panel, with everything in it shown at once, drawn in every language:
// no text may be taller or wider than its box. Texts the game fills while
// playing (scores, counters, names) are checked with a four-digit sample.
TEST(TextFitTest, NoTextOverflowsItsBoxInAnyLanguage) {
  std::set<std::string> faults;
  for (auto language : ui::languageKeys()) {
    Engine engine{EngineOptions{}};
    render::registerPlaceholderResources(engine.resources(), true);
    app::setupGame(engine);
    engine.settings().setString("language", std::string(language));
    engine.frame();
    FruitUI::instance()->openTutorial();
    engine.frame();
    render::OffscreenRenderer renderer(engine);

    std::vector<GameObject*> panels;
    engine.scene().root().visit([&](GameObject& o) {
      if (o.panel) {
        panels.push_back(&o);
      }
    });
    for (GameObject* panel : panels) {
      std::vector<std::pair<GameObject*, bool>> was;
      for (GameObject* up = panel; up; up = up->parent()) {
        was.emplace_back(up, up->activeSelf());
        up->setActive(true);
      }
      std::vector<Text*> sampled;
      panel->visit([&](GameObject& o) {
        was.emplace_back(&o, o.activeSelf());
        o.setActive(true);
        if (auto* t = o.get<Text>(); t && t->text.empty()) {
          t->text = "8888";
          sampled.push_back(t);
        }
      });
      renderer.render();
      for (Text* t : sampled) {
        t->text.clear();
      }
      for (const auto& name : renderer.drawer().overflowing()) {
        faults.insert(name + " (" + std::string(language) + ")");
      }
      for (auto it = was.rbegin(); it != was.rend(); ++it) {
        it->first->setActive(it->second);
      }
    }
  }
  for (const auto& f : faults) {
    ADD_FAILURE() << "text overflows: " << f;
  }
}

} // namespace
} // namespace zv
