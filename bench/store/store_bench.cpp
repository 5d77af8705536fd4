// Durable writes on each store the server keeps its data in: SQLite in the data folder, and
// PostgreSQL with one, two and four zolvane-server processes on one database, the clients spread
// round-robin over them, as a load balancer in front would. Each client is a player PUTting its
// own path. Loopback only; every wait is bounded. Data folders go under $ZV_BENCH_DIR, else the
// working folder; ZOLVANE_BENCH_PG names a PostgreSQL cluster's maintenance database, on which
// the bench makes a database of its own (zv_bench_store) for each set of instances and drops it
// after.
#include "bench/server_process.h"
#include "server/engines.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

constexpr int kPlayers = 200;
constexpr std::chrono::seconds kRound{3};
constexpr const char* kDatabase = "zv_bench_store";

const char* cluster() {
  return std::getenv("ZOLVANE_BENCH_PG");
}

std::unique_ptr<zv::server::Connection> maintenance() {
  return zv::server::connectPostgres(cluster());
}

// The cluster's URL with `database` in place of the one it names, its parameters kept.
std::string withDatabase(const std::string& url, const std::string& database) {
  const std::size_t slash = url.find('/', url.find("://") + 3);
  const std::size_t query = url.find('?');
  const std::string rest = query == std::string::npos ? "" : url.substr(query);
  return url.substr(0, std::min(slash, query)) + "/" + database + rest;
}

// `instances` servers on one store (0: one server on SQLite), their players signed up through the
// first; every instance's data folder holds the first one's settings and signing key, so each
// takes the ID tokens any of them signed.
class Deployment {
public:
  explicit Deployment(int instances) : instances_(instances) {
    try {
      start();
    } catch (const std::exception& e) {
      error_ = e.what();
    }
  }
  ~Deployment() {
    servers_.clear();
    if (madeDatabase_) {
      try {
        maintenance()->exec(
            (std::string("DROP DATABASE IF EXISTS ") + kDatabase + " WITH (FORCE)").c_str());
      } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot drop %s: %s\n", kDatabase, e.what());
      }
    }
  }
  Deployment(const Deployment&) = delete;
  Deployment& operator=(const Deployment&) = delete;

  int instances() const { return instances_; }
  // Why the round cannot run; empty when every instance runs and every player wrote once.
  const std::string& error() const { return error_; }
  // What the store's commits are: how durable the writes measured are.
  const std::string& durability() const { return durability_; }

  // Player c writes through instance c mod the count.
  httplib::Client client(std::size_t c) const {
    return zv::bench::playerClient(servers_[c % servers_.size()]->port(), players_[c].token);
  }
  std::string path(std::size_t c) const {
    return "/db/main/crashes/2021-03-07/" + players_[c].uid + "/own.json";
  }

private:
  void start() {
    const auto root = zv::bench::benchDir("store");
    std::vector<std::string> args;
    if (instances_ > 0) {
      auto c = maintenance();
      c->exec((std::string("DROP DATABASE IF EXISTS ") + kDatabase + " WITH (FORCE)").c_str());
      c->exec((std::string("CREATE DATABASE ") + kDatabase).c_str());
      madeDatabase_ = true;
      auto q = c->query("SELECT current_setting('fsync'), current_setting('synchronous_commit')");
      if (q.step()) {
        durability_ = "fsync=" + q.text(0) + " synchronous_commit=" + q.text(1);
      }
      args = {"--store", withDatabase(cluster(), kDatabase)};
    } else {
      durability_ = "WAL synchronous=FULL";
    }
    const int count = std::max(1, instances_);
    for (int i = 0; i < count; ++i) {
      const auto dir = root / ("instance" + std::to_string(i));
      std::filesystem::create_directories(dir);
      if (i == 0) {
        std::ofstream(dir / "settings.json") << R"({"limits": {"signUpsPerAddress": 1000}})";
      } else {
        for (const char* shared : {"settings.json", "signing.key"}) {
          std::filesystem::copy_file(root / "instance0" / shared, dir / shared);
        }
      }
      servers_.push_back(std::make_unique<zv::bench::ServerProcess>(ZV_SERVER_EXE, dir, args));
      if (servers_.back()->port() == 0) {
        throw std::runtime_error("instance " + std::to_string(i) +
                                 " did not start within 30 s: " + servers_.back()->lastLogLine());
      }
    }
    json settings;
    {
      std::ifstream in(root / "instance0" / "settings.json");
      settings = json::parse(in, nullptr, false);
    }
    players_ = zv::bench::signUp(servers_[0]->port(), settings.value("identityApiKey", ""),
                                 kPlayers, "player");
    if (!zv::bench::allSignedUp(players_)) {
      throw std::runtime_error("a sign-up was refused (see above)");
    }
    // Every player once through its own instance: one that refuses the others' tokens stops the
    // round here, not as a column of errors.
    const zv::bench::Round first = zv::bench::writeOwnPaths(
        kPlayers, 1, [this](std::size_t c) { return client(c); },
        [this](std::size_t c) { return path(c); });
    if (first.errors > 0) {
      throw std::runtime_error(std::to_string(first.errors) + " of " + std::to_string(kPlayers) +
                               " players' first writes were refused");
    }
  }

  int instances_;
  bool madeDatabase_ = false;
  std::string error_;
  std::string durability_;
  std::vector<std::unique_ptr<zv::bench::ServerProcess>> servers_;
  std::vector<zv::bench::Player> players_;
};

// The set of instances the benchmark runs on; the previous set is stopped (and its database
// dropped) before the next one starts.
const Deployment& deployment(int instances) {
  static std::unique_ptr<Deployment> current;
  if (!current || current->instances() != instances) {
    current.reset();
    current = std::make_unique<Deployment>(instances);
  }
  return *current;
}

void measure(benchmark::State& state, int instances, int clients) {
  const Deployment& d = deployment(instances);
  if (!d.error().empty()) {
    state.SkipWithError(d.error().c_str());
    return;
  }
  std::vector<double> all;
  double seconds = 0;
  std::size_t errors = 0;
  for (auto _ : state) {
    // Rounds of equal length however fast the store: thousands of writes even on the slowest row.
    std::atomic<bool> stop{false};
    std::thread timer([&stop] {
      std::this_thread::sleep_for(kRound);
      stop = true;
    });
    const zv::bench::Round r = zv::bench::writeOwnPaths(
        clients, std::numeric_limits<int>::max(), [&d](std::size_t c) { return d.client(c); },
        [&d](std::size_t c) { return d.path(c); }, &stop);
    timer.join();
    state.SetIterationTime(r.seconds);
    all.insert(all.end(), r.latenciesUs.begin(), r.latenciesUs.end());
    seconds += r.seconds;
    errors += r.errors;
  }
  state.SetLabel(d.durability());
  state.counters["writes_per_s"] = static_cast<double>(all.size()) / seconds;
  state.counters["p50_us"] = zv::bench::percentile(all, 0.50);
  state.counters["p99_us"] = zv::bench::percentile(all, 0.99);
  state.counters["errors"] = static_cast<double>(errors);
}

void BM_SqliteWrites(benchmark::State& state) {
  measure(state, 0, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_SqliteWrites)
    ->ArgName("clients")
    ->Arg(50)
    ->Arg(200)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_PostgresqlWrites(benchmark::State& state) {
  if (cluster() == nullptr) {
    state.SkipWithError("no PostgreSQL: set ZOLVANE_BENCH_PG=postgresql://USER@HOST:PORT/postgres "
                        "(a cluster's maintenance database) to measure it");
    return;
  }
  measure(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
BENCHMARK(BM_PostgresqlWrites)
    ->ArgNames({"instances", "clients"})
    ->Args({1, 50})
    ->Args({1, 200})
    ->Args({2, 50})
    ->Args({2, 200})
    ->Args({4, 50})
    ->Args({4, 200})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
