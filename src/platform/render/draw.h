#pragma once

// The drawing of a scene, shared by the window and the off-screen renderer.

#include "platform/engine/widgets.h"
#include "platform/render/render.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace zv::render {

// The font file fontconfig picks for the game's text; empty when none.
const std::string& fontFile(bool bold);

// Draws the live scene with one SDL renderer. Textures belong to that renderer, so each
// renderer has its own drawer and caches.
class SceneDrawer {
public:
  SceneDrawer(Engine& engine, SDL_Renderer* renderer);
  ~SceneDrawer();
  SceneDrawer(const SceneDrawer&) = delete;
  SceneDrawer& operator=(const SceneDrawer&) = delete;

  // Clears the target and draws the scene into `box`, bars around it black.
  void draw(const Letterbox& box);
  // The text input that shows a caret.
  void setFocused(const GameObject* input) { focused_ = input; }
  const GameObject* focused() const { return focused_; }
  std::size_t cachedTexts() const { return texts_.size(); }
  // Objects whose text did not fit its box in the last draw: a layout fault.
  const std::vector<std::string>& overflowing() const { return overflowing_; }
  // Where the letters of each text landed in the last draw, in scene pixels: what a text
  // takes of the screen, whatever the size of its box.
  struct DrawnText {
    const GameObject* object;
    Quad quad;
  };
  const std::vector<DrawnText>& drawnTexts() const { return drawnTexts_; }

private:
  // A uniform scale and a shift, applied after the objects' own transforms: what a playing
  // animation does to its object and everything under it.
  struct Warp {
    float scale = 1;
    Vec2 shift;
    Vec2 apply(Vec2 p) const { return p * scale + shift; }
  };
  struct TextKey {
    std::string text;
    int pixels;
    bool bold;
    std::uint32_t rgba;
    int wrap;
    int align;
    auto tie() const { return std::tie(text, pixels, bold, rgba, wrap, align); }
    bool operator<(const TextKey& o) const { return tie() < o.tie(); }
  };
  struct CachedText {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    std::int64_t lastUsed = 0;
  };

  void drawObject(GameObject& object, Warp warp, float alpha);
  void drawQuad(const Quad& quad, SDL_Texture* texture, SDL_FRect source, int texWidth,
                int texHeight, Color color);
  void drawPicture(const Quad& quad, const std::string& name, Color color);
  void drawString(GameObject& object, Warp warp, const std::string& text, float fontSize, bool bold,
                  Color color, TextAlign align, float padding);
  SDL_Texture* pictureTexture(const std::string& name, int& width, int& height);
  const CachedText* textTexture(const TextKey& key);
  TTF_Font* font(int pixels, bool bold);
  SDL_FPoint toTarget(Vec2 scenePoint) const;
  void dropStaleTexts();

  Engine& engine_;
  SDL_Renderer* renderer_;
  Letterbox box_;
  std::int64_t drawCount_ = 0;
  struct CachedPicture {
    const Picture* source = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    // Every pixel transparent ("blank", an effect layer at rest): nothing to draw.
    bool clear = false;
  };
  std::map<std::string, CachedPicture> pictures_;
  std::map<TextKey, CachedText> texts_;
  std::map<std::pair<int, bool>, TTF_Font*> fonts_;
  bool ttfReady_ = false;
  const GameObject* focused_ = nullptr;
  // The top modal panel of this draw: the dimmer goes right under it.
  const GameObject* dimUnder_ = nullptr;
  std::vector<std::string> overflowing_;
  std::vector<DrawnText> drawnTexts_;
};

} // namespace zv::render
