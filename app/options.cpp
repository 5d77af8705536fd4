// Command-line parsing of the zolvane executable.

#include "app/options.h"

#include <charconv>
#include <string_view>

namespace zv::app {
namespace {

// Succeeds only if the whole text is one number that fits T. "12a" fails because parsing stops at
// the "a", and empty text, a leading space or a plus sign fail too. `out` may already hold the 12
// when false is returned.
template <class T> bool toInt(std::string_view s, T& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

} // namespace

const char* usage() {
  return "Usage: zolvane [options]\n"
         "  --help              show this help\n"
         "  --version           show the version\n"
         "  --headless          no window: a simulated clock, driven by --script or --autoplay\n"
         "  --script FILE       run a test script (window or headless)\n"
         "  --autoplay N        headless: a bot plays N games and reports each\n"
         "  --seed N            seed of the random source\n"
         "  --size WxH          window and scene size in pixels (default 720x1280)\n"
         "  --data-dir DIR      where settings and the embedded server's data live\n"
         "  --server URL        use a separate zolvane-server instead of the embedded one\n"
         "  --server-config F   that server's settings, as `zolvane-server --data DIR config`\n"
         "                      prints them\n";
}

// Reads all arguments first and checks combinations afterwards, so the order of options does not
// matter. A repeated option keeps its last value, and `error` is written only on the paths that
// return nullopt.
std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument as it stands, even one starting with dashes, and moves `i` past it
    // so the loop does not read it again as an option.
    auto value = [&](std::string_view& out) {
      if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string_view v;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--seed") {
      if (!value(v)) {
        return std::nullopt;
      }
      if (!toInt(v, o.seed)) {
        error = "--seed needs a whole number, not \"" + std::string(v) + "\"";
        return std::nullopt;
      }
      // Lets the caller tell `--seed 0` from no seed at all, as both leave the value 0.
      o.seedGiven = true;
    } else if (arg == "--size") {
      if (!value(v)) {
        return std::nullopt;
      }
      // For "720x1280" the x is at 3, giving "720" and "1280". "720x1280x2" is refused, since
      // toInt will not accept "1280x2" as a number.
      const auto x = v.find('x');
      if (x == std::string_view::npos || !toInt(v.substr(0, x), o.width) ||
          !toInt(v.substr(x + 1), o.height) || o.width < 64 || o.height < 64 || o.width > 8192 ||
          o.height > 8192) {
        error = "--size needs WIDTHxHEIGHT between 64 and 8192, not \"" + std::string(v) + "\"";
        return std::nullopt;
      }
    } else if (arg == "--data-dir") {
      if (!value(v)) {
        return std::nullopt;
      }
      o.dataDir = std::string(v);
    } else if (arg == "--script") {
      if (!value(v)) {
        return std::nullopt;
      }
      o.script = std::string(v);
    } else if (arg == "--autoplay") {
      if (!value(v)) {
        return std::nullopt;
      }
      // Zero is refused because 0 in this field means that no bot was asked for.
      if (!toInt(v, o.autoplay) || o.autoplay < 1) {
        error = "--autoplay needs a number of games, not \"" + std::string(v) + "\"";
        return std::nullopt;
      }
    } else if (arg == "--server") {
      if (!value(v)) {
        return std::nullopt;
      }
      o.server = std::string(v);
    } else if (arg == "--server-config") {
      if (!value(v)) {
        return std::nullopt;
      }
      o.serverConfig = std::string(v);
    } else {
      error = "unknown option \"" + std::string(arg) + "\"";
      return std::nullopt;
    }
  }
  if (o.autoplay && !o.headless) {
    error = "--autoplay runs headless: add --headless";
    return std::nullopt;
  }
  if (o.autoplay && !o.script.empty()) {
    error = "--autoplay and --script cannot run together";
    return std::nullopt;
  }
  if (!o.serverConfig.empty() && o.server.empty()) {
    error = "--server-config goes with --server URL";
    return std::nullopt;
  }
  // Headless has no window to close, so something must end the run. Help and version are let
  // through because main answers them and returns before any game starts.
  if (o.headless && !o.autoplay && o.script.empty() && !o.help && !o.version) {
    error = "--headless needs --script FILE or --autoplay N";
    return std::nullopt;
  }
  return o;
}

} // namespace zv::app
