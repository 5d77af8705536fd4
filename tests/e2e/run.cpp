/*
 * Starts the game and shell commands as child processes and waits for each to end, handing back
 * its exit code and what it printed. A game run gets a fresh temporary folder from the same helper
 * that callers use, sends both output streams to files there, and reads them back before the
 * folder goes.
 */
#include "run.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace zv::e2e {
namespace {

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace

std::filesystem::path freshDir(const std::string& name) {
  static std::atomic<int> counter{0};
  // The process id separates test programs running at once and the counter separates calls within
  // one, as in zv-e2e-4321-0-run. A later process can be given an old id, so leftovers under the
  // name are cleared first.
  auto dir = std::filesystem::temp_directory_path() /
             ("zv-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::pair<int, std::string> runCommand(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) {
    return {-1, ""};
  }
  char buf[4096];
  std::size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
    out.append(buf, n);
  }
  const int status = pclose(p);
  // A shell ended by a signal has no exit code and gives -1, as a failed popen does.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

RunResult runGame(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  const auto dir = freshDir("run");
  const auto outFile = dir / "out";
  const auto errFile = dir / "err";

  std::vector<std::string> argv = {ZOLVANE_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  // These pointers lead into the strings of argv, so argv must not grow or change until the spawn
  // is done. The closing null marks the end of the list.
  std::vector<char*> cargv;
  for (auto& a : argv) {
    cargv.push_back(a.data());
  }
  cargv.push_back(nullptr);

  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    envs.emplace_back(*e);
  }
  envs.insert(envs.end(), env.begin(), env.end());
  std::vector<char*> cenv;
  for (auto& e : envs) {
    cenv.push_back(e.data());
  }
  cenv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Files, unlike pipes, need no reader while the game runs, so long output cannot block it during
  // waitpid.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    throw std::runtime_error("cannot start " + argv[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  // Death by signal follows the shell's convention: signal 11 becomes 139.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = slurp(outFile);
  r.err = slurp(errFile);
  std::filesystem::remove_all(dir);
  return r;
}

} // namespace zv::e2e
