#pragma once

// The scripted/headless driver of the game: the commands a play script may give.

#include "platform/engine/engine.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zv::app {

// What the driver's `dump` prints: the clock, the open panels, every shown
// text and the fields the behaviours registered.
nlohmann::json dump(Engine& engine);

// One command of a test script.
struct Command {
  int line = 0;
  std::string verb;
  std::vector<std::string> args;
  // Everything after the fixed arguments, spaces kept (texts).
  std::string rest;
  double number = 0;
  Vec2 point;
  // `click NAME#N`: the N-th shown object of that name, 1-based; 0 for a plain name.
  int index = 0;
  // `clock`: the time to set, none for `clock now`.
  std::optional<WallClock::TimePoint> at;
};

// Runs test scripts: one command a line, '#' starts a comment.
class ScriptDriver {
public:
  // How the host runs one frame, and lets game time pass; what of its services the driver
  // reaches.
  struct Host {
    std::function<void()> frame;
    std::function<void(double seconds)> wait;
    // The service requests in flight, oldest first; none when empty.
    std::function<std::vector<std::string>()> inFlight = {};
    // Puts the server on the game's new time, or back on the machine's (nullopt); nothing when
    // empty.
    std::function<void(std::optional<WallClock::TimePoint>)> serverClock = {};
  };
  static constexpr int kFailed = 1;
  static constexpr int kBadScript = 2;
  // How long `settle` waits when the script gives no limit.
  static constexpr double kSettleSeconds = 10;

  ScriptDriver(Engine& engine, Host host, std::ostream& out, std::ostream& err);

  // Checks every line first, then runs them. Returns 0, kFailed when a check
  // or a step fails, kBadScript when a line cannot be understood.
  int run(std::istream& script, const std::string& name);

  // Parses one non-empty line; false with `error` set when it is bad.
  static bool parse(const std::string& text, int line, Command& out, std::string& error);

private:
  // Returns an empty string on success, else what went wrong.
  std::string execute(const Command& c);
  std::string settle(double seconds);
  std::string click(const Command& c);
  GameObject* activeObject(const std::string& name, std::string& error) const;

  Engine& engine_;
  Host host_;
  std::ostream& out_;
  std::ostream& err_;
};

} // namespace zv::app
