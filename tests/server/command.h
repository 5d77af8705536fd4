#pragma once

// The real zolvane-server executable in a child process: a command run to its end, or a server
// kept running for the length of a scope.

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zv::server::testing {

struct CommandResult {
  int exitCode = -1;
  std::string out; // stdout, and stderr too when asked for
};

// Starts `zolvane-server args...` with its stdout (and stderr, when withStderr) on a pipe whose
// read end goes to readEnd; an alarm ends it should it run on.
inline pid_t spawnServer(std::vector<std::string> args, bool withStderr, int& readEnd) {
  args.insert(args.begin(), ZV_SERVER_EXE);
  int out[2];
  if (pipe(out) != 0) {
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    if (withStderr) {
      dup2(out[1], STDERR_FILENO);
    }
    close(out[0]);
    close(out[1]);
    alarm(120);
    std::vector<char*> argv;
    for (auto& a : args) {
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    execv(ZV_SERVER_EXE, argv.data());
    _exit(127);
  }
  close(out[1]);
  readEnd = out[0];
  return pid;
}

// Runs `zolvane-server --data DIR args...` to its end; out holds stdout and stderr together.
inline CommandResult run(const std::filesystem::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"--data", dir.string()});
  int fd = -1;
  pid_t pid = spawnServer(std::move(args), true, fd);
  CommandResult r;
  if (pid < 0) {
    return r;
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) {
    r.out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The executable serving dir until the end of the scope. Its stderr stays the test's: the pipe
// is closed once the listening line is read.
class ServerProcess {
public:
  explicit ServerProcess(const std::filesystem::path& dir, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--data", dir.string(), "--port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    int fd = -1;
    pid_ = spawnServer(std::move(args), false, fd);
    if (pid_ < 0) {
      return;
    }
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') {
      line += c;
    }
    close(fd);
    auto colon = line.rfind(':');
    port_ = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  void killHard() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int port() const { return port_; }

private:
  pid_t pid_ = -1;
  int port_ = 0;
};

} // namespace zv::server::testing
