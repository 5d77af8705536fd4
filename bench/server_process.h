#pragma once

// What the benches that run the zolvane-server executable share: a fresh data folder under
// $ZV_BENCH_DIR, the server in a process of its own, players signed up over loopback, and rounds
// of durable PUTs by players writing their own paths.

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zv::bench {

// An empty folder $ZV_BENCH_DIR/zv-bench-<name> (else under the working folder): not /tmp, which
// may be memory and would flatter every durable write.
inline std::filesystem::path benchDir(const std::string& name) {
  const char* env = std::getenv("ZV_BENCH_DIR");
  std::filesystem::path dir =
      std::filesystem::path(env != nullptr ? env : ".") / ("zv-bench-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The server executable on `dir` and a free port, its output in dir/server.log; ended with the
// object. port() is 0 when it did not say it listens within 30 s or exited first.
class ServerProcess {
public:
  ServerProcess(const std::string& exe, std::filesystem::path dir,
                const std::vector<std::string>& extraArgs = {})
      : dir_(std::move(dir)) {
    const std::string log = (dir_ / "server.log").string();
    std::vector<std::string> args = {exe, "--data", dir_.string(), "--port", "0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen(log.c_str(), "w", stdout);
      ::dup2(::fileno(stdout), STDERR_FILENO);
      std::vector<char*> argv;
      for (auto& a : args) {
        argv.push_back(a.data());
      }
      argv.push_back(nullptr);
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (pid_ > 0 && port_ == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
      std::ifstream in(log);
      for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find("listening on ");
        if (at != std::string::npos) {
          port_ = std::atoi(line.c_str() + line.find(':', line.find("//", at)) + 1);
        }
      }
      if (port_ == 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
      }
    }
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  const std::filesystem::path& dir() const { return dir_; }
  // The last line the server wrote: why it did not start, when it did not.
  std::string lastLogLine() const {
    std::ifstream in(dir_ / "server.log");
    std::string last;
    for (std::string line; std::getline(in, line);) {
      last = line;
    }
    return last;
  }
  // The server's resident memory, in KiB.
  double rssKb() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("VmRSS:", 0) == 0) {
        return std::stod(line.substr(6));
      }
    }
    return 0;
  }

private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

struct Player {
  std::string uid;
  std::string token; // empty when the sign-up was refused
};

// `count` players "<prefix><i>@example.com" signed up through the server on `port`, ten at a
// time; a refused one is said on stderr and keeps an empty token.
inline std::vector<Player> signUp(int port, const std::string& apiKey, int count,
                                  const std::string& prefix) {
  std::vector<Player> players(static_cast<std::size_t>(count));
  std::vector<std::thread> threads;
  for (int t = 0; t < 10; ++t) {
    threads.emplace_back([&, t] {
      httplib::Client c("127.0.0.1", port);
      c.set_connection_timeout(10);
      c.set_read_timeout(60);
      for (int i = t; i < count; i += 10) {
        auto res = c.Post("/v1/accounts:signUp?key=" + apiKey,
                          nlohmann::json{{"email", prefix + std::to_string(i) + "@example.com"},
                                         {"password", "bench-password"}}
                              .dump(),
                          "application/json");
        if (res && res->status == 200) {
          auto session = nlohmann::json::parse(res->body);
          players[static_cast<std::size_t>(i)] = {session["localId"], session["idToken"]};
        } else {
          std::fprintf(stderr, "sign-up %d: %s\n", i,
                       res ? res->body.c_str() : httplib::to_string(res.error()).c_str());
        }
      }
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  return players;
}

inline bool allSignedUp(const std::vector<Player>& players) {
  return std::all_of(players.begin(), players.end(),
                     [](const Player& p) { return !p.token.empty(); });
}

// A kept-alive client of the server on `port` that sends `token` with every request.
inline httplib::Client playerClient(int port, const std::string& token) {
  httplib::Client c("127.0.0.1", port);
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  c.set_connection_timeout(10);
  c.set_read_timeout(30);
  c.set_default_headers({{"Authorization", "Bearer " + token}});
  return c;
}

struct Round {
  std::vector<double> latenciesUs;
  std::size_t errors = 0;
  double seconds = 0;
};

// `clients` writers, writer c PUTting `path(c)` through `client(c)` `perClient` times (until
// `stop`, if given), all starting together.
inline Round writeOwnPaths(int clients, int perClient,
                           const std::function<httplib::Client(std::size_t)>& client,
                           const std::function<std::string(std::size_t)>& path,
                           const std::atomic<bool>* stop = nullptr) {
  Round round;
  std::mutex mutex;
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      httplib::Client cl = client(static_cast<std::size_t>(c));
      const std::string own = path(static_cast<std::size_t>(c));
      std::vector<double> lat;
      std::size_t errors = 0;
      ++ready;
      while (!go) {
        std::this_thread::yield();
      }
      for (int i = 0; i < perClient && (stop == nullptr || !*stop); ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        auto res = cl.Put(own, nlohmann::json{{"score", i}}.dump(), "application/json");
        if (!res || res->status != 200) {
          ++errors;
        }
        lat.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count());
      }
      std::lock_guard lock(mutex);
      round.latenciesUs.insert(round.latenciesUs.end(), lat.begin(), lat.end());
      round.errors += errors;
    });
  }
  while (ready < clients) {
    std::this_thread::yield();
  }
  const auto start = std::chrono::steady_clock::now();
  go = true;
  for (auto& t : threads) {
    t.join();
  }
  round.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return round;
}

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) {
    return 0;
  }
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

} // namespace zv::bench
