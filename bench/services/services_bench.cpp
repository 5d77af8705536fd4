// The game's client against the embedded server on loopback: what one call costs as the game
// sees it (from the call to its completion on the main thread), and how transactions on one
// hot path fare as more clients compete.
#include "embedded/embedded.h"
#include "platform/engine/log.h"
#include "platform/services/services.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace zv::services {
namespace {

using Json = nlohmann::json;

struct World {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zv-services-bench-" + std::to_string(::getpid()));
  std::unique_ptr<EmbeddedServer> server;
  std::string email = "bench" + std::to_string(::getpid()) + "@zolvane.test";
  std::string uid;

  World() {
    setLogSink([](LogLevel, const std::string&) {});
    server = startEmbeddedServer(dir);
    MainQueue queue;
    Services services(server->config(), queue);
    bool done = false;
    services.auth().createUser(email, "password123", "Bench", [&](const Result<AuthUser>& r) {
      uid = r.value.uid;
      done = true;
    });
    while (!done) {
      queue.drain();
    }
  }
  ~World() {
    server.reset();
    std::filesystem::remove_all(dir);
  }
};

World& world() {
  static World w;
  return w;
}

// Under the bench account's own crash entry: a node the rules let it write freely.
std::string ownPath(const std::string& child) {
  return "crashes/2021-03-07/" + world().uid + "/" + child;
}

void pump(MainQueue& queue, const std::function<bool()>& done) {
  while (!done()) {
    if (queue.drain() == 0) {
      std::this_thread::yield();
    }
  }
}

struct Client {
  MainQueue& queue;
  Services services;

  Client(MainQueue& q, std::size_t threads = 2)
      : queue(q), services(world().server->config(), q, options(threads)) {
    bool done = false;
    services.auth().signInWithPassword(world().email, "password123",
                                       [&](const Result<AuthUser>&) { done = true; });
    pump(queue, [&] { return done; });
  }
  static ServicesOptions options(std::size_t threads) {
    ServicesOptions o;
    o.threads = threads;
    return o;
  }
};

void BM_Set(benchmark::State& state) {
  MainQueue queue;
  Client client(queue);
  auto ref = client.services.mainDatabase().child(ownPath("value"));
  int i = 0;
  for (auto _ : state) {
    bool done = false;
    ref.set(++i, [&](const Result<Empty>&) { done = true; });
    pump(queue, [&] { return done; });
  }
}
BENCHMARK(BM_Set)->UseRealTime();

void BM_Get(benchmark::State& state) {
  MainQueue queue;
  Client client(queue);
  auto ref = client.services.mainDatabase().child("info");
  for (auto _ : state) {
    bool done = false;
    ref.getValue([&](const Result<Snapshot>&) { done = true; });
    pump(queue, [&] { return done; });
  }
}
BENCHMARK(BM_Get)->UseRealTime();

// N clients on one queue, each running transactions that add one to the same counter, one
// after another, until the batch is done. Reports committed transactions per second and the
// most runs any one step needed.
void BM_HotCounter(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  const int each = 10;
  MainQueue queue;
  std::vector<std::unique_ptr<Client>> pool;
  for (int i = 0; i < clients; ++i) {
    pool.push_back(std::make_unique<Client>(queue));
  }
  int committed = 0;
  int mostRuns = 0;
  long long runs = 0;
  for (auto _ : state) {
    int finished = 0;
    std::function<void(int, int)> next = [&](int c, int left) {
      if (left == 0) {
        return;
      }
      pool[static_cast<std::size_t>(c)]
          ->services.mainDatabase()
          .child(ownPath("count"))
          .runTransaction(
              [](const Json& v) -> std::optional<Json> {
                return v.is_number_integer() ? v.get<int>() + 1 : 1;
              },
              [&, c, left](const Result<TransactionOutcome>& r) {
                ++finished;
                committed += r.value.committed ? 1 : 0;
                runs += r.value.runs;
                mostRuns = std::max(mostRuns, r.value.runs);
                next(c, left - 1);
              });
    };
    for (int c = 0; c < clients; ++c) {
      next(c, each);
    }
    pump(queue, [&] { return finished == clients * each; });
  }
  state.counters["committed/s"] =
      benchmark::Counter(static_cast<double>(committed), benchmark::Counter::kIsRate);
  state.counters["runs/tx"] = static_cast<double>(runs) /
                              std::max(1, clients * each * static_cast<int>(state.iterations()));
  state.counters["most_runs"] = mostRuns;
}
BENCHMARK(BM_HotCounter)->Arg(1)->Arg(10)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zv::services

BENCHMARK_MAIN();
