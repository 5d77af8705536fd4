// The renderer of headless runs: draws only when a capture is asked for.

#include "platform/render/offscreen.h"

#include "platform/engine/log.h"

#include <SDL_image.h>

#include <stdexcept>

namespace zv::render {

OffscreenRenderer::OffscreenRenderer(Engine& engine) : engine_(engine) {
  open();
}

void OffscreenRenderer::open() {
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, engine_.width(), engine_.height(), 32,
                                            SDL_PIXELFORMAT_RGBA32);
  if (!surface_) {
    throw std::runtime_error(std::string("cannot make the drawing surface: ") + SDL_GetError());
  }
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!renderer_) {
    SDL_FreeSurface(surface_);
    throw std::runtime_error(std::string("cannot make the software renderer: ") + SDL_GetError());
  }
  drawer_ = std::make_unique<SceneDrawer>(engine_, renderer_);
}

void OffscreenRenderer::close() {
  drawer_.reset();
  SDL_DestroyRenderer(renderer_);
  SDL_FreeSurface(surface_);
}

OffscreenRenderer::~OffscreenRenderer() {
  close();
}

void OffscreenRenderer::render() {
  // The screen was resized: draw at its new size.
  if (surface_->w != engine_.width() || surface_->h != engine_.height()) {
    const GameObject* focused = drawer_->focused();
    close();
    open();
    drawer_->setFocused(focused);
  }
  drawer_->draw(fitScene(engine_.width(), engine_.height(), engine_.width(), engine_.height()));
  SDL_RenderFlush(renderer_);
}

bool OffscreenRenderer::capture(const std::filesystem::path& file) {
  // Headless runs draw only when asked, so a capture draws the scene as it is now.
  render();
  if (IMG_SavePNG(surface_, file.string().c_str()) != 0) {
    logError("cannot save the screenshot " + file.string() + ": " + IMG_GetError());
    return false;
  }
  return true;
}

std::unique_ptr<zv::Renderer> makeOffscreenRenderer(zv::Engine& engine) {
  return std::make_unique<OffscreenRenderer>(engine);
}

} // namespace zv::render
