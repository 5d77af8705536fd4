/*
 * Checks what clients see over HTTP: tree reads and writes, conditional writes, queries, watches,
 * access rules, refused input and restarts. A typical test signs up an account, sends requests
 * through a client that carries its token, and compares replies with literal JSON. Watches are
 * read by index: event(0) is the value at opening, and later indexes give the reader's copy after
 * each change. The server, its folder and clockOffsetSeconds are shared through the fixture, so
 * tests that stop the server or shift the clock depend on their order of steps. The last test
 * builds Server objects itself.
 */
#include "fixture.h"
#include "watch_reader.h"

#include "server/tree.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zv::server::testing {
namespace {

class Protocol : public ServerTest {};

TEST_F(Protocol, WritesReadBackAsAJsonTree) {
  User u = signUp("tree@example.com");
  Http h = as(u);
  const std::string base = "/db/main/crashes/2021-03-07/" + u.uid;
  // An empty object counts as no value, so "empty" is missing from the read below, and 2.0
  // compares equal to 2.
  ASSERT_EQ(
      h.put(base + "/a.json", {{"list", {"x", "y"}}, {"empty", json::object()}, {"n", 2.0}}).status,
      200);
  Reply got = h.get(base + "/a.json");
  EXPECT_EQ(got.body, json::parse(R"({"list": ["x", "y"], "n": 2})"));
  EXPECT_FALSE(got.etag.empty());

  // A null in a patch deletes its key, and a key with a slash is a path: "m/deep" creates m with
  // deep inside. The reply holds the whole merged node.
  EXPECT_EQ(h.send("PATCH", base + "/a.json", R"({"n": null, "m/deep": true})").body,
            json::parse(R"({"list": ["x", "y"], "m": {"deep": true}})"));
  // POST stores the value under a generated name and returns that name. Names must sort in the
  // order of the pushes, as the string comparison below checks.
  Reply pushed1 = h.send("POST", base + "/a/log.json", R"("first")");
  Reply pushed2 = h.send("POST", base + "/a/log.json", R"("second")");
  ASSERT_EQ(pushed1.status, 200);
  std::string k1 = pushed1.body["name"];
  std::string k2 = pushed2.body["name"];
  EXPECT_LT(k1, k2);
  EXPECT_EQ(h.get(base + "/a/log/" + k2 + ".json").body, "second");

  EXPECT_EQ(h.send("DELETE", base + "/a.json").status, 200);
  // An absent node reads as null with status 200, not 404.
  Reply gone = h.get(base + "/a.json");
  EXPECT_EQ(gone.status, 200);
  EXPECT_TRUE(gone.body.is_null());
  EXPECT_EQ(h.get(base + ".json").body, json()) << "an emptied parent vanishes too";
}

TEST_F(Protocol, ETagDependsOnlyOnTheValue) {
  User u = signUp("etag@example.com");
  Http h = as(u);
  const std::string path = "/db/main/crashes/2021-03-07/" + u.uid + "/x.json";
  h.put(path, {{"a", 1}, {"b", 2}});
  std::string direct = h.get(path).etag;
  // Arrives at the same value by another route: a is 5, then patched to 1.0, and b is added. A tag
  // built from a write count or from the text of the number would differ here.
  h.put(path, {{"a", 5}});
  h.send("PATCH", path, R"({"a": 1.0, "b": 2})");
  EXPECT_EQ(h.get(path).etag, direct);
}

TEST_F(Protocol, ConditionalWriteRefusesAStaleETag) {
  User u = signUp("cas@example.com");
  Http h = as(u);
  const std::string path = "/db/competition/competitors/t_bid_1/bids.json";
  // An absent node has an ETag too, so matching on it means "create only if nothing is there yet".
  Reply absent = h.get(path);
  ASSERT_EQ(h.put(path, {{{"count", "1"}}}, {{"if-match", absent.etag}}).status, 200);
  // The refusal carries the current value and its ETag, which lets a client retry without another
  // read.
  Reply stale = h.put(path, {{{"count", "9"}}}, {{"if-match", absent.etag}});
  EXPECT_EQ(stale.status, 412);
  EXPECT_EQ(stale.body, json::parse(R"([{"count": "1"}])"));
  Reply current = h.get(path);
  EXPECT_EQ(stale.etag, current.etag);
  EXPECT_EQ(h.put(path, {{{"count", "2"}}}, {{"if-match", current.etag}}).status, 200);
  EXPECT_EQ(h.get(path).body[0]["count"], "2");
}

TEST_F(Protocol, FiftyClientsIncrementingOneCounterLoseNoUpdate) {
  User u = signUp("counter@example.com");
  const std::string path = "/db/main/crashes/2021-03-07/" + u.uid + "/count.json";
  std::atomic<int> committed{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 50; ++c) {
    clients.emplace_back([&] {
      Http h = as(u);
      for (int i = 0; i < 20; ++i) {
        // If two clients both read 7 and put 8, one gets 200 and the other 412; the loser reads
        // again and puts 9. Only a 412 is retried. A client that ran out of attempts would leave
        // committed below 50 * 20 = 1000.
        for (int attempt = 0; attempt < 1000; ++attempt) {
          Reply cur = h.get(path);
          // The first reader finds null, which counts as 0.
          int value = cur.body.is_number() ? cur.body.get<int>() : 0;
          Reply w = h.put(path, value + 1, {{"if-match", cur.etag}});
          if (w.status == 200) {
            ++committed;
            break;
          }
          if (w.status != 412) {
            ++failures;
            break;
          }
        }
      }
    });
  }
  for (auto& t : clients) {
    t.join();
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(committed.load(), 1000);
  EXPECT_EQ(http().send("GET", path + "?auth=" + u.idToken).body, 1000);
}

TEST_F(Protocol, QueryFindsAChildByValue) {
  User u = signUp("query@example.com");
  Http h = as(u);
  // One name is written as a whole node and the other through its child path; a query must see
  // both alike.
  ASSERT_EQ(h.put("/db/main/usernames/amy.json", {{"name", "amy"}}).status, 200);
  ASSERT_EQ(h.put("/db/main/usernames/bob/name.json", "bob").status, 200);
  Http guest = http();
  // Query values are JSON, hence the %22 quotes around the strings. The reply keeps the key of the
  // matching child, and no match gives null.
  Reply found = guest.get("/db/main/usernames.json?orderBy=%22name%22&equalTo=%22bob%22"
                          "&limitToFirst=1");
  EXPECT_EQ(found.status, 200);
  EXPECT_EQ(found.body, json::parse(R"({"bob": {"name": "bob"}})"));
  Reply none = guest.get("/db/main/usernames.json?orderBy=%22name%22&equalTo=%22cid%22");
  EXPECT_TRUE(none.body.is_null());
  EXPECT_EQ(guest.get("/db/main/usernames.json?equalTo=%22x%22").status, 400);
}

TEST_F(Protocol, WatchSeesTheValueAndEveryChange) {
  User u = signUp("watch@example.com");
  Http h = as(u);
  const std::string base = "/db/main/crashes/2021-03-07/" + u.uid;
  h.put(base + "/w/a.json", 1);
  WatchReader watch(server->port(), base + "/w.json", u.idToken);
  EXPECT_EQ(watch.event(0), json::parse(R"({"a": 1})"));
  h.put(base + "/w/b.json", 2);
  EXPECT_EQ(watch.event(1), json::parse(R"({"a": 1, "b": 2})"));
  // This write lands above the watched node and replaces everything there, so b has to disappear
  // from the watch as well.
  h.put(base + ".json", {{"w", {{"a", 3}}}});
  EXPECT_EQ(watch.event(2), json::parse(R"({"a": 3})"));
}

TEST_F(Protocol, AWatchIsSentWhatEachWriteChangedAndItsCopyEqualsARead) {
  User u = signUp("delta@example.com");
  Http h = as(u);
  const std::string base = "/db/main/crashes/2021-03-07/" + u.uid;
  WatchReader watch(server->port(), base + "/w.json", u.idToken);
  ASSERT_TRUE(watch.event(0).is_null());
  struct Case {
    std::string method;
    std::string path; // below base
    std::string body;
    std::string event; // what the watch of base/w is sent; "" for nothing
  };
  // The cases build on each other and must stay in order. Event paths are relative to w, so a
  // patch of "w/d" at base arrives with the key "d". In the patch with h, the sorted order sets h
  // to 3 first and then h/i to 1, which replaces the 3 by {"i":1}. Setting e to 7 and then e/k to
  // 8 changes one child only and arrives as a put on /e.
  const std::vector<Case> cases = {
      {"PUT", "/w/a", "1", R"(put {"data":1,"path":"/a"})"},
      {"PATCH", "/w", R"({"b/c": 2, "d": 3})", R"(patch {"data":{"b/c":2,"d":3},"path":"/"})"},
      {"PUT", "/w/l", R"(["x", "y", "z"])", R"(put {"data":["x","y","z"],"path":"/l"})"},
      {"PUT", "/w/l/1", R"("q")", R"(put {"data":"q","path":"/l/1"})"},
      {"DELETE", "/w/b", "", R"(put {"data":null,"path":"/b"})"},
      {"PATCH", "", R"({"w/d": null, "w/e": {"f": 5}})",
       R"(patch {"data":{"d":null,"e":{"f":5}},"path":"/"})"},
      // A patch's keys are set in their sorted order: one inside an earlier one lands in it.
      {"PATCH", "/w", R"({"e": {"g": 1}, "e/g": 2, "h/i": 1, "h": 3})",
       R"(patch {"data":{"e":{"g":2},"h":{"i":1}},"path":"/"})"},
      {"PATCH", "/w", R"({"e": 7, "e/k": 8})", R"(put {"data":{"k":8},"path":"/e"})"},
      {"PUT", "/beside", "1", ""},
      {"PUT", "", R"({"w": {"z": [1, 2]}, "beside": 2})", R"(put {"data":{"z":[1,2]},"path":"/"})"},
      {"DELETE", "", "", R"(put {"data":null,"path":"/"})"},
  };
  // Counts events, not cases, starting after the initial null. The write to /beside does not
  // advance it, so an event wrongly sent for that write would show up as a mismatch in the next
  // case.
  std::size_t seen = 1;
  for (const auto& c : cases) {
    ASSERT_EQ(h.send(c.method, base + c.path + ".json", c.body).status, 200) << c.path << c.body;
    if (c.event.empty()) {
      continue;
    }
    // "put {...}" splits at the first space into the event name and its data. The data is compared
    // as text, so key order and spacing count too.
    const std::string name = c.event.substr(0, c.event.find(' '));
    EXPECT_EQ(watch.text(seen), "event: " + name + "\ndata: " + c.event.substr(name.size() + 1))
        << c.method << " " << c.path << " " << c.body;
    EXPECT_EQ(watch.event(seen), h.get(base + "/w.json").body) << c.method << " " << c.path;
    ++seen;
  }
}

TEST_F(Protocol, StopEndsOpenWatches) {
  User u = signUp("watchstop@example.com");
  WatchReader watch(server->port(), "/db/competition/leaderboard.json", u.idToken);
  EXPECT_TRUE(watch.event(0).is_null());
  // Must return even though a watch is still open; the reader then reports "no event".
  server->stop();
  EXPECT_EQ(watch.event(1), json("no event"));
  startServer();
}

TEST_F(Protocol, AWatchEndsOnceItsTokenHasExpired) {
  User u = signUp("watchexp@example.com", "watch-password");
  const std::string path = "/db/main/crashes/2021-03-07/" + u.uid + "/e.json";
  WatchReader watch(server->port(), path, u.idToken);
  EXPECT_TRUE(watch.event(0).is_null());
  // One second more than an hour, by which time the watch's token has expired.
  clockOffsetSeconds = 3601;
  Reply again =
      http().send("POST", v1("signInWithPassword"),
                  json{{"email", "watchexp@example.com"}, {"password", "watch-password"}}.dump());
  Http h = http();
  h.token = again.body.value("idToken", "");
  // Written with a fresh token and required to succeed, so the missing event below is due to the
  // watch and not to a failed write.
  ASSERT_EQ(h.put(path, 1).status, 200);
  EXPECT_EQ(watch.event(1), json("no event")) << "no data goes out on an expired token";
}

TEST_F(Protocol, WatchOnAQueryFollowsTheMatches) {
  User u = signUp("watchq@example.com");
  Http h = as(u);
  WatchReader watch(server->port(),
                    "/db/main/usernames.json?orderBy=%22name%22&equalTo=%22zoe%22&limitToFirst=1",
                    u.idToken);
  EXPECT_TRUE(watch.event(0).is_null());
  h.put("/db/main/usernames/zoe.json", {{"name", "zoe"}});
  EXPECT_EQ(watch.event(1), json::parse(R"({"zoe": {"name": "zoe"}})"));
}

TEST_F(Protocol, RulesRefuseForeignAndAnonymousWrites) {
  User alice = signUp("alice@example.com");
  User bob = signUp("bob@example.com");
  Http a = as(alice);
  Http anon = http();
  struct Case {
    Http* who;
    std::string path;
    json value;
    int status;
  };
  // Without a token the answer is 401, with a token that lacks the right it is 403. Order matters
  // for usernames/alice: the first write claims the name, and the identical second one is refused
  // because it is taken. The name must also equal its key, so "someone-else" under "other" fails.
  std::vector<Case> cases = {
      {&anon, "/db/competition/leaderboard/x.json", 1, 401},
      {&anon, "/db/main/usernames/anon.json", {{"name", "anon"}}, 401},
      {&a, "/db/main/crashes/2021-03-07/" + alice.uid + "/status.json", "pending", 200},
      {&a, "/db/main/crashes/2021-03-07/" + bob.uid + "/status.json", "pending", 403},
      {&a, "/db/main/invites/code1/" + alice.uid + "/id.json", alice.uid, 403},
      {&a, "/db/main/invites/code1/" + bob.uid + "/id.json", bob.uid, 403},
      {&a, "/db/main/crashes.json", {{"2021", 1}}, 403},
      {&a, "/db/main/users/" + alice.uid + "/cash.json", 1000, 403},
      {&a, "/db/main/users/" + bob.uid + "/cash.json", 0, 403},
      {&a, "/db/main/info/day.json", 1, 403},
      {&a, "/db/main/tournaments/t9.json", {{"id", "t9"}}, 403},
      {&a, "/db/main/usernames/alice/name.json", "alice", 200},
      {&a, "/db/main/usernames/alice/name.json", "alice", 403},
      {&a, "/db/main/usernames/other/name.json", "someone-else", 403},
      {&a, "/db/competition/other.json", 1, 403},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.who->put(c.path, c.value).status, c.status) << c.path;
  }
  Reply anonRead = anon.get("/db/main/users/" + alice.uid + ".json");
  EXPECT_EQ(anonRead.status, 401);
  EXPECT_EQ(anon.get("/db/main/info.json").status, 200);
  EXPECT_EQ(anon.get("/db/competition/leaderboard.json").status, 200) << "guests see the lists";
  EXPECT_EQ(anon.get("/db/competition/leaderboards/leaderboard_day_7.json").status, 200);
  EXPECT_EQ(a.get("/db/main/payouts.json").status, 403);
  // A bad token is refused even on a node that guests may read without one.
  Reply bad = http().send("GET", "/db/main/info.json?auth=not-a-token");
  EXPECT_EQ(bad.status, 401);
  EXPECT_TRUE(bad.body.contains("error"));
}

TEST_F(Protocol, BadInputIsA400AndTheServerCarriesOn) {
  User u = signUp("bad@example.com");
  Http h = as(u);
  const std::string base = "/db/competition/leaderboard";
  struct Case {
    std::string method, path, body;
  };
  // Covers forbidden characters in keys, plain and percent-encoded, bytes that are not UTF-8, an
  // empty path segment, a missing .json, broken or too deeply nested JSON, a patch that is no
  // object, and query values that do not parse. orderBy=name fails because it lacks the quotes.
  const std::vector<Case> cases = {
      {"PUT", base + "/a.b.json", "1"},
      {"PUT", base + "/a%24b.json", "1"},
      {"PUT", base + "/a%23.json", "1"},
      {"PUT", base + "/a%5B0%5D.json", "1"},
      {"PUT", base + "/a%01.json", "1"},
      {"PUT", base + "/a%FF.json", "1"},
      {"PUT", base + "/x.json", "{\"a\xc3\": 1}"},
      {"PUT", base + "//x.json", "1"},
      {"PUT", base + "/x", "1"},
      {"PUT", base + "/x.json", R"({"a": )"},
      {"PUT", base + "/x.json", "not json"},
      {"PUT", base + "/x.json", R"({"bad/key": 1})"},
      {"PUT", base + "/x.json", R"({"": 1})"},
      {"PUT", base + "/x.json", std::string(100, '[') + std::string(100, ']')},
      {"PATCH", base + "/x.json", "[1, 2]"},
      {"PATCH", base + "/x.json", R"({"a//b": 1})"},
      {"POST", base + "/x.json", "{"},
      {"GET", base + ".json?limitToFirst=abc", ""},
      {"GET", base + ".json?orderBy=name", ""},
  };
  for (const auto& c : cases) {
    Reply r = h.send(c.method, c.path, c.body);
    EXPECT_EQ(r.status, 400) << c.method << " " << c.path << " " << c.body;
    EXPECT_TRUE(r.body.is_object() && r.body.contains("error")) << r.raw;
  }
  // Valid JSON of 16777216 + 10 + 2 = 16777228 bytes, so its size is the only reason to refuse it.
  std::string huge = "\"" + std::string(16 * 1024 * 1024 + 10, 'x') + "\"";
  Reply big = h.send("PUT", base + "/x.json", huge);
  EXPECT_EQ(big.status, 400);
  EXPECT_TRUE(big.body.contains("error")) << big.raw;
  EXPECT_EQ(h.get(base + ".json").body, json()) << "nothing was written";
  EXPECT_EQ(http().send("GET", "/ping").status, 204);
}

TEST_F(Protocol, ARestartedServerHasItsData) {
  User u = signUp("restart@example.com");
  const std::string base = "/db/main/crashes/2021-03-07/" + u.uid;
  as(u).put(base + ".json", {{"k", {{"score", 42}}}});
  restartServer();
  // The token was issued before the restart and must still be accepted after it.
  Reply r = as(u).get(base + "/k/score.json");
  EXPECT_EQ(r.body, 42);
  Reply again =
      http().send("POST", v1("signInWithPassword"),
                  json{{"email", "restart@example.com"}, {"password", "secret-password"}}.dump());
  EXPECT_EQ(again.status, 200) << "accounts survive a restart too";
}

TEST_F(Protocol, SmallServicesAndSettings) {
  EXPECT_EQ(http().get("/health").body["status"], "available");
  Reply geo = http().get("/geo");
  for (const char* key :
       {"businessName", "businessWebsite", "city", "continent", "country", "countryCode", "ipName",
        "ipType", "isp", "lat", "lon", "org", "query", "region", "status"}) {
    EXPECT_TRUE(geo.body.contains(key) && geo.body[key].is_string()) << key;
  }
  json config = server->config();
  EXPECT_EQ(config["mainDatabaseUrl"], server->baseUrl() + "/db/main");
  EXPECT_EQ(config["connectivityCheckUrl"], server->baseUrl() + "/ping");
  EXPECT_EQ(config["identityApiBase"], server->baseUrl());
  EXPECT_TRUE(config["security"].is_number_integer());
  EXPECT_EQ(http().get("/no/such/route").status, 404);
  std::string key(32, '\0');
  std::ifstream in(dir.path / "signing.key", std::ios::binary);
  in.read(key.data(), 32);
  EXPECT_EQ(config.dump().find(key), std::string::npos);
  // Keeps the group and other bits only: mode 0600 gives none, while 0640 would leave the group's
  // read bit and fail.
  EXPECT_EQ(std::filesystem::status(dir.path / "signing.key").permissions() &
                (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

TEST_F(Protocol, SettingsSurviveAndAPublicAddressReplacesTheBoundOne) {
  json before = server->config();
  server->stop();
  json settings;
  {
    std::ifstream in(dir.path / "settings.json");
    settings = json::parse(in);
  }
  settings["publicBaseUrl"] = "http://games.example:8080";
  {
    // The inner scope closes the stream, so the text is on file before the server starts and reads
    // it.
    std::ofstream out(dir.path / "settings.json");
    out << settings.dump();
  }
  startServer();
  json after = server->config();
  // Generated values have to be kept from the file; a new key would lock out clients that hold the
  // old one.
  EXPECT_EQ(after["identityApiKey"], before["identityApiKey"]);
  EXPECT_EQ(after["security"], before["security"]);
  EXPECT_EQ(after["mainDatabaseUrl"], "http://games.example:8080/db/main");
  EXPECT_EQ(after["geoLookupUrl"], "http://games.example:8080/geo");
}

TEST_F(Protocol, FirstStartSeedsInfoAndOneTournamentOfEachType) {
  User u = signUp("seed@example.com");
  json info = http().get("/db/main/info.json").body;
  for (const char* key : {"day",
                          "month",
                          "version",
                          "message",
                          "notif",
                          "green",
                          "cash_leaderboard",
                          "rules2",
                          "invite_reward",
                          "paydate",
                          "gold",
                          "silver",
                          "bronze",
                          "extra1",
                          "extra2",
                          "win_gold",
                          "win_silver",
                          "win_bronze",
                          "win_extra1",
                          "win_extra2",
                          "minimum"}) {
    EXPECT_TRUE(info.contains(key)) << key;
  }
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  // The date is in UTC, and tm_mon counts from 0, so March is 2 there and 3 in info.
  EXPECT_EQ(info["day"], tm.tm_mday);
  EXPECT_EQ(info["month"], tm.tm_mon + 1);
  json tournaments = as(u).get("/db/main/tournaments.json").body;
  std::set<std::string> types;
  for (const auto& [key, t] : tournaments.items()) {
    types.insert(t["type"].get<std::string>());
    EXPECT_EQ(t["valid"], "true");
    for (const char* k : {"name", "id", "info", "goal", "fee", "prize", "day", "hour"}) {
      EXPECT_TRUE(t.contains(k)) << key << " lacks " << k;
    }
  }
  EXPECT_EQ(types, (std::set<std::string>{"bid", "top", "target", "time"}));
}

TEST_F(Protocol, InfoDayFollowsTheServerClockAcrossARestart) {
  http().get("/db/main/info.json");
  // 40 days is longer than one month and shorter than two, so both the day and the month must
  // change wherever the test starts: 10 April becomes 20 May.
  clockOffsetSeconds = 40 * 24 * 3600;
  restartServer();
  std::time_t t = std::time(nullptr) + clockOffsetSeconds.load();
  std::tm tm{};
  gmtime_r(&t, &tm);
  json info = http().get("/db/main/info.json").body;
  EXPECT_EQ(info["day"], tm.tm_mday);
  EXPECT_EQ(info["month"], tm.tm_mon + 1);
}

TEST(ServerInstances, TwoServersRunSideBySideButNotOnOneFolder) {
  TempDir a, b;
  Options oa;
  oa.dataDir = a.path;
  oa.log = [](const std::string&) {};
  Options ob = oa;
  ob.dataDir = b.path;
  // Building a second Server on a used folder is allowed; only start claims the folder and the
  // port.
  Server first(oa), second(ob), clash(oa);
  first.start();
  second.start();
  EXPECT_NE(first.port(), second.port());
  EXPECT_THROW(clash.start(), std::runtime_error);
  // A folder of its own leaves the port as the only thing to clash.
  TempDir c;
  Options samePort = oa;
  samePort.dataDir = c.path;
  samePort.port = first.port();
  Server portClash(samePort);
  EXPECT_THROW(portClash.start(), std::runtime_error) << "a port is never shared";
  Http ha(first.port());
  EXPECT_EQ(ha.get("/ping").status, 204);
  first.stop();
  EXPECT_EQ(Http(second.port()).get("/ping").status, 204);
  // This is the same object whose start threw above, so a failed start must leave it able to start
  // later.
  EXPECT_NO_THROW(clash.start()) << "the folder is free again once the first server stopped";
}

} // namespace
} // namespace zv::server::testing
