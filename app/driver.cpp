// The scripted driver: reads a play script line by line, taps, waits and checks the dump.

#include "app/driver.h"

#include "platform/engine/log.h"
#include "platform/engine/widgets.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>
#include <thread>

namespace zv::app {
namespace {

// Splits on any run of white space. Blank text gives an empty vector, which is how run() knows a
// blank or comment-only line.
std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) {
    out.push_back(w);
  }
  return out;
}

// The text after the first `count` words, with its own spacing kept.
std::string after(const std::string& text, std::size_t count) {
  // Each pass skips blanks and then one word. When the text ends with that word, find_first_of
  // gives npos and nothing can follow. With count 2, "type Name a  b" gives "a  b", both inner
  // spaces kept.
  std::size_t i = 0;
  for (std::size_t w = 0; w < count; ++w) {
    i = text.find_first_not_of(" \t", i);
    i = text.find_first_of(" \t", i);
    if (i == std::string::npos) {
      return {};
    }
  }
  i = text.find_first_not_of(" \t", i);
  if (i == std::string::npos) {
    return {};
  }
  std::string s = text.substr(i);
  // Also drops the carriage return of a script with Windows line ends. If nothing else is left,
  // find_last_not_of gives npos, npos + 1 wraps to 0 and the whole string is erased.
  s.erase(s.find_last_not_of(" \t\r") + 1);
  return s;
}

// The whole word must be the number: for "1.5x" from_chars stops at the x, so p differs from end.
// It would accept "inf" and "nan", which isfinite turns down.
bool toNumber(const std::string& s, double& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out);
}

// How many words each verb takes, how many more it may take, and whether free text follows.
struct Shape {
  std::size_t words;
  bool text;
  const char* usage;
  // Only checked for verbs without free text. It stands last so that the table rows that don't
  // need it can leave it out.
  std::size_t optional = 0;
};

// The one table of verbs. parse() checks the argument count against it, and execute() indexes args
// on the strength of that check, so a new verb needs a row here and a branch there. Two-word verbs
// are keyed with a single space.
const std::map<std::string, Shape>& shapes() {
  static const std::map<std::string, Shape> s = {
      {"wait", {1, false, "wait SECONDS"}},
      {"frames", {1, false, "frames N"}},
      {"tap", {2, false, "tap X Y"}},
      {"touch down", {2, false, "touch down X Y"}},
      {"touch up", {0, false, "touch up"}},
      {"click", {1, false, "click NAME[#N]"}},
      {"type", {1, true, "type NAME TEXT..."}},
      {"key back", {0, false, "key back"}},
      {"focus lost", {0, false, "focus lost"}},
      {"focus gained", {0, false, "focus gained"}},
      {"expect text", {1, true, "expect text NAME TEXT..."}},
      {"expect active", {1, false, "expect active NAME"}},
      {"expect hidden", {1, false, "expect hidden NAME"}},
      {"screenshot", {1, false, "screenshot FILE"}},
      {"dump", {0, false, "dump"}},
      {"settle", {0, false, "settle [SECONDS]", 1}},
      {"clock", {1, false, "clock ISO8601|now"}},
  };
  return s;
}

// The shown objects in scene order, as the drawing walks them.
template <class F> void visitShown(GameObject& root, F&& f) {
  // A lambda has no name for itself inside its body, so walk takes itself as its first parameter
  // in order to recurse.
  auto walk = [&](auto& self, GameObject& o) -> void {
    if (!o.activeSelf() || o.destroyed()) {
      return;
    }
    // A false from f skips only what lies below this object. Its siblings are still visited, so a
    // caller that is done must ignore the later calls itself.
    if (!f(o)) {
      return; // not into this subtree
    }
    for (std::size_t i = 0; i < o.children().size(); ++i) {
      self(self, *o.children()[i]);
    }
  };
  // Starts at the children: the root is neither passed to f nor tested for being active.
  for (std::size_t i = 0; i < root.children().size(); ++i) {
    walk(walk, *root.children()[i]);
  }
}

// Whether `point` (scene pixels) lies on the object's rectangle.
bool holds(const GameObject& o, Vec2 point) {
  // The rectangle is centred on the object's origin and each edge is moved by its offset. Width
  // 100 with offsets -10 and 20 runs from -60 to 70.
  const float left = -o.size.x / 2 + o.offsetMin.x;
  const float right = o.size.x / 2 + o.offsetMax.x;
  const float bottom = -o.size.y / 2 + o.offsetMin.y;
  const float top = o.size.y / 2 + o.offsetMax.y;
  const Vec2 p = o.inverseTransformPoint(point);
  // Points on an edge count as inside. A rectangle that the offsets have shrunk to nothing, or
  // turned inside out, holds no point.
  return left < right && bottom < top && p.x >= left && p.x <= right && p.y >= bottom && p.y <= top;
}

// An object counts as within itself, since the climb starts at o and not at its parent.
bool within(const GameObject& o, const GameObject* ancestor) {
  for (const GameObject* a = &o; a; a = a->parent()) {
    if (a == ancestor) {
      return true;
    }
  }
  return false;
}

// The frontmost panel a tap on the middle of `target` would land on instead: one drawn after
// it, not holding it, with a picture, button or text input of its own over that point.
GameObject* coveringPanel(GameObject& root, GameObject& target) {
  // The middle of the same rectangle that holds() tests. The half sizes cancel out, so only the
  // offsets remain: -10 and 20 put it at 5.
  const Vec2 middle = target.transformPoint({(target.offsetMin.x + target.offsetMax.x) / 2,
                                             (target.offsetMin.y + target.offsetMax.y) / 2});
  GameObject* cover = nullptr;
  bool after = false;
  visitShown(root, [&](GameObject& o) {
    if (&o == &target) {
      after = true;
      return false; // its own label and picture do not cover it
    }
    if (after && (o.get<Image>() || o.get<Button>() || o.get<InputField>()) && holds(o, middle)) {
      GameObject* panel = &o;
      // Climbs to the nearest object marked as a panel, which may be the hit object itself.
      // Without one there is no panel to report, and the hit is ignored.
      while (panel && !panel->panel) {
        panel = panel->parent();
      }
      // A panel that contains the target is its own background, so a sibling drawn over the target
      // inside it doesn't count as cover.
      if (panel && !within(target, panel)) {
        // Later hits overwrite earlier ones. The walk follows the drawing order, so the last one
        // kept is the frontmost.
        cover = panel;
      }
    }
    return true;
  });
  return cover;
}

// A Text wins over an InputField on the same object. The empty result for an object with neither
// looks like an empty text, so "expect text" rules that case out before it calls this.
std::string shown(const GameObject& obj) {
  if (auto* t = obj.get<Text>()) {
    return t->text;
  }
  if (auto* f = obj.get<InputField>()) {
    return f->text;
  }
  return {};
}

} // namespace

nlohmann::json dump(Engine& engine) {
  nlohmann::json active = nlohmann::json::array();
  nlohmann::json texts = nlohmann::json::array();
  engine.scene().root().visit([&](GameObject& o) {
    if (&o == &engine.scene().root() || !o.activeInHierarchy()) {
      return;
    }
    // Panels are listed by name alone, so two open panels of one name appear twice. What an
    // InputField holds is not listed under texts.
    if (o.panel) {
      active.push_back(o.name);
    }
    if (auto* t = o.get<Text>()) {
      texts.push_back({{"name", o.name}, {"text", t->text}});
    }
  });
  return {{"time", engine.time()},
          {"active", std::move(active)},
          {"texts", std::move(texts)},
          {"state", engine.state().snapshot()}};
}

// The engine and both streams are kept by reference and must outlive the driver. Dumps go to out,
// and script errors go to err with the script's name and line.
ScriptDriver::ScriptDriver(Engine& engine, Host host, std::ostream& out, std::ostream& err)
    : engine_(engine), host_(std::move(host)), out_(out), err_(err) {}

// The text must hold at least one word, because w[0] is read unchecked; run() drops blank lines
// before it calls this.
bool ScriptDriver::parse(const std::string& text, int line, Command& out, std::string& error) {
  const auto w = words(text);
  out = Command{};
  out.line = line;
  std::size_t verbWords = 1;
  out.verb = w[0];
  // The two-word verb is tried first: "touch down 5 6" becomes the verb "touch down" with the
  // arguments 5 and 6. If the pair is not in the table, the first word stands alone as the verb.
  if (w.size() >= 2 && shapes().count(w[0] + " " + w[1])) {
    out.verb = w[0] + " " + w[1];
    verbWords = 2;
  }
  auto it = shapes().find(out.verb);
  if (it == shapes().end()) {
    error = "unknown command \"" + w[0] + "\"";
    return false;
  }
  const Shape& shape = it->second;
  out.args.assign(w.begin() + std::ptrdiff_t(verbWords), w.end());
  // Free text may be missing: "expect text NAME" passes with an empty rest and so checks for an
  // empty text. Of the other verbs only settle may vary, between zero and one argument.
  if (out.args.size() < shape.words ||
      (!shape.text && out.args.size() > shape.words + shape.optional)) {
    error = std::string("expected \"") + shape.usage + "\"";
    return false;
  }
  if (shape.text) {
    // Cut from the raw line, since the split words have lost their spacing. For "expect text Score
    // 1  2" it skips 2 + 1 words and keeps "1  2".
    out.rest = after(text, verbWords + shape.words);
    out.args.resize(shape.words);
  }
  if (out.verb == "wait" || out.verb == "frames") {
    // Zero is allowed for both verbs. Frames must also be whole: "3" equals its floor, "2.5" does
    // not.
    if (!toNumber(out.args[0], out.number) || out.number < 0 ||
        (out.verb == "frames" && out.number != std::floor(out.number))) {
      error = "\"" + out.args[0] + "\" is not a " +
              (out.verb == "wait" ? "number of seconds" : "number of frames");
      return false;
    }
  }
  if (out.verb == "settle") {
    out.number = kSettleSeconds;
    if (!out.args.empty() && (!toNumber(out.args[0], out.number) || out.number < 0)) {
      error = "\"" + out.args[0] + "\" is not a number of seconds";
      return false;
    }
  }
  if (out.verb == "clock" && out.args[0] != "now") {
    // For "now" this is skipped and at stays empty, which execute() takes as going back to the
    // real clock.
    out.at = parseIsoTime(out.args[0]);
    if (!out.at) {
      error = "\"" + out.args[0] +
              "\" is not a UTC time from 1970 to 2199 like 2028-03-01T00:00:30Z, nor \"now\"";
      return false;
    }
  }
  if (out.verb == "click") {
    if (auto hash = out.args[0].find('#'); hash != std::string::npos) {
      const std::string n = out.args[0].substr(hash + 1);
      auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), out.index);
      // Splits at the first '#': "Play#2" becomes the name "Play" and index 2. An index below 1 is
      // refused because 0 stands for a plain name.
      if (hash == 0 || ec != std::errc() || p != n.data() + n.size() || out.index < 1) {
        error = "\"" + out.args[0] + "\" is not NAME or NAME#N with N from 1";
        return false;
      }
      // Done only after the checks, so that the error message quotes the word as it was written.
      out.args[0].erase(hash);
    }
  }
  if (out.verb == "tap" || out.verb == "touch down") {
    double x = 0;
    double y = 0;
    if (!toNumber(out.args[0], x) || !toNumber(out.args[1], y)) {
      error = "\"" + out.args[0] + " " + out.args[1] + "\" is not a screen position";
      return false;
    }
    out.point = {float(x), float(y)};
  }
  return true;
}

// Nothing runs until the whole script has parsed, so a mistake on the last line can't leave a
// script half played.
int ScriptDriver::run(std::istream& script, const std::string& name) {
  std::vector<Command> commands;
  std::string text;
  for (int line = 1; std::getline(script, text); ++line) {
    // A '#' opening a word starts a comment; inside a word it is part of it (NAME#N).
    for (std::size_t hash = text.find('#'); hash != std::string::npos;
         hash = text.find('#', hash + 1)) {
      // This comes before parsing, so free text is cut too: in "type Name a #b" only "a" is typed.
      if (hash == 0 || text[hash - 1] == ' ' || text[hash - 1] == '\t') {
        text.erase(hash);
        break;
      }
    }
    if (words(text).empty()) {
      continue;
    }
    Command c;
    std::string error;
    if (!parse(text, line, c, error)) {
      err_ << name << ":" << line << ": " << error << "\n";
      return kBadScript;
    }
    commands.push_back(std::move(c));
  }
  // The scene starts on the first frame; a script sees it started, at time 0.
  if (engine_.frameCount() == 0) {
    host_.frame();
  }
  for (const Command& c : commands) {
    // A quit skips the remaining commands and still returns 0; only a failing step gives kFailed.
    if (engine_.quitRequested()) {
      break;
    }
    const std::string failure = execute(c);
    if (!failure.empty()) {
      err_ << name << ":" << c.line << ": " << failure << "\n";
      return kFailed;
    }
  }
  return 0;
}

// Tells a hidden object from a name that doesn't exist, so that the message points at the real
// cause. error is written only when the result is null.
GameObject* ScriptDriver::activeObject(const std::string& name, std::string& error) const {
  if (GameObject* o = engine_.scene().find(name)) {
    return o;
  }
  error = engine_.scene().findAny(name) ? "\"" + name + "\" is hidden"
                                        : "no object is named \"" + name + "\"";
  return nullptr;
}

std::string ScriptDriver::execute(const Command& c) {
  Input& in = engine_.input();
  std::string error;
  if (c.verb == "wait") {
    host_.wait(c.number);
  } else if (c.verb == "frames") {
    for (int i = 0; i < int(c.number) && !engine_.quitRequested(); ++i) {
      host_.frame();
    }
  } else if (c.verb == "tap") {
    // Press and release get a frame each, so the game sees the touch held before it ends.
    in.touchDown(c.point);
    host_.frame();
    in.touchUp();
    host_.frame();
  } else if (c.verb == "touch down") {
    // The touch stays down over the following commands until "touch up", which lets a script hold
    // it through a wait.
    in.touchDown(c.point);
    host_.frame();
  } else if (c.verb == "touch up") {
    in.touchUp();
    host_.frame();
  } else if (c.verb == "click") {
    return click(c);
  } else if (c.verb == "type") {
    GameObject* o = activeObject(c.args[0], error);
    if (!o) {
      return "cannot type: " + error;
    }
    auto* f = o->get<InputField>();
    if (!f) {
      return "cannot type: \"" + c.args[0] + "\" is not a text input";
    }
    f->setText(c.rest);
    host_.frame();
  } else if (c.verb == "key back") {
    in.pressBack();
    host_.frame();
  } else if (c.verb == "focus lost" || c.verb == "focus gained") {
    engine_.setFocus(c.verb == "focus gained");
    host_.frame();
  } else if (c.verb == "expect text") {
    GameObject* o = activeObject(c.args[0], error);
    if (!o) {
      return "expected \"" + c.args[0] + "\" to read \"" + c.rest + "\", but " + error;
    }
    if (!o->get<Text>() && !o->get<InputField>()) {
      return "expected \"" + c.args[0] + "\" to read \"" + c.rest + "\", but it shows no text";
    }
    if (shown(*o) != c.rest) {
      return "expected \"" + c.args[0] + "\" to read \"" + c.rest + "\", found \"" + shown(*o) +
             "\"";
    }
  } else if (c.verb == "expect active") {
    if (!activeObject(c.args[0], error)) {
      return "expected \"" + c.args[0] + "\" to show, but " + error;
    }
  } else if (c.verb == "expect hidden") {
    // A name that no object has is a failure, otherwise a misspelt name would pass as hidden. With
    // several objects of one name, a single shown one fails the check.
    GameObject* any = engine_.scene().findAny(c.args[0]);
    if (!any) {
      return "expected \"" + c.args[0] + "\" to be hidden, but no object has that name";
    }
    if (engine_.scene().find(c.args[0])) {
      return "expected \"" + c.args[0] + "\" to be hidden, but it shows";
    }
  } else if (c.verb == "screenshot") {
    Renderer* r = engine_.renderer();
    if (!r) {
      return "cannot take a screenshot: nothing draws in this run";
    }
    // Draws the present state without running a frame, so the picture doesn't move the game on.
    r->render();
    if (!r->capture(c.args[0])) {
      return "cannot write the screenshot \"" + c.args[0] + "\"";
    }
  } else if (c.verb == "dump") {
    out_ << dump(engine_).dump() << std::endl;
  } else if (c.verb == "settle") {
    return settle(c.number);
  } else if (c.verb == "clock") {
    // The game's clock and the server's change in one step, so that times compared between them
    // agree.
    if (c.at) {
      engine_.wallClock().set(*c.at);
    } else {
      engine_.wallClock().reset();
    }
    if (host_.serverClock) {
      host_.serverClock(c.at);
    }
    logInfo("clock: the game's wall clock reads " + formatIsoTime(engine_.wallClock().now()));
  }
  return {};
}

// Presses the button directly instead of sending a touch, so it first refuses what a tap could not
// reach: a hidden, disabled or covered button.
std::string ScriptDriver::click(const Command& c) {
  std::string error;
  const std::string& name = c.args[0];
  GameObject* o = nullptr;
  if (c.index == 0) {
    o = activeObject(name, error);
  } else {
    int seen = 0;
    visitShown(engine_.scene().root(), [&](GameObject& each) {
      // seen rises only on a matching name, and the count stops at the wanted object. The !o test
      // is needed because siblings are still visited after the match.
      if (!o && each.name == name && ++seen == c.index) {
        o = &each;
      }
      return !o;
    });
    if (!o) {
      // Separates three cases: the name shows nowhere but exists, it doesn't exist, or fewer
      // objects show than the index asks for.
      error = seen == 0 ? (engine_.scene().findAny(name) ? "\"" + name + "\" is hidden"
                                                         : "no object is named \"" + name + "\"")
                        : "only " + std::to_string(seen) + " shown object" +
                              (seen == 1 ? " is" : "s are") + " named \"" + name + "\"";
    }
  }
  if (!o) {
    return "cannot click: " + error;
  }
  const std::string label = c.index ? name + "#" + std::to_string(c.index) : name;
  auto* b = o->get<Button>();
  if (!b) {
    return "cannot click: \"" + label + "\" is not a button";
  }
  if (!b->interactable) {
    return "cannot click: \"" + label + "\" is not interactable";
  }
  if (GameObject* panel = engine_.scene().modalOver(*o)) {
    return "cannot click: \"" + label + "\" is covered by " + panel->name;
  }
  if (GameObject* panel = coveringPanel(engine_.scene().root(), *o)) {
    return "cannot click: \"" + label + "\" is covered by " + panel->name;
  }
  b->click();
  host_.frame();
  return {};
}

// The limit is in real time, since requests finish on their own schedule and not on the game's
// clock.
std::string ScriptDriver::settle(double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto frameTime = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(Engine::kHeadlessFrame));
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
  // A call the last step put off to the next frame (a panel that loads on opening) starts its
  // request there: let it before the first look.
  host_.frame();
  bool idleOnce = false;
  while (!engine_.quitRequested()) {
    // Requests first: one that ends between the two looks has already posted its completion.
    const auto requests = host_.inFlight ? host_.inFlight() : std::vector<std::string>();
    const std::size_t queued = engine_.mainQueue().pending();
    // Idle across one whole frame: what a tick acted on last frame (rows it placed, a panel it
    // opened) has started too.
    if (requests.empty() && queued == 0) {
      if (idleOnce) {
        return {};
      }
      idleOnce = true;
    } else {
      idleOnce = false;
    }
    // Checked after the first look, so "settle 0" still succeeds when nothing is pending. At the
    // limit a single idle look is enough.
    if (Clock::now() >= until) {
      if (requests.empty() && queued == 0) {
        return {};
      }
      // Requests are named first; the queue is reported only when none is in flight.
      if (requests.empty()) {
        return "settle: " + std::to_string(queued) + " task" + (queued == 1 ? "" : "s") +
               " still waiting on the main-thread queue";
      }
      std::string names;
      for (const auto& r : requests) {
        names += (names.empty() ? "" : ", ") + r;
      }
      return "settle: " + std::to_string(requests.size()) + " request" +
             (requests.size() == 1 ? "" : "s") + " still in flight: " + names;
    }
    // The scene goes on at its own pace meanwhile, so continuations run as they arrive.
    const auto next = Clock::now() + frameTime;
    host_.frame();
    // Keeps the frames at real-time pace instead of spinning. After a frame that ran longer than
    // frameTime it returns at once.
    std::this_thread::sleep_until(next);
  }
  return {};
}

} // namespace zv::app
