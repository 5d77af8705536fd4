#include "platform/engine/engine.h"
#include "platform/engine/layout.h"
#include "platform/engine/widgets.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

class LayoutTest : public ::testing::Test {
protected:
  GameObject& row(const std::string& name, GameObject& parent, Vec2 size) {
    auto& o = engine.scene().create(name, &parent);
    o.size = size;
    return o;
  }
  Engine engine{EngineOptions{}};
};

TEST_F(LayoutTest, VerticalGroupsStackShownChildrenFromTheTopInsideThePadding) {
  auto& list = engine.scene().create("list");
  list.setPosition({360, 640, 0});
  list.size = {600, 1000};
  auto& g = list.add<LayoutGroup>();
  g.top = 20;
  g.spacing = 10;
  auto& a = row("a", list, {600, 100});
  auto& hidden = row("hidden", list, {600, 100});
  hidden.setActive(false);
  auto& b = row("b", list, {600, 50});
  engine.frame();
  EXPECT_FLOAT_EQ(a.localPosition().y, 500 - 20 - 50);
  EXPECT_FLOAT_EQ(b.localPosition().y, 500 - 20 - 100 - 10 - 25);

  // The padding is data the game changes at run time.
  g.top = 0;
  engine.frame();
  EXPECT_FLOAT_EQ(a.localPosition().y, 500 - 50);
}

TEST_F(LayoutTest, HorizontalScrollMovesTheContentAcrossItsWholeTravel) {
  auto& view = engine.scene().create("view");
  view.size = {300, 100};
  auto& scroll = view.add<ScrollRect>();
  auto& content = row("content", view, {300, 100});
  auto& g = content.add<LayoutGroup>();
  g.vertical = false;
  g.left = 10;
  for (int i = 0; i < 5; ++i) {
    row("item" + std::to_string(i), content, {100, 100});
  }
  // 10 + 5 x 100 = 510 wide in a 300 wide view: 210 to travel.
  struct Case {
    float p;
    float contentX;
  };
  for (auto c : {Case{0, 0}, Case{0.5f, -105}, Case{1, -210}, Case{2, -210}}) {
    scroll.horizontalPosition = c.p;
    engine.frame();
    EXPECT_FLOAT_EQ(content.localPosition().x, c.contentX) << c.p;
  }
  // The first item's left edge sits at the padding at p = 0.
  scroll.horizontalPosition = 0;
  engine.frame();
  auto* first = content.findChild("item0");
  EXPECT_FLOAT_EQ(first->position().x - 50, -150 + 10);
}

TEST_F(LayoutTest, VerticalScrollMovesAColumnUpAcrossItsWholeTravel) {
  auto& view = engine.scene().create("view");
  view.size = {300, 400};
  auto& scroll = view.add<ScrollRect>();
  scroll.vertical = true;
  auto& content = row("content", view, {300, 400});
  auto& g = content.add<LayoutGroup>();
  g.top = 10;
  g.spacing = 10;
  for (int i = 0; i < 6; ++i) {
    row("row" + std::to_string(i), content, {300, 90});
  }
  // 10 + 6 x 90 + 5 x 10 = 600 tall in a 400 tall view: 200 to travel.
  EXPECT_FLOAT_EQ(scrollTravel(view), 200);
  struct Case {
    float p;
    float contentY;
  };
  for (auto c : {Case{0, 0}, Case{0.5f, 100}, Case{1, 200}, Case{-1, 0}}) {
    scroll.verticalPosition = c.p;
    engine.frame();
    EXPECT_FLOAT_EQ(content.localPosition().y, c.contentY) << c.p;
  }
  // At the end the last row's bottom edge sits at the view's.
  scroll.verticalPosition = 1;
  engine.frame();
  EXPECT_FLOAT_EQ(content.findChild("row5")->position().y - 45, -200);

  // Rows that all fit leave nothing to travel.
  for (int i = 2; i < 6; ++i) {
    content.findChild("row" + std::to_string(i))->setActive(false);
  }
  EXPECT_FLOAT_EQ(scrollTravel(view), 0);
}

} // namespace
} // namespace zv
