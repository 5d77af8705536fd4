// Lays out rect offsets and layout groups before each frame is drawn.

#include "platform/engine/layout.h"

#include "platform/engine/engine.h"
#include "platform/engine/object.h"
#include "platform/engine/widgets.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

// Stacks children and scrolls content by writing local positions, treating each box as centred on
// its position with y pointing up. Layout::apply() keeps a list of the objects concerned and walks
// it every frame, stacking a group's children before it moves a scroll view's content. Both steps
// measure boxes with extent(), the size widened by the offsets, and multiply by the child's scale.
Vec2 extent(const GameObject& o) {
  return {o.size.x + o.offsetMax.x - o.offsetMin.x, o.size.y + o.offsetMax.y - o.offsetMin.y};
}

// Length of a stack along its direction: what a scroll view can travel across.
float stackLength(const GameObject& o, const LayoutGroup& g) {
  float length = g.vertical ? float(g.top + g.bottom) : float(g.left + g.right);
  int shown = 0;
  for (auto& c : o.children()) {
    if (c->activeSelf()) {
      length += g.vertical ? extent(*c).y * c->localScale().y : extent(*c).x * c->localScale().x;
      ++shown;
    }
  }
  // Spacing lies only between shown children: three of height 100 with padding 10 and 10 and
  // spacing 5 give 20 + 300 + 10 = 330. With none shown, the max keeps the count from going to -1.
  return length + g.spacing * float(std::max(0, shown - 1));
}

// The content's length along the view's direction: its stack's, else its own box's.
float contentLength(const GameObject& content, bool vertical) {
  const auto* g = content.get<LayoutGroup>();
  // A stack running across the scroll direction says nothing about this length, so the box is used
  // then.
  if (g && g->vertical == vertical) {
    return stackLength(content, *g);
  }
  return vertical ? extent(content).y * content.localScale().y
                  : extent(content).x * content.localScale().x;
}

void placeChildren(GameObject& o, const LayoutGroup& g) {
  const Vec2 box = extent(o);
  float cursor = g.vertical ? box.y / 2 - float(g.top) : -box.x / 2 + float(g.left);
  for (auto& c : o.children()) {
    if (!c->activeSelf()) {
      // Hidden children leave no gap.
      continue;
    }
    const Vec2 e = extent(*c);
    const Vec3 s = c->localScale();
    const Vec3 p = c->localPosition();
    if (g.vertical) {
      const float h = e.y * s.y;
      // In a box 400 high with top padding 10, the cursor starts at 190; a child 100 high is
      // centred at 140, and spacing 5 puts the next top at 85.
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
  // Only the first child is scrolled.
  GameObject& content = *view.children()[0];
  const float travel = scrollTravel(view);
  const Vec3 at = content.localPosition();
  if (scroll.vertical) {
    // The content's top starts at the view's top edge.
    const float p = std::clamp(scroll.verticalPosition, 0.0f, 1.0f);
    const float box = extent(content).y * content.localScale().y;
    // For a view 400 high and content 1000 high, travel is 600: position 0 puts the centre at
    // -300, with the tops level, and position 1 at 300, with the bottoms level.
    content.setLocalPosition({at.x, extent(view).y / 2 - box / 2 + p * travel, at.z});
    return;
  }
  const float p = std::clamp(scroll.horizontalPosition, 0.0f, 1.0f);
  // The content's left end starts at the view's left edge.
  const float box = extent(content).x * content.localScale().x;
  // Travel is subtracted here, as scrolling right moves the content left.
  content.setLocalPosition({-extent(view).x / 2 + box / 2 - p * travel, at.y, at.z});
}

// Screen pixels `v` in the units of `o`'s children.
Vec2 inUnitsOf(const GameObject& o, Vec2 v) {
  const Vec2 s = o.lossyScale();
  return {v.x / std::fabs(s.x), v.y / std::fabs(s.y)};
}

// A plain holder with no rectangle of its own: what is anchored in it keeps to the screen.
bool boxless(const GameObject& o) {
  const Vec2 e = extent(o);
  const Vec2 s = o.lossyScale();
  return e.x <= 0 && e.y <= 0 && s.x != 0 && s.y != 0;
}

} // namespace

float uiScale(int screenWidth, int screenHeight) {
  return std::min(float(screenWidth) / kLayoutWidth, float(screenHeight) / kLayoutHeight);
}

float uiScale() {
  return uiScale(screenWidth(), screenHeight());
}

void Layout::anchor(GameObject& o, Anchor& a, Vec2 screen) {
  GameObject* parent = o.parent();
  if (!a.known_) {
    a.known_ = true;
    a.position_ = o.localPosition().xy();
    a.size_ = o.size;
    // The parent may have been fitted to the screen already: what counts is the size it was
    // laid out at.
    const Anchor* up = parent ? parent->get<Anchor>() : nullptr;
    a.parentSize_ = up && up->known_ ? up->size_ : parent ? extent(*parent) : Vec2{};
    if (parent && boxless(*parent)) {
      // The holder of the screen's panels: they were placed on the laid-out screen scaled
      // to fit, centred on this one.
      const float k = uiScale(int(screen.x), int(screen.y));
      a.parentSize_ = inUnitsOf(*parent, {kLayoutWidth * k, kLayoutHeight * k});
    }
  }
  const float z = o.localPosition().z;
  if (a.fill) {
    const Vec2 s = parent ? parent->lossyScale() : Vec2{1, 1};
    const Vec2 own{std::fabs(o.localScale().x), std::fabs(o.localScale().y)};
    if (s.x == 0 || s.y == 0 || own.x == 0 || own.y == 0) {
      return;
    }
    o.size = {screen.x / std::fabs(s.x) / own.x - o.offsetMax.x + o.offsetMin.x,
              screen.y / std::fabs(s.y) / own.y - o.offsetMax.y + o.offsetMin.y};
    // Only a real move: a move tells the bodies under the panel they were carried away.
    const Vec3 at = o.position();
    if (std::fabs(at.x - screen.x / 2) > 1e-3f || std::fabs(at.y - screen.y / 2) > 1e-3f) {
      o.setPosition({screen.x / 2, screen.y / 2, at.z});
    }
    return;
  }
  if (!parent || a.parentSize_.x <= 0 || a.parentSize_.y <= 0) {
    return;
  }
  const Vec2 box = boxless(*parent) ? inUnitsOf(*parent, screen) : extent(*parent);
  const Vec2 grown = box - a.parentSize_;
  const Vec3 to{a.position_.x + (a.point.x - 0.5f) * grown.x,
                a.position_.y + (a.point.y - 0.5f) * grown.y, z};
  if (!(o.localPosition() == to)) {
    o.setLocalPosition(to);
  }
}

float scrollTravel(const GameObject& view) {
  const auto* scroll = view.get<ScrollRect>();
  if (!scroll || view.children().empty()) {
    return 0;
  }
  const GameObject& content = *view.children()[0];
  const float length = contentLength(content, scroll->vertical);
  return std::max(0.0f, length - (scroll->vertical ? extent(view).y : extent(view).x));
}

void Layout::forget(GameObject& root) {
  root.visit([](GameObject& o) {
    auto* a = o.get<Anchor>();
    if (!a || !a->known_) {
      return;
    }
    a->known_ = false;
    const Vec3 at = o.localPosition();
    o.setLocalPosition({a->position_.x, a->position_.y, at.z});
    o.size = a->size_;
  });
}

void Layout::apply(GameObject& root, Vec2 screen) {
  if (!known_ || version_ != GameObject::structureVersion()) {
    nodes_.clear();
    root.visit([&](GameObject& o) {
      if (o.get<Anchor>() || o.get<LayoutGroup>() || o.get<ScrollRect>()) {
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
    if (auto* a = o->get<Anchor>()) {
      anchor(*o, *a, screen);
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
