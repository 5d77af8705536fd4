// The store's engines: the schema's version on start, URLs whose password never shows, and a
// whole data set exported, imported elsewhere (the other engine on the PostgreSQL run) and
// exported again unchanged.
#include "command.h"
#include "fixture.h"

#include "server/store.h"

#include <fstream>
#include <mutex>
#include <vector>

namespace zv::server::testing {
namespace {

int storedVersion(const StoreLocation& where) {
  int version = -1;
  readStored(where, [&](Sql& sql) {
    auto q = sql.query("SELECT version FROM schema_version");
    if (q.step()) {
      version = static_cast<int>(q.integer(0));
    }
  });
  return version;
}

TEST(SchemaVersion, StartsOlderAndCurrentStoresAndRefusesANewerOne) {
  TempDir dir;
  {
    Store store(dir.store(), [](const std::string&) {});
    store.waitCommitted(store.submit([](Sql& sql) {
      sql.query("INSERT INTO nodes(inst, path, value) VALUES(0, 'kept', '1')").run();
    }));
  }
  EXPECT_EQ(storedVersion(dir.store()), kSchemaVersion) << "made on an empty store";

  // A store from before the schema had a version, then one at this version: both start and
  // keep their rows.
  connect(dir.store())->exec("DROP TABLE schema_version");
  for (int pass = 0; pass < 2; ++pass) {
    Store store(dir.store(), [](const std::string&) {});
    std::string value;
    store.read([&](Sql& sql) {
      auto q = sql.query("SELECT value FROM nodes WHERE path = 'kept'");
      value = q.step() ? q.text(0) : "";
    });
    EXPECT_EQ(value, "1") << "pass " << pass;
    EXPECT_EQ(storedVersion(dir.store()), kSchemaVersion) << "pass " << pass;
  }

  connect(dir.store())->exec("UPDATE schema_version SET version = version + 1");
  try {
    Store store(dir.store(), [](const std::string&) {});
    ADD_FAILURE() << "a store at a newer version started";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("schema version " + std::to_string(kSchemaVersion + 1)),
              std::string::npos)
        << e.what();
  }
  CommandResult r = run(dir.path, {"read", "info"});
  EXPECT_EQ(r.exitCode, 0) << "reading committed data runs no migration: " << r.out;
  CommandResult day = run(dir.path, {"day", "run"});
  EXPECT_EQ(day.exitCode, 1);
  EXPECT_NE(day.out.find("newer than this zolvane-server knows"), std::string::npos) << day.out;
  ServerProcess server(dir.path);
  EXPECT_EQ(server.port(), 0) << "the server refused to start";
}

TEST(StoreUrl, PasswordsAreMasked) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"postgresql://zv:s3cret@db.local:5432/zolvane",
       "postgresql://zv:****@db.local:5432/zolvane"},
      {"postgresql://zv:p@ss@db.local/zolvane", "postgresql://zv:****@db.local/zolvane"},
      {"postgresql://zv@db.local/zolvane", "postgresql://zv@db.local/zolvane"},
      {"postgresql://db.local/zolvane?user=zv&password=s3cret&sslmode=require",
       "postgresql://db.local/zolvane?user=zv&password=****&sslmode=require"},
      {"postgresql://db.local/zolvane?password=s3cret",
       "postgresql://db.local/zolvane?password=****"},
      {"postgresql:///zolvane?host=/run/pg", "postgresql:///zolvane?host=/run/pg"},
  };
  for (const auto& [url, shown] : cases) {
    EXPECT_EQ(maskedUrl(url), shown) << url;
  }

  TempDir dir;
  const std::string url = "postgresql://zv:s3cret@127.0.0.1:1/zolvane";
  CommandResult config = run(dir.path, {"--store", url, "config"});
  ASSERT_EQ(config.exitCode, 0) << config.out;
  EXPECT_EQ(json::parse(config.out)["store"], "postgresql://zv:****@127.0.0.1:1/zolvane");
  // Nothing listens on port 1: the errors name the store without its password.
  for (std::vector<std::string> args : {std::vector<std::string>{"--store", url, "read", "info"},
                                        std::vector<std::string>{"--store", url, "--port", "0"},
                                        std::vector<std::string>{"--store", url, "day", "run"}}) {
    CommandResult r = run(dir.path, args);
    EXPECT_NE(r.exitCode, 0) << args.back();
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("zv:****@127.0.0.1:1"), std::string::npos) << r.out;
  }
  CommandResult wrong = run(dir.path, {"--store", "mysql://x", "read", "info"});
  EXPECT_NE(wrong.out.find("postgresql:// URL"), std::string::npos) << wrong.out;
}

TEST(StoreUrl, ARunningServerKeepsThePasswordOutOfItsLogAndConfig) {
  if (!onPostgres()) {
    GTEST_SKIP() << "needs a PostgreSQL store: the pg run";
  }
  TempDir dir;
  // The test cluster trusts its clients, so any password given is taken and ignored.
  std::string url = storeFor(dir.path, "").url;
  const std::size_t at = url.find('@');
  ASSERT_NE(at, std::string::npos) << url;
  url.insert(at, ":s3cret");
  std::mutex mutex;
  std::vector<std::string> lines;
  Options o;
  o.dataDir = dir.path;
  o.store = url;
  o.log = [&](const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  };
  Server server(o);
  server.start();
  EXPECT_EQ(server.config()["store"], maskedUrl(url));
  CommandResult config = run(dir.path, {"config"});
  EXPECT_EQ(json::parse(config.out, nullptr, false)["store"], maskedUrl(url)) << config.out;
  server.stop();
  std::lock_guard lock(mutex);
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  }
}

// A folder on SQLite whatever the run's engine.
struct SqliteDir : TempDir {
  SqliteDir() {
    std::ofstream(path / "settings.json") << R"({"store": ""})"
                                          << "\n";
  }
};

json exported(const std::filesystem::path& dir, const std::filesystem::path& file) {
  CommandResult r = run(dir, {"export", file.string()});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::ifstream in(file);
  return json::parse(in, nullptr, false);
}

TEST(ExportImport, MovesTheWholeDataSetThereAndBackUnchanged) {
  SqliteDir first;
  TempDir middle; // PostgreSQL on the PostgreSQL run
  SqliteDir last;
  TempDir files;
  std::string uid;
  {
    ServerProcess server(first.path);
    ASSERT_GT(server.port(), 0);
    std::ifstream in(first.path / "settings.json");
    const std::string key = json::parse(in)["identityApiKey"];
    Http h(server.port());
    Reply up = h.send("POST", "/v1/accounts:signUp?key=" + key,
                      json{{"email", "moved@example.com"}, {"password", "moved-password"}}.dump());
    ASSERT_EQ(up.status, 200) << up.raw;
    uid = up.body["localId"];
    Reply sent =
        h.send("POST", "/v1/accounts:sendOobCode?key=" + key,
               json{{"requestType", "VERIFY_EMAIL"}, {"idToken", up.body["idToken"]}}.dump());
    ASSERT_EQ(sent.status, 200) << sent.raw;
    h.token = up.body["idToken"];
    ASSERT_EQ(h.put("/db/main/crashes/2021-03-07/" + uid + ".json",
                    {{"a b", "space"}, {"é", 1.5}, {"n", nullptr}, {"z", {{"deep", true}}}})
                  .status,
              200);
  }
  const json original = exported(first.path, files.path / "first.json");
  ASSERT_TRUE(original.is_object());
  for (const char* table : {"nodes", "accounts", "refresh_tokens", "oob_codes"}) {
    EXPECT_FALSE(original["content"]["tables"][table].empty()) << table;
  }

  // A changed byte fails the checksum and nothing is written.
  json tampered = original;
  tampered["content"]["tables"]["accounts"][0][2] = "thief@example.com";
  std::ofstream(files.path / "tampered.json") << tampered.dump();
  CommandResult refused = run(middle.path, {"import", (files.path / "tampered.json").string()});
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.out.find("checksum"), std::string::npos) << refused.out;

  CommandResult in = run(middle.path, {"import", (files.path / "first.json").string()});
  ASSERT_EQ(in.exitCode, 0) << in.out << "the tampered file wrote nothing";
  CommandResult again = run(middle.path, {"import", (files.path / "first.json").string()});
  EXPECT_NE(again.exitCode, 0) << "the store holds data now";
  EXPECT_NE(again.out.find("--replace"), std::string::npos) << again.out;
  EXPECT_EQ(
      run(middle.path, {"import", (files.path / "first.json").string(), "--replace"}).exitCode, 0);

  const json there = exported(middle.path, files.path / "middle.json");
  EXPECT_EQ(there, original);
  ASSERT_EQ(run(last.path, {"import", (files.path / "middle.json").string()}).exitCode, 0);
  EXPECT_EQ(exported(last.path, files.path / "last.json"), original);

  // The moved data serves: the account signs in with its password and reads its record.
  ServerProcess server(middle.path);
  ASSERT_GT(server.port(), 0);
  std::ifstream settings(middle.path / "settings.json");
  Http h(server.port());
  Reply signedIn =
      h.send("POST",
             "/v1/accounts:signInWithPassword?key=" +
                 json::parse(settings)["identityApiKey"].get<std::string>(),
             json{{"email", "moved@example.com"}, {"password", "moved-password"}}.dump());
  ASSERT_EQ(signedIn.status, 200) << signedIn.raw;
  EXPECT_EQ(signedIn.body["localId"], uid);
}

} // namespace
} // namespace zv::server::testing
