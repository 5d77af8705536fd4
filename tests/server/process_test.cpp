/*
 * Drives the server from outside with admin commands, HTTP requests and a hard kill. The data
 * folder ties the steps together: run, ServerProcess and signUpOn all work on the same path, and a
 * later process must pick up what an earlier one left there. A server has to be up before signUpOn
 * reads its settings. The kill test also runs writer threads, which share one mutex-guarded list
 * of acknowledged writes.
 */
#include "command.h"
#include "fixture.h"

#include <fstream>

#include <atomic>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace zv::server::testing {
namespace {

// The new account's ID token and uid.
std::pair<std::string, std::string> signUpOn(int port, const std::filesystem::path& dir) {
  // The settings exist once a server has started on dir; without the file the parse throws.
  std::ifstream in(dir / "settings.json");
  json settings = json::parse(in);
  Http h(port);
  Reply r =
      h.send("POST", "/v1/accounts:signUp?key=" + settings["identityApiKey"].get<std::string>(),
             json{{"email", "kill@example.com"}, {"password", "12345678"}}.dump());
  return {r.body.value("idToken", ""), r.body.value("localId", "")};
}

TEST(CommandLine, APortOutsideTheRangeIsRefusedBeforeAnythingStarts) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("zv-server-badport-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // 80000 is above 65535 and would turn into 14464 if it were cut to 16 bits, so a truncating
  // parse would bind a wrong port.
  for (const char* port : {"80000", "-1", "12ab", ""}) {
    EXPECT_EQ(run(dir, {"--port", port}).exitCode, 2) << port;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.json")) << "nothing was set up";
  std::filesystem::remove_all(dir);

  zv::server::Options options;
  options.dataDir = dir;
  // The limit has to hold as well for a Server built directly, without the command line in front
  // of it.
  options.port = 70000;
  zv::server::Server server(options);
  EXPECT_THROW(server.start(), std::runtime_error);
  std::filesystem::remove_all(dir);
}

TEST(AdminCommands, ChangeARunningServerAndAStoppedFolderAlike) {
  TempDir dir;
  {
    // The inner scope ends this server, so the commands after it meet a stopped folder.
    ServerProcess server(dir.path);
    ASSERT_GT(server.port(), 0);
    Http guest(server.port());
    EXPECT_EQ(run(dir.path, {"info", "set", "message", "Hello players"}).exitCode, 0);
    EXPECT_EQ(guest.get("/db/main/info/message.json").body, "Hello players");
    EXPECT_EQ(run(dir.path, {"info", "set", "gold", "12.5"}).exitCode, 0);
    EXPECT_EQ(guest.get("/db/main/info/gold.json").body, 12.5);
    EXPECT_NE(run(dir.path, {"info", "set", "win_gold", "many"}).exitCode, 0);

    CommandResult added = run(dir.path, {"tournament", "add", "type=time", "id=t_speed",
                                         "name=speed run", "fee=30", "time=45"});
    ASSERT_EQ(added.exitCode, 0) << added.out;
    json listed;
    // listed stays null when no row has the id, which the is_object check below catches.
    for (const json& row : json::parse(run(dir.path, {"tournament", "list", "--json"}).out)) {
      if (row["id"] == "t_speed") {
        listed = row["stored"];
      }
    }
    ASSERT_TRUE(listed.is_object());
    // Five of these keys were given above; the other nine must be filled in by the command.
    for (const char* key : {"name", "id", "type", "info", "goal", "valid", "fee", "prize", "day",
                            "hour", "ends", "shots", "decoys", "time"}) {
      EXPECT_TRUE(listed.contains(key)) << key;
    }
    EXPECT_EQ(listed["time"], 45);
    // The flag form insists on its required options, whereas the key=value form above passed
    // without a prize or an end.
    CommandResult strict =
        run(dir.path, {"tournament", "add", "--type", "top", "--name", "best", "--id", "t_best",
                       "--fee", "100", "--prize", "20", "--ends", "2199-01-01T00:00:00Z"});
    EXPECT_NE(strict.exitCode, 0) << "no --max";
    EXPECT_NE(strict.out.find("--max"), std::string::npos) << strict.out;
    strict = run(dir.path,
                 {"tournament", "add", "--type", "top", "--name", "best", "--id", "t_best", "--fee",
                  "100", "--prize", "20", "--max", "10", "--ends", "2199-01-01T00:00:00Z"});
    ASSERT_EQ(strict.exitCode, 0) << strict.out;
    EXPECT_EQ(run(dir.path, {"tournament", "end", "t_best"}).exitCode, 0);
    const std::string table = run(dir.path, {"tournament", "list"}).out;
    EXPECT_NE(table.find("STATE"), std::string::npos) << table;
    EXPECT_NE(table.find("t_best"), std::string::npos) << table;
    EXPECT_NE(run(dir.path, {"tournament", "add", "type=time", "max=3"}).exitCode, 0)
        << "max is no key of a time tournament";
    EXPECT_EQ(run(dir.path, {"tournament", "remove", "t_speed"}).exitCode, 0);
    EXPECT_NE(run(dir.path, {"tournament", "remove", "t_speed"}).exitCode, 0);

    json config = json::parse(run(dir.path, {"config"}).out);
    EXPECT_EQ(config["mainDatabaseUrl"],
              "http://127.0.0.1:" + std::to_string(server.port()) + "/db/main");
  }
  EXPECT_EQ(run(dir.path, {"info", "set", "message", "while stopped"}).exitCode, 0);
  ServerProcess again(dir.path);
  EXPECT_EQ(Http(again.port()).get("/db/main/info/message.json").body, "while stopped");
}

TEST(Durability, EveryAcknowledgedWriteSurvivesSigkill) {
  TempDir dir;
  auto first = std::make_unique<ServerProcess>(dir.path);
  ASSERT_GT(first->port(), 0);
  const auto [token, uid] = signUpOn(first->port(), dir.path);
  ASSERT_FALSE(token.empty());
  const std::string node = "/db/main/crashes/2021-03-07/" + uid;

  std::mutex mutex;
  std::vector<std::pair<std::string, int>> acknowledged;
  std::atomic<bool> killed{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 16; ++t) {
    writers.emplace_back([&, t] {
      Http h(first->port());
      h.token = token;
      // Each key is written once, such as w3_7 with the value 7, so a lost write cannot hide
      // behind a later one.
      for (int i = 0; !killed; ++i) {
        std::string key = "w" + std::to_string(t) + "_" + std::to_string(i);
        Reply r = h.put(node + "/" + key + ".json", i);
        if (r.status != 200) {
          break;
        }
        // Recorded only after the 200, so a write cut off by the kill is not in the list.
        std::lock_guard lock(mutex);
        acknowledged.emplace_back(key, i);
      }
    });
  }
  while (true) {
    {
      std::lock_guard lock(mutex);
      if (acknowledged.size() >= 2000) {
        break;
      }
    }
    std::this_thread::yield();
  }
  // The kill comes before the flag so that writers are still sending when the process dies. In the
  // other order they could finish first and the kill would hit an idle server.
  first->killHard();
  killed = true;
  for (auto& w : writers) {
    w.join();
  }

  ServerProcess second(dir.path);
  ASSERT_GT(second.port(), 0);
  Http h(second.port());
  h.token = token;
  json stored = h.get(node + ".json").body;
  ASSERT_TRUE(stored.is_object());
  std::size_t missing = 0;
  for (const auto& [key, value] : acknowledged) {
    // contains goes first because operator[] would insert a missing key and inflate the size
    // compared below.
    if (!stored.contains(key) || stored[key] != value) {
      ++missing;
    }
  }
  EXPECT_EQ(missing, 0u) << "of " << acknowledged.size() << " acknowledged writes";
  // A write may be stored although its reply never arrived, so there can be more entries than
  // acknowledgements.
  EXPECT_GE(stored.size(), acknowledged.size());
}

} // namespace
} // namespace zv::server::testing
