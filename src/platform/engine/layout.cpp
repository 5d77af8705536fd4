// Lays out rect offsets and layout groups before each frame is drawn.

#include "platform/engine/layout.h"

#include "platform/engine/object.h"
#include "platform/engine/widgets.h"

#include <algorithm>

namespace zv {
namespace {

Vec2 extent(const GameObject& o) {
  return {o.size.x + o.offsetMax.x - o.offsetMin.x, o.size.y + o.offsetMax.y - o.offsetMin.y};
}

// Width of a horizontal stack: what a scroll view can travel across.
float stackWidth(const GameObject& o, const LayoutGroup& g) {
  float w = float(g.left + g.right);
  int shown = 0;
  for (auto& c : o.children()) {
    if (c->activeSelf()) {
      w += extent(*c).x * c->localScale().x;
      ++shown;
    }
  }
  return w + g.spacing * float(std::max(0, shown - 1));
}

void placeChildren(GameObject& o, const LayoutGroup& g) {
  const Vec2 box = extent(o);
  float cursor = g.vertical ? box.y / 2 - float(g.top) : -box.x / 2 + float(g.left);
  for (auto& c : o.children()) {
    if (!c->activeSelf()) {
      continue;
    }
    const Vec2 e = extent(*c);
    const Vec3 s = c->localScale();
    const Vec3 p = c->localPosition();
    if (g.vertical) {
      const float h = e.y * s.y;
      c->setLocalPosition({p.x, cursor - h / 2, p.z});
      cursor -= h + g.spacing;
    } else {
      const float w = e.x * s.x;
      c->setLocalPosition({cursor + w / 2, p.y, p.z});
      cursor += w + g.spacing;
    }
  }
}

void scrollContent(GameObject& view, const ScrollRect& scroll) {
  if (view.children().empty()) {
    return;
  }
  GameObject& content = *view.children()[0];
  const auto* g = content.get<LayoutGroup>();
  const float contentWidth =
      g && !g->vertical ? stackWidth(content, *g) : extent(content).x * content.localScale().x;
  const float viewWidth = extent(view).x;
  const float travel = std::max(0.0f, contentWidth - viewWidth);
  const float p = std::clamp(scroll.horizontalPosition, 0.0f, 1.0f);
  // The content's left end starts at the view's left edge.
  const float contentBoxWidth = extent(content).x * content.localScale().x;
  const Vec3 at = content.localPosition();
  content.setLocalPosition({-viewWidth / 2 + contentBoxWidth / 2 - p * travel, at.y, at.z});
}

} // namespace

void Layout::apply(GameObject& root) {
  if (!known_ || version_ != GameObject::structureVersion()) {
    nodes_.clear();
    root.visit([&](GameObject& o) {
      if (o.get<LayoutGroup>() || o.get<ScrollRect>()) {
        nodes_.push_back(&o);
      }
    });
    version_ = GameObject::structureVersion();
    known_ = true;
  }
  for (GameObject* o : nodes_) {
    if (!o->activeInHierarchy()) {
      continue;
    }
    if (auto* g = o->get<LayoutGroup>()) {
      placeChildren(*o, *g);
    }
    if (auto* s = o->get<ScrollRect>()) {
      scrollContent(*o, *s);
    }
  }
}

} // namespace zv
