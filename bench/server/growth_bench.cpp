// What a write costs as the node it lands in grows, against a real server on loopback: one
// "uploadData" save of a player whose record holds 10 to 100,000 transactions, and one child
// changed under a node of 100,000 children (a PATCH answered with the whole node, and one whose
// answer is the child alone). The large nodes are put straight into the SQLite file between two
// runs of the server, as a year of saves would have left them. Data goes under $ZV_BENCH_DIR,
// else the working folder.
#include "server/server.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::array<int, 4> kSizes = {10, 1000, 10000, 100000};
constexpr int kWideChildren = 100000;
const std::string kDay = "2021-03-07";

struct Player {
  std::string uid;
  std::string token;
};

struct Setup {
  std::filesystem::path dir;
  std::unique_ptr<zv::server::Server> server;
  std::vector<Player> savers; // one per entry of kSizes
  Player patcher;
  std::int64_t security = 0;
};

std::unique_ptr<zv::server::Server> startServer(const std::filesystem::path& dir) {
  zv::server::Options o;
  o.dataDir = dir;
  o.log = [](const std::string&) {};
  auto server = std::make_unique<zv::server::Server>(o);
  server->start();
  return server;
}

json record(std::int64_t security) {
  return {{"name", "amy"},   {"apples", 0},    {"greenApples", 0},     {"cash", 5},
          {"money", 0},      {"refID", ""},    {"referredBy", ""},     {"score", 0},
          {"games", 0},      {"today", 7},     {"rewardDayXY", 1},     {"country", "Kenya"},
          {"b_strike", 0},   {"watched", 0},   {"security", security}, {"pendingCash", 0},
          {"pendSurvey", 0}, {"cashx_out", 0}, {"login_id", "log_1"},  {"isSecure", ""},
          {"info2", ""}};
}

void must(sqlite3* db, int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE) {
    throw std::runtime_error(std::string("seeding: ") + sqlite3_errmsg(db));
  }
}

// Rows of the main instance (0), as the store keeps one leaf per row.
void seed(const std::filesystem::path& file, const Setup& s) {
  sqlite3* db = nullptr;
  must(db, sqlite3_open(file.c_str(), &db));
  must(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
  sqlite3_stmt* insert = nullptr;
  must(db, sqlite3_prepare_v2(db, "INSERT INTO nodes(inst, path, value) VALUES(0, ?1, ?2)", -1,
                              &insert, nullptr));
  auto row = [&](const std::string& path, const json& value) {
    const std::string text = value.dump();
    sqlite3_bind_text(insert, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, text.c_str(), -1, SQLITE_TRANSIENT);
    must(db, sqlite3_step(insert));
    sqlite3_reset(insert);
  };
  for (std::size_t i = 0; i < kSizes.size(); ++i) {
    const std::string base = "users/" + s.savers[i].uid + "/transactions/";
    for (int n = 0; n < kSizes[i]; ++n) {
      const std::string key = "2021-03-07 10:00:00 Txn ID:" + std::to_string(1000000 + n);
      row(base + key + "/date", "2021/03/07 10:00:00");
      row(base + key + "/info", "Played a round");
    }
  }
  for (int n = 0; n < kWideChildren; ++n) {
    row("crashes/" + kDay + "/player" + std::to_string(n) + "/score", n);
  }
  sqlite3_finalize(insert);
  must(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
  sqlite3_close(db);
}

httplib::Client connect(const Setup& s) {
  httplib::Client c("127.0.0.1", s.server->port());
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  c.set_read_timeout(120);
  return c;
}

httplib::Headers auth(const Player& p) {
  return {{"Authorization", "Bearer " + p.token}};
}

bool save(httplib::Client& c, const Setup& s, const Player& p, int n) {
  json data = record(s.security);
  data["childDate"] = "2021-03-08 10:00:00 Txn ID:" + std::to_string(n);
  data["date"] = "2021/03/08 10:00:00";
  data["info"] = "Played a round";
  auto res =
      c.Post("/functions/uploadData", auth(p), json{{"data", data}}.dump(), "application/json");
  return res && res->status == 200;
}

Setup& setup() {
  static Setup s = [] {
    Setup out;
    const char* env = std::getenv("ZV_BENCH_DIR");
    out.dir = std::filesystem::path(env != nullptr ? env : ".") / "zv-bench-growth";
    std::filesystem::remove_all(out.dir);
    std::filesystem::create_directories(out.dir);
    std::ofstream(out.dir / "settings.json")
        << R"({"limits": {"signUpsPerAddress": 1000, "functionCallsPerUser": 100000}})";
    out.server = startServer(out.dir);
    out.security = out.server->config()["security"].get<std::int64_t>();
    httplib::Client c = connect(out);
    const std::string signUp =
        "/v1/accounts:signUp?key=" + out.server->config()["identityApiKey"].get<std::string>();
    auto newPlayer = [&](const std::string& email) {
      auto res = c.Post(signUp, json{{"email", email}, {"password", "bench-password"}}.dump(),
                        "application/json");
      json session = json::parse(res->body);
      return Player{session["localId"], session["idToken"]};
    };
    for (int size : kSizes) {
      out.savers.push_back(newPlayer("saver" + std::to_string(size) + "@example.com"));
      if (!save(c, out, out.savers.back(), 0)) {
        throw std::runtime_error("the first save of a bench player was refused");
      }
    }
    out.patcher = newPlayer("patcher@example.com");
    out.server.reset();
    seed(out.dir / "zolvane.db", out);
    out.server = startServer(out.dir);
    return out;
  }();
  return s;
}

void report(benchmark::State& state, std::vector<double>& us, std::size_t errors) {
  std::sort(us.begin(), us.end());
  auto pct = [&](double p) {
    return us.empty() ? 0.0 : us[std::min(us.size() - 1, static_cast<std::size_t>(p * us.size()))];
  };
  state.counters["p50_us"] = pct(0.50);
  state.counters["p99_us"] = pct(0.99);
  state.counters["errors"] = static_cast<double>(errors);
}

// One durable save after another, by a player whose record holds range(0) transactions.
void BM_SaveWithTransactions(benchmark::State& state) {
  Setup& s = setup();
  const auto at = static_cast<std::size_t>(std::find(kSizes.begin(), kSizes.end(), state.range(0)) -
                                           kSizes.begin());
  httplib::Client c = connect(s);
  std::vector<double> us;
  std::size_t errors = 0;
  static int n = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!save(c, s, s.savers[at], ++n)) {
      ++errors;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(seconds);
    us.push_back(seconds * 1e6);
  }
  report(state, us, errors);
  // The record still reads back whole: the seeded entries, the first save's and these.
  auto all = c.Get("/db/main/users/" + s.savers[at].uid + "/transactions.json", auth(s.savers[at]));
  state.counters["entries_read"] =
      all && all->status == 200 ? static_cast<double>(json::parse(all->body).size()) : 0.0;
}
BENCHMARK(BM_SaveWithTransactions)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

// One child of crashes/<day>, which holds 100,000 players' entries, changed by a PATCH at the
// day (answered, as the protocol says, with the whole day) or at the child (answered with it).
void BM_PatchUnderWideNode(benchmark::State& state) {
  Setup& s = setup();
  const bool atChild = state.range(0) != 0;
  httplib::Client c = connect(s);
  const std::string day = "/db/main/crashes/" + kDay;
  std::vector<double> us;
  std::size_t errors = 0;
  int n = 0;
  for (auto _ : state) {
    // The same size each time, so the player's stored bytes do not grow.
    const std::string value = std::to_string(100000 + (++n % 800000));
    const auto t0 = Clock::now();
    auto res = atChild
                   ? c.Patch(day + "/" + s.patcher.uid + ".json", auth(s.patcher),
                             json{{"crash", value}}.dump(), "application/json")
                   : c.Patch(day + ".json", auth(s.patcher),
                             json{{s.patcher.uid + "/crash", value}}.dump(), "application/json");
    if (!res || res->status != 200) {
      ++errors;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(seconds);
    us.push_back(seconds * 1e6);
  }
  report(state, us, errors);
}
BENCHMARK(BM_PatchUnderWideNode)
    ->ArgName("at_child")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

} // namespace

BENCHMARK_MAIN();
