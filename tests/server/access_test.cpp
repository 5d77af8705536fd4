// Access rules against the real server: no answer carries data past the read rules, competition
// lists change only by one top-list merge of the caller's own entry, and wide or heavy writes are
// refused with 413.
#include "fixture.h"

#include "backend/top_list.h"

#include "server/database.h"
#include "server/store.h"
#include "server/tree.h"

#include <functional>
#include <optional>

namespace zv::server::testing {
namespace {

// Runs HTTP requests against a started server and checks the status, body and ETag of the replies.
// The free functions build list entries and replay the client's merge, so a test can produce both
// honest writes and ones that differ from them in one respect. Access adds seed(), which puts data
// in place without going through the read and write rules, and transact(), the conditional write
// loop. Tests sign players up first, since the seeded data needs their uids, then seed, then
// create the clients they send with.
const std::string kDay = "2021-03-07";

// An entry has exactly four members, and member names the one that holds the number: "score" or
// "bid". The malformed entries further down start from this shape and change or add one member.
json entry(const std::string& id, long long value, const std::string& member = "score") {
  return {{"userName", "name " + id}, {"id", id}, {"photo", ""}, {member, value}};
}

// A list of entries for the players "p<first>", "p<first+1>", ... with the given values.
json players(std::vector<long long> values, const std::string& member = "score", int first = 1) {
  // Ids follow the position, not the value: players({300, 200}) gives p1 with 300 and p2 with 200.
  // The lists are not sorted, and the merge below does not sort them either.
  json list = json::array();
  for (long long v : values) {
    list.push_back(entry("p" + std::to_string(first++), v, member));
  }
  return list;
}

// The list is taken by value, here and in without(), so the calls can be nested while the caller's
// list stays as it was.
json with(json list, const json& e) {
  list.push_back(e);
  return list;
}

// An index counts in the list as passed in. In nested calls the higher index therefore goes first:
// without(without(full, 9), 7) removes the original elements 9 and 7.
json without(json list, std::size_t index) {
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  return list;
}

// The game's top-list merge, as its transaction step runs it on the list's current value.
json topListMerge(json list, const json& own, const std::string& member, std::size_t cap,
                  long long ceiling) {
  const long long value = own[member];
  // Anything but an array counts as an empty list, including the null read from a node that does
  // not exist yet. An object keyed by index would lose its entries here, so callers convert it
  // first.
  if (!list.is_array()) {
    list = json::array();
  }
  bool found = false;
  std::optional<std::size_t> victim;
  // The search for the lowest entry starts at the ceiling, so an entry at or above the ceiling is
  // not picked to make way.
  long long floor = ceiling;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].is_object()) {
      continue;
    }
    long long s = list[i].value(member, 0LL);
    // Once the player's own entry is found, it is the only candidate for removal, and only if the
    // new value is higher. This overrides any lower entry noted earlier in the loop.
    if (list[i].value("id", "") == own["id"]) {
      found = true;
      victim = s < value ? std::optional(i) : std::nullopt;
    }
    // The strict comparison keeps the earliest of equal lowest entries. In 80, 70, 60, 50, 40, 30,
    // 20, 10, 90, 10 the victim is the 10 at index 7, not the one at index 9.
    if (s < floor && !found) {
      floor = s;
      victim = i;
    }
  }
  // The stored entry is already as good: with 60 stored, a merge of 50 returns the list unchanged.
  if (found && !victim) {
    return list;
  }
  // One's own lower entry is replaced whatever the length of the list. Another player's entry goes
  // only from a full list, and only when the new value beats it.
  if (victim && (found || (value > floor && list.size() >= cap))) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*victim));
  }
  // After a removal from a list of exactly cap entries there is room again. A full list whose
  // lowest value was not beaten skips both steps and comes back unchanged.
  if (found || list.size() < cap) {
    list.push_back(own);
  }
  return list;
}

// seed() stops and restarts the server, so the tests create the clients they use afterwards once
// it has returned.
class Access : public ServerTest {
protected:
  // Writes where and what only the server writes, with the server stopped, then starts it again.
  void seed(int instance, const std::vector<std::pair<tree::Path, json>>& sets) {
    server->stop();
    {
      // The inner scope destroys this store and its instances before startServer() runs, so the
      // test and the server do not hold the same directory at once.
      Store store(dir.store(), [](const std::string&) {});
      Instance main(0, "main", store);
      Instance competition(1, "competition", store);
      loadInstances(store, {&main, &competition});
      Instance::Write w;
      for (const auto& [path, value] : sets) {
        w.sets.emplace_back(path, tree::canonical(value));
      }
      // 0 selects the data served under /db/main, any other number the data under /db/competition.
      Instance& inst = instance == 0 ? main : competition;
      // Waits for the commit of this write before the scope closes the store, as the restarted
      // server must find the data there.
      store.waitCommitted(inst.write(w).seq);
    }
    startServer();
  }

  // The game's transaction: read with the ETag, write with if-match, re-run on 412 with what the
  // 412 brought.
  static Reply transact(Http& h, const std::string& path,
                        const std::function<json(const json&)>& step) {
    Reply current = h.get(path);
    Reply written;
    // The bound keeps a write that conflicts forever from hanging the test. After ten runs the
    // last 412 is returned, and the caller's status check fails on it.
    for (int run = 0; run < 10; ++run) {
      written = h.put(path, step(current.body), {{"if-match", current.etag}});
      // Any other status ends the loop at once, so a refusal such as 403 reaches the caller
      // without a retry.
      if (written.status != 412) {
        break;
      }
      current = written;
    }
    return written;
  }
};

TEST_F(Access, NoAnswerCarriesDataPastTheReadRules) {
  User victim = signUp("victim@example.com");
  User other = signUp("other@example.com");
  // Each value carries the word SECRET, so one text search over the raw reply finds a leak from
  // any of these nodes, whatever shape the reply has.
  const json serverOnly = {
      {"payouts", {{victim.uid, {{"k1", "SECRET pay-out address"}}}}},
      {"legacy", {{victim.uid, {{"apples", "SECRET legacy"}}}}},
      {"flagged", {{victim.uid, "SECRET flagged"}}},
      {"ledger", {{victim.uid, {{"e1", "SECRET ledger"}}}}},
      {"nameOwners", {{victim.uid, {{"victim", "SECRET owner"}}}}},
  };
  std::vector<std::pair<tree::Path, json>> sets;
  for (const auto& [node, value] : serverOnly.items()) {
    sets.push_back({{node}, value});
  }
  // User data gets a mark of its own because, unlike the server-only nodes, a signed-in player may
  // read it.
  sets.push_back({{"users", victim.uid}, {{"name", "USERMARK"}, {"cash", 5}}});
  seed(0, sets);

  struct Target {
    std::string path; // under /db/main, without ".json"
    std::string query;
    std::optional<json> stored; // for the real ETag of a server-only node
  };
  std::vector<Target> targets = {
      {"", "", std::nullopt},
      {"users", "", std::nullopt},
      {"users/" + victim.uid, "", std::nullopt},
      {"payouts", "?orderBy=%22k1%22&limitToFirst=1", std::nullopt},
  };
  for (const auto& [node, value] : serverOnly.items()) {
    targets.push_back({node, "", tree::canonical(value)});
    // The ETag has to be computed from the canonical form, since that is what seed() stored.
    // Otherwise the "right" ETag below would not be the right one.
    targets.push_back({node + "/" + victim.uid, "", tree::canonical(value[victim.uid])});
  }
  struct Caller {
    const char* name;
    std::string token;
  };
  const std::vector<Caller> callers = {
      {"no token", ""}, {"bad token", "not-a-token"}, {"other player", other.idToken}};
  // The one thing the other player may write in this test: the status of their own crash entry. It
  // is sent as a path key in a PATCH of the root.
  const std::string ownCrash = "crashes/" + kDay + "/" + other.uid + "/status";

  for (const auto& target : targets) {
    const bool userData = target.path.rfind("users", 0) == 0;
    // An empty string means no if-match header, and "x" is an ETag that does not match.
    // Server-only nodes also get their real ETag, to compare the answers to a right and a wrong
    // guess.
    std::vector<std::string> etags = {"", "x"};
    if (target.stored) {
      etags.push_back(tree::etag(*target.stored));
    }
    for (const auto& caller : callers) {
      for (const std::string method : {"GET", "PUT", "PATCH", "POST", "DELETE"}) {
        std::vector<int> conditional; // statuses for each if-match, to compare
        for (const auto& etag : etags) {
          // if-match is tried on writes only, so GET runs once per target and caller.
          if (method == "GET" && !etag.empty()) {
            continue;
          }
          SCOPED_TRACE(method + " /" + target.path + target.query + " by " + caller.name +
                       (etag.empty() ? "" : " if-match " + etag));
          std::string body = method == "POST" ? "1" : R"({"x": 1})";
          if (method == "PATCH" && target.path.empty()) {
            body = json{{ownCrash, "pending"}}.dump();
          }
          httplib::Headers headers;
          if (!etag.empty()) {
            headers.emplace("if-match", etag);
          }
          Http h = http();
          h.token = caller.token;
          Reply r =
              h.send(method, "/db/main/" + target.path + ".json" + target.query, body, headers);
          EXPECT_EQ(r.raw.find("SECRET"), std::string::npos) << r.raw;
          const bool signedIn = caller.token == other.idToken;
          // Any signed-in player may read below users, here even another player's record. The root
          // is not included, although it contains that data.
          const bool mayRead = userData && method == "GET" && signedIn;
          if (mayRead) {
            EXPECT_EQ(r.status, 200);
            EXPECT_NE(r.raw.find("USERMARK"), std::string::npos) << "reads the game needs stay";
            continue;
          }
          EXPECT_EQ(r.raw.find("USERMARK"), std::string::npos) << r.raw;
          // This holds for the accepted PATCH of the root as well: its reply must not give an ETag
          // of a node the caller cannot read.
          EXPECT_TRUE(r.etag.empty()) << r.etag;
          if (!signedIn) {
            // Nobody reads server-side nodes: that answer comes before the token is asked for.
            const bool serverSide = method == "GET" && !userData && caller.token.empty();
            // A bad token gets 401 even on the server-side nodes. Only a GET with no token at all
            // gets the 403.
            EXPECT_EQ(r.status, serverSide ? 403 : 401);
          } else if (method == "PATCH" && target.path.empty() && etag.empty()) {
            EXPECT_EQ(r.status, 200) << "a write it may make, at the unreadable root";
          } else {
            // The root PATCH with an if-match header ends up here too. The same body passes
            // without the header, but a condition on an unreadable value would tell the caller
            // something about it.
            EXPECT_EQ(r.status, 403) << r.raw;
          }
          if (!etag.empty()) {
            conditional.push_back(r.status);
          }
        }
        if (!conditional.empty()) {
          // The statuses are all equal exactly when the first one occurs as often as there are
          // statuses. Targets without a stored value have just the one for "x" and pass trivially.
          EXPECT_EQ(std::count(conditional.begin(), conditional.end(), conditional.front()),
                    static_cast<long>(conditional.size()))
              << method << " /" << target.path << ": a right ETag answers as a wrong one";
        }
      }
    }
  }
}

TEST_F(Access, AWriteRepliesWithWhatTheCallerMayRead) {
  User u = signUp("patcher@example.com");
  Http h = as(u);
  const std::string status = "crashes/" + kDay + "/" + u.uid + "/status";
  // The key is a whole path below the root, so the write touches only the caller's own entry
  // although it is addressed to a node the caller may not read.
  Reply root = h.send("PATCH", "/db/main/.json", json{{status, "pending"}}.dump());
  EXPECT_EQ(root.status, 200);
  EXPECT_EQ(root.body, (json{{status, "pending"}})) << "the value of what it set, no more";
  EXPECT_TRUE(root.etag.empty());
  EXPECT_EQ(h.get("/db/main/" + status + ".json").body, "pending");

  Reply readable = h.send("PATCH", "/db/main/crashes/" + kDay + ".json",
                          json{{u.uid + "/time", "2021/03/07 00:30:00"}}.dump());
  // The day node is readable, so the reply is shaped like the node itself, nested by uid and then
  // member, and it carries the same ETag as a GET.
  EXPECT_EQ(readable.body[u.uid]["time"], "2021/03/07 00:30:00");
  EXPECT_EQ(readable.etag, h.get("/db/main/crashes/" + kDay + ".json").etag);

  // A stale transaction on a node the caller may read gets the value and ETag to re-run with.
  const std::string node = "/db/main/crashes/" + kDay + "/" + u.uid + ".json";
  Reply stale = h.put(node, {{"id", u.uid}}, {{"if-match", "\"stale\""}});
  EXPECT_EQ(stale.status, 412);
  // The status comes from the first PATCH of this test, which shows that the 412 brought the
  // stored value and not the body that was sent.
  EXPECT_EQ(stale.body["status"], "pending");
  EXPECT_EQ(stale.etag, h.get(node).etag);
}

TEST_F(Access, CompetitionListsRefuseEveryChangeButTheCallersOwnMerge) {
  User alice = signUp("alice@example.com");
  User bob = signUp("bob@example.com");
  // Three entries, far from full: p1 with 300, p2 with 200 and bob with 500 at index 2. The cases
  // on "leaderboard/2" therefore aim at bob's entry.
  const json open = with(players({300, 200}), entry(bob.uid, 500));
  // Full ten-place lists: the seeded top tournament has 10 places, bid lists hold 10.
  const json full = with(players({80, 70, 60, 50, 40, 30, 20, 10, 90}), entry(bob.uid, 15));
  // Alice already stands at index 9 here with 65, while in the full list that place is bob's with
  // 15. In both lists the lowest value is the 10 at index 7, the only entry of another player that
  // an honest merge could push out.
  const json bids =
      with(players({80, 70, 60, 50, 40, 30, 20, 10, 90}, "bid"), entry(alice.uid, 65, "bid"));
  // Counts are stored as text. The cash list has alice at index 0 in front of bob, so deleting her
  // entry would leave a gap before his.
  seed(1, {{{"leaderboard"}, open},
           {{"leaderboards", "leaderboard_day_7"}, open},
           {{"leaderboard_cashhh"}, json::array({entry(alice.uid, 5), entry(bob.uid, 3)})},
           {{"competitors", "t_top_1"}, full},
           {{"competitors", "t_bid_1", "top"}, bids},
           {{"competitors", "t_bid_1", "bids"}, json::array({{{"count", "7"}}})},
           {{"competitors", "t_target_1"}, json::array({{{"won", "4"}, {"lost", "11"}}})}});
  // A valid entry in itself: appended to the open list it would be an honest merge. Each variant
  // below spoils it in one way, so that is what its refusal rests on.
  const json mine = entry(alice.uid, 45);
  json malformedPhoto = mine;
  malformedPhoto["photo"] = 7;
  json extraMember = mine;
  extraMember["cash"] = 1;
  json textScore = mine;
  textScore["score"] = "45";
  json longName = mine;
  longName["userName"] = std::string(300, 'a');

  struct Case {
    const char* what;
    std::string method;
    std::string path; // under /db/competition, without ".json"
    json body;
  };
  // The bid and cash-out cases lie one above the ceilings used in TheGamesHonestMergesPass: 500001
  // against 500000 and 1000001 against 1000000.
  const std::vector<Case> cases = {
      {"overwrite another's score", "PUT", "leaderboard/2/score", 1},
      {"overwrite another's entry with one's own", "PUT", "leaderboard/2", entry(alice.uid, 600)},
      {"delete another's entry", "DELETE", "leaderboard/2", nullptr},
      {"drop another's entry from the list", "PUT", "leaderboard", without(open, 0)},
      {"patch another's entry away", "PATCH", "leaderboard", {{"2", nullptr}}},
      {"replace the whole list", "PUT", "leaderboard", json::array({entry(alice.uid, 900)})},
      {"delete the list", "DELETE", "leaderboard", nullptr},
      {"push out of a list that is not full", "PUT", "leaderboard",
       with(without(open, 1), entry(alice.uid, 250))},
      {"add an entry for another uid", "PUT", "leaderboard", with(open, entry("p7", 5))},
      {"add two entries", "PUT", "leaderboard", with(with(open, mine), entry(alice.uid, 46))},
      {"score above the ceiling", "PUT", "leaderboard", with(open, entry(alice.uid, 99000))},
      {"negative score", "PUT", "leaderboard", with(open, entry(alice.uid, -1))},
      {"score as text", "PUT", "leaderboard", with(open, textScore)},
      {"photo not text", "PUT", "leaderboard", with(open, malformedPhoto)},
      {"a fifth member", "PUT", "leaderboard", with(open, extraMember)},
      {"a name of 300 bytes", "PUT", "leaderboard", with(open, longName)},
      {"an element that is no entry", "PUT", "leaderboard", with(open, "x")},
      {"not a list", "PUT", "leaderboard", {{"a", mine}}},
      {"copy a list under another day", "PUT", "leaderboards/leaderboard_day_8", open},
      {"rename a list",
       "PATCH",
       "leaderboards",
       {{"leaderboard_day_7", nullptr}, {"leaderboard_day_8", open}}},
      {"leave a hole by removing one's own entry", "DELETE", "leaderboard_cashhh/0", nullptr},
      {"remove two entries", "PUT", "competitors/t_top_1",
       with(without(without(full, 9), 7), entry(alice.uid, 95))},
      {"remove a higher entry", "PUT", "competitors/t_top_1",
       with(without(full, 0), entry(alice.uid, 85))},
      {"push out an entry above one's own", "PUT", "competitors/t_top_1",
       with(without(full, 7), entry(alice.uid, 5))},
      {"an eleventh entry in ten places", "PUT", "competitors/t_top_1", with(full, mine)},
      {"push out another beside one's own entry", "PUT", "competitors/t_bid_1/top",
       with(without(without(bids, 9), 7), entry(alice.uid, 70, "bid"))},
      {"bid above the ceiling", "PUT", "competitors/t_bid_1/top",
       with(without(bids, 9), entry(alice.uid, 500001, "bid"))},
      {"count bids on by more than one", "PUT", "competitors/t_bid_1/bids",
       json::array({{{"count", "9"}}})},
      {"reset the bid count", "DELETE", "competitors/t_bid_1/bids", nullptr},
      {"two wins in one write", "PUT", "competitors/t_target_1",
       json::array({{{"won", "6"}, {"lost", "11"}}})},
      {"clear the tally", "PUT", "competitors/t_target_1",
       json::array({{{"won", "0"}, {"lost", "0"}}})},
      {"green apples above the ceiling", "PUT", "leaderboards/apple_leaderboard_day_7",
       json::array({entry(alice.uid, 50001)})},
      {"cash-out above the ceiling", "PUT", "leaderboard_cashhh",
       json::array({entry(alice.uid, 1000001)})},
      {"a day that does not exist", "PUT", "leaderboards/leaderboard_day_32", json::array({mine})},
      {"a node beside the lists", "PUT", "leaderboards/mine", json::array({mine})},
      {"a tournament not in the catalogue", "PUT", "competitors/nope", json::array({mine})},
      {"above a bid tournament's lists", "PUT", "competitors/t_bid_1", nullptr},
      {"all tournaments at once", "DELETE", "competitors", nullptr},
      {"the root", "PUT", "", {{"leaderboard", open}}},
  };
  Http a = as(alice);
  // The cases share one seeded state and do not reset it, since none may change it. If one were
  // accepted, later cases and the reads at the end could fail as well.
  for (const auto& c : cases) {
    Reply r = a.send(c.method, "/db/competition/" + c.path + ".json",
                     c.method == "DELETE" ? "" : c.body.dump());
    EXPECT_EQ(r.status, 403) << c.what << ": " << r.raw;
    EXPECT_TRUE(r.body.is_object() && r.body.contains("error")) << c.what;
  }
  EXPECT_EQ(a.get("/db/competition/leaderboard.json").body, open);
  // Comparing the whole parent node also shows that no case created another day, an apple list or
  // a node beside the lists.
  EXPECT_EQ(a.get("/db/competition/leaderboards.json").body, json({{"leaderboard_day_7", open}}));
  EXPECT_EQ(a.get("/db/competition/leaderboard_cashhh.json").body.size(), 2u);
  EXPECT_EQ(a.get("/db/competition/competitors/t_top_1.json").body, full);
  EXPECT_EQ(a.get("/db/competition/competitors/t_bid_1/top.json").body, bids);
  EXPECT_EQ(a.get("/db/competition/competitors/t_target_1.json").body[0]["won"], "4");
  EXPECT_EQ(a.get("/db/competition/competitors/t_bid_1/bids.json").body[0]["count"], "7");
}

TEST_F(Access, AListWithAHoleIsTheListItIsToReadersAndToTheMerge) {
  User alice = signUp("hole-alice@example.com");
  // Element 1 was removed by hand: the list comes back as an object keyed "0", "2", "3".
  const json holed = {{"0", entry("p1", 300)}, {"2", entry("p2", 200)}, {"3", entry("p3", 500)}};
  seed(1, {{{"leaderboard"}, holed}, {{"leaderboards", "leaderboard_day_7"}, holed}});
  const std::string all = "/db/competition/leaderboard.json";
  Reply guest = http().get(all);
  ASSERT_EQ(guest.status, 200) << "guests read the lists";
  EXPECT_EQ(guest.body, holed);

  Http a = as(alice);
  EXPECT_EQ(a.put(all, json::array({entry(alice.uid, 900)})).status, 403)
      << "a list with a hole is no empty list to replace";
  // Closes the gap by copying the entries in order into a plain array, then appends alice's. The
  // three stored entries and hers become an array of four.
  auto merged = [&](const json& stored) {
    json list = json::array();
    for (const json& e : backend::listOf(stored)) {
      list.push_back(e);
    }
    list.push_back(entry(alice.uid, 250));
    return list;
  };
  Reply written = transact(a, all, merged);
  ASSERT_EQ(written.status, 200) << written.raw;
  EXPECT_EQ(http().get(all).body, json::array({entry("p1", 300), entry("p2", 200), entry("p3", 500),
                                               entry(alice.uid, 250)}));

  // A full list with a hole is still full: the lowest entry makes way.
  json hundred = json::object();
  // Keys 0 to 100 without 50 make exactly 100 entries, although the highest key is 100. The values
  // run from 100 for q0 to 200 for q100.
  for (int i = 0; i <= 100; ++i) {
    if (i != 50) {
      hundred[std::to_string(i)] = entry("q" + std::to_string(i), 100 + i);
    }
  }
  const std::string daily = "/db/competition/leaderboards/leaderboard_day_7.json";
  seed(1, {{{"leaderboards", "leaderboard_day_7"}, hundred}});
  Http again = as(alice);
  Reply pushed = transact(again, daily, [&](const json& stored) {
    json list = json::array();
    // topListMerge() would treat the stored object as no list and start from an empty one, so the
    // entries are copied into an array first.
    for (const json& e : backend::listOf(stored)) {
      list.push_back(e);
    }
    return topListMerge(list, entry(alice.uid, 150), "score", 100, 5000);
  });
  ASSERT_EQ(pushed.status, 200) << pushed.raw;
  json after = http().get(daily).body;
  ASSERT_TRUE(after.is_array());
  EXPECT_EQ(after.size(), 100u);
  // Alice's 150 beats the lowest value, q0's 100. That entry goes, hers is appended at the end,
  // and the length stays 100.
  EXPECT_EQ(std::count(after.begin(), after.end(), entry("q0", 100)), 0);
  EXPECT_EQ(after.back(), entry(alice.uid, 150));
}

TEST_F(Access, TheGamesHonestMergesPass) {
  User alice = signUp("merge-alice@example.com");
  User carol = signUp("merge-carol@example.com");
  std::vector<long long> hundred;
  for (int i = 0; i < 100; ++i) {
    // 37 and 500 share no factor, so the hundred values are distinct. The first, 40 for p1, is the
    // lowest, and carol's 41 later beats only that one.
    hundred.push_back(40 + (i * 37) % 500);
  }
  seed(1, {{{"leaderboard"}, players(hundred)},
           {{"competitors", "t_top_1"}, players({80, 70, 60, 50, 40, 30, 20, 10, 90, 10})}});
  Http a = as(alice);
  Http c = as(carol);
  auto merge = [](const json& own, std::size_t cap, long long ceiling,
                  const std::string& member = "score") {
    // Captures by copy, because own and member are references and the returned step is used after
    // this call has ended.
    return [=](const json& list) { return topListMerge(list, own, member, cap, ceiling); };
  };
  const std::string daily = "/db/competition/leaderboards/leaderboard_day_7.json";

  EXPECT_EQ(transact(a, daily, merge(entry(alice.uid, 60), 100, 5000)).status, 200)
      << "first entry of a new list";
  // The merge returns the stored list unchanged, so this also checks that writing back an
  // identical list is accepted.
  EXPECT_EQ(transact(a, daily, merge(entry(alice.uid, 50), 100, 5000)).status, 200)
      << "a lower score leaves the list as it was";
  EXPECT_EQ(a.get(daily).body, json::array({entry(alice.uid, 60)}));
  EXPECT_EQ(transact(a, daily, merge(entry(alice.uid, 70), 100, 5000)).status, 200);
  EXPECT_EQ(a.get(daily).body, json::array({entry(alice.uid, 70)})) << "own entry replaced";

  const std::string all = "/db/competition/leaderboard.json";
  Reply pushed = transact(c, all, merge(entry(carol.uid, 41), 100, 5000));
  EXPECT_EQ(pushed.status, 200) << pushed.raw;
  json list = c.get(all).body;
  EXPECT_EQ(list.size(), 100u);
  EXPECT_EQ(list.back(), entry(carol.uid, 41));
  EXPECT_EQ(std::count(list.begin(), list.end(), entry("p1", 40)), 0) << "the lowest went";

  // Two players merge into a full list at once: the later write gets 412, not a refusal, and
  // its re-run against the new list commits.
  const std::string top = "/db/competition/competitors/t_top_1.json";
  // Both players read before either writes, so both merges start from the same list and the same
  // ETag.
  Reply seenByAlice = a.get(top);
  Reply seenByCarol = c.get(top);
  Reply first = a.put(top, topListMerge(seenByAlice.body, entry(alice.uid, 55), "score", 10, 5000),
                      {{"if-match", seenByAlice.etag}});
  ASSERT_EQ(first.status, 200) << first.raw;
  // Built from the list without alice's entry: accepting it would undo her merge. The if-match
  // turns that into a 412.
  Reply second = c.put(top, topListMerge(seenByCarol.body, entry(carol.uid, 65), "score", 10, 5000),
                       {{"if-match", seenByCarol.etag}});
  ASSERT_EQ(second.status, 412) << second.raw;
  // Alice's 55 took the place of the first 10. The re-run sees her entry and pushes out the
  // remaining 10, p10's, for carol's 65.
  Reply rerun = c.put(top, topListMerge(second.body, entry(carol.uid, 65), "score", 10, 5000),
                      {{"if-match", second.etag}});
  EXPECT_EQ(rerun.status, 200) << rerun.raw;
  json expected = players({80, 70, 60, 50, 40, 30, 20});
  for (const json& e : {entry("p9", 90), entry(alice.uid, 55), entry(carol.uid, 65)}) {
    expected.push_back(e);
  }
  EXPECT_EQ(c.get(top).body, expected) << "both tens pushed out, earliest first";

  const std::string bidList = "/db/competition/competitors/t_bid_1/top.json";
  EXPECT_EQ(transact(a, bidList, merge(entry(alice.uid, 50, "bid"), 10, 500000, "bid")).status,
            200);
  EXPECT_EQ(transact(a, bidList, merge(entry(alice.uid, 120, "bid"), 10, 500000, "bid")).status,
            200);
  EXPECT_EQ(a.get(bidList).body, json::array({entry(alice.uid, 120, "bid")}));
  const std::string cash = "/db/competition/leaderboard_cashhh.json";
  EXPECT_EQ(transact(a, cash, merge(entry(alice.uid, 12), 100, 1000000)).status, 200);

  // A missing counter gives "1", a stored one its number plus one. The array with a single null
  // makes sure that out[0] exists before it is assigned.
  auto countBid = [](const json& v) {
    long long count = 1;
    if (v.is_array()) {
      for (const auto& e : v) {
        if (e.is_object()) {
          count = std::stoll(e["count"].get<std::string>()) + 1;
        }
      }
    }
    json out = v.is_array() && !v.empty() ? v : json::array({nullptr});
    out[0] = {{"count", std::to_string(count)}};
    return out;
  };
  const std::string counter = "/db/competition/competitors/t_bid_1/bids.json";
  EXPECT_EQ(transact(a, counter, countBid).status, 200);
  // The counter belongs to the tournament and not to one player, so carol's bid takes alice's "1"
  // to "2".
  EXPECT_EQ(transact(c, counter, countBid).status, 200);
  EXPECT_EQ(a.get(counter).body, json::parse(R"([{"count": "2"}])"));

  // Returns the step for one result: it adds one to won or to lost and keeps the other. A win by
  // alice gives 1 and 0, then carol's loss 1 and 1.
  auto tally = [](bool won) {
    return [won](const json& v) {
      long long w = 0;
      long long l = 0;
      if (v.is_array()) {
        for (const auto& e : v) {
          w += std::stoll(e["won"].get<std::string>());
          l += std::stoll(e["lost"].get<std::string>());
        }
      }
      json out = v.is_array() && !v.empty() ? v : json::array({nullptr});
      out[0] = {{"won", std::to_string(w + (won ? 1 : 0))},
                {"lost", std::to_string(l + (won ? 0 : 1))}};
      return out;
    };
  };
  const std::string target = "/db/competition/competitors/t_target_1.json";
  EXPECT_EQ(transact(a, target, tally(true)).status, 200);
  EXPECT_EQ(transact(c, target, tally(false)).status, 200);
  EXPECT_EQ(a.get(target).body, json::parse(R"([{"won": "1", "lost": "1"}])"));
}

TEST_F(Access, WideAndHeavyWritesAre413AndTheServerCarriesOn) {
  User u = signUp("wide@example.com");
  Http h = as(u);
  const std::string own = "/db/main/crashes/" + kDay + "/" + u.uid;
  std::string wide = "{";
  // Builds one flat object of 1.2 million short keys, wide but not deep.
  for (int i = 0; i < 1200000; ++i) {
    wide += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":0";
  }
  wide += "}";
  for (const std::string method : {"PUT", "PATCH", "POST"}) {
    Reply r = h.send(method, own + "/wide.json", wide);
    EXPECT_EQ(r.status, 413) << method;
    // The message tells this 413 apart from the one for stored bytes further down, which names
    // bytes.
    EXPECT_NE(r.body.value("error", "").find("keys"), std::string::npos) << r.raw;
  }
  std::string wideList = "[1";
  for (int i = 0; i < 20000; ++i) {
    wideList += ",1";
  }
  wideList += "]";
  // The elements are not entries either, which alone would bring a 403. The 413 shows that the
  // count comes before the list rules.
  EXPECT_EQ(h.send("PUT", "/db/competition/leaderboard.json", wideList).status, 413)
      << "array elements count as keys";
  EXPECT_EQ(http().send("PUT", own + "/wide.json", wide).status, 401) << "not even counted";
  // The routes that read a few named fields refuse a wide body before parsing it too.
  std::string wideForm = "a=1";
  for (int i = 0; i < 20000; ++i) {
    wideForm += "&k" + std::to_string(i) + "=0";
  }
  const std::string signUpRoute = v1("signUp");
  const std::string functionRoute = "/functions/uploadData";
  for (const std::string& route : {signUpRoute, functionRoute}) {
    EXPECT_EQ(h.send("POST", route, wide).status, 413) << route;
    EXPECT_EQ(h.send("POST", route, wideForm, {}, "application/x-www-form-urlencoded").status, 413)
        << route;
  }
  EXPECT_EQ(http().get("/ping").status, 204);

  // Stored bytes: crash entries of several days and names of one player count together.
  const std::string blob(120 * 1024, 'b');
  // Two blobs of 120 KiB on different days are accepted, 240 KiB together. The next 30 KiB would
  // make 270 and are refused, though that write is the smallest of the three.
  EXPECT_EQ(h.put(own + "/log.json", blob).status, 200);
  EXPECT_EQ(h.put("/db/main/crashes/2021-03-08/" + u.uid + "/note.json", blob).status, 200);
  Reply over = h.put(own + "/more.json", std::string(30 * 1024, 'c'));
  EXPECT_EQ(over.status, 413);
  EXPECT_NE(over.body.value("error", "").find("bytes"), std::string::npos) << over.raw;
  // The refused write left nothing behind.
  EXPECT_TRUE(h.get(own + "/more.json").body.is_null());
  User other = signUp("wide-other@example.com");
  EXPECT_EQ(as(other).put("/db/main/crashes/" + kDay + "/" + other.uid + "/log.json", blob).status,
            200)
      << "the limit is per player";

  // The restart drops whatever the server held in memory, so the refusal after it has to rest on
  // sizes taken from the stored data.
  restartServer();
  Http again = as(u);
  EXPECT_EQ(again.put(own + "/more.json", std::string(30 * 1024, 'c')).status, 413)
      << "what is stored is counted again at start";
  EXPECT_EQ(again
                .send("PATCH", "/db/main/usernames.json",
                      R"({"n1": {"name": "n1"}, "n2": {"name": "n2"}})")
                .status,
            403)
      << "one write registers one name";
  EXPECT_EQ(again.put("/db/main/usernames/widename.json", {{"name", "widename"}}).status, 200)
      << "a name still fits";
  // Deleting the log takes 120 KiB off the total. The same 30 KiB that were refused twice now fit,
  // at about 150 KiB in all.
  EXPECT_EQ(again.send("DELETE", own + "/log.json").status, 200);
  EXPECT_EQ(again.put(own + "/more.json", std::string(30 * 1024, 'c')).status, 200)
      << "freed bytes can be used again";
  EXPECT_EQ(again.put(own + "/status.json", "pending").status, 200);
}

} // namespace
} // namespace zv::server::testing
