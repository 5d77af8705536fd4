/*
 * Loads a saved PNG into a flat pixel list and lets render tests look pixels up, count them or box
 * them by a condition on colour. readPng fills the list from the image's top row down, and at()
 * turns the scene's bottom-up y into that order.
 */
#pragma once

#include "platform/engine/engine.h"

#include <SDL_image.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zv::render::test {

struct Pixel {
  int r = 0, g = 0, b = 0, a = 0;
  bool black() const { return r < 8 && g < 8 && b < 8; }
  bool red() const { return r > 200 && g < 40 && b < 40; }
};

// A saved screenshot read back from its PNG file; looked up in scene pixels, origin
// bottom-left.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;
  // With height 300, y 50 reads stored row 249. Nothing checks the range, so x and y must lie
  // inside the picture.
  Pixel at(int x, int y) const { return pixels[std::size_t(height - 1 - y) * width + x]; }
  template <class F> int count(F&& f) const {
    int n = 0;
    for (auto& p : pixels) {
      n += f(p) ? 1 : 0;
    }
    return n;
  }
  // The scene-pixel box holding every pixel that `f` takes: {left, bottom, right, top}.
  template <class F> std::vector<int> bounds(F&& f) const {
    // An inverted box, so the first match sets all four sides; with no match it is returned as it
    // stands.
    std::vector<int> b{width, height, -1, -1};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (f(at(x, y))) {
          b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
        }
      }
    }
    return b;
  }
};

inline Shot readPng(const std::filesystem::path& file) {
  Shot shot;
  SDL_Surface* loaded = IMG_Load(file.string().c_str());
  EXPECT_NE(loaded, nullptr) << IMG_GetError();
  if (!loaded) {
    return shot;
  }
  // Fixes the byte order to r, g, b, a whatever the file held, which the x * 4 indexing below
  // relies on.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  shot.width = s->w;
  shot.height = s->h;
  for (int y = 0; y < s->h; ++y) {
    // Rows lie pitch bytes apart, which can be more than width * 4.
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      shot.pixels.push_back({row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]});
    }
  }
  SDL_FreeSurface(s);
  return shot;
}

inline EngineOptions options(int width, int height) {
  EngineOptions o;
  o.width = width;
  o.height = height;
  return o;
}

inline std::filesystem::path tempPng(const std::string& name) {
  return std::filesystem::path(::testing::TempDir()) / ("zv_render_" + name + ".png");
}

} // namespace zv::render::test
