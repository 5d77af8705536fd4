// The scene: loading the scene files, binding references, copies, finds and destroys.

#include "platform/engine/scene.h"

#include "platform/engine/physics.h"
#include "platform/engine/widgets.h"

#include <algorithm>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

namespace zv {

using nlohmann::json;

// Builds the object tree from JSON scene files, binds behaviours to the objects they name, and
// copies, finds and removes objects while the game runs. Loading goes from loadDirectory through
// loadJson and the recursive buildObject, and only when the files are in does bindAll resolve
// names, so a reference may point into another file. Live objects hang under one hidden root and
// templates under another; instantiate copies a subtree, links it under its parent and binds it at
// once. Removal takes two steps: destroy marks and queues, collectDestroyed frees. Changes to the
// tree bump a global structure version, which tells behaviours() when its cached list is stale.
void BehaviourRegistry::add(const std::string& name, Maker maker) {
  makers_[name] = std::move(maker);
}

// Gives nullptr for an unregistered name; buildObject turns that into a SceneError naming the
// object that asked for it.
std::unique_ptr<Behaviour> BehaviourRegistry::make(const std::string& name) const {
  auto it = makers_.find(name);
  return it == makers_.end() ? nullptr : it->second();
}

namespace {

// Depth-first search strictly below `top`: `top` itself is never a match, and the first hit in
// scene order wins when names repeat. With `activeOnly` an inactive object hides its whole
// subtree, so an active child of a hidden panel is not found either.
GameObject* findIn(GameObject& top, const std::string& name, bool activeOnly) {
  GameObject* found = nullptr;
  auto walk = [&](auto& self, GameObject& o) -> void {
    if (found || (activeOnly && !o.activeSelf())) {
      return;
    }
    if (o.name == name) {
      found = &o;
      return;
    }
    for (auto& c : o.children()) {
      self(self, *c);
    }
  };
  for (auto& c : top.children()) {
    walk(walk, *c);
  }
  return found;
}

// The fallback covers an absent key, which callers pass as a null json, and a list of the wrong
// length. A pair holding something other than numbers throws a json exception instead, which
// buildObject reports.
Vec2 readVec2(const json& j, Vec2 fallback) {
  if (!j.is_array() || j.size() != 2) {
    return fallback;
  }
  return {j[0].get<float>(), j[1].get<float>()};
}

// Three components mean an opaque colour; the fourth, when given, is alpha.
Color readColor(const json& j, Color fallback) {
  if (!j.is_array() || (j.size() != 3 && j.size() != 4)) {
    return fallback;
  }
  return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
          j.size() == 4 ? j[3].get<float>() : 1.0f};
}

// Unlike a body type, an unknown word here is no error and centres the text.
TextAlign readAlign(const std::string& s) {
  if (s == "left") {
    return TextAlign::Left;
  }
  if (s == "right") {
    return TextAlign::Right;
  }
  return TextAlign::Center;
}

BodyType readBodyType(const std::string& s, const std::string& where) {
  if (s == "dynamic") {
    return BodyType::Dynamic;
  }
  if (s == "kinematic") {
    return BodyType::Kinematic;
  }
  if (s == "static") {
    return BodyType::Static;
  }
  throw SceneError(where + ": unknown body type \"" + s + "\"");
}

// "top", "bottom right", "left", "centre"...: the point of the parent's rectangle.
bool readAnchorPoint(const std::string& s, Vec2& point) {
  // Starting from the centre lets each word override a single axis: "top" gives (0.5, 1) and
  // "bottom right" gives (1, 0). The order of the words does not matter.
  point = {0.5f, 0.5f};
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t end = s.find(' ', start);
    if (end == std::string::npos) {
      end = s.size();
    }
    const std::string word = s.substr(start, end - start);
    if (word == "top") {
      point.y = 1;
    } else if (word == "bottom") {
      point.y = 0;
    } else if (word == "left") {
      point.x = 0;
    } else if (word == "right") {
      point.x = 1;
    } else if (word != "centre") {
      return false;
    }
    start = end + 1;
  }
  // An empty string has no words to reject in the loop, so it is refused here.
  return !s.empty();
}

// The keys buildObject accepts. A new key must be added here as well as read there, or files that
// use it fail to load; the check makes a misspelt key an error rather than a setting silently
// ignored.
const std::set<std::string> kObjectKeys = {
    "name",     "tag",     "active", "panel",    "pos",        "z",        "rot",    "scale",
    "size",     "offsets", "image",  "text",     "button",     "input",    "scroll", "layout",
    "animator", "audio",   "body",   "collider", "behaviours", "children", "anchor", "modal"};

} // namespace

// Looks below the behaviour's own object first, so each copy of a template binds to its own
// children and not to a namesake elsewhere. Only then does it search the whole live scene,
// inactive objects included. Templates are not searched; those go through templ.
void Binder::object(GameObject*& ref, const std::string& name) {
  ref = findIn(who_.gameObject(), name, false);
  if (!ref) {
    ref = scene_.findAny(name);
  }
  if (!ref) {
    fail(name, "names no object");
  }
}

// Has no fallback to the whole scene: the name must be below `within`. A null `within`, such as an
// earlier reference that failed to bind, is reported as "<nothing>/name" and not dereferenced.
void Binder::objectIn(GameObject*& ref, GameObject* within, const std::string& name) {
  ref = within ? findIn(*within, name, false) : nullptr;
  if (!ref) {
    fail((within ? within->name + "/" : std::string("<nothing>/")) + name, "names no object");
  }
}

void Binder::templ(GameObject*& ref, const std::string& name) {
  ref = scene_.findTemplate(name);
  if (!ref) {
    fail(name, "names no template");
  }
}

// Collects the message instead of throwing, so one load can report every missing reference
// together. The reference itself is left null.
void Binder::fail(const std::string& name, const char* what) {
  errors_.push_back("\"" + name + "\" " + what + " (wanted by " + who_.typeName() + " on \"" +
                    who_.gameObject().name + "\")");
}

Scene::Scene(const BehaviourRegistry& registry)
    : registry_(registry), root_(std::make_unique<GameObject>("<root>")),
      templates_(std::make_unique<GameObject>("<templates>")) {
  root_->attachTo(this, false);
  templates_->attachTo(this, true);
}

Scene::~Scene() = default;

// Without a parent the object goes under the live root. It takes its template flag from the
// parent, so what is created under a template is a template too.
GameObject& Scene::create(const std::string& name, GameObject* parent) {
  GameObject* p = parent ? parent : root_.get();
  auto obj = std::make_unique<GameObject>(name);
  obj->parent_ = p;
  obj->attachTo(this, p->isTemplate());
  p->children_.push_back(std::move(obj));
  GameObject::bumpStructure();
  return *p->children_.back();
}

void Scene::loadDirectory(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".json") {
      files.push_back(entry.path());
    }
  }
  // A folder that cannot be opened makes the loop above run zero times, so the error shows only
  // here.
  if (ec) {
    throw SceneError("cannot read scene folder " + dir.string() + ": " + ec.message());
  }
  // Directory order is unspecified. Sorting fixes the order of top-level objects, which decides
  // both which namesake a search finds first and which object is drawn over another.
  std::sort(files.begin(), files.end());
  for (auto& f : files) {
    std::ifstream in(f);
    json doc;
    try {
      doc = json::parse(in);
    } catch (const json::exception& e) {
      throw SceneError(f.filename().string() + ": " + e.what());
    }
    loadJson(doc, f.filename().string());
  }
  bindAll();
}

// Adds the objects of one document without binding them; bindAll has to follow once everything
// they refer to is loaded. Both lists are optional, and the top-level keys are checked before the
// first object is built.
void Scene::loadJson(const json& doc, const std::string& source) {
  if (!doc.is_object()) {
    throw SceneError(source + ": a scene file holds one object with \"objects\" and \"templates\"");
  }
  for (auto& [key, value] : doc.items()) {
    if (key != "objects" && key != "templates") {
      throw SceneError(source + ": unknown key \"" + key + "\"");
    }
    if (!value.is_array()) {
      throw SceneError(source + ": \"" + key + "\" must be a list");
    }
  }
  auto load = [&](const char* key, GameObject& under, bool isTemplate) {
    if (!doc.contains(key)) {
      return;
    }
    for (auto& j : doc[key]) {
      auto obj = buildObject(j, source, isTemplate);
      obj->parent_ = &under;
      obj->attachTo(this, isTemplate);
      under.children_.push_back(std::move(obj));
      GameObject::bumpStructure();
    }
  };
  load("objects", *root_, false);
  load("templates", *templates_, true);
}

// Builds an object and its subtree, not yet linked to a parent or a scene: the caller attaches the
// finished top. Absent keys keep their defaults. Json type errors are rethrown as SceneError with
// the file and object name, so a bad value deep in a tree is reported against the object that
// holds it.
std::unique_ptr<GameObject> Scene::buildObject(const json& j, const std::string& source,
                                               bool isTemplate) {
  if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) {
    throw SceneError(source + ": every object needs a \"name\"");
  }
  const std::string name = j["name"].get<std::string>();
  const std::string where = source + ": \"" + name + "\"";
  try {
    for (auto& [key, value] : j.items()) {
      if (!kObjectKeys.count(key)) {
        throw SceneError(where + ": unknown key \"" + key + "\"");
      }
    }
    auto obj = std::make_unique<GameObject>(name);
    obj->tag = j.value("tag", "");
    obj->active_ = j.value("active", true);
    obj->panel = j.value("panel", false);
    if (j.contains("modal")) {
      // true, or {"close": "childName"} for one the back key closes.
      const json& m = j["modal"];
      // {"close": "X"} makes the object modal and names its button; plain true makes it modal with
      // no button for the back key.
      obj->modal = m.is_object() || (m.is_boolean() && m.get<bool>());
      if (m.is_object()) {
        obj->closeButton = m.value("close", "");
      } else if (!m.is_boolean()) {
        throw SceneError(where + ": \"modal\" is true, false or {\"close\": NAME}");
      }
    }
    // An absent "pos" becomes a null json here, which readVec2 answers with its fallback. Depth
    // comes from the separate "z" key.
    const Vec2 pos = readVec2(j.value("pos", json()), {});
    obj->position_ = {pos.x, pos.y, j.value("z", 0.0f)};
    obj->rotation_ = j.value("rot", 0.0f);
    const Vec2 scale = readVec2(j.value("scale", json()), {1, 1});
    obj->scale_ = {scale.x, scale.y, 1};
    obj->size = readVec2(j.value("size", json()), {});
    if (j.contains("offsets")) {
      obj->offsetMin = readVec2(j["offsets"].value("min", json()), {});
      obj->offsetMax = readVec2(j["offsets"].value("max", json()), {});
    }
    if (j.contains("image")) {
      auto& w = obj->add<Image>();
      w.picture = j["image"].value("picture", "");
      w.color = readColor(j["image"].value("color", json()), w.color);
    }
    if (j.contains("text")) {
      auto& w = obj->add<Text>();
      const json& t = j["text"];
      w.text = t.value("text", "");
      w.fontSize = t.value("fontSize", w.fontSize);
      w.color = readColor(t.value("color", json()), w.color);
      w.align = readAlign(t.value("align", "center"));
      w.bold = t.value("bold", false);
    }
    if (j.contains("button")) {
      obj->add<Button>().interactable = j["button"].value("interactable", true);
    }
    if (j.contains("input")) {
      auto& w = obj->add<InputField>();
      w.text = j["input"].value("text", "");
      w.placeholder = j["input"].value("placeholder", "");
      w.password = j["input"].value("password", false);
    }
    if (j.contains("scroll")) {
      auto& scroll = obj->add<ScrollRect>();
      scroll.horizontalPosition = j["scroll"].value("horizontal", 0.0f);
      scroll.vertical = j["scroll"].value("vertical", false);
    }
    if (j.contains("layout")) {
      auto& w = obj->add<LayoutGroup>();
      const json& l = j["layout"];
      w.left = l.value("left", 0);
      w.right = l.value("right", 0);
      w.top = l.value("top", 0);
      w.bottom = l.value("bottom", 0);
      w.spacing = l.value("spacing", 0.0f);
      w.vertical = l.value("vertical", true);
    }
    if (j.contains("anchor")) {
      // A named edge or corner ("top", "bottom left", ...), or "fill" for a full-screen panel.
      auto& a = obj->add<Anchor>();
      const std::string edge = j["anchor"].get<std::string>();
      // "fill" is tested first because readAnchorPoint knows only edge words and would reject it.
      a.fill = edge == "fill";
      if (!a.fill && !readAnchorPoint(edge, a.point)) {
        throw SceneError(where + ": unknown anchor \"" + edge + "\"");
      }
    }
    if (j.contains("animator")) {
      obj->add<Animator>();
    }
    if (j.contains("audio")) {
      auto& w = obj->add<AudioSource>();
      w.clip = j["audio"].value("clip", "");
      w.volume = j["audio"].value("volume", 1.0f);
      w.loop = j["audio"].value("loop", false);
    }
    if (j.contains("body")) {
      auto& b = obj->add<RigidBody2D>();
      const json& d = j["body"];
      b.type = readBodyType(d.value("type", "dynamic"), where);
      b.mass = d.value("mass", 1.0f);
      b.gravityScale = d.value("gravityScale", 1.0f);
      b.bullet = d.value("bullet", false);
      b.fixedRotation = d.value("fixedRotation", true);
    }
    if (j.contains("collider")) {
      // A single collider is wrapped in a list of one, so both spellings share the loop and an
      // object can carry several colliders.
      const json& list = j["collider"].is_array() ? j["collider"] : json::array({j["collider"]});
      for (auto& d : list) {
        auto& c = obj->add<Collider2D>();
        const std::string shape = d.value("shape", "box");
        if (shape != "box" && shape != "circle") {
          throw SceneError(where + ": unknown collider shape \"" + shape + "\"");
        }
        c.shape = shape == "circle" ? ColliderShape::Circle : ColliderShape::Box;
        // An absent size stays zero, which tells the collider to use the object's own size.
        c.boxSize = readVec2(d.value("size", json()), {});
        c.radius = d.value("radius", 0.0f);
        c.offset = readVec2(d.value("offset", json()), {});
        c.isTrigger = d.value("trigger", false);
        c.friction = d.value("friction", 0.0f);
        c.restitution = d.value("restitution", 0.0f);
      }
    }
    for (auto& b : j.value("behaviours", json::array())) {
      const std::string type = b.get<std::string>();
      auto behaviour = registry_.make(type);
      if (!behaviour) {
        throw SceneError(where + ": unknown behaviour \"" + type + "\"");
      }
      obj->addComponent(std::move(behaviour));
    }
    // Children keep their file order, which is also drawing and search order.
    for (auto& c : j.value("children", json::array())) {
      auto child = buildObject(c, source, isTemplate);
      child->parent_ = obj.get();
      obj->children_.push_back(std::move(child));
    }
    return obj;
  } catch (const json::exception& e) {
    throw SceneError(where + ": " + e.what());
  }
}

// Lets every behaviour in the subtree bind before it throws, so the message lists all the
// references that failed and not just the first.
void Scene::bindTree(GameObject& top, bool throwOnError) {
  std::vector<std::string> errors;
  top.visit([&](GameObject& o) {
    for (auto& c : o.components()) {
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
        Binder binder(*this, *b);
        b->bind(binder);
        errors.insert(errors.end(), binder.errors().begin(), binder.errors().end());
      }
    }
  });
  if (!errors.empty() && throwOnError) {
    std::string msg = "scene references not found:";
    for (auto& e : errors) {
      msg += "\n  " + e;
    }
    throw SceneError(msg);
  }
}

// The two trees are bound in separate try blocks, so a failure among the live objects does not
// hide those among the templates; both reports are joined into one error.
void Scene::bindAll() {
  std::vector<std::string> errors;
  try {
    bindTree(*root_, true);
  } catch (const SceneError& e) {
    errors.push_back(e.what());
  }
  try {
    bindTree(*templates_, true);
  } catch (const SceneError& e) {
    errors.push_back(e.what());
  }
  if (!errors.empty()) {
    std::string msg;
    for (auto& e : errors) {
      msg += (msg.empty() ? "" : "\n") + e;
    }
    throw SceneError(msg);
  }
}

// Sees only objects that are active along with all their ancestors; findAny also finds hidden
// ones.
GameObject* Scene::find(const std::string& name) const {
  return findIn(*root_, name, true);
}

GameObject* Scene::findAny(const std::string& name) const {
  return findIn(*root_, name, false);
}

GameObject* Scene::findTemplate(const std::string& name) const {
  return findIn(*templates_, name, false);
}

GameObject* Scene::findWithTag(const std::string& tag) const {
  auto all = findAllWithTag(tag);
  return all.empty() ? nullptr : all.front();
}

// Skips inactive and destroyed subtrees. The second test matters because a destroyed object stays
// in the tree until collectDestroyed runs.
std::vector<GameObject*> Scene::findAllWithTag(const std::string& tag) const {
  std::vector<GameObject*> out;
  auto walk = [&](auto& self, GameObject& o) -> void {
    if (!o.activeSelf() || o.destroyed()) {
      return;
    }
    if (o.tag == tag) {
      out.push_back(&o);
    }
    for (auto& c : o.children()) {
      self(self, *c);
    }
  };
  for (auto& c : root_->children()) {
    walk(walk, *c);
  }
  return out;
}

GameObject* Scene::topModal() const {
  GameObject* top = nullptr;
  auto walk = [&](auto& self, GameObject& o) -> void {
    if (!o.activeSelf() || o.destroyed()) {
      return;
    }
    if (o.modal) {
      // Later in the walk means drawn later, so the last modal object met is the frontmost; a
      // modal inside another replaces its ancestor.
      top = &o;
    }
    for (auto& c : o.children()) {
      self(self, *c);
    }
  };
  walk(walk, *root_);
  return top;
}

// Tells which modal object keeps input from `o`, or nullptr when nothing does. With modal A,
// button B and modal C as siblings in that order, B is blocked by C, while C and its children are
// not. An `o` that is hidden or destroyed counts as blocked whenever a modal object is shown.
GameObject* Scene::modalOver(const GameObject& o) const {
  // In drawing order, what comes at or after the top modal object is inside it or over it.
  GameObject* top = nullptr;
  bool oAfterTop = false;
  bool oShown = false;
  auto walk = [&](auto& self, GameObject& each) -> void {
    if (!each.activeSelf() || each.destroyed()) {
      return;
    }
    if (each.modal) {
      top = &each;
      // A newer top modal cancels the earlier answer: `o` was met before it and so lies beneath
      // it. This runs before the comparison with `o`, so the top modal does not block itself.
      oAfterTop = false;
    }
    if (&each == &o) {
      oShown = true;
      oAfterTop = top != nullptr;
    }
    for (auto& c : each.children()) {
      self(self, *c);
    }
  };
  walk(walk, *root_);
  if (!top || (oShown && oAfterTop)) {
    return nullptr;
  }
  return top;
}

// True means a modal object was showing, even if nothing was pressed, so the caller can tell that
// the back key is used up. A hidden or non-interactable close button is not pressed.
bool Scene::closeTopModal() {
  GameObject* top = topModal();
  if (!top) {
    return false;
  }
  if (top->closeButton.empty()) {
    return true;
  }
  GameObject* close = findIn(*top, top->closeButton, true);
  if (auto* b = close ? close->get<Button>() : nullptr; b && b->interactable) {
    b->click();
  }
  return true;
}

// Copies the subtree without parent, scene or bound references; instantiate supplies those. The
// destroyed mark is not carried over. A component whose clone() gives null is left out. A new
// GameObject field that copies should keep must be added here.
std::unique_ptr<GameObject> Scene::copyTree(const GameObject& original) {
  auto obj = std::make_unique<GameObject>(original.name);
  obj->tag = original.tag;
  obj->panel = original.panel;
  obj->modal = original.modal;
  obj->closeButton = original.closeButton;
  obj->active_ = original.active_;
  obj->position_ = original.position_;
  obj->rotation_ = original.rotation_;
  obj->scale_ = original.scale_;
  obj->size = original.size;
  obj->offsetMin = original.offsetMin;
  obj->offsetMax = original.offsetMax;
  for (auto& c : original.components()) {
    if (auto copy = c->clone()) {
      obj->addComponent(std::move(copy));
    }
  }
  for (auto& c : original.children()) {
    auto child = copyTree(*c);
    child->parent_ = obj.get();
    obj->children_.push_back(std::move(child));
  }
  return obj;
}

GameObject& Scene::instantiate(const GameObject& original, GameObject* parent) {
  GameObject* p = parent ? parent : root_.get();
  // The copy is complete before it is linked, so copying an object into its own subtree does not
  // recurse into the copy.
  auto obj = copyTree(original);
  obj->parent_ = p;
  obj->attachTo(this, p->isTemplate());
  // Only the top is forced active, so an inactive original gives a visible copy; its children keep
  // their own state.
  obj->active_ = true;
  GameObject& ref = *obj;
  p->children_.push_back(std::move(obj));
  GameObject::bumpStructure();
  ref.bumpTransform();
  // Binding comes after linking, so behaviours bind while their object already has its parent and
  // scene.
  bindTree(ref, true);
  return ref;
}

GameObject& Scene::instantiate(const GameObject& original, GameObject* parent, Vec3 position,
                               float rotation) {
  // The copy is linked and bound before it is placed: the setters take world values and need the
  // parent to convert them. A bind() therefore still sees the original's local transform.
  GameObject& obj = instantiate(original, parent);
  obj.setPosition(position);
  obj.setRotation(rotation);
  return obj;
}

// Marks the whole subtree at once but frees nothing, so pointers to it stay valid until
// collectDestroyed. Null, the two roots and objects already marked are ignored.
void Scene::destroy(GameObject* obj) {
  if (!obj || obj->destroyed_ || obj == root_.get() || obj == templates_.get()) {
    return;
  }
  obj->visit([](GameObject& o) { o.destroyed_ = true; });
  doomed_.push_back(obj);
}

void Scene::collectDestroyed(const std::function<void(GameObject&)>& beforeFree) {
  // An onDestroy or `beforeFree` may destroy further objects; they land in the emptied queue and
  // are handled in the next round.
  while (!doomed_.empty()) {
    auto batch = std::move(doomed_);
    doomed_.clear();
    // A doomed object inside another doomed subtree goes with its ancestor.
    std::vector<GameObject*> tops;
    // Destroying a child and then its parent queues both. Only the parent is kept, since erasing
    // it frees the child too and the child's pointer would then dangle.
    for (GameObject* o : batch) {
      bool nested = false;
      for (GameObject* p = o->parent_; p; p = p->parent_) {
        if (std::find(batch.begin(), batch.end(), p) != batch.end()) {
          nested = true;
          break;
        }
      }
      if (!nested && std::find(tops.begin(), tops.end(), o) == tops.end()) {
        tops.push_back(o);
      }
    }
    for (GameObject* o : tops) {
      // Callbacks run from the top down while the subtree is still whole and linked. Behaviours
      // that never started get no onDestroy, but `beforeFree` runs for every object, after its own
      // behaviours.
      o->visit([&](GameObject& d) {
        for (auto& c : d.components()) {
          if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->started()) {
            b->onDestroy();
          }
        }
        beforeFree(d);
      });
      auto& sibs = o->parent_->children_;
      // The position is looked up after the callbacks, since they may have changed the parent's
      // list of children.
      auto it = std::find_if(sibs.begin(), sibs.end(), [&](auto& p) { return p.get() == o; });
      if (it != sibs.end()) {
        sibs.erase(it);
        GameObject::bumpStructure();
      }
    }
  }
}

// Lists the behaviours of the live tree in scene order, including those on inactive objects and on
// destroyed ones not yet freed, so callers must check. The list is returned by value: a caller can
// loop over it while objects are added, but its pointers do not outlive collectDestroyed.
std::vector<Behaviour*> Scene::behaviours() {
  // The flag forces the first build, when the stored version could match by chance.
  if (behavioursVersion_ != GameObject::structureVersion() || !behavioursKnown_) {
    behaviours_.clear();
    root_->visit([&](GameObject& o) {
      for (auto& c : o.components()) {
        if (auto* b = c->asBehaviour()) {
          behaviours_.push_back(b);
        }
      }
    });
    behavioursVersion_ = GameObject::structureVersion();
    behavioursKnown_ = true;
  }
  return behaviours_;
}

} // namespace zv
