/*
 * Draws small scenes off screen and checks the resulting pixels, covering placement, blending,
 * draw order, text, input fields, animation and clipping. Most tests build objects with box or by
 * hand, call shoot to render and read back a PNG, and then query the shot with at, count and
 * bounds. Coordinates have their origin at the bottom left, and an untouched pixel is black. The
 * rest check how the scene fits a window, which letters the fonts hold and which addresses openUrl
 * refuses.
 */
#include "platform/engine/log.h"
#include "platform/engine/widgets.h"
#include "platform/render/offscreen.h"
#include "platform/render/render.h"
#include "shot.h"

#include <gtest/gtest.h>

namespace zv::render {
namespace {

using test::Pixel;
using test::Shot;

constexpr int kW = 200;
constexpr int kH = 300;

class CaptureTest : public ::testing::Test {
protected:
  // The position is the centre of the rectangle, relative to the parent if one is given. The
  // returned reference lets a test change the object before it is drawn.
  GameObject& box(const std::string& name, Vec2 pos, Vec2 size, Color colour,
                  GameObject* parent = nullptr) {
    GameObject& o = engine.scene().create(name, parent);
    o.setLocalPosition({pos.x, pos.y, 0});
    o.size = size;
    o.add<Image>().color = colour;
    return o;
  }
  // Each shot uses a new renderer, so nothing cached for an earlier shot can show up in it. The
  // capture is checked with EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  Shot shoot(const std::string& name) {
    OffscreenRenderer renderer(engine);
    renderer.render();
    const auto file = test::tempPng(name);
    EXPECT_TRUE(renderer.capture(file));
    return test::readPng(file);
  }
  Engine engine{test::options(kW, kH)};
};

const Color kRed{1, 0, 0, 1};

TEST_F(CaptureTest, RedRectangleSitsWhereTheSceneSaysWithOriginBottomLeft) {
  box("red", {40, 50}, {40, 60}, kRed);
  const Shot shot = shoot("red");
  ASSERT_EQ(shot.width, kW);
  ASSERT_EQ(shot.height, kH);
  EXPECT_TRUE(shot.at(40, 50).red());
  // The same place counted from the top must stay empty.
  EXPECT_TRUE(shot.at(40, kH - 50).black());
  // The bounds are left, bottom, right and top, with the last pixel included. 40 wide around x 40
  // covers 20 to 59, and 60 tall around y 50 covers 20 to 79.
  EXPECT_EQ(shot.bounds([](Pixel p) { return p.red(); }), (std::vector<int>{20, 20, 59, 79}));
  EXPECT_EQ(shot.count([](Pixel p) { return !p.black(); }), 40 * 60);
}

TEST_F(CaptureTest, EmptySceneIsBlankAndADrawnOneIsNot) {
  EXPECT_EQ(shoot("empty").count([](Pixel p) { return !p.black(); }), 0);
  box("grey", {100, 150}, {10, 10}, {0.5f, 0.5f, 0.5f, 1});
  EXPECT_EQ(shoot("grey").count([](Pixel p) { return !p.black(); }), 100);
}

TEST_F(CaptureTest, CaptureShowsTheSceneAsItIsNotAsItWasLastDrawn) {
  GameObject& o = box("changing", {100, 150}, {20, 20}, kRed);
  auto renderer = makeOffscreenRenderer(engine);
  renderer->render();
  // The colour changes after render and before capture, so blue in the file proves that capture
  // drew the scene afresh.
  o.get<Image>()->color = {0, 0, 1, 1};
  const auto file = test::tempPng("changed");
  ASSERT_TRUE(renderer->capture(file));
  EXPECT_GT(test::readPng(file).at(100, 150).b, 200);
}

TEST_F(CaptureTest, CaptureIntoAMissingFolderFails) {
  auto renderer = makeOffscreenRenderer(engine);
  EXPECT_FALSE(renderer->capture(std::filesystem::path(::testing::TempDir()) / "no" / "x.png"));
}

TEST_F(CaptureTest, PictureIsStretchedWithItsTopRowUpAndTinted) {
  // Only the top-left pixel is opaque.
  engine.resources().addPicture("corner", [](const std::string&) {
    Picture p;
    p.width = 2;
    p.height = 2;
    // Four bytes a pixel, with the top row first, so the first four bytes are the top-left pixel.
    p.rgba = {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return p;
  });
  GameObject& o = box("pic", {100, 150}, {100, 80}, {0, 1, 0, 1});
  o.get<Image>()->picture = "corner";
  const Shot shot = shoot("pic");
  auto green = [](Pixel p) { return p.g > 200 && p.r < 40 && p.b < 40; };
  // The whole box covers x 50 to 149 and y 110 to 189. Its top-left quarter is therefore x 50 to
  // 99 and y 150 to 189, and white times the green tint gives green.
  EXPECT_EQ(shot.bounds(green), (std::vector<int>{50, 150, 99, 189}));
}

TEST_F(CaptureTest, AlphaOfTheColourBlendsOverWhatIsBelow) {
  box("white", {100, 150}, {50, 50}, {1, 1, 1, 1});
  // Must be created after the white box to lie over it. Red stays at full, while green and blue
  // mix half of 0 with half of 255, about 128.
  box("half red", {100, 150}, {50, 50}, {1, 0, 0, 0.5f});
  const Pixel p = shoot("alpha").at(100, 150);
  EXPECT_GT(p.r, 240);
  EXPECT_NEAR(p.g, 128, 3);
  EXPECT_NEAR(p.b, 128, 3);
}

struct HiddenCase {
  const char* name;
  bool parentActive;
  bool childActive;
};

class HiddenTest : public CaptureTest, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(HiddenTest, InactiveObjectsDrawNothing) {
  // The parent has no size and so covers no pixels itself; only the child could light any,
  // whichever of the two is switched off.
  GameObject& parent = box("parent", {100, 150}, {0, 0}, kRed);
  GameObject& child = box("child", {0, 0}, {50, 50}, kRed, &parent);
  parent.setActive(GetParam().parentActive);
  child.setActive(GetParam().childActive);
  EXPECT_EQ(shoot(GetParam().name).count([](Pixel p) { return !p.black(); }), 0);
}

// The case name is used both as the test's suffix and as the name of its shot, so it must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HiddenTest,
                         ::testing::Values(HiddenCase{"self", true, false},
                                           HiddenCase{"parent", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureTest, ChildrenAndLaterSiblingsDrawOverEarlierOnes) {
  GameObject& parent = box("blue", {60, 150}, {60, 60}, {0, 0, 1, 1});
  box("red child", {10, 0}, {20, 20}, kRed, &parent);
  box("green sibling", {70, 150}, {10, 10}, {0, 1, 0, 1});
  const Shot shot = shoot("order");
  // At y 150 blue spans x 30 to 89, the red child 60 to 79 and the green sibling 65 to 74. The
  // three points are picked where red, green and blue in turn must be on top.
  EXPECT_TRUE(shot.at(62, 150).red());
  EXPECT_GT(shot.at(70, 150).g, 200);
  EXPECT_GT(shot.at(40, 150).b, 200);
}

TEST_F(CaptureTest, ParentsTurnAndScaleTheirChildren) {
  GameObject& parent = engine.scene().create("arm");
  parent.setLocalPosition({100, 150, 0});
  parent.setLocalRotation(90);
  parent.setLocalScale({2, 2, 1});
  // 25 right of the parent before turning: 50 up once turned and doubled.
  box("tip", {25, 0}, {10, 4}, kRed, &parent);
  const Shot shot = shoot("turned");
  // The tip's centre lands at 100, 200. Its 10 by 4 size doubles to 20 by 8 and the quarter turn
  // swaps the sides, which gives 8 columns from 96 and 20 rows from 190.
  EXPECT_EQ(shot.bounds([](Pixel p) { return p.red(); }), (std::vector<int>{96, 190, 103, 209}));
}

TEST_F(CaptureTest, RectOffsetsWidenTheRectangle) {
  GameObject& o = box("wide", {100, 150}, {20, 20}, kRed);
  // offsetMin moves the left and bottom edges and offsetMax the right and top ones. The plain box
  // is 90 to 109 by 140 to 159, so the left edge goes to 80 and the top to 164.
  o.offsetMin = {-10, 0};
  o.offsetMax = {0, 5};
  EXPECT_EQ(shoot("offsets").bounds([](Pixel p) { return p.red(); }),
            (std::vector<int>{80, 140, 109, 164}));
}

struct TextCase {
  const char* name;
  const char* text;
  Vec2 size;
};

class TextTest : public CaptureTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextTest, TextDrawsInsideItsRectangleOnly) {
  GameObject& o = engine.scene().create("label");
  o.setLocalPosition({100, 150, 0});
  o.size = GetParam().size;
  Text& t = o.add<Text>();
  t.text = GetParam().text;
  t.fontSize = 20;
  t.color = {1, 1, 1, 1};
  const Shot shot = shoot(GetParam().name);
  auto lit = [](Pixel p) { return !p.black(); };
  EXPECT_GT(shot.count(lit), 40);
  const auto b = shot.bounds(lit);
  // The limits are the box's edges around its centre at 100, 150. For the 60 by 50 box that is x
  // 70 to 130 and y 125 to 175, which the long text can only meet by wrapping and being cut.
  EXPECT_GE(b[0], 100 - int(o.size.x) / 2);
  EXPECT_LE(b[2], 100 + int(o.size.x) / 2);
  EXPECT_GE(b[1], 150 - int(o.size.y) / 2);
  EXPECT_LE(b[3], 150 + int(o.size.y) / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextTest,
    ::testing::Values(
        TextCase{"short", "STAGE 1", {180, 40}},
        TextCase{"accents", "Prêt? Größe ñ ção", {180, 40}},
        // Wraps to many lines and is cut at the box.
        TextCase{"long", "a long line of words that cannot fit in one row at all", {60, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureTest, TextAlignmentMovesItWithinTheBox) {
  auto label = [&](TextAlign align, float y) {
    GameObject& o = engine.scene().create("label");
    o.setLocalPosition({100, y, 0});
    o.size = {180, 30};
    Text& t = o.add<Text>();
    t.text = "ab";
    t.fontSize = 20;
    t.color = {1, 1, 1, 1};
    t.align = align;
  };
  label(TextAlign::Left, 250);
  label(TextAlign::Center, 150);
  label(TextAlign::Right, 50);
  const Shot shot = shoot("align");
  // Finds the leftmost and rightmost lit columns within a band of rows. Both start outside the
  // picture, so the first lit pixel replaces them.
  auto span = [&](int yLow, int yHigh) {
    int left = kW;
    int right = -1;
    for (int y = yLow; y <= yHigh; ++y) {
      for (int x = 0; x < kW; ++x) {
        if (!shot.at(x, y).black()) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    return std::pair{left, right};
  };
  const auto [l1, r1] = span(235, 265);
  const auto [l2, r2] = span(135, 165);
  const auto [l3, r3] = span(35, 65);
  // Each box runs from x 10 to 189. The limits leave about 15 pixels for the gap between the box's
  // edge and the first or last letter.
  EXPECT_LT(l1, 25);
  EXPECT_NEAR((l2 + r2) / 2.0, 100, 4);
  EXPECT_GT(r3, 175);
}

TEST_F(CaptureTest, InputFieldShowsGreyPlaceholderThenItsTextAsDotsWhenPassword) {
  GameObject& o = engine.scene().create("field");
  o.setLocalPosition({100, 150, 0});
  o.size = {180, 40};
  InputField& f = o.add<InputField>();
  f.placeholder = "E-mail";
  const Shot empty = shoot("placeholder");
  auto lit = [](Pixel p) { return !p.black(); };
  ASSERT_GT(empty.count(lit), 20);
  EXPECT_EQ(empty.count([](Pixel p) { return !p.black() && (p.r != p.g || p.g != p.b); }), 0);

  // The field had no Text until now. Once it has one, its own text must be drawn in that colour,
  // which also tells it apart from the grey placeholder.
  o.add<Text>().color = {1, 0, 0, 1};
  f.text = "secret";
  const Shot plain = shoot("plain");
  EXPECT_GT(plain.count([](Pixel p) { return p.r > 100 && p.g < 40; }), 20);
  f.password = true;
  const Shot hidden = shoot("password");
  EXPECT_GT(hidden.count([](Pixel p) { return p.r > 100 && p.g < 40; }), 20);
  // The string is the same in both shots, so a different number of lit pixels means that other
  // shapes were drawn.
  EXPECT_NE(plain.count(lit), hidden.count(lit));
}

TEST_F(CaptureTest, AnimatorFramesScaleAndFadeTheirObjectOverTime) {
  engine.resources().addAnimation("grow", [](const std::string&) {
    Animation a;
    a.fps = 10;
    AnimationFrame big;
    big.scale = 2;
    AnimationFrame gone;
    gone.alpha = 0;
    a.frames = {big, gone};
    return a;
  });
  GameObject& o = box("pulse", {100, 150}, {20, 20}, kRed);
  box("inner", {0, 0}, {4, 4}, {0, 1, 0, 1}, &o);
  o.add<Animator>().play("grow");
  // No time has passed, so the first frame must apply as soon as play is called. Scale 2 turns 20
  // pixels into 40, from 80 to 119 across; the green inner box does not reach the red edges.
  EXPECT_EQ(shoot("grown").bounds([](Pixel p) { return p.red(); }),
            (std::vector<int>{80, 130, 119, 169}));
  // At 10 frames a second the second frame runs from 0.1 to 0.2, so this step lands inside it.
  engine.advance(0.15);
  // The last frame holds once the clip is over: faded out, children too.
  engine.advance(1.0);
  EXPECT_EQ(shoot("faded").count([](Pixel p) { return !p.black(); }), 0);
}

TEST_F(CaptureTest, TextTexturesOfPassingScoresAreDropped) {
  GameObject& o = engine.scene().create("score");
  o.setLocalPosition({100, 150, 0});
  o.size = {180, 40};
  Text& t = o.add<Text>();
  t.color = {1, 1, 1, 1};
  // One renderer serves every score, unlike in shoot, because the cache being measured belongs to
  // it. 300 different strings must leave fewer than 60 entries.
  OffscreenRenderer renderer(engine);
  for (int score = 0; score < 300; ++score) {
    t.text = std::to_string(score);
    renderer.render();
  }
  EXPECT_LT(renderer.drawer().cachedTexts(), 60u);
}

struct FitCase {
  int windowWidth, windowHeight;
  Letterbox expected;
};

class FitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTest, SceneIsScaledToFitAndCentred) {
  const FitCase& c = GetParam();
  const Letterbox box = fitScene(720, 1280, c.windowWidth, c.windowHeight);
  EXPECT_FLOAT_EQ(box.scale, c.expected.scale);
  EXPECT_EQ(box.x, c.expected.x);
  EXPECT_EQ(box.y, c.expected.y);
  EXPECT_EQ(box.width, c.expected.width);
  EXPECT_EQ(box.height, c.expected.height);
  // An empty window has scale 0, and there is no area to map back.
  if (box.scale > 0) {
    // The letterbox corners are the scene's corners, origin bottom-left.
    const Vec2 lowLeft = windowToScene(box, 1280, float(box.x), float(box.y + box.height));
    const Vec2 highRight = windowToScene(box, 1280, float(box.x + box.width), float(box.y));
    // One unit of slack covers the rounding to whole pixels: at 1920 by 1080 the width 607.5
    // becomes 608, which is about 720.6 scene units.
    EXPECT_NEAR(lowLeft.x, 0, 1);
    EXPECT_NEAR(lowLeft.y, 0, 1);
    EXPECT_NEAR(highRight.x, 720, 1);
    EXPECT_NEAR(highRight.y, 1280, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FitTest,
                         ::testing::Values(FitCase{720, 1280, {1.0f, 0, 0, 720, 1280}},
                                           FitCase{360, 640, {0.5f, 0, 0, 360, 640}},
                                           FitCase{1920, 1080, {0.84375f, 656, 0, 608, 1080}},
                                           FitCase{720, 1920, {1.0f, 0, 320, 720, 1280}},
                                           FitCase{1000, 1280, {1.0f, 140, 0, 720, 1280}},
                                           FitCase{0, 0, {0.0f, 0, 0, 0, 0}}),
                         [](const auto& info) {
                           return std::to_string(info.param.windowWidth) + "x" +
                                  std::to_string(info.param.windowHeight);
                         });

TEST(Fonts, RegularAndBoldCoverTheLettersOfEveryLanguage) {
  ASSERT_EQ(TTF_Init(), 0);
  for (bool bold : {false, true}) {
    SCOPED_TRACE(bold ? "bold" : "regular");
    ASSERT_FALSE(fontFile(bold).empty());
    TTF_Font* font = TTF_OpenFont(fontFile(bold).c_str(), 20);
    ASSERT_NE(font, nullptr);
    // Checked both ways: the bold file must call itself bold and the regular one must not, so one
    // file cannot serve for both.
    EXPECT_EQ(std::string(TTF_FontFaceStyleName(font)).find("Bold") != std::string::npos, bold);
    for (Uint32 letter : {0xE9u, 0xE8u, 0xEAu, 0xE7u, 0xE0u, 0xF1u, 0xE3u, 0xF5u, 0xFCu, 0xF6u,
                          0xE4u, 0xDFu, 0xEDu, 0xF3u, 0xFAu, 0x2022u}) {
      EXPECT_TRUE(TTF_GlyphIsProvided32(font, letter)) << std::hex << letter;
    }
    TTF_CloseFont(font);
  }
  TTF_Quit();
}

TEST(OpenUrl, RefusesAddressesThatAreNotWebOrMail) {
  std::vector<std::string> lines;
  LogSink old = setLogSink([&](LogLevel, const std::string& l) { lines.push_back(l); });
  openUrl("file:///etc/passwd");
  // The old sink goes back before any check, since a failed ASSERT returns at once and would leave
  // a sink that writes to a destroyed local vector.
  setLogSink(old);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("not opening"), std::string::npos);
}

TEST_F(CaptureTest, AScrollViewShowsItsContentOnlyInsideItself) {
  // Red content 160 wide in a view 60 wide: only the view's 60 columns show.
  GameObject& view = engine.scene().create("view");
  view.setLocalPosition({100, 150, 0});
  view.size = {60, 40};
  view.add<ScrollRect>();
  box("content", {0, 0}, {160, 20}, kRed, &view);
  const Shot shot = shoot("scroll");
  EXPECT_EQ(shot.bounds([](Pixel p) { return p.red(); }), (std::vector<int>{70, 140, 129, 159}));
}

} // namespace
} // namespace zv::render
