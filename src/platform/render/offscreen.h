#pragma once

// The off-screen renderer.

#include "platform/render/draw.h"

namespace zv::render {

// Draws into a surface of the scene's size with SDL's software renderer.
class OffscreenRenderer : public zv::Renderer {
public:
  // Throws std::runtime_error when SDL cannot make the surface or the renderer.
  explicit OffscreenRenderer(Engine& engine);
  ~OffscreenRenderer() override;
  void render() override;
  // Draws the scene as it is now and saves it.
  bool capture(const std::filesystem::path& file) override;
  SceneDrawer& drawer() { return *drawer_; }
  SDL_Surface* surface() { return surface_; }

private:
  void open();
  void close();

  Engine& engine_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<SceneDrawer> drawer_;
};

} // namespace zv::render
