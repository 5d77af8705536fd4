// Acknowledged (durable) writes, conditional writes under contention, top-list merges on one hot
// list and reads against a real server on loopback, next to the commit rate of SQLite itself on the
// same disk with the same durability settings; and a request's latency while thousands of hostile
// sockets are open. Data goes under $ZV_BENCH_DIR, else the working folder: not /tmp, which may be
// memory.
#include "backend/top_list.h"
#include "bench/server_process.h"
#include "server/server.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

using zv::bench::benchDir;

// One server and one signed-up account, shared by all users of client(). What one benchmark stores
// under the account's node is still there when the next one runs.
struct Running {
  std::unique_ptr<zv::server::Server> server;
  std::string token;
  std::string node; // the account's own crash entry: a node the rules let it write freely
};

// The first call starts the server and signs the account up, and later calls return the same
// object. Initialisation of a function-local static is thread-safe, so the threads of runClients
// may race to make that first call.
Running& running() {
  static Running r = [] {
    Running out;
    zv::server::Options o;
    o.dataDir = benchDir("server");
    o.log = [](const std::string&) {};
    out.server = std::make_unique<zv::server::Server>(o);
    out.server->start();
    // Built by hand because client() calls running(), which must not be entered again while its
    // static is still being initialised.
    httplib::Client c("127.0.0.1", out.server->port());
    auto res = c.Post("/v1/accounts:signUp?key=" +
                          out.server->config()["identityApiKey"].get<std::string>(),
                      json{{"email", "bench@example.com"}, {"password", "bench-password"}}.dump(),
                      "application/json");
    json session = json::parse(res->body);
    out.token = session["idToken"];
    out.node = "/db/main/crashes/2021-03-07/" + session["localId"].get<std::string>();
    return out;
  }();
  return r;
}

// Each call gives a new client carrying the shared account's token as a default header, so the
// operations pass no credentials themselves.
httplib::Client client() {
  httplib::Client c("127.0.0.1", running().server->port());
  // Keep-alive lets one connection serve all requests of a client, and TCP_NODELAY keeps small
  // requests from being held back to be joined with later ones.
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  c.set_read_timeout(60);
  c.set_default_headers({{"Authorization", "Bearer " + running().token}});
  return c;
}

// The figures of one timed round. Failed operations are counted in `ops` and have a latency too;
// `errors` says how many of them there were.
struct Round {
  std::size_t ops = 0;
  std::size_t errors = 0;
  std::vector<double> latenciesUs;
  double seconds = 0;
};

// n clients, each doing `perClient` operations `op(client, clientIndex, i)` returning success.
template <typename Op> Round runClients(int n, int perClient, Op op) {
  Round round;
  std::mutex mutex;
  std::vector<std::thread> threads;
  // `ready` and `go` form a start gate: each thread counts itself in and spins, and the clock
  // starts once all n have arrived. Thread creation, and the server start on a first call, thus
  // stay out of the measured time.
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  auto start = Clock::now();
  for (int c = 0; c < n; ++c) {
    threads.emplace_back([&, c] {
      httplib::Client cl = client();
      // Latencies and errors are gathered per thread and merged under the lock once at the end, so
      // the clients do not contend for the mutex while they are being timed.
      std::vector<double> lat;
      lat.reserve(static_cast<std::size_t>(perClient));
      std::size_t errors = 0;
      ++ready;
      while (!go) {
        std::this_thread::yield();
      }
      for (int i = 0; i < perClient; ++i) {
        // The time covers the whole operation, including building the request and any retries `op`
        // makes inside itself.
        auto t0 = Clock::now();
        if (!op(cl, c, i)) {
          ++errors;
        }
        lat.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      }
      std::lock_guard lock(mutex);
      round.latenciesUs.insert(round.latenciesUs.end(), lat.begin(), lat.end());
      round.errors += errors;
    });
  }
  while (ready < n) {
    std::this_thread::yield();
  }
  // Taken before `go` is set, so no operation can begin ahead of the clock.
  start = Clock::now();
  go = true;
  for (auto& t : threads) {
    t.join();
  }
  // The round lasts until the slowest client has finished, so the rate is that of the whole group,
  // idle tails included.
  round.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Read without the lock, which is fine only because all threads have been joined.
  round.ops = round.latenciesUs.size();
  return round;
}

// Pools all rounds before working out the figures: the rate is total operations over total
// seconds, not a mean of the rounds' rates, and the percentiles are taken over every single
// latency.
void report(benchmark::State& state, std::vector<Round>& rounds, const char* rateName) {
  std::vector<double> all;
  double seconds = 0;
  std::size_t ops = 0, errors = 0;
  for (auto& r : rounds) {
    all.insert(all.end(), r.latenciesUs.begin(), r.latenciesUs.end());
    seconds += r.seconds;
    ops += r.ops;
    errors += r.errors;
  }
  std::sort(all.begin(), all.end());
  // Picks the element at p times the count, rounded down and held to the last index. With 60
  // samples p50 is index 30 and p99 is index 59 (from 59.4), the slowest one.
  auto pct = [&](double p) {
    return all.empty() ? 0.0
                       : all[std::min(all.size() - 1, static_cast<std::size_t>(p * all.size()))];
  };
  // A plain value, already divided by the measured seconds, so it must not get the kIsRate flag,
  // which would divide it by time once more.
  state.counters[rateName] = benchmark::Counter(static_cast<double>(ops) / seconds);
  state.counters["p50_us"] = pct(0.50);
  state.counters["p99_us"] = pct(0.99);
  state.counters["errors"] = static_cast<double>(errors);
}

// Measured first, so the server's figures can be shown against it.
double& sqliteCommitsPerSecond() {
  // Stays 0 until BM_SqliteCommitRate has run, for instance when a filter leaves that benchmark
  // out; readers must check for 0 before dividing by it.
  static double rate = 0;
  return rate;
}

// SQLite alone: one small insert per commit, WAL, synchronous=FULL, on the same disk.
void BM_SqliteCommitRate(benchmark::State& state) {
  const auto dir = benchDir("sqlite");
  sqlite3* db = nullptr;
  sqlite3_open((dir / "raw.db").c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "CREATE TABLE t(k TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID", nullptr, nullptr,
               nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t VALUES(?1, ?2)", -1, &insert, nullptr);
  std::int64_t i = 0;
  auto started = Clock::now();
  for (auto _ : state) {
    // Takes the write lock at once. Each pass is a transaction of its own, so each pays for a full
    // durable commit.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    std::string key = "k" + std::to_string(i++);
    // SQLITE_TRANSIENT makes SQLite copy the key, which is a local of this pass; the literal bound
    // next lives as long as the program and needs no copy.
    sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, "{\"score\":1}", -1, SQLITE_STATIC);
    sqlite3_step(insert);
    // A stepped statement must be reset before new values can be bound to it in the next pass.
    sqlite3_reset(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  state.counters["commits_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Worked out by hand because the library resolves the rate counter above only after this
  // function returns. If the library calls the function several times, the last call's figure
  // remains.
  sqliteCommitsPerSecond() = static_cast<double>(state.iterations()) /
                             std::chrono::duration<double>(Clock::now() - started).count();
  // The statement has to go first: sqlite3_close refuses to close a connection that still has one.
  sqlite3_finalize(insert);
  sqlite3_close(db);
}
// Real time, because a commit mostly waits for the disk; a rate over CPU time would come out far
// too high.
BENCHMARK(BM_SqliteCommitRate)->MinTime(2.0)->UseRealTime();

void BM_AcknowledgedWrites(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  // Keeps a round at 2000 writes for the client counts used: 2000 each for 1 client, 200 for 10,
  // 40 for 50. The floor of 20 matters only above 100 clients.
  const int perClient = std::max(20, 2000 / clients);
  std::vector<Round> rounds;
  for (auto _ : state) {
    // Each client has its own range of keys, so writes never meet on a path. With 50 clients of 40
    // writes, client 3 writes w120 to w159.
    Round r = runClients(clients, perClient, [&](httplib::Client& c, int who, int i) {
      // Rounds overwrite the same keys, so the account stays within its stored-bytes limit.
      std::string path = running().node + "/w" + std::to_string(who * perClient + i) + ".json";
      auto res = c.Put(path, json{{"score", i}}.dump(), "application/json");
      return res && res->status == 200;
    });
    // Only the gated part of the round counts as the iteration's time, not the set-up of its
    // threads.
    state.SetIterationTime(r.seconds);
    rounds.push_back(std::move(r));
  }
  report(state, rounds, "writes_per_s");
  if (sqliteCommitsPerSecond() > 0) {
    // Above 1, the server acknowledged more writes per second than SQLite alone made single-insert
    // commits.
    state.counters["vs_sqlite_commits"] = state.counters["writes_per_s"] / sqliteCommitsPerSecond();
  }
}
BENCHMARK(BM_AcknowledgedWrites)->Arg(1)->Arg(10)->Arg(50)->UseManualTime()->Iterations(3);

// All clients increment one counter by optimistic locking: read the value with its ETag, write
// value + 1 on condition that the ETag still holds, and start again when another client got in
// between.
void BM_ConditionalWritesOneHotPath(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  std::vector<Round> rounds;
  std::atomic<std::size_t> conflicts{0};
  for (auto _ : state) {
    Round r = runClients(clients, 20, [&](httplib::Client& c, int, int) {
      const std::string path = running().node + "/count.json";
      for (int attempt = 0; attempt < 10000; ++attempt) {
        auto cur = c.Get(path);
        if (!cur) {
          return false;
        }
        // Parsing without exceptions: a body that is not JSON, or not a number, such as the null
        // of a node not yet written, counts as 0.
        json v = json::parse(cur->body, nullptr, false);
        int n = v.is_number() ? v.get<int>() : 0;
        auto w = c.Put(path, {{"if-match", cur->get_header_value("ETag")}}, std::to_string(n + 1),
                       "application/json");
        if (w && w->status == 200) {
          return true;
        }
        // Only a 412 leads to another attempt. No answer or any other status ends the operation as
        // an error.
        if (!w || w->status != 412) {
          return false;
        }
        ++conflicts;
      }
      return false;
    });
    state.SetIterationTime(r.seconds);
    rounds.push_back(std::move(r));
  }
  report(state, rounds, "commits_per_s");
  std::size_t ops = 0;
  for (auto& r : rounds) {
    ops += r.ops;
  }
  // Lost attempts per operation, over all rounds. Ten clients make 10 x 20 x 3 = 600 operations,
  // so 1200 conflicts would show as 2.
  state.counters["conflicts_per_commit"] =
      static_cast<double>(conflicts) / static_cast<double>(ops);
}
BENCHMARK(BM_ConditionalWritesOneHotPath)->Arg(10)->Arg(50)->UseManualTime()->Iterations(3);

// A server of its own for the merges: fifty players sign up from one address.
struct Players {
  std::unique_ptr<zv::server::Server> server;
  std::vector<std::pair<std::string, std::string>> players; // uid, ID token
};

// Kept apart from running() because the merges need many accounts. The settings file is written
// before the server is built on that folder, to raise the sign-up limit that fifty sign-ups from
// loopback count against.
Players& players() {
  static Players p = [] {
    Players out;
    zv::server::Options o;
    o.dataDir = benchDir("merges");
    std::ofstream(o.dataDir / "settings.json") << R"({"limits": {"signUpsPerAddress": 1000}})";
    o.log = [](const std::string&) {};
    out.server = std::make_unique<zv::server::Server>(o);
    out.server->start();
    httplib::Client c("127.0.0.1", out.server->port());
    const std::string signUp =
        "/v1/accounts:signUp?key=" + out.server->config()["identityApiKey"].get<std::string>();
    // Fifty is also the largest client count the merge benchmark may use: each client indexes this
    // list and the `uploads` array by its own number.
    for (int i = 0; i < 50; ++i) {
      auto res = c.Post(signUp,
                        json{{"email", "merger" + std::to_string(i) + "@example.com"},
                             {"password", "bench-password"}}
                            .dump(),
                        "application/json");
      json session = json::parse(res->body);
      out.players.emplace_back(session["localId"], session["idToken"]);
    }
    return out;
  }();
  return p;
}

// Top-list merges committed on one hot list (the seeded ten-place "top" tournament), each
// client a player of its own: GET with its ETag, merge, PUT with if-match, re-run on 412. An
// operation is one committed merge, however many runs it took.
void BM_TopListMergesOneHotList(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // 1000 merges a round in total: 1000 for one client, 100 each for 10, 20 each for 50.
  const int perClient = std::max(20, 1000 / n);
  Players& p = players();
  const std::string path = "/db/competition/competitors/t_top_1.json";
  std::vector<Round> rounds;
  std::atomic<long long> reruns{0};
  // Each player's uploads rise across all rounds and client counts, so every merge changes the
  // list while the player is on it.
  static std::array<std::atomic<long long>, 50> uploads{};
  for (auto _ : state) {
    Round r;
    std::mutex mutex;
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    for (int c = 0; c < n; ++c) {
      threads.emplace_back([&, c] {
        // Not client(), which would connect to the other server with the shared account's token.
        httplib::Client cl("127.0.0.1", p.server->port());
        cl.set_keep_alive(true);
        cl.set_tcp_nodelay(true);
        cl.set_read_timeout(60);
        const auto& [uid, token] = p.players[static_cast<std::size_t>(c)];
        const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
        std::vector<double> lat;
        std::size_t errors = 0;
        ++ready;
        while (!go) {
          std::this_thread::yield();
        }
        for (int i = 0; i < perClient; ++i) {
          const zv::backend::OwnEntry own{"merger", uid, ""};
          // Scores go up by 25 per upload: 25, 50, 75 and so on. The cap would be reached at the
          // 3960th upload; player 0, the busiest, makes 3 x (1000 + 100 + 20) = 3360 and ends at
          // 84000.
          const double value =
              double(std::min<long long>(98999, ++uploads[static_cast<std::size_t>(c)] * 25));
          auto t0 = Clock::now();
          auto current = cl.Get(path, auth);
          bool ok = false;
          // At most 200 runs for one merge. If the GET got no answer the loop is not entered, `ok`
          // stays false and the operation counts as an error.
          for (int run = 0; current && run < 200; ++run) {
            json list = json::parse(current->body, nullptr, false);
            httplib::Headers h = auth;
            h.emplace("if-match", current->get_header_value("ETag"));
            auto res =
                cl.Put(path, h, zv::backend::mergeTopList(list, own, value, 10, 5000).list.dump(),
                       "application/json");
            if (res && res->status == 412) {
              ++reruns;
              // The refused PUT's answer serves as the next starting point: the list and ETag are
              // taken from it, which saves a GET per rerun.
              current = std::move(res);
              continue;
            }
            ok = res && res->status == 200;
            break;
          }
          if (!ok) {
            ++errors;
          }
          // One latency per merge, covering the first GET and all its reruns.
          lat.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        std::lock_guard lock(mutex);
        r.latenciesUs.insert(r.latenciesUs.end(), lat.begin(), lat.end());
        r.errors += errors;
      });
    }
    while (ready < n) {
      std::this_thread::yield();
    }
    const auto start = Clock::now();
    go = true;
    for (auto& t : threads) {
      t.join();
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.ops = r.latenciesUs.size();
    state.SetIterationTime(r.seconds);
    rounds.push_back(std::move(r));
  }
  report(state, rounds, "merges_per_s");
  std::size_t ops = 0;
  for (const auto& r : rounds) {
    ops += r.ops;
  }
  state.counters["reruns_per_merge"] =
      ops == 0 ? 0.0 : static_cast<double>(reruns.load()) / static_cast<double>(ops);
}
BENCHMARK(BM_TopListMergesOneHotList)->Arg(1)->Arg(10)->Arg(50)->UseManualTime()->Iterations(3);

void BM_Reads(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  {
    httplib::Client c = client();
    // Written before any round so that the timed GETs find a small fixed node to read.
    c.Put(running().node + "/read.json",
          json{{"a", {{"name", "x"}, {"score", 1}}}, {"b", {{"name", "y"}, {"score", 2}}}}.dump(),
          "application/json");
  }
  std::vector<Round> rounds;
  for (auto _ : state) {
    Round r = runClients(clients, std::max(50, 10000 / clients), [](httplib::Client& c, int, int) {
      auto res = c.Get(running().node + "/read.json");
      return res && res->status == 200;
    });
    state.SetIterationTime(r.seconds);
    rounds.push_back(std::move(r));
  }
  report(state, rounds, "reads_per_s");
}
BENCHMARK(BM_Reads)->Arg(1)->Arg(10)->Arg(50)->UseManualTime()->Iterations(3);

// Sockets that connect and then send half a request line, or nothing at all.
std::vector<int> openHostile(int port, int halfSent, int silent) {
  // Raises the soft limit on open files to the hard one. The server runs in this process, so each
  // connection can take two descriptors here: 4000 sockets need about 8000.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
  std::vector<int> fds;
  for (int i = 0; i < halfSent + silent; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      if (fd >= 0) {
        ::close(fd);
      }
      // A socket that could not be opened or connected is left out, so the result may be shorter
      // than asked for. The caller owns the descriptors and must close them.
      continue;
    }
    if (i < halfSent) {
      ::send(fd, "GET /db/main/info.json HT", 25, MSG_NOSIGNAL);
    }
    fds.push_back(fd);
  }
  return fds;
}

// A newly connecting client's GET while 2000 half-sent and 2000 silent sockets are open. Stops
// a round at the third request that gets no answer within 5 s.
void BM_RequestWithHostileSocketsOpen(benchmark::State& state) {
  const int port = running().server->port();
  Round all;
  std::size_t opened = 0;
  for (auto _ : state) {
    // Opened before the clock starts, so the time for connecting them is not part of the round.
    std::vector<int> hostile = openHostile(port, 2000, 2000);
    opened = hostile.size();
    auto start = Clock::now();
    std::size_t errors = 0;
    for (int i = 0; i < 200 && errors < 3; ++i) {
      // A new client for each request, so its latency includes connecting while the other sockets
      // are held open.
      httplib::Client c("127.0.0.1", port);
      c.set_tcp_nodelay(true);
      c.set_connection_timeout(5);
      c.set_read_timeout(5);
      auto t0 = Clock::now();
      auto res = c.Get("/db/main/info/day.json");
      all.latenciesUs.push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      if (!res || res->status != 200) {
        ++errors;
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    all.seconds += seconds;
    all.errors += errors;
    for (int fd : hostile) {
      ::close(fd);
    }
  }
  // All rounds were gathered into one, wrapped in a vector because report() takes a list. `all` is
  // not used after the move.
  std::vector<Round> rounds = {std::move(all)};
  rounds[0].ops = rounds[0].latenciesUs.size();
  report(state, rounds, "requests_per_s");
  // Never an empty range: each round makes at least one request, and failed ones leave a latency
  // too.
  state.counters["max_us"] =
      *std::max_element(rounds[0].latenciesUs.begin(), rounds[0].latenciesUs.end());
  state.counters["hostile_sockets"] = static_cast<double>(opened);
}
BENCHMARK(BM_RequestWithHostileSocketsOpen)->UseManualTime()->Iterations(3);

// A line of /proc/self/status ("VmRSS", "VmHWM"), in KiB.
double statusKb(const std::string& name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // The colon is part of the match, so a name that merely begins with the wanted one does not
    // count.
    if (line.rfind(name + ":", 0) == 0) {
      // stod skips the leading blanks and stops at the unit: "VmRSS:   20480 kB" gives 20480.
      return std::stod(line.substr(name.size() + 1));
    }
  }
  return 0;
}

// One body of 1.2 M keys (about 15 MB): how long its 413 takes and how far the process's peak
// memory rises meanwhile (the server runs in this process). Parsed, such a body cost over 1 GB.
void BM_WideBodyRefused(benchmark::State& state) {
  // Built once, outside the timed loop, as {"k0":0,"k1":0,...}.
  std::string body = "{";
  for (int i = 0; i < 1200000; ++i) {
    body += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":0";
  }
  body += "}";
  httplib::Client c = client();
  double growthKb = 0;
  for (auto _ : state) {
    // Writing 5 here resets the peak resident size, VmHWM.
    std::ofstream("/proc/self/clear_refs") << "5";
    // The base is the current resident size, read after the peak was reset, so the difference is
    // what this request alone added. The client's own send buffers are in it as well.
    const double before = statusKb("VmRSS");
    auto res = c.Put(running().node + "/wide.json", body, "application/json");
    if (!res || res->status != 413) {
      state.SkipWithError("the wide body was not refused with 413");
      // SkipWithError only marks the run as failed; the loop has to be left explicitly.
      break;
    }
    growthKb = std::max(growthKb, statusKb("VmHWM") - before);
  }
  state.counters["peak_rss_growth_mb"] = growthKb / 1024;
}
BENCHMARK(BM_WideBodyRefused)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
