// Draws the scene with SDL: pictures, texts, widgets, in scene order.

#include "platform/render/draw.h"

#include "platform/engine/log.h"
#include "platform/engine/widgets.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace zv::render {
namespace {

// Letters of every language the game is shown in; a font must have them all.
constexpr FcChar32 kNeededLetters[] = {0xE9, 0xE8, 0xEA, 0xE7, 0xE0, 0xF1, 0xE3, 0xF5,
                                       0xFC, 0xF6, 0xE4, 0xDF, 0xED, 0xF3, 0xFA, 0x2022};

// The family is a preference, not a demand: fontconfig answers with the nearest font it has, so a
// match may be another family or lack some of the letters. Such a font is still used, with one
// warning. An empty result means that fontconfig did not start or gave no file.
std::string matchFont(bool bold) {
  if (!FcInit()) {
    return {};
  }
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
  FcCharSet* letters = FcCharSetCreate();
  for (FcChar32 c : kNeededLetters) {
    FcCharSetAddChar(letters, c);
  }
  FcPatternAddCharSet(pattern, FC_CHARSET, letters);
  // Both substitutions have to run before FcFontMatch: they add the user's configured aliases and
  // fill in the properties left unset, and the match is only meaningful on a pattern completed
  // that way.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  if (match) {
    FcChar8* path = nullptr;
    FcCharSet* have = nullptr;
    // The string and the character set obtained here belong to the match, so the path is copied
    // into file before the match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
      file = reinterpret_cast<const char*>(path);
    }
    if (FcPatternGetCharSet(match, FC_CHARSET, 0, &have) == FcResultMatch) {
      for (FcChar32 c : kNeededLetters) {
        if (!FcCharSetHasChar(have, c)) {
          logWarning("font " + file + " lacks some accented letters");
          break;
        }
      }
    }
    FcPatternDestroy(match);
  }
  FcCharSetDestroy(letters);
  FcPatternDestroy(pattern);
  if (file.empty()) {
    logError(std::string("no ") + (bold ? "bold " : "") + "font found through fontconfig");
  }
  return file;
}

// Clamps before scaling, so an out-of-range colour cannot wrap round in eight bits. 0.5 becomes
// 127.5 and rounds to 128; 1.3 becomes 255.
Uint8 channel(float c) {
  return static_cast<Uint8>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

SDL_Color toSdl(Color c) {
  return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

// The frame an animator shows now; nullptr when it plays nothing known.
const AnimationFrame* currentFrame(Engine& engine, const Animator& animator) {
  if (animator.current().empty()) {
    return nullptr;
  }
  const Animation* anim = engine.resources().animation(animator.current());
  if (!anim || anim->frames.empty() || anim->fps <= 0) {
    return nullptr;
  }
  // A start time ahead of the clock counts as zero, since a negative number must not reach the
  // unsigned frame index.
  const double elapsed = std::max(0.0, engine.time() - animator.startedAt());
  // With 12 frames at 10 a second, 1.35 seconds gives index 13: a looping animation then shows
  // frame 1, the others stay on frame 11.
  auto index = static_cast<std::size_t>(elapsed * anim->fps);
  const std::size_t count = anim->frames.size();
  // A finished animation holds its last frame, as effects end faded out.
  index = anim->loop ? index % count : std::min(index, count - 1);
  return &anim->frames[index];
}

// Edges relative to the object's own origin, with y upwards, before its scale, rotation and
// position are applied.
struct LocalRect {
  float left, right, bottom, top;
};

LocalRect localRect(const GameObject& o) {
  return {-o.size.x / 2 + o.offsetMin.x, o.size.x / 2 + o.offsetMax.x,
          -o.size.y / 2 + o.offsetMin.y, o.size.y / 2 + o.offsetMax.y};
}

// One dot per UTF-8 character, for a password.
std::string dots(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // Continuation bytes have the form 10xxxxxx and are skipped, so the two bytes C3 A9 give one
    // dot.
    if ((c & 0xC0) != 0x80) {
      out += "\xE2\x80\xA2";
    }
  }
  return out;
}

bool near(float a, float b) {
  return std::fabs(a - b) < 0.01f;
}

// What lies under an open modal panel shows through darkened.
constexpr Color kDimmer{0, 0, 0, 0.55f};

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// fontconfig leaks a character set while it parses its own configuration, and libdbus a
// buffer SDL's audio start-up makes it allocate; neither is ours to fix.
extern "C" const char* __lsan_default_suppressions() {
  // The leak sanitizer looks this function up by its exact name, hence the C linkage, and reads
  // one pattern from each line of the string.
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif

// Both lookups happen on the first call and hold for the rest of the run, a failed one included:
// it stays an empty string, which font() takes as having no file to open.
const std::string& fontFile(bool bold) {
  static const std::string regular = matchFont(false);
  static const std::string heavy = matchFont(true);
  return bold ? heavy : regular;
}

// The smaller of the two ratios lets the whole scene fit, and the rest is split into equal bars. A
// scene of 800 by 600 in a window of 1920 by 1080 gets scale 1.8, size 1440 by 1080 and x 240.
// Scale 0 marks a size that cannot be drawn, and windowToScene tests for it.
Letterbox fitScene(int sceneWidth, int sceneHeight, int windowWidth, int windowHeight) {
  Letterbox box;
  if (sceneWidth <= 0 || sceneHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) {
    box.scale = 0;
    return box;
  }
  box.scale = std::min(float(windowWidth) / sceneWidth, float(windowHeight) / sceneHeight);
  box.width = std::min(windowWidth, int(std::lround(sceneWidth * box.scale)));
  box.height = std::min(windowHeight, int(std::lround(sceneHeight * box.scale)));
  box.x = (windowWidth - box.width) / 2;
  box.y = (windowHeight - box.height) / 2;
  return box;
}

// The inverse of toTarget: window rows run down, scene heights run up. With scale 1.8, x 240 and a
// scene height of 600, the window point (960, 540) becomes (400, 300). A point on the bars gives
// coordinates outside the scene.
Vec2 windowToScene(const Letterbox& box, int sceneHeight, float windowX, float windowY) {
  if (box.scale <= 0) {
    return {};
  }
  return {(windowX - box.x) / box.scale, sceneHeight - (windowY - box.y) / box.scale};
}

// For each edge the cross product tells on which side the point lies; inside a convex quad the
// signs never differ. Either winding works, so mirrored objects can be hit too, and a point on an
// edge counts as inside.
bool Quad::contains(Vec2 point) const {
  bool anyPositive = false;
  bool anyNegative = false;
  for (int i = 0; i < 4; ++i) {
    const Vec2 a = corners[i];
    const Vec2 b = corners[(i + 1) % 4];
    const float cross = (b.x - a.x) * (point.y - a.y) - (b.y - a.y) * (point.x - a.x);
    anyPositive = anyPositive || cross > 0;
    anyNegative = anyNegative || cross < 0;
  }
  // Twice the signed area, from the diagonals. An object scaled to nothing has zero for every
  // cross product and would otherwise contain every point.
  const float area = (corners[2].x - corners[0].x) * (corners[3].y - corners[1].y) -
                     (corners[2].y - corners[0].y) * (corners[3].x - corners[1].x);
  return area != 0 && !(anyPositive && anyNegative);
}

// The corner order is bottom left, bottom right, top right, top left. drawQuad relies on it to
// assign texture coordinates and to recognise upright quads.
Quad objectQuad(const GameObject& o) {
  const LocalRect r = localRect(o);
  return {{o.transformPoint({r.left, r.bottom}), o.transformPoint({r.right, r.bottom}),
           o.transformPoint({r.right, r.top}), o.transformPoint({r.left, r.top})}};
}

// Visits objects in the order drawObject paints them, parents before children and earlier siblings
// before later ones, so the last hit is the one on top. The two orders must stay the same. An
// inactive object hides its whole subtree from the search.
GameObject* topmostAt(Scene& scene, Vec2 point, bool (*accepts)(const GameObject&)) {
  GameObject* found = nullptr;
  auto walk = [&](auto& self, GameObject& o) -> void {
    if (!o.activeSelf()) {
      return;
    }
    if (accepts(o) && objectQuad(o).contains(point)) {
      found = &o;
    }
    for (std::size_t i = 0; i < o.children().size(); ++i) {
      self(self, *o.children()[i]);
    }
  };
  for (std::size_t i = 0; i < scene.root().children().size(); ++i) {
    walk(walk, *scene.root().children()[i]);
  }
  return found;
}

// An object with only a Text does not count, so a tap on a label reaches the button beneath it.
// When a modal panel covers the target the result is null; the search does not go on to another
// object.
GameObject* pointerTarget(Scene& scene, Vec2 point) {
  GameObject* target = topmostAt(scene, point, [](const GameObject& o) {
    return o.get<Image>() || o.get<Button>() || o.get<InputField>();
  });
  // Beside an open modal panel the tap lands on its dimmer.
  return target && scene.modalOver(*target) ? nullptr : target;
}

// A failed TTF_Init is not fatal: drawString returns at once and everything else still draws.
SceneDrawer::SceneDrawer(Engine& engine, SDL_Renderer* renderer)
    : engine_(engine), renderer_(renderer) {
  ttfReady_ = TTF_Init() == 0;
  if (!ttfReady_) {
    logError(std::string("text drawing is off: ") + TTF_GetError());
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

// The textures belong to the renderer's context, so this has to run before the renderer is
// destroyed, which is left to the caller. Fonts must be closed before TTF_Quit shuts the library
// down.
SceneDrawer::~SceneDrawer() {
  for (auto& [name, p] : pictures_) {
    SDL_DestroyTexture(p.texture);
  }
  for (auto& [key, t] : texts_) {
    SDL_DestroyTexture(t.texture);
  }
  for (auto& [key, f] : fonts_) {
    TTF_CloseFont(f);
  }
  if (ttfReady_) {
    TTF_Quit();
  }
}

void SceneDrawer::draw(const Letterbox& box) {
  box_ = box;
  // Counted before anything is drawn, because textTexture stamps the entries it uses with this
  // number and dropStaleTexts measures their age against it.
  ++drawCount_;
  overflowing_.clear();
  drawnTexts_.clear();
  SDL_RenderSetClipRect(renderer_, nullptr);
  // The bars around the scene keep this black, as the clip rectangle set next holds all drawing
  // inside the box.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect clip{box.x, box.y, box.width, box.height};
  SDL_RenderSetClipRect(renderer_, &clip);
  // Fetched once for the frame; drawObject paints the dimmer when it reaches this object, so it
  // covers what was drawn earlier and nothing drawn later.
  dimUnder_ = engine_.scene().topModal();
  GameObject& root = engine_.scene().root();
  for (std::size_t i = 0; i < root.children().size(); ++i) {
    drawObject(*root.children()[i], Warp{}, 1.0f);
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  dropStaleTexts();
}

// With box x 240, y 0, scale 1.8 and a scene height of 600, the scene point (400, 150) lands on
// (960, 810).
SDL_FPoint SceneDrawer::toTarget(Vec2 p) const {
  return {box_.x + p.x * box_.scale, box_.y + (engine_.height() - p.y) * box_.scale};
}

// Draws the object's picture, then its text, then its children on top. Warp and alpha gather the
// animation of all the ancestors; they are passed by value, so one child's animation does not
// reach its siblings.
void SceneDrawer::drawObject(GameObject& o, Warp warp, float alpha) {
  if (!o.activeSelf()) {
    return;
  }
  std::string framePicture;
  if (auto* animator = o.get<Animator>()) {
    if (const AnimationFrame* frame = currentFrame(engine_, *animator)) {
      // The frame scales about the object's position and shifts it in its own axes.
      const Vec2 pivot = o.position().xy();
      const Vec2 ls = o.lossyScale();
      const Vec2 shift = rotated({frame->offset.x * ls.x, frame->offset.y * ls.y}, o.rotation());
      // Scaling about the pivot sends p to scale * p + pivot * (1 - scale). With the pivot at 100
      // and scale 2 the second part is -100, so 100 stays put and 110 moves to 120.
      const Vec2 local = pivot * (1 - frame->scale) + shift;
      // This frame's change applies first and the ancestors' warp after it, so the frame's
      // translation has to go through the outer warp as well.
      warp = Warp{warp.scale * frame->scale, warp.apply(local)};
      alpha *= frame->alpha;
      framePicture = frame->picture;
    }
  }
  // Faded out, and so is everything under it.
  if (alpha <= 0) {
    return;
  }
  // Drawn before the panel's own picture and without its warp, so the dimmer fills the whole scene
  // even while the panel is animated.
  if (&o == dimUnder_) {
    const float w = float(engine_.width());
    const float h = float(engine_.height());
    drawQuad(Quad{{{0, 0}, {w, 0}, {w, h}, {0, h}}}, nullptr, SDL_FRect{}, 0, 0, kDimmer);
  }
  Quad quad = objectQuad(o);
  for (Vec2& c : quad.corners) {
    c = warp.apply(c);
  }
  auto* image = o.get<Image>();
  if (image) {
    Color c = image->color;
    c.a *= alpha;
    if (auto* button = o.get<Button>(); button && !button->interactable) {
      // A button that cannot be pressed shows greyed.
      c = Color{c.r * 0.78f, c.g * 0.78f, c.b * 0.78f, c.a * 0.5f};
    }
    // The frame's picture replaces the image's own but keeps its colour. An object without an
    // Image can still show a frame, untinted, through the branch below.
    drawPicture(quad, framePicture.empty() ? image->picture : framePicture, c);
  } else if (!framePicture.empty()) {
    drawPicture(quad, framePicture, Color{1, 1, 1, alpha});
  }
  auto* text = o.get<Text>();
  if (auto* field = o.get<InputField>()) {
    // A field draws in its text's style when it has one; otherwise in a plain one.
    const float rectHeight = localRect(o).top - localRect(o).bottom;
    const float size = text ? text->fontSize : (rectHeight > 0 ? rectHeight * 0.5f : 28.0f);
    Color c = text ? text->color : Color{0, 0, 0, 1};
    std::string shown = field->password ? dots(field->text) : field->text;
    if (shown.empty() && !field->placeholder.empty() && focused_ != &o) {
      shown = field->placeholder;
      c = Color{0.5f, 0.5f, 0.5f, c.a * 0.8f};
    }
    if (focused_ == &o) {
      // Added after the dots are made, so the caret stays visible in a password. It also gives an
      // empty focused field something to draw.
      shown += "|";
    }
    c.a *= alpha;
    drawString(o, warp, shown, size, text && text->bold, c, TextAlign::Left, size * 0.3f);
  } else if (text) {
    Color c = text->color;
    c.a *= alpha;
    drawString(o, warp, text->text, text->fontSize, text->bold, c, text->align, 0);
  }
  // A scroll view shows its content only inside its own rectangle.
  SDL_Rect outer{};
  // The clip in force is remembered before it is changed, so that nested scroll views narrow it
  // and each one restores its parent's. The view's own picture and text are already drawn and are
  // not cut by it.
  const bool hadClip = SDL_RenderIsClipEnabled(renderer_);
  const bool clips = o.get<ScrollRect>() != nullptr;
  if (clips) {
    SDL_RenderGetClipRect(renderer_, &outer);
    // SDL clips only to upright rectangles, so a turned view is clipped to the box around its four
    // corners.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (Vec2 c : quad.corners) {
      const SDL_FPoint p = toTarget(c);
      left = std::min(left, p.x);
      right = std::max(right, p.x);
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
    SDL_Rect view{int(std::floor(left)), int(std::floor(top)), int(std::ceil(right - left)),
                  int(std::ceil(bottom - top))};
    SDL_Rect clip = view;
    if (hadClip) {
      SDL_IntersectRect(&outer, &view, &clip);
    }
    SDL_RenderSetClipRect(renderer_, &clip);
  }
  for (std::size_t i = 0; i < o.children().size(); ++i) {
    drawObject(*o.children()[i], warp, alpha);
  }
  if (clips) {
    SDL_RenderSetClipRect(renderer_, hadClip ? &outer : nullptr);
  }
}

// An empty name means a plain fill, and so does a name that yields no texture: drawQuad then
// paints the colour alone. The lookup in pictures_ relies on pictureTexture having just stored the
// entry.
void SceneDrawer::drawPicture(const Quad& quad, const std::string& name, Color color) {
  if (color.a <= 0) {
    return;
  }
  int w = 0;
  int h = 0;
  SDL_Texture* texture = name.empty() ? nullptr : pictureTexture(name, w, h);
  if (texture && pictures_[name].clear) {
    return;
  }
  drawQuad(quad, texture, SDL_FRect{0, 0, float(w), float(h)}, w, h, color);
}

void SceneDrawer::drawQuad(const Quad& quad, SDL_Texture* texture, SDL_FRect source, int texWidth,
                           int texHeight, Color color) {
  SDL_FPoint p[4];
  for (int i = 0; i < 4; ++i) {
    p[i] = toTarget(quad.corners[i]);
  }
  const SDL_Color c = toSdl(color);
  // Target rows run down, so an unflipped quad has its bottom corner at the larger y. Mirrored
  // quads fail the last two tests and go to the triangles, which keep the mirroring.
  const bool upright = near(p[0].y, p[1].y) && near(p[2].y, p[3].y) && near(p[0].x, p[3].x) &&
                       near(p[1].x, p[2].x) && p[1].x > p[0].x && p[0].y > p[3].y;
  if (upright) {
    // The common case, and much cheaper than triangles in the software renderer.
    const SDL_FRect dst{p[3].x, p[3].y, p[1].x - p[0].x, p[0].y - p[3].y};
    if (!texture) {
      // Blending a full-screen panel costs the software renderer milliseconds; opaque
      // fills need none.
      SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
      SDL_RenderFillRectF(renderer_, &dst);
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
      return;
    }
    const SDL_Rect src{int(std::lround(source.x)), int(std::lround(source.y)),
                       std::max(1, int(std::lround(source.w))),
                       std::max(1, int(std::lround(source.h)))};
    // The modulation stays on the cached texture between draws, so it is set before every copy.
    SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(texture, c.a);
    SDL_RenderCopyF(renderer_, texture, &src, &dst);
    return;
  }
  const float u0 = texWidth > 0 ? source.x / texWidth : 0;
  const float u1 = texWidth > 0 ? (source.x + source.w) / texWidth : 1;
  const float v0 = texHeight > 0 ? source.y / texHeight : 0;
  const float v1 = texHeight > 0 ? (source.y + source.h) / texHeight : 1;
  // Four triangles about the centre: the software renderer takes two triangles that make an
  // axis-aligned rectangle (a quarter turn) for a plain copy and loses the turn of the picture.
  const SDL_FPoint mid{(p[0].x + p[2].x) / 2, (p[0].y + p[2].y) / 2};
  // The bottom corners take v1 because the texture's rows run down from the top.
  const SDL_Vertex v[5] = {{p[0], c, {u0, v1}},
                           {p[1], c, {u1, v1}},
                           {p[2], c, {u1, v0}},
                           {p[3], c, {u0, v0}},
                           {mid, c, {(u0 + u1) / 2, (v0 + v1) / 2}}};
  const int indices[12] = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
  if (texture) {
    // The vertices already carry the colour; a modulation left by an earlier copy would tint the
    // picture a second time.
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
  }
  SDL_RenderGeometry(renderer_, texture, v, 5, indices, 12);
}

void SceneDrawer::drawString(GameObject& o, Warp warp, const std::string& text, float fontSize,
                             bool bold, Color color, TextAlign align, float padding) {
  if (text.empty() || color.a <= 0 || !ttfReady_) {
    return;
  }
  const Vec2 ls = o.lossyScale();
  const float kx = box_.scale * warp.scale * std::fabs(ls.x);
  const float ky = box_.scale * warp.scale * std::fabs(ls.y);
  // Letters are rasterised at their final size on screen instead of being stretched: size 24 at a
  // total scale of 1.8 is 43.2, drawn at 43 pixels.
  const int pixels = int(std::lround(fontSize * ky));
  if (pixels < 1 || kx <= 0) {
    return;
  }
  LocalRect r = localRect(o);
  // Without a usable rectangle the text is neither wrapped nor cut, and is centred on the object's
  // origin.
  const bool boxed = r.right - r.left > 2 * padding && r.top > r.bottom;
  if (boxed) {
    r.left += padding;
    r.right -= padding;
  }
  const int wrap = boxed ? std::max(1, int(std::lround((r.right - r.left) * kx))) : 0;
  const SDL_Color rgb = toSdl(color);
  // The key holds the colour without its alpha, which is applied when the texture is drawn, so a
  // fading text keeps using one texture.
  TextKey key{text, pixels,    bold, std::uint32_t(rgb.r) << 16 | std::uint32_t(rgb.g) << 8 | rgb.b,
              wrap, int(align)};
  const CachedText* t = textTexture(key);
  if (!t) {
    return;
  }
  if (boxed) {
    // Too big for its box: smaller letters, down to half the size, before it counts as a fault.
    const float boxWidth = (r.right - r.left) * kx + 0.5f;
    const float boxHeight = (r.top - r.bottom) * ky + 0.5f;
    const int smallest = std::max(1, pixels / 2);
    // From 43 pixels the sizes tried are 38, 34, 30 and so on, down to 21. Truncation makes every
    // step smaller, so the loop ends. The wrap width stays the same, and if a size cannot be
    // rendered the last good texture is used.
    while ((t->width > boxWidth || t->height > boxHeight) && key.pixels > smallest) {
      key.pixels = std::max(smallest, int(key.pixels * 0.9f));
      const CachedText* smaller = textTexture(key);
      if (!smaller) {
        break;
      }
      t = smaller;
    }
  }
  // From here on the layout is in the object's own units: 90 pixels at kx 1.8 are 50 units.
  const float w = t->width / kx;
  const float h = t->height / ky;
  float x0 = -w / 2;
  if (boxed) {
    x0 = align == TextAlign::Left    ? r.left
         : align == TextAlign::Right ? r.right - w
                                     : (r.left + r.right) / 2 - w / 2;
  }
  // Compared in pixels: the wrap width is the box's, rounded.
  if (boxed && (float(t->height) > (r.top - r.bottom) * ky + 1 ||
                float(t->width) > (r.right - r.left) * kx + 1)) {
    overflowing_.push_back(o.name);
  }
  // Centred in height; text taller than its box keeps its first lines.
  float top = h / 2;
  if (boxed) {
    top = h > r.top - r.bottom ? r.top : (r.top + r.bottom) / 2 + h / 2;
  }
  const float visLeft = boxed ? std::max(x0, r.left) : x0;
  const float visRight = boxed ? std::min(x0 + w, r.right) : x0 + w;
  const float visTop = boxed ? std::min(top, r.top) : top;
  const float visBottom = boxed ? std::max(top - h, r.bottom) : top - h;
  if (visRight <= visLeft || visTop <= visBottom) {
    return;
  }
  // The visible part in texture pixels, counted down from the text's top. A text 60 units high in
  // a box of 40 starts at row 0 and shows 40 * ky rows.
  const SDL_FRect source{(visLeft - x0) * kx, (top - visTop) * ky, (visRight - visLeft) * kx,
                         (visTop - visBottom) * ky};
  Quad quad{{o.transformPoint({visLeft, visBottom}), o.transformPoint({visRight, visBottom}),
             o.transformPoint({visRight, visTop}), o.transformPoint({visLeft, visTop})}};
  for (Vec2& c : quad.corners) {
    c = warp.apply(c);
  }
  // A wrapped texture is as wide as its box; the letters of one line take only their own width.
  int inkWidth = 0;
  int inkHeight = 0;
  float inkLeft = visLeft;
  float inkRight = visRight;
  // Measures at the size finally chosen, after any shrinking. TTF_SizeUTF8 treats the text as a
  // single line, so the narrower extent is used only for text that fits on one; otherwise the
  // whole visible area counts as ink.
  if (TTF_Font* f = font(key.pixels, bold);
      f && TTF_SizeUTF8(f, text.c_str(), &inkWidth, &inkHeight) == 0 && inkWidth < t->width &&
      text.find('\n') == std::string::npos) {
    const float ink = float(inkWidth) / kx;
    const float from = align == TextAlign::Left    ? x0
                       : align == TextAlign::Right ? x0 + w - ink
                                                   : x0 + (w - ink) / 2;
    inkLeft = std::max(visLeft, from);
    inkRight = std::min(visRight, from + ink);
  }
  Quad ink{{o.transformPoint({inkLeft, visBottom}), o.transformPoint({inkRight, visBottom}),
            o.transformPoint({inkRight, visTop}), o.transformPoint({inkLeft, visTop})}};
  for (Vec2& c : ink.corners) {
    c = warp.apply(c);
  }
  // Holds a bare pointer to the object, so an entry is good only while that object lives; the next
  // draw empties the list.
  drawnTexts_.push_back({&o, ink});
  // The letters were rendered in their colour already, so only the alpha is passed on.
  drawQuad(quad, t->texture, source, t->width, t->height, Color{1, 1, 1, color.a});
}

// An entry counts only while the resources still return the same Picture address; otherwise its
// texture is destroyed and rebuilt. Misses are stored too, with a null source, so a picture that
// turns up later is noticed.
SDL_Texture* SceneDrawer::pictureTexture(const std::string& name, int& width, int& height) {
  const Picture* picture = engine_.resources().picture(name);
  auto it = pictures_.find(name);
  if (it != pictures_.end() && it->second.source == picture) {
    width = it->second.width;
    height = it->second.height;
    return it->second.texture;
  }
  if (it != pictures_.end()) {
    SDL_DestroyTexture(it->second.texture);
    pictures_.erase(it);
  }
  CachedPicture cached;
  cached.source = picture;
  if (!picture) {
    static std::set<std::string> warned;
    if (warned.insert(name).second) {
      logWarning("no picture named \"" + name + "\"");
    }
  } else if (picture->width > 0 && picture->height > 0 &&
             picture->rgba.size() >= std::size_t(picture->width) * picture->height * 4) {
    // The surface borrows the picture's pixels without copying them, so they have to stay in place
    // until the texture is made and the surface freed.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(picture->rgba.data()), picture->width, picture->height, 32,
        picture->width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface) {
      cached.texture = SDL_CreateTextureFromSurface(renderer_, surface);
      SDL_FreeSurface(surface);
    }
    // Looks at every fourth byte, the alpha. A picture with no visible pixel is marked so that
    // drawPicture can skip it.
    cached.clear = true;
    for (std::size_t i = 3; i < picture->rgba.size(); i += 4) {
      if (picture->rgba[i] != 0) {
        cached.clear = false;
        break;
      }
    }
    if (cached.texture) {
      SDL_SetTextureBlendMode(cached.texture, SDL_BLENDMODE_BLEND);
      cached.width = picture->width;
      cached.height = picture->height;
    }
  }
  width = cached.width;
  height = cached.height;
  pictures_[name] = cached;
  return cached.texture;
}

// The returned pointer stays good for the current frame, since entries are dropped only after the
// scene is drawn. Failures are not stored, so the next draw tries again.
const SceneDrawer::CachedText* SceneDrawer::textTexture(const TextKey& key) {
  if (auto it = texts_.find(key); it != texts_.end()) {
    it->second.lastUsed = drawCount_;
    return &it->second;
  }
  TTF_Font* f = font(key.pixels, key.bold);
  if (!f) {
    return nullptr;
  }
  // The alignment is a setting of the font, which texts of the same size and weight share, so it
  // is set before each rendering.
  TTF_SetFontWrappedAlign(f, key.align == int(TextAlign::Left)    ? TTF_WRAPPED_ALIGN_LEFT
                             : key.align == int(TextAlign::Right) ? TTF_WRAPPED_ALIGN_RIGHT
                                                                  : TTF_WRAPPED_ALIGN_CENTER);
  const SDL_Color fg{Uint8(key.rgba >> 16), Uint8(key.rgba >> 8), Uint8(key.rgba), 255};
  // A wrap of 0 breaks lines only at newlines.
  SDL_Surface* surface =
      TTF_RenderUTF8_Blended_Wrapped(f, key.text.c_str(), fg, Uint32(std::max(0, key.wrap)));
  if (!surface) {
    return nullptr;
  }
  CachedText cached;
  cached.texture = SDL_CreateTextureFromSurface(renderer_, surface);
  cached.width = surface->w;
  cached.height = surface->h;
  cached.lastUsed = drawCount_;
  SDL_FreeSurface(surface);
  if (!cached.texture) {
    return nullptr;
  }
  SDL_SetTextureBlendMode(cached.texture, SDL_BLENDMODE_BLEND);
  return &texts_.emplace(key, cached).first->second;
}

TTF_Font* SceneDrawer::font(int pixels, bool bold) {
  // Capped before the key is made, so all larger sizes share one open font.
  pixels = std::min(pixels, 400);
  const auto key = std::make_pair(pixels, bold);
  if (auto it = fonts_.find(key); it != fonts_.end()) {
    return it->second;
  }
  const std::string& file = fontFile(bold);
  TTF_Font* f = file.empty() ? nullptr : TTF_OpenFont(file.c_str(), pixels);
  if (!f && !file.empty()) {
    logError("cannot open font " + file + ": " + TTF_GetError());
  }
  // A font that failed to open is stored as null, so the error is logged once for each size and
  // weight and not on every draw.
  fonts_[key] = f;
  return f;
}

void SceneDrawer::dropStaleTexts() {
  // Scores and timers make new texts every frame; forget the ones no longer shown.
  constexpr std::int64_t kKeepDraws = 30;
  for (auto it = texts_.begin(); it != texts_.end();) {
    // A text last used in draw 100 survives draw 130 and is dropped in draw 131.
    if (drawCount_ - it->second.lastUsed > kKeepDraws) {
      SDL_DestroyTexture(it->second.texture);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

} // namespace zv::render
