#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zv::e2e {

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the game with `args`, extra environment `env` ("NAME=value"), and
// collects its exit code and both output streams.
RunResult runGame(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// Runs a shell command line; its exit code and what it printed on both streams.
std::pair<int, std::string> runCommand(const std::string& command);

// The first lines of a script that waits out the game's start-up against its server: the
// connection check comes at 3 s; settle then follows the location look-up, the service check,
// the read of the server's settings and sign-in's 2.5 s wait for an account that a fresh run
// does not have, which hides the loading panel again.
inline constexpr const char* kStartUp = "wait 4\nsettle\n";

// A fresh folder under the temporary folder, removed by the caller.
std::filesystem::path freshDir(const std::string& name);

} // namespace zv::e2e
