/*
 * Drives the game through script files that click, wait and take screenshots, then loads the
 * pictures and judges their pixels. A picture must measure 720 by 1280 and must not be nearly one
 * colour; the headless run also compares its screens with each other. The exit code is asserted
 * before a picture is loaded, so a failed run reports the game's error output first.
 */
#include "run.h"

#include <SDL_image.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace zv::e2e {
namespace {

// A screenshot as RGB triples.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
};

// An unreadable file records a failure and gives an empty picture, so the remaining screenshots
// are still checked.
Picture load(const std::filesystem::path& file) {
  Picture p;
  SDL_Surface* s = IMG_Load(file.string().c_str());
  if (!s) {
    ADD_FAILURE() << "cannot read " << file << ": " << IMG_GetError();
    return p;
  }
  // RGBA32 fixes the byte order as red, green, blue, alpha whatever the machine's endianness,
  // which the indexing below relies on.
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  p.width = c->w;
  p.height = c->h;
  for (int y = 0; y < c->h; ++y) {
    // Rows can be padded, so the step between them is the pitch and not four times the width.
    const auto* row = static_cast<const std::uint8_t*>(c->pixels) + y * c->pitch;
    for (int x = 0; x < c->w; ++x) {
      // Alpha is dropped: red 255, green 128, blue 0 packs to 0xFF8000.
      p.rgb.push_back(std::uint32_t(row[4 * x]) << 16 | std::uint32_t(row[4 * x + 1]) << 8 |
                      row[4 * x + 2]);
    }
  }
  SDL_FreeSurface(c);
  return p;
}

// Share of pixels that differ from the most common colour: a blank screen
// is one colour.
double busyShare(const Picture& p) {
  std::map<std::uint32_t, std::size_t> counts;
  for (auto c : p.rgb) {
    ++counts[c];
  }
  std::size_t most = 0;
  for (auto& [c, n] : counts) {
    most = std::max(most, n);
  }
  // With 90 of 100 pixels in one colour the share is 0.1. An empty picture gives 0 and so fails
  // the callers' threshold.
  return p.rgb.empty() ? 0 : 1.0 - double(most) / double(p.rgb.size());
}

// Pictures of unequal size, or empty ones, count as wholly different, which also keeps the index
// within both.
double differingShare(const Picture& a, const Picture& b) {
  if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) {
    return 1;
  }
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) {
    n += a.rgb[i] != b.rgb[i];
  }
  return double(n) / double(a.rgb.size());
}

// The screenshots stay in the build folder for people to look at.
class ScreensTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = freshDir("screens");
    std::filesystem::create_directories(ZOLVANE_SHOTS_DIR);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string shot(const std::string& name) {
    return (std::filesystem::path(ZOLVANE_SHOTS_DIR) / (name + ".png")).string();
  }
  std::filesystem::path dir;
};

TEST_F(ScreensTest, MainScreensRenderHeadlessAndDiffer) {
  std::ostringstream s;
  // The steps build on each other: each click needs the screen that the one before it left open.
  s << "click english\nwait 0.5\nscreenshot " << shot("tutorial") << "\n"
    << "click skipTutorial\nwait 0.5\nscreenshot " << shot("menu") << "\n"
    << "click single\nwait 1.5\ntap 360 200\nwait 0.4\ntap 360 200\nwait 0.4\n"
    << "screenshot " << shot("play") << "\n";
  // Throwing without looking ends the game on a planted spear.
  for (int i = 0; i < 40; ++i) {
    s << "tap 360 200\nwait 0.1\n";
  }
  s << "wait 9\nexpect active gameOverPanel\nscreenshot " << shot("gameover") << "\n"
    << "click home\nwait 0.5\nclick market\nwait 0.5\nexpect active marketPanel\nscreenshot "
    << shot("market") << "\n";
  const auto script = dir / "screens.script";
  std::ofstream(script) << s.str();
  // A fixed seed and an empty data folder keep saved progress from earlier runs out of this one.
  RunResult r = runGame({"--headless", "--seed", "4", "--data-dir", (dir / "data").string(),
                         "--script", script.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const std::vector<std::string> names = {"tutorial", "menu", "play", "gameover", "market"};
  std::vector<Picture> pics;
  for (auto& n : names) {
    pics.push_back(load(shot(n)));
    EXPECT_EQ(pics.back().width, 720) << n;
    EXPECT_EQ(pics.back().height, 1280) << n;
    EXPECT_GT(busyShare(pics.back()), 0.05) << n << " is nearly blank";
  }
  // Starting at i + 1 compares each pair once: five pictures make ten pairs.
  for (std::size_t i = 0; i < pics.size(); ++i) {
    for (std::size_t j = i + 1; j < pics.size(); ++j) {
      EXPECT_GT(differingShare(pics[i], pics[j]), 0.02) << names[i] << " ~ " << names[j];
    }
  }
}

TEST_F(ScreensTest, TheWindowDrawsTheMenuUnderADisplay) {
  if (!std::getenv("DISPLAY")) {
    GTEST_SKIP() << "no display (the test script provides one through Xvfb)";
  }
  const auto script = dir / "window.script";
  std::ofstream(script) << "click english\nclick skipTutorial\nwait 0.5\nscreenshot "
                        << shot("window") << "\n";
  // Without --headless the game opens a real window; SDL's dummy audio driver lets it run on a
  // machine with no sound device.
  RunResult r = runGame({"--data-dir", (dir / "data").string(), "--script", script.string()},
                        {"SDL_AUDIODRIVER=dummy"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Picture p = load(shot("window"));
  EXPECT_EQ(p.width, 720);
  EXPECT_EQ(p.height, 1280);
  EXPECT_GT(busyShare(p), 0.05);
}

} // namespace
} // namespace zv::e2e
