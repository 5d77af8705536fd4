#pragma once

// The options of the zolvane executable and their usage text.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zv::app {

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  std::uint64_t seed = 0;
  bool seedGiven = false;
  int width = 720;
  int height = 1280;
  std::filesystem::path dataDir;
  std::filesystem::path script;
  int autoplay = 0;
  std::string server;
  // What `zolvane-server --data DIR config` printed for that server: its keys.
  std::filesystem::path serverConfig;
};

// Reads the command line; on a bad argument returns nullopt with `error` set.
std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error);

const char* usage();

} // namespace zv::app
