// The driver against the game's own server, started in this process: settle follows a real
// request to its continuation, and clock moves the server's day with the game's.

#include "app/driver.h"

#include "embedded/embedded.h"
#include "platform/engine/log.h"
#include "platform/engine/widgets.h"
#include "platform/services/services.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

namespace zv::app {
namespace {

using namespace std::chrono;

// Joins one engine, an embedded server and a client whose answers come back over the engine's main
// queue. The driver reaches the last two through the host's hooks.
class DriverAgainstServer : public ::testing::Test {
protected:
  void SetUp() override {
    setLogSink([](LogLevel level, const std::string& line) {
      if (level == LogLevel::Error) {
        std::fprintf(stderr, "%s\n", line.c_str());
      }
    });
    // Process id and clock ticks make the directory the run's own, so parallel or repeated runs
    // don't meet old server data.
    dir = std::filesystem::temp_directory_path() /
          ("zv-driver-" + std::to_string(::getpid()) + "-" +
           std::to_string(steady_clock::now().time_since_epoch().count()));
    server = services::startEmbeddedServer(dir / "server");
    backend = std::make_unique<services::Services>(server->config(), engine.mainQueue());

    engine.scene().loadJson(nlohmann::json::parse(R"({"objects": [
        {"name": "menu", "panel": true, "children": [
          {"name": "readDay", "button": {}},
          {"name": "dayText", "text": {"text": ""}}]}],
      "templates": []})"),
                            "test");
    engine.scene().bindAll();
    // Reads the server's day as the game would, and notes the game's own date at the press.
    engine.scene().findAny("readDay")->get<Button>()->addListener([this] {
      pressedOn.push_back(engine.wallClock().utc());
      // The label changes when the continuation runs and not at the press, so a matching text
      // after settle shows that the whole round trip is over. On failure the label takes the
      // error, which the failed expectation then prints.
      backend->mainDatabase().child("info").getValue(
          [this](const services::Result<services::Snapshot>& r) {
            const auto& info = r.value.value;
            engine.scene().findAny("dayText")->get<Text>()->text =
                r.done() ? std::to_string(info.value("day", 0)) + "/" +
                               std::to_string(info.value("month", 0))
                         : r.error;
          });
    });
    // inFlight tells settle which requests are still open, and serverClock passes the driver's
    // clock changes on to the server.
    host.inFlight = [this] { return backend->inFlight(); };
    host.serverClock = [this](std::optional<WallClock::TimePoint> at) { server->setClock(at); };
  }
  void TearDown() override {
    // The client goes before the server it talks to, and the directory last, once the server no
    // longer uses it.
    backend.reset();
    server.reset();
    std::filesystem::remove_all(dir);
    setLogSink({});
  }

  // The driver is new for each call, but engine, scene and clock carry over from one script to the
  // next. Just the error text is cleared.
  int run(const std::string& script) {
    err.str("");
    ScriptDriver driver(engine, host, out, err);
    std::istringstream in(script);
    return driver.run(in, "t.script");
  }

  Engine engine{EngineOptions{}};
  std::filesystem::path dir;
  std::unique_ptr<services::EmbeddedServer> server;
  std::unique_ptr<services::Services> backend;
  ScriptDriver::Host host{[this] { engine.frame(); }, [this](double s) { engine.advance(s); }};
  std::vector<std::tm> pressedOn;
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(DriverAgainstServer, SettleWaitsForTheAnswerAndItsContinuation) {
  // 2028 is a leap year, so two seconds before midnight the server must say 29/2, and after the
  // second clock command 1/3. Settle between click and expect is what lets the answer arrive.
  ASSERT_EQ(run("clock 2028-02-29T23:59:58Z\n"
                "click readDay\n"
                "settle\n"
                "expect text dayText 29/2\n"
                "clock 2028-03-01T00:00:30Z\n"
                "click readDay\n"
                "settle\n"
                "expect text dayText 1/3\n"),
            0)
      << err.str();
  ASSERT_EQ(pressedOn.size(), 2u);
  // A tm counts years from 1900 and months from 0, so 128 and 1 stand for February 2028.
  EXPECT_EQ(pressedOn[0].tm_year + 1900, 2028);
  EXPECT_EQ(pressedOn[0].tm_mon + 1, 2);
  EXPECT_EQ(pressedOn[0].tm_mday, 29);
  EXPECT_EQ(pressedOn[1].tm_mon + 1, 3);
  EXPECT_EQ(pressedOn[1].tm_mday, 1);
  const auto at = *parseIsoTime("2028-03-01T00:00:30Z");
  // The clock runs on from the time it was set to, so it can't be earlier; five minutes leave room
  // for a slow settle.
  EXPECT_GE(engine.wallClock().now(), at);
  EXPECT_LT(engine.wallClock().now(), at + minutes(5));

  ASSERT_EQ(run("clock now\n"), 0) << err.str();
  EXPECT_LT(
      std::abs(duration_cast<seconds>(engine.wallClock().now() - system_clock::now()).count()), 5);
}

TEST_F(DriverAgainstServer, SettleWaitsForAWatchsFirstValue) {
  bool heard = false;
  auto watch = backend->mainDatabase().child("info").watchValue(
      [&](const services::Result<services::Snapshot>&) { heard = true; });
  // Passes once the first value has come. The 30 seconds are a limit and not a fixed wait.
  EXPECT_EQ(run("settle 30\n"), 0) << err.str();
  EXPECT_TRUE(heard) << "a name check or a login-id watch is an online step like a read";
}

TEST_F(DriverAgainstServer, AnOpenWatchIsNotWaitedFor) {
  bool heard = false;
  auto watch = backend->mainDatabase().child("info").watchValue(
      [&](const services::Result<services::Snapshot>&) { heard = true; });
  // Only once the stream is open and has spoken does settle have something to ignore.
  const auto giveUp = steady_clock::now() + seconds(60);
  while (!heard && steady_clock::now() < giveUp) {
    engine.frame();
    std::this_thread::sleep_for(milliseconds(5));
  }
  ASSERT_TRUE(heard);
  EXPECT_EQ(run("settle 30\n"), 0) << err.str();
  // The watch is still open, so settle returned despite it and not because it had closed.
  EXPECT_TRUE(watch.active());
}

} // namespace
} // namespace zv::app
