#pragma once

#include <filesystem>
#include <string>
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

// A fresh folder under the temporary folder, removed by the caller.
std::filesystem::path freshDir(const std::string& name);

} // namespace zv::e2e
