#pragma once

// TutorialScript, the tutorial panel behaviour.

#include "platform/engine/behaviour.h"

#include <array>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zv {

class Text;

// The tutorial's page controller: one page at a time, a tap moves on.
class TutorialScript : public Behaviour {
public:
  const char* typeName() const override { return "TutorialScript"; }
  void bind(Binder& b) override;
  void start() override;
  void update() override;

  // The controller has started once in this run.
  static inline bool loaded = false;
  static void resetClassState() { loaded = false; }
  nlohmann::json snapshot() const;

  void setStrings();
  void switchPanel();
  // The page showing, -1 for none.
  int currentPage() const;

  GameObject* p0 = nullptr;
  GameObject* p1 = nullptr;
  GameObject* p2 = nullptr;
  GameObject* p3 = nullptr;
  GameObject* p4 = nullptr;
  GameObject* p5 = nullptr;
  GameObject* p6 = nullptr;
  GameObject* p7 = nullptr;
  GameObject* p8 = nullptr;
  GameObject* p9 = nullptr;
  Text* welcomeText = nullptr;
  Text* nextText = nullptr;
  Text* skipText = nullptr;
  Text* tapText = nullptr;
  Text* tutorial0Text = nullptr;
  Text* tutorial1Text = nullptr;
  Text* tutorial2Text = nullptr;
  Text* tutorial3Text = nullptr;
  Text* tutorial4Text = nullptr;
  Text* tutorial5Text = nullptr;
  Text* tutorial6Text = nullptr;
  Text* tutorial7Text = nullptr;
  Text* tutorial8Text = nullptr;
  Text* tutorial9Text = nullptr;
  Text* tutorial5bText = nullptr;
  Text* tutorial6bText = nullptr;
  Text* tutorial7bText = nullptr;
  Text* tutorial9bText = nullptr;
  float lastUpdate = 0;
  // Turns the page as a tap does.
  GameObject* nextButton = nullptr;

private:
  // Marks the page showing in the row of page dots; the green-apple page's dot only when that
  // page is in the deck.
  void showPageDots();
  std::array<GameObject*, 10> pages() const;
  // A press on one of the panel's buttons (skip, language) is that button's,
  // not a tap that turns the page.
  bool onButton(Vec2 point) const;
  std::vector<GameObject*> dots_;
};

} // namespace zv
