#pragma once

#include "server/clock.h"
#include "server/engines.h"
#include "server/server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace zv::server::testing {

using nlohmann::json;

// True when this run of the tests is the PostgreSQL one (ctest entries labelled pg).
inline bool onPostgres() {
  const char* engine = std::getenv("ZV_TEST_ENGINE");
  return engine != nullptr && std::string(engine) == "postgresql";
}

// The PostgreSQL run needs a cluster: without one it is skipped whole, saying why.
class PostgresRun : public ::testing::Environment {
public:
  void SetUp() override {
    if (onPostgres() && std::getenv("ZOLVANE_TEST_PG") == nullptr) {
      GTEST_SKIP() << "no PostgreSQL for this run: set ZOLVANE_TEST_PG=postgresql://… (a "
                      "cluster's maintenance database; scripts/test.sh starts one)";
    }
  }
};
inline const bool kPostgresRun =
    (::testing::AddGlobalTestEnvironment(new PostgresRun), true); // NOLINT: gtest owns it

// A test's data folder. On the PostgreSQL run it also has a database of its own on the cluster,
// made here and dropped after, which the folder's settings name as the store.
struct TempDir {
  TempDir() {
    std::random_device rd;
    const std::string id = std::to_string(rd()) + std::to_string(rd());
    path = std::filesystem::temp_directory_path() / ("zv-server-test-" + id);
    std::filesystem::create_directories(path);
    if (onPostgres()) {
      database = "zv_test_" + id;
      makeDatabase();
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (!database.empty()) {
      try {
        maintenance()->exec(("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)").c_str());
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Back to a folder (and store) never used.
  void clear() {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    if (!database.empty()) {
      maintenance()->exec(("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)").c_str());
      makeDatabase();
    }
  }
  StoreLocation store() const { return storeFor(path, ""); }

  std::filesystem::path path;
  std::string database; // on the PostgreSQL run

private:
  static std::string cluster() { return std::getenv("ZOLVANE_TEST_PG"); }
  static std::unique_ptr<Connection> maintenance() { return connectPostgres(cluster()); }
  void makeDatabase() {
    maintenance()->exec(("CREATE DATABASE " + database).c_str());
    // The cluster's URL with this database in place of the one it names.
    const std::string base = cluster();
    const std::size_t slash = base.find('/', base.find("://") + 3);
    const std::string url = base.substr(0, slash) + "/" + database;
    std::ofstream(path / "settings.json") << nlohmann::json{{"store", url}}.dump() << "\n";
  }
};

// Makes the store refuse every row written at or under a path holding "poison", through a
// connection of its own.
inline void poison(const StoreLocation& where) {
  auto c = connect(where);
  if (std::string(c->engine()) == "postgresql") {
    c->exec("CREATE FUNCTION poison() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.path "
            "LIKE '%poison%' THEN RAISE EXCEPTION 'refused on purpose'; END IF; RETURN NEW; END "
            "$$");
    c->exec("CREATE TRIGGER poison BEFORE INSERT ON nodes FOR EACH ROW EXECUTE FUNCTION poison()");
  } else {
    c->exec("CREATE TRIGGER poison BEFORE INSERT ON nodes WHEN NEW.path LIKE '%poison%' "
            "BEGIN SELECT RAISE(ABORT, 'refused on purpose'); END");
  }
}

// A status of 0 means that no response arrived.
struct Reply {
  int status = 0;
  json body;
  std::string etag;
  std::string raw;
};

// A small client for the tests: JSON in, JSON out, optional ID token.
class Http {
public:
  explicit Http(int port) : client_("127.0.0.1", port) { client_.set_read_timeout(30); }

  Reply send(const std::string& method, const std::string& path, const std::string& body = "",
             const httplib::Headers& extra = {}, const std::string& type = "application/json") {
    httplib::Headers headers = extra;
    if (!token.empty()) {
      headers.emplace("Authorization", "Bearer " + token);
    }
    // Starts as a failed result, which each branch replaces. A method name not listed is sent as
    // DELETE, and GET and DELETE ignore the body.
    httplib::Result res(nullptr, httplib::Error::Unknown);
    if (method == "GET") {
      res = client_.Get(path, headers);
    } else if (method == "PUT") {
      res = client_.Put(path, headers, body, type);
    } else if (method == "PATCH") {
      res = client_.Patch(path, headers, body, type);
    } else if (method == "POST") {
      res = client_.Post(path, headers, body, type);
    } else {
      res = client_.Delete(path, headers);
    }
    Reply r;
    if (!res) {
      return r;
    }
    r.status = res->status;
    r.raw = res->body;
    r.etag = res->get_header_value("ETag");
    // Text that is not JSON gives a discarded value instead of an exception; raw still holds it
    // for the failure message.
    r.body = json::parse(res->body, nullptr, false);
    return r;
  }
  Reply get(const std::string& path) { return send("GET", path); }
  Reply put(const std::string& path, const json& v, const httplib::Headers& h = {}) {
    return send("PUT", path, v.dump(), h);
  }

  std::string token;

private:
  httplib::Client client_;
};

// The instant an ISO 8601 UTC text names.
inline Clock::TimePoint at(const char* text) {
  auto t = parseIsoTime(text);
  EXPECT_TRUE(t) << text;
  return t.value_or(Clock::TimePoint{});
}

class ServerTest : public ::testing::Test {
protected:
  void SetUp() override { startServer(); }

  void startServer() {
    Options o;
    o.dataDir = dir.path;
    o.log = [this](const std::string& line) {
      std::lock_guard lock(logMutex);
      logLines.push_back(line);
    };
    o.clock = [this] {
      return std::chrono::system_clock::now() + std::chrono::seconds(clockOffsetSeconds.load());
    };
    server = std::make_unique<Server>(o);
    server->start();
  }
  void restartServer() {
    server->stop();
    startServer();
  }
  // Stops and starts again with its clock on `when`.
  void restartOn(const char* when) {
    server->stop();
    clockOffsetSeconds = std::chrono::duration_cast<std::chrono::seconds>(
                             at(when) - std::chrono::system_clock::now())
                             .count();
    startServer();
  }
  // A fresh folder whose server starts on `when`.
  void startOn(const char* when) {
    server->stop();
    dir.clear();
    restartOn(when);
  }
  // The server's log lines holding `part`.
  std::vector<std::string> logged(const std::string& part) {
    std::lock_guard lock(logMutex);
    std::vector<std::string> out;
    for (const auto& l : logLines) {
      if (l.find(part) != std::string::npos) {
        out.push_back(l);
      }
    }
    return out;
  }

  // Asks for the port each time, so make a new client after a restart.
  Http http() { return Http(server->port()); }
  std::string apiKey() const { return server->config()["identityApiKey"]; }
  std::string v1(const std::string& op) const { return "/v1/accounts:" + op + "?key=" + apiKey(); }

  struct User {
    std::string uid;
    std::string idToken;
    std::string refreshToken;
  };
  User signUp(const std::string& email, const std::string& password = "secret-password",
              const std::string& name = "player") {
    Reply r =
        http().send("POST", v1("signUp"),
                    json{{"email", email}, {"password", password}, {"displayName", name}}.dump());
    EXPECT_EQ(r.status, 200) << r.raw;
    return {r.body.value("localId", ""), r.body.value("idToken", ""),
            r.body.value("refreshToken", "")};
  }
  Http as(const User& user) {
    Http h = http();
    h.token = user.idToken;
    return h;
  }

  TempDir dir;
  std::atomic<std::int64_t> clockOffsetSeconds{0};
  std::mutex logMutex;
  std::vector<std::string> logLines;
  std::unique_ptr<Server> server;
};

} // namespace zv::server::testing
