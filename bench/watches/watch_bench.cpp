// Watches at scale against the real zolvane-server in a process of its own (so that its memory is
// its own and the two ends of 10,000 sockets do not share one open-file limit): durable writes
// with 0, 1,000 and 10,000 watches open, one per player's own path; how long one write to a node
// that 1,000 watch takes to reach them all, and what writes elsewhere do meanwhile; and the
// server's memory per idle watch. Loopback only; every wait is bounded. Data goes under
// $ZV_BENCH_DIR, else the working folder.
#include "bench/server_process.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kMostWatches = 10000;
constexpr int kPlayers = 200;

struct Setup {
  std::unique_ptr<zv::bench::ServerProcess> server;
  std::vector<zv::bench::Player> players;
};

Setup& setup() {
  static Setup s = [] {
    // Both ends of the watches would not fit one process's limit; this end needs its own raised.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    Setup out;
    const auto dir = zv::bench::benchDir("watches");
    std::ofstream(dir / "settings.json")
        << R"({"maxConnections": 30000, "maxWatches": 20000, "maxWatchesPerAddress": 20000,)"
        << R"( "limits": {"signUpsPerAddress": 1000}})";
    out.server = std::make_unique<zv::bench::ServerProcess>(ZV_SERVER_EXE, dir);
    json settings;
    {
      std::ifstream in(dir / "settings.json");
      settings = json::parse(in, nullptr, false);
    }
    out.players = zv::bench::signUp(out.server->port(), settings.value("identityApiKey", ""),
                                    kPlayers, "player");
    return out;
  }();
  return s;
}

bool ready() {
  return zv::bench::allSignedUp(setup().players);
}

// Watches held open on raw sockets, all read by one thread, which hands each event's data line to
// `onData`.
class Watchers {
public:
  explicit Watchers(std::function<void(std::size_t index, std::string_view data)> onData = {})
      : onData_(std::move(onData)), epollFd_(::epoll_create1(EPOLL_CLOEXEC)),
        reader_([this] { read(); }) {}
  ~Watchers() {
    stop_ = true;
    reader_.join();
    closeAll();
    ::close(epollFd_);
  }

  std::size_t size() const { return sockets_.size(); }

  // Opens a watch on each path, a batch at a time so the listen queue never overflows, and
  // returns once every one has had its first event; false when that took too long.
  bool open(const std::vector<std::string>& paths) {
    const std::size_t from = sockets_.size();
    sockets_.resize(from + paths.size());
    for (std::size_t at = 0; at < paths.size(); at += 250) {
      const std::size_t end = std::min(paths.size(), at + 250);
      for (std::size_t i = at; i < end; ++i) {
        if (!connectOne(from + i, paths[i])) {
          return false;
        }
      }
      const auto deadline = Clock::now() + 30s;
      while (started_.load() < from + end) {
        if (Clock::now() > deadline) {
          return false;
        }
        std::this_thread::sleep_for(1ms);
      }
    }
    return true;
  }

  // Closes with a reset, as a peer that vanishes does: the server must notice at once.
  void closeAll() {
    std::lock_guard lock(mutex_);
    for (auto& s : sockets_) {
      if (s.fd >= 0) {
        linger hard{1, 0};
        ::setsockopt(s.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(s.fd);
      }
    }
    sockets_.clear();
    started_ = 0;
  }

private:
  struct Socket {
    int fd = -1;
    bool started = false;
    std::string buffer;
  };

  bool connectOne(std::size_t index, const std::string& path) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(setup().server->port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      if (fd >= 0) {
        ::close(fd);
      }
      return false;
    }
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                "Accept: text/event-stream\r\nAuthorization: Bearer " +
                                setup().players[0].token + "\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
      ::close(fd);
      return false;
    }
    {
      std::lock_guard lock(mutex_);
      sockets_[index].fd = fd;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = index;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
    return true;
  }

  void read() {
    std::vector<epoll_event> events(1024);
    char buf[65536];
    while (!stop_) {
      int n = ::epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), 50);
      std::lock_guard lock(mutex_);
      for (int i = 0; i < n; ++i) {
        const std::size_t index = events[static_cast<std::size_t>(i)].data.u64;
        if (index >= sockets_.size() || sockets_[index].fd < 0) {
          continue;
        }
        Socket& s = sockets_[index];
        ssize_t got = ::recv(s.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (got <= 0) {
          if (got == 0) {
            ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, s.fd, nullptr);
          }
          continue;
        }
        s.buffer.append(buf, static_cast<std::size_t>(got));
        // An event never spans two chunks, so a line that starts "data: " is a whole one.
        std::size_t start = 0;
        for (std::size_t end; (end = s.buffer.find('\n', start)) != std::string::npos;
             start = end + 1) {
          std::string_view line(s.buffer.data() + start, end - start);
          if (line.rfind("data: ", 0) == 0) {
            if (!s.started) {
              s.started = true;
              ++started_;
            }
            if (onData_) {
              onData_(index, line.substr(6));
            }
          }
        }
        s.buffer.erase(0, start);
      }
    }
  }

  std::function<void(std::size_t index, std::string_view data)> onData_;
  int epollFd_;
  std::mutex mutex_;
  std::vector<Socket> sockets_;
  std::atomic<std::size_t> started_{0};
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// One process-wide set of watches on players' own paths, grown and shrunk between benchmarks.
Watchers& ownPathWatches() {
  static Watchers w;
  return w;
}

// What player i watches: the first players their own node, which they also write; the rest the
// `login_id` every signed-in player holds a watch on, which nobody writes meanwhile.
std::string ownPath(std::size_t i) {
  return i < kPlayers ? "/db/main/crashes/2021-03-07/" + setup().players[i].uid + "/own.json"
                      : "/db/main/users/player" + std::to_string(i) + "/login_id.json";
}

bool holdOwnPathWatches(std::size_t count) {
  Watchers& w = ownPathWatches();
  if (w.size() > count) {
    w.closeAll();
    // Give the server a moment to drop what the resets ended.
    std::this_thread::sleep_for(1s);
  }
  std::vector<std::string> paths;
  for (std::size_t i = w.size(); i < count; ++i) {
    paths.push_back(ownPath(i));
  }
  return w.open(paths);
}

httplib::Client client(std::size_t player) {
  return zv::bench::playerClient(setup().server->port(), setup().players[player].token);
}

using zv::bench::percentile;
using zv::bench::Round;

// `clients` players from `firstPlayer` on, each PUTting its own path `perClient` times (until
// `stop`, if given).
Round writeOwnPaths(int clients, int perClient, std::size_t firstPlayer,
                    const std::atomic<bool>* stop = nullptr) {
  return zv::bench::writeOwnPaths(
      clients, perClient, [&](std::size_t c) { return client(firstPlayer + c); },
      [&](std::size_t c) { return ownPath(firstPlayer + c); }, stop);
}

// Measured first, on a fresh server: resident memory before and after 10,000 idle watches.
void BM_IdleWatchMemory(benchmark::State& state) {
  if (!ready()) {
    state.SkipWithError("the server did not start or refused a sign-up");
    return;
  }
  for (auto _ : state) {
    holdOwnPathWatches(0);
    std::this_thread::sleep_for(1s);
    const double before = setup().server->rssKb();
    if (!holdOwnPathWatches(kMostWatches)) {
      state.SkipWithError("could not open the watches");
      return;
    }
    std::this_thread::sleep_for(2s);
    const double after = setup().server->rssKb();
    state.counters["watches"] = kMostWatches;
    state.counters["server_rss_mb"] = after / 1024;
    state.counters["bytes_per_idle_watch"] = (after - before) * 1024 / kMostWatches;
  }
}
BENCHMARK(BM_IdleWatchMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Durable PUTs, each client a player writing its own node, with (range 1) watches open, one per
// player's own path; each writer's node is watched whenever there are any.
void BM_WritesWithWatches(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  const auto watches = static_cast<std::size_t>(state.range(1));
  if (!ready() || !holdOwnPathWatches(watches)) {
    state.SkipWithError("could not open the watches");
    return;
  }
  const int perClient = std::max(100, 20000 / clients);
  std::vector<double> all;
  double seconds = 0;
  std::size_t errors = 0;
  for (auto _ : state) {
    Round r = writeOwnPaths(clients, perClient, 0);
    state.SetIterationTime(r.seconds);
    all.insert(all.end(), r.latenciesUs.begin(), r.latenciesUs.end());
    seconds += r.seconds;
    errors += r.errors;
  }
  state.counters["writes_per_s"] = static_cast<double>(all.size()) / seconds;
  state.counters["p50_us"] = percentile(all, 0.50);
  state.counters["p99_us"] = percentile(all, 0.99);
  state.counters["errors"] = static_cast<double>(errors);
}
BENCHMARK(BM_WritesWithWatches)
    ->ArgNames({"clients", "watches"})
    ->Args({10, 0})
    ->Args({200, 0})
    ->Args({10, 1000})
    ->Args({200, 1000})
    ->Args({10, kMostWatches})
    ->Args({200, kMostWatches})
    ->UseManualTime()
    ->Iterations(3);

// 1,000 watches on one node; writes to it one after another, each timed from just before its
// PUT until the last of the 1,000 has it. Meanwhile 10 clients write their own paths, to show
// whether the fan-out slows writes elsewhere.
void BM_OneWriteToAThousandWatchers(benchmark::State& state) {
  constexpr std::size_t kWatchers = 1000;
  constexpr int kWrites = 200;
  if (!ready()) {
    state.SkipWithError("the server did not start or refused a sign-up");
    return;
  }
  holdOwnPathWatches(0);
  std::vector<std::atomic<int>> arrived(kWrites + 1);
  std::vector<std::atomic<std::int64_t>> doneAtNs(kWrites + 1);
  for (auto& d : doneAtNs) {
    d = 0;
  }
  std::vector<int> lastSeen(kWatchers, 0);
  Watchers shared([&](std::size_t index, std::string_view data) {
    const std::size_t at = data.find("\"seq\":");
    if (at == std::string_view::npos) {
      return;
    }
    const int seq = std::atoi(std::string(data.substr(at + 6, 8)).c_str());
    if (seq <= lastSeen[index] || seq > kWrites) {
      return;
    }
    lastSeen[index] = seq;
    if (arrived[static_cast<std::size_t>(seq)].fetch_add(1) + 1 == static_cast<int>(kWatchers)) {
      doneAtNs[static_cast<std::size_t>(seq)] = Clock::now().time_since_epoch().count();
    }
  });
  const std::string node = "/db/main/crashes/2021-03-07/" + setup().players[0].uid + "/shared.json";
  if (!shared.open(std::vector<std::string>(kWatchers, node))) {
    state.SkipWithError("could not open the watches");
    return;
  }
  std::vector<double> reachUs;
  // Until the PUT is answered, which is once it is committed: the part of reaching them all that
  // is the write's own commit, not the fan-out.
  std::vector<double> answeredUs;
  Round elsewhere;
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::thread background([&] { elsewhere = writeOwnPaths(10, 1 << 30, 1, &stop); });
    httplib::Client c = client(0);
    const auto start = Clock::now();
    for (int k = 1; k <= kWrites; ++k) {
      const auto t0 = Clock::now();
      auto res = c.Put(node, json{{"seq", k}, {"name", "player"}, {"score", k * 10}}.dump(),
                       "application/json");
      answeredUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      const auto deadline = t0 + 5s;
      while (doneAtNs[static_cast<std::size_t>(k)] == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(50us);
      }
      const std::int64_t done = doneAtNs[static_cast<std::size_t>(k)];
      if (!res || res->status != 200 || done == 0) {
        state.SkipWithError("a write did not reach all the watchers within 5 s");
        break;
      }
      reachUs.push_back(static_cast<double>(done - t0.time_since_epoch().count()) / 1000.0);
      std::this_thread::sleep_for(5ms);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    stop = true;
    background.join();
  }
  state.counters["reach_all_p50_ms"] = percentile(reachUs, 0.50) / 1000;
  state.counters["reach_all_p99_ms"] = percentile(reachUs, 0.99) / 1000;
  state.counters["answered_p50_ms"] = percentile(answeredUs, 0.50) / 1000;
  state.counters["answered_p99_ms"] = percentile(answeredUs, 0.99) / 1000;
  state.counters["elsewhere_writes_per_s"] =
      static_cast<double>(elsewhere.latenciesUs.size()) / elsewhere.seconds;
  state.counters["elsewhere_p99_us"] = percentile(elsewhere.latenciesUs, 0.99);
}
BENCHMARK(BM_OneWriteToAThousandWatchers)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
