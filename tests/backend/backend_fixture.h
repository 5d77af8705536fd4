#pragma once

// A game on the real scene whose services talk to a zolvane-server started in the test's
// process, on loopback; the main-thread queue is drained by the game's own frames.

#include "app/game.h"
#include "platform/services/config.h"
#include "platform/services/game_services.h"
#include "platform/services/services.h"
#include "platform/settings/settings.h"
#include "server/admin.h"
#include "server/server.h"

#include "../support/scene_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>
#include <unistd.h>

namespace zv::testing {

class BackendFixture : public SceneFixture {
protected:
  static inline std::filesystem::path root;
  static inline std::unique_ptr<server::Server> server;

  static void SetUpTestSuite() {
    root = std::filesystem::temp_directory_path() /
           ("zv-backend-" + std::to_string(::getpid()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(root / "server");
    // Every test signs up accounts from the one loopback address.
    std::ofstream(root / "server" / "settings.json")
        << nlohmann::json{{"limits", {{"signUpsPerAddress", 1000}}}}.dump();
    server::Options o;
    o.dataDir = root / "server";
    o.log = [](const std::string&) {};
    server = std::make_unique<server::Server>(o);
    server->start();
  }
  static void TearDownTestSuite() {
    server.reset();
    std::filesystem::remove_all(root);
  }

  static services::ServicesConfig config() {
    return services::loadServicesConfig(
        services::defaultServicesFile(),
        services::serverValues(server->baseUrl(), server->config()));
  }

  static std::string uniqueEmail(const std::string& who) {
    static std::atomic<int> n{0};
    return who + std::to_string(::getpid()) + "-" + std::to_string(++n) + "@zolvane.test";
  }
  static std::string uniqueName(const std::string& who) {
    static std::atomic<int> n{0};
    return who + std::to_string(::getpid() % 100000) + "n" + std::to_string(++n);
  }

  void SetUp() override { startGame(config()); }

  void TearDown() override {
    app.reset();
    engine.reset();
    SceneFixture::TearDown();
  }

  // A first run of the game with its own data folder.
  void startGame(const services::ServicesConfig& c) {
    app.reset();
    engine.reset();
    freshRun();
    static std::atomic<int> runs{0};
    EngineOptions options;
    options.headless = true;
    options.dataDir = root / ("game" + std::to_string(++runs));
    std::filesystem::create_directories(options.dataDir);
    engine = std::make_unique<Engine>(options);
    // A device that has picked its language: a first run's picker would hold the screens under
    // it.
    engine->settings().setString("language", "english");
    app = std::make_unique<app::AppServices>(app::setupGame(*engine, c));
    engine->frame();
    net = NetworkScript::instance();
    ui = FruitUI::instance();
    ASSERT_NE(net, nullptr);
    ASSERT_NE(ui, nullptr);
  }

  // Frames until `done` holds; real time passes between them so loopback answers arrive.
  bool pumpUntil(const std::function<bool()>& done, double realSeconds = 30) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (std::chrono::steady_clock::now() < until) {
      engine->frame();
      if (done()) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // The probe, the start-up and the auth watch, as the game runs them at start.
  void startUp() {
    ASSERT_TRUE(NetworkScript::CheckForInternetConnection(1));
    ASSERT_TRUE(pumpUntil([] {
      return NetworkScript::newVersion != 0 && !NetworkScript::servicesReady;
    })) << "info was never read";
    engine->frame();
  }

  // An operator's command through the running server, as `zolvane-server --data DIR ...` sends
  // it; its reply's JSON.
  static nlohmann::json admin(const std::string& op, const nlohmann::json& body) {
    std::ifstream in(root / "server" / "admin.json");
    const auto token = nlohmann::json::parse(in).at("token").get<std::string>();
    const std::string text = body.dump();
    const std::string reply = server->answer(
        "POST /admin/" + op + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Admin-Token: " + token +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) +
        "\r\nConnection: close\r\n\r\n" + text);
    const auto at = reply.find("\r\n\r\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    return nlohmann::json::parse(reply.substr(at == std::string::npos ? 0 : at + 4), nullptr,
                                 false);
  }

  // One request to the running server as a client sends it over the wire: the reply's status
  // and its JSON body.
  static std::pair<int, nlohmann::json> send(const std::string& method, const std::string& target,
                                             const nlohmann::json& body,
                                             const std::string& idToken = "") {
    const std::string text = body.is_null() ? "" : body.dump();
    const std::string reply = server->answer(
        method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
        (idToken.empty() ? "" : "Authorization: Bearer " + idToken + "\r\n") +
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) +
        "\r\nConnection: close\r\n\r\n" + text);
    const auto at = reply.find("\r\n\r\n");
    const int status = reply.size() > 12 ? std::atoi(reply.substr(9, 3).c_str()) : 0;
    return {status, nlohmann::json::parse(at == std::string::npos ? "" : reply.substr(at + 4),
                                          nullptr, false)};
  }

  // An account made before records existed: signed up at the server, no record yet. Its uid.
  static std::string accountWithoutRecord(const std::string& mail,
                                          const std::string& name = "oldie") {
    const std::string key = server->config()["identityApiKey"];
    const auto [status, reply] =
        send("POST", "/v1/accounts:signUp?key=" + key,
             {{"email", mail}, {"password", "password123"}, {"displayName", name}});
    EXPECT_EQ(status, 200) << reply.dump();
    return reply.value("localId", "");
  }

  // What the main database holds at `path`, as committed.
  static nlohmann::json stored(const std::string& path) {
    return server::admin::committedNode(root / "server", server::tree::parsePath(path));
  }

  void type(const std::string& name, const std::string& text) {
    GameObject* o = engine->scene().findAny(name);
    ASSERT_NE(o, nullptr) << name;
    auto* in = o->get<InputField>();
    ASSERT_NE(in, nullptr) << name << " is not a text input";
    in->setText(text);
  }

  // Types the sign-up dialog's fields and presses its button, as a player would.
  void signUp(const std::string& name, const std::string& mail, const std::string& password) {
    click("loginButton");
    click("openSignUpButton");
    type("userText", name);
    type("emailText", mail);
    type("passwordText", password);
    click("signUpButton");
  }

  void logIn(const std::string& mail, const std::string& password) {
    net->openLogInDialog();
    engine->frame();
    type("loginEmailText", mail);
    type("loginPasswordText", password);
    click("logInButton");
  }

  // A button of the log-in dialog ("facebookButton": the menu's page link of that name comes
  // first in the scene).
  void pressLogInDialogButton(const std::string& name) {
    GameObject* button = net->logInDialog->findChild(name);
    ASSERT_NE(button, nullptr) << name;
    button->get<Button>()->click();
    engine->frame();
  }

  // Until the notice is given (a later one may already cover it on the screen).
  bool noticeShows(const std::string& text) {
    return pumpUntil([&] { return logged(text); });
  }

  std::unique_ptr<app::AppServices> app;
  NetworkScript* net = nullptr;
  FruitUI* ui = nullptr;
};

} // namespace zv::testing
