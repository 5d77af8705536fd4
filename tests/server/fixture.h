#pragma once

#include "server/clock.h"
#include "server/server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace zv::server::testing {

using nlohmann::json;

struct TempDir {
  TempDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() /
           ("zv-server-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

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
    std::filesystem::remove_all(dir.path);
    std::filesystem::create_directories(dir.path);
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
