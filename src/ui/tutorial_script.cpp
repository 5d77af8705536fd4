// The tutorial's pages and their texts.

#include "ui/tutorial_script.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/widgets.h"
#include "play/zolvane_game_code.h"
#include "ui/fruit_ui.h"
#include "ui/strings.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace zv {
void TutorialScript::bind(Binder& b) {
  GameObject** all[] = {&p0, &p1, &p2, &p3, &p4, &p5, &p6, &p7, &p8, &p9};
  for (int i = 0; i < 10; ++i) {
    b.object(*all[i], "p" + std::to_string(i));
  }
  b.component(welcomeText, "welcomeText");
  b.component(nextText, "nextText");
  b.component(skipText, "skipText");
  b.component(tapText, "tapText");
  Text** numbered[] = {&tutorial0Text, &tutorial1Text, &tutorial2Text, &tutorial3Text,
                       &tutorial4Text, &tutorial5Text, &tutorial6Text, &tutorial7Text,
                       &tutorial8Text, &tutorial9Text};
  for (int i = 0; i < 10; ++i) {
    b.component(*numbered[i], "tutorial" + std::to_string(i) + "Text");
  }
  b.component(tutorial5bText, "tutorial5bText");
  b.component(tutorial6bText, "tutorial6bText");
  b.component(tutorial7bText, "tutorial7bText");
  b.component(tutorial9bText, "tutorial9bText");
  b.object(nextButton, "nextButton");
}

std::array<GameObject*, 10> TutorialScript::pages() const {
  return {p0, p1, p2, p3, p4, p5, p6, p7, p8, p9};
}

// The scene itself holds the current page: the first page whose own active flag is set counts,
// whether or not the panel around it is shown. switchPanel keeps this true by turning one page off
// and one on.
int TutorialScript::currentPage() const {
  const auto all = pages();
  for (int i = 0; i < 10; ++i) {
    if (all[std::size_t(i)]->activeSelf()) {
      return i;
    }
  }
  return -1;
}

void TutorialScript::start() {
  for (GameObject* p : pages()) {
    p->setActive(p == p0);
  }
  lastUpdate = float(zv::time());
  loaded = true;
  setStrings();
  wire(nextButton, [this] { switchPanel(); });
  if (GameObject* row = gameObject().findChild("tutDots")) {
    for (auto& dot : row->children()) {
      dots_.push_back(dot.get());
    }
  }
  showPageDots();
}

void TutorialScript::showPageDots() {
  constexpr float kSpacing = 34;
  const int page = currentPage();
  const int shown = ZolvaneGameCode::isGreen ? 10 : 9;
  int slot = 0;
  for (std::size_t i = 0; i < dots_.size(); ++i) {
    GameObject* dot = dots_[i];
    const bool inDeck = i != 5 || ZolvaneGameCode::isGreen;
    dot->setActive(inDeck);
    if (!inDeck) {
      continue;
    }
    dot->setLocalPosition({kSpacing * (float(slot) - float(shown - 1) / 2), 0, 0});
    const bool here = int(i) == page;
    dot->size = here ? Vec2{30, 30} : Vec2{20, 20};
    if (auto* image = dot->get<Image>()) {
      image->color = here ? Color{1, 0.8f, 0.25f, 1} : Color{1, 1, 1, 0.4f};
    }
    ++slot;
  }
}

void TutorialScript::setStrings() {
  if (auto* ui = FruitUI::instance(); ui && ui->curImage2) {
    ui->curImage2->setPicture(resources().picture(FruitUI::currency));
  }
  setText(welcomeText, Strings::welcome);
  setText(nextText, Strings::next);
  setText(skipText, Strings::skip);
  setText(tapText, Strings::tap);
  setText(tutorial0Text, Strings::tutorial0);
  setText(tutorial1Text, Strings::tutorial1);
  setText(tutorial2Text, Strings::tutorial2);
  setText(tutorial3Text, Strings::tutorial3);
  setText(tutorial4Text, Strings::tutorial4);
  setText(tutorial5Text, Strings::tutorial5);
  setText(tutorial6Text, Strings::tutorial6);
  setText(tutorial7Text, Strings::tutorial7);
  setText(tutorial8Text, Strings::tutorial8);
  setText(tutorial9Text, Strings::tutorial9);
  setText(tutorial5bText, Strings::tutorial5b);
  setText(tutorial6bText, Strings::tutorial6b);
  setText(tutorial7bText, Strings::tutorial7b);
  setText(tutorial9bText, Strings::tutorial9b);
}

// The visit can't be stopped early, so once hit is set the remaining objects return at once. The
// point is taken into the button's own space, where the origin is its centre: a button 200 by 60
// takes x from -100 to 100 and y from -30 to 30, edges included.
bool TutorialScript::onButton(Vec2 point) const {
  bool hit = false;
  gameObject().visit([&](GameObject& o) {
    if (hit || !o.get<Button>() || !o.activeInHierarchy()) {
      return;
    }
    const Vec2 local = o.inverseTransformPoint(point);
    hit = std::abs(local.x) <= o.size.x / 2 && std::abs(local.y) <= o.size.y / 2;
  });
  return hit;
}

void TutorialScript::update() {
  showPageDots();
  // Only the controller's own start counts: the lock holds once per run.
  if (float(zv::time()) - lastUpdate < 3.0f || input().touchCount() == 0) {
    return;
  }
  const Touch& t = input().touch();
  if (t.phase == TouchPhase::Began && !onButton(t.position)) {
    switchPanel();
  }
}

void TutorialScript::switchPanel() {
  auto* ui = FruitUI::instance();
  // The currency panel lies open over the tutorial, so a tap meant for it leaves the page as it
  // is.
  if (ui && ui->currencyPanel && ui->currencyPanel->activeSelf()) {
    return;
  }
  const int page = currentPage();
  if (page < 0) {
    return;
  }
  const auto all = pages();
  all[std::size_t(page)]->setActive(false);
  // After the last page the whole panel closes. p0 is turned on again beneath it, so that the
  // panel shows its first page if it is opened once more; without that, currentPage would find
  // none and taps would do nothing.
  if (page == 9) {
    gameObject().setActive(false);
    p0->setActive(true);
    ZolvaneGameCode::isNew = false;
    logInfo("Tutorial finished");
    return;
  }
  int next = page + 1;
  // Without isGreen, page 5 is left out and 4 leads to 6. The index stays within the array, since
  // page 9 has returned above.
  if (page == 4 && !ZolvaneGameCode::isGreen) {
    next = 6;
  }
  all[std::size_t(next)]->setActive(true);
}

nlohmann::json TutorialScript::snapshot() const {
  return {{"loaded", loaded}, {"page", currentPage()}, {"lastUpdate", lastUpdate}};
}

} // namespace zv
