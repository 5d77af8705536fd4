// Tournaments on the server's side: the catalogue the operator writes, the guard on the players'
// entries, and each tournament's end on the test clock, paid once even across a restart.
#include "fixture.h"

#include "server/admin.h"
#include "server/clock.h"
#include "server/tournaments.h"

#include <fstream>
#include <set>

namespace zv::server::testing {
namespace {

namespace t = tournaments;

// Whole seconds since the epoch, the form in which the catalogue stores "ends", so a time written
// as text can be compared with the committed number.
std::int64_t secondsAt(const char* text) {
  return std::chrono::duration_cast<std::chrono::seconds>(at(text).time_since_epoch()).count();
}

TEST(TournamentShares, SplitThePrizeByTheNumberOfWinners) {
  // Each pair is a number of winners and the shares of a prize of 10. The doubles are compared
  // exactly, which works because 10, 5 and 2.5 have exact binary forms.
  const std::vector<std::pair<std::size_t, std::vector<double>>> cases = {
      {0, {}}, {1, {10}}, {2, {5, 5}}, {3, {5, 2.5, 2.5}}};
  for (const auto& [winners, want] : cases) {
    EXPECT_EQ(t::shares(10, winners), want) << winners << " winners";
  }
}

TEST(TournamentDraw, DrawsUpToThreeBiddersByTheirWeights) {
  // The bidders of weight 0 take up no range: of the first total of 200, picks 0 to 49 mean a, 50
  // to 169 mean b and 170 to 199 mean d.
  const std::vector<t::Bidder> bidders = {{"a", 50}, {"zero", 0}, {"b", 120}, {"d", 30}, {"e", 0}};
  struct Case {
    std::vector<std::uint64_t> picks;
    std::vector<std::string> winners;
    std::vector<std::uint64_t> totals; // what each pick is drawn from
  };
  // With picks 50, 50, 0 the first falls on b, since a covers only 0 to 49. With b gone the total
  // is 50 + 30 = 80, where 50 is the first number past a, so d wins. Only a is left, with a total
  // of 50.
  const std::vector<Case> cases = {
      {{0, 0, 0}, {"a", "b", "d"}, {200, 150, 30}},
      {{49, 119, 0}, {"a", "b", "d"}, {200, 150, 30}},
      {{50, 50, 0}, {"b", "d", "a"}, {200, 80, 50}},
      {{199, 0, 0}, {"d", "a", "b"}, {200, 170, 120}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint64_t> totals;
    std::size_t next = 0;
    // The picker passed in replaces chance: it records the total it is asked to draw below and
    // hands out the next scripted pick. A fourth pick would make at() throw, so an extra round
    // can't pass unnoticed.
    const auto winners = t::draw(bidders, [&](std::uint64_t n) {
      totals.push_back(n);
      return c.picks.at(next++);
    });
    EXPECT_EQ(winners, c.winners) << "first pick " << c.picks[0];
    EXPECT_EQ(totals, c.totals) << "first pick " << c.picks[0];
  }
  EXPECT_EQ(t::draw({{"a", 7}, {"none", 0}}, [](std::uint64_t) { return 0; }),
            std::vector<std::string>{"a"});
  EXPECT_TRUE(t::draw({{"none", 0}}, [](std::uint64_t) { return 0; }).empty());
}

// Drives tournaments from both sides: the operator through the admin endpoints, the players
// through the functions and the database. Results are checked by the state the server reports in
// row() and by the stored value that committed() reads.
class Tournaments : public ServerTest {
protected:
  Reply admin(const std::string& op, const json& body) {
    std::ifstream in(dir.path / "admin.json");
    json token = json::parse(in)["token"];
    return http().send("POST", "/admin/" + op, body.dump(),
                       {{"X-Admin-Token", token.get<std::string>()}});
  }
  Reply create(const std::map<std::string, std::string>& options) {
    return admin("tournamentCreate", {{"options", options}});
  }
  json row(const std::string& id) {
    for (const json& r : admin("tournamentStates", json::object()).body) {
      if (r["id"] == id) {
        return r;
      }
    }
    // A missing row is recorded as a failure without stopping the test. The null returned then
    // makes the caller's comparison of a field fail as well, instead of throwing.
    ADD_FAILURE() << "no row for " << id;
    return json();
  }
  Reply call(const User& u, const std::string& name, const json& data) {
    return as(u).send("POST", "/functions/" + name, json{{"data", data}}.dump());
  }
  // The meaning of plays depends on the type: for a target tournament it counts the attempts so
  // far, for a bid one it is the running total of the player's bids.
  Reply enter(const User& u, const std::string& id, const std::string& stat, long long plays) {
    return call(u, "uploadTournaments", {{"id", id}, {"stat", stat}, {"plays", plays}});
  }
  // The player's entry merged into a list that is not full, as the game's merge does.
  void addToList(const User& u, const std::string& path, const char* member, long long value) {
    Http h = as(u);
    const std::string at = "/db/competition/" + path + ".json";
    Reply current = h.get(at);
    json next = current.body.is_array() ? current.body : json::array();
    next.push_back({{"userName", "name " + u.uid}, {"id", u.uid}, {"photo", ""}, {member, value}});
    // The ETag of the value just read goes back as a condition: had the list changed in between,
    // the write would be refused instead of dropping another player's entry.
    Reply written = h.put(at, next, {{"if-match", current.etag}});
    ASSERT_EQ(written.status, 200) << written.raw;
  }
  // The count is stored as text in an array of one object, such as [{"count": "3"}]. Nothing is
  // added up here: the caller passes the new total.
  void countBid(const User& u, const std::string& id, int count) {
    Http h = as(u);
    const std::string at = "/db/competition/competitors/" + id + "/bids.json";
    Reply current = h.get(at);
    Reply written =
        h.put(at, json::array({{{"count", std::to_string(count)}}}), {{"if-match", current.etag}});
    ASSERT_EQ(written.status, 200) << written.raw;
  }
  // Takes the value from the store's directory and not through the database endpoint, so it also
  // sees nodes that players are refused.
  json committed(const tree::Path& path) { return admin::committedNode(dir.path, path); }
  // The player's transaction entries that pay a prize.
  std::vector<std::string> prizeEntries(const User& u) {
    std::vector<std::string> out;
    const json entries = committed({"users", u.uid, "transactions"});
    if (entries.is_object()) {
      for (const auto& [key, e] : entries.items()) {
        const std::string info = e.value("info", "");
        if (info.find(" for winning competition") != std::string::npos) {
          out.push_back(info);
        }
      }
    }
    return out;
  }

  // A complete, valid set of options that tests copy and then alter. Its end at 21:00 on the 10th
  // is the moment the clock test steps across.
  const std::map<std::string, std::string> target = {
      {"type", "target"}, {"name", "sharp"},
      {"id", "tg"},       {"fee", "80"},
      {"prize", "3"},     {"amount", "5"},
      {"shots", "10"},    {"decoys", "3"},
      {"speed", "2.5"},   {"ends", "2030-03-10T21:00:00Z"}};
};

TEST_F(Tournaments, AddWritesEveryKeyAndRefusesAChildMissingOne) {
  startOn("2030-03-10T12:00:00Z");
  const std::map<std::string, std::map<std::string, std::string>> made = {
      {"bid",
       {{"type", "bid"},
        {"name", "lucky"},
        {"id", "bd"},
        {"fee", "50"},
        {"prize", "10"},
        {"ends", "2030-04-02T06:30:00Z"}}},
      {"top",
       {{"type", "top"},
        {"name", "best"},
        {"id", "tp"},
        {"fee", "100"},
        {"prize", "20"},
        {"max", "10"},
        {"ends", "2030-03-11T00:00:00Z"}}},
      {"target", target},
      {"time",
       {{"type", "time"},
        {"name", "clock"},
        {"id", "tm"},
        {"fee", "60"},
        {"prize", "2"},
        {"shots", "20"},
        {"decoys", "2"},
        {"time", "60"},
        {"ends", "2030-03-12T10:00:00Z"},
        {"info", "Quick hands"}}},
  };
  // Keys a type has on top of the eleven common ones listed in want below. Whole sets are
  // compared, so a key too many fails just as a missing one does.
  const std::map<std::string, std::set<std::string>> ownKeys = {
      {"bid", {"winner1", "winner2", "winner3"}},
      {"top", {"max"}},
      {"target", {"amount", "shots", "decoys", "speed"}},
      {"time", {"shots", "decoys", "time"}}};
  // The hour it ends in, UTC: the end of hour 20 on the 10th is 21:00.
  const std::map<std::string, std::pair<int, int>> dayHour = {
      {"bid", {2, 6}}, {"top", {10, 23}}, {"target", {10, 20}}, {"time", {12, 9}}};
  for (const auto& [type, options] : made) {
    Reply r = create(options);
    ASSERT_EQ(r.status, 200) << type << ": " << r.raw;
    const json stored = committed({"tournaments", options.at("id")});
    std::set<std::string> keys;
    for (const auto& [key, value] : stored.items()) {
      keys.insert(key);
    }
    std::set<std::string> want = {"name", "id",    "type", "info", "goal", "valid",
                                  "fee",  "prize", "day",  "hour", "ends"};
    want.insert(ownKeys.at(type).begin(), ownKeys.at(type).end());
    EXPECT_EQ(keys, want) << type;
    EXPECT_EQ(stored["valid"], "true") << type;
    EXPECT_EQ(stored["ends"], secondsAt(options.at("ends").c_str())) << type;
    EXPECT_EQ(stored["day"], dayHour.at(type).first) << type;
    EXPECT_EQ(stored["hour"], dayHour.at(type).second) << type;
    EXPECT_FALSE(stored["goal"].get<std::string>().empty()) << type;
  }
  // A given info is kept; without one the text is built from the options, here from an amount of 5
  // and 10 shots.
  EXPECT_EQ(committed({"tournaments", "tm", "info"}), "Quick hands");
  EXPECT_EQ(committed({"tournaments", "tg", "info"}), "Hit 5 targets with 10 spears");
  for (const char* w : {"winner1", "winner2", "winner3"}) {
    EXPECT_EQ(committed({"tournaments", "bd", w}), "");
  }
  EXPECT_EQ(create(target).status, 409) << "the id is taken";

  struct Refused {
    const char* what;
    std::map<std::string, std::string> change; // "" removes the option
    const char* named;
  };
  // Each case starts from the valid target options, so its one change is the only reason to
  // refuse, and the reply has to name the option concerned.
  const std::vector<Refused> refused = {
      {"no end", {{"ends", ""}}, "--ends"},
      {"no speed", {{"speed", ""}}, "--speed"},
      {"no fee", {{"fee", ""}}, "--fee"},
      {"no name", {{"name", ""}}, "--name"},
      {"a key of another type", {{"max", "3"}}, "--max"},
      {"a fee that is no number", {{"fee", "abc"}}, "--fee"},
      {"a speed of 0", {{"speed", "0"}}, "speed"},
      {"an end before the clock", {{"ends", "2030-03-10T11:59:00Z"}}, "not after"},
      {"an end that is no time", {{"ends", "tomorrow"}}, "--ends"},
      {"no such type", {{"type", "race"}}, "--type"},
  };
  for (const Refused& c : refused) {
    std::map<std::string, std::string> options = target;
    // An id not yet taken, so that a refusal can't come from the clash that gives 409.
    options["id"] = "tg2";
    for (const auto& [key, value] : c.change) {
      if (value.empty()) {
        options.erase(key);
      } else {
        options[key] = value;
      }
    }
    Reply r = create(options);
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.raw;
    EXPECT_NE(r.raw.find(c.named), std::string::npos) << c.what << ": " << r.raw;
  }
  EXPECT_TRUE(committed({"tournaments", "tg2"}).is_null());

  // The seeded catalogue and the defaults form carry "ends" too.
  for (const char* id : {"t_bid_1", "t_top_1", "t_target_1", "t_time_1"}) {
    EXPECT_TRUE(committed({"tournaments", id, "ends"}).is_number_integer()) << id;
  }
}

TEST_F(Tournaments, EndsOnTheTestClockAndDayNumbersOfTheNextMonthAreNotThePast) {
  startOn("2030-03-10T12:00:00Z");
  ASSERT_EQ(create(target).status, 200);
  std::map<std::string, std::string> later = target;
  later["id"] = "next";
  // Day 2 of April is a smaller number than day 10 of March. Comparing the day numbers alone would
  // take this tournament for one already past.
  later["ends"] = "2030-04-02T10:00:00Z";
  ASSERT_EQ(create(later).status, 200);
  EXPECT_EQ(row("tg")["state"], "open");

  // One second before the end it is still open and no record of an end exists. The end itself
  // counts as over: at exactly 21:00:00 the state is "ended".
  server->setClock(at("2030-03-10T20:59:59Z"));
  EXPECT_EQ(row("tg")["state"], "open");
  EXPECT_TRUE(committed({t::kNode, "tg"}).is_null());

  server->setClock(at("2030-03-10T21:00:00Z"));
  EXPECT_EQ(row("tg")["state"], "ended");
  EXPECT_EQ(committed({t::kNode, "tg", "endedAt"}).get<std::string>().rfind("2030-03-10T21:00", 0),
            0u);

  // Day 2 on the 30th: early next month, still open.
  server->setClock(at("2030-03-30T12:00:00Z"));
  EXPECT_EQ(row("next")["state"], "open");
  server->setClock(at("2030-04-02T10:00:01Z"));
  EXPECT_EQ(row("next")["state"], "ended");

  // Ended by hand: its "ends" becomes now, so every device sees it ended.
  later["id"] = "soon";
  later["ends"] = "2030-05-01T00:00:00Z";
  ASSERT_EQ(create(later).status, 200);
  Reply ended = admin("tournamentEnd", {{"id", "soon"}});
  ASSERT_EQ(ended.status, 200) << ended.raw;
  const json endsNow = committed({"tournaments", "soon", "ends"});
  // The clock was last set to 10:00:01. The upper bound leaves 59 seconds for a clock that runs on
  // during the calls.
  EXPECT_GE(endsNow.get<std::int64_t>(), secondsAt("2030-04-02T10:00:01Z"));
  EXPECT_LT(endsNow.get<std::int64_t>(), secondsAt("2030-04-02T10:01:00Z"));
  EXPECT_EQ(row("soon")["state"], "ended");
  EXPECT_EQ(admin("tournamentEnd", {{"id", "soon"}}).body["already"], true);
  EXPECT_EQ(admin("tournamentEnd", {{"id", "nope"}}).status, 404);
}

TEST_F(Tournaments, EntriesMoveOnlyAsJoiningAndBiddingMoveThem) {
  startOn("2030-03-10T12:00:00Z");
  ASSERT_EQ(create(target).status, 200);
  ASSERT_EQ(create({{"type", "bid"},
                    {"name", "lucky"},
                    {"id", "bd"},
                    {"fee", "50"},
                    {"prize", "10"},
                    {"ends", "2030-03-11T00:00:00Z"}})
                .status,
            200);
  User u = signUp("entries@example.com");
  struct Step {
    const char* id;
    const char* stat;
    long long plays;
    int status;
    const char* why;
  };
  // The steps run in order on one player's entries, so each is judged against the last accepted
  // one. An attempt opens with "none" and plays one higher, and its result must carry the same
  // plays: after "none" 1, "won" 2 is refused and "lost" 1 accepted. For bids with a fee of 50,
  // going from 50 to 70 adds only 20 and is refused, while 50 to 120 adds 70 and passes.
  const std::vector<Step> steps = {
      {"tg", "won", 0, 403, "a win before any attempt"},
      {"tg", "none", 2, 403, "two attempts at once"},
      {"tg", "none", 1, 200, "the first join"},
      {"tg", "none", 1, 200, "the same entry again"},
      {"tg", "won", 2, 403, "a win with plays of no attempt"},
      {"tg", "lost", 1, 200, "the first attempt lost"},
      {"tg", "won", 1, 403, "a lost attempt turned into a win"},
      {"tg", "none", 0, 403, "plays going down"},
      {"tg", "none", 2, 200, "the second join"},
      {"tg", "lost", 2, 200, "the second attempt lost"},
      {"tg", "none", 3, 200, "the third join"},
      {"tg", "none", 4, 403, "a fourth attempt"},
      {"tg", "won", 3, 200, "the third attempt won"},
      {"tg", "none", 1, 403, "a reset after the win"},
      {"tg", "maybe", 3, 400, "a status that is none of none, won, lost"},
      {"nope", "none", 1, 404, "a tournament not in the catalogue"},
      {"bd", "none", 49, 403, "a bid below the fee"},
      {"bd", "none", 50, 200, "a bid of the fee"},
      {"bd", "none", 70, 403, "a total raised by less than the fee"},
      {"bd", "none", 120, 200, "a second bid of 70"},
      {"bd", "none", 100, 403, "a total going down"},
      {"bd", "won", 120, 403, "a bid entry claiming a win"},
  };
  for (const Step& s : steps) {
    Reply r = enter(u, s.id, s.stat, s.plays);
    EXPECT_EQ(r.status, s.status) << s.why << ": " << r.raw;
  }
  // The refused steps left no trace: the entry still has three plays and a win, and the bid total
  // is 120, not 100.
  EXPECT_EQ(committed({"users", u.uid, "tournaments", "tg"}),
            (json{{"id", "tg"}, {"status", "won"}, {"plays", 3}}));
  EXPECT_EQ(committed({"users", u.uid, "tournaments", "bd", "plays"}), 120);
}

TEST_F(Tournaments, ABidDrawPaysEachWinnerOnceEvenWhenTheServerRestartsInTheMiddle) {
  startOn("2030-03-10T12:00:00Z");
  ASSERT_EQ(create({{"type", "bid"},
                    {"name", "lucky"},
                    {"id", "bd"},
                    {"fee", "50"},
                    {"prize", "10"},
                    {"ends", "2030-03-10T14:00:00Z"}})
                .status,
            200);
  // Three bidders for three places: all of them win whatever the draw, so only the order is
  // random. That makes it certain that the player who can't be paid is among the winners.
  const std::vector<long long> bids = {50, 120, 60};
  std::vector<User> players;
  int count = 0;
  for (std::size_t i = 0; i < bids.size(); ++i) {
    players.push_back(signUp("bidder" + std::to_string(i) + "@example.com"));
    ASSERT_EQ(enter(players[i], "bd", "none", bids[i]).status, 200);
    addToList(players[i], "competitors/bd/top", "bid", bids[i]);
    countBid(players[i], "bd", ++count);
  }
  ASSERT_EQ(call(players[0], "subscribeTopic", {{"device", "dev0"}, {"topic", "bd"}}).status, 200);
  json open = row("bd");
  EXPECT_EQ(open["state"], "open");
  EXPECT_EQ(open["entries"], 3);
  EXPECT_EQ(open["bids"], 3);
  EXPECT_EQ(open["bidTotal"], 230);

  // The third bidder cannot be paid yet: its pending prize is at the most the game holds.
  const User& stuck = players[2];
  ASSERT_EQ(
      admin("userSet", {{"uid", stuck.uid}, {"key", "pendingCash"}, {"value", 2147483647}}).status,
      200);
  server->setClock(at("2030-03-10T14:00:30Z"));
  // The winners are already drawn and stored while one prize is outstanding. Keeping their names
  // lets the test show later that the restart didn't draw again.
  json ending = row("bd");
  EXPECT_EQ(ending["state"], "ending");
  std::vector<std::string> drawn;
  for (const char* w : {"winner1", "winner2", "winner3"}) {
    drawn.push_back(committed({"tournaments", "bd", w}).get<std::string>());
  }
  EXPECT_EQ(std::set<std::string>(drawn.begin(), drawn.end()),
            (std::set<std::string>{players[0].uid, players[1].uid, players[2].uid}));
  EXPECT_TRUE(prizeEntries(stuck).empty());

  restartOn("2030-03-10T14:05:00Z");
  EXPECT_EQ(row("bd")["state"], "ending") << "still not payable after the restart";
  // With room for the prize again, the next step of the clock finishes what was left. The further
  // step to 14:07 would bring out a second payment.
  ASSERT_EQ(admin("userSet", {{"uid", stuck.uid}, {"key", "pendingCash"}, {"value", 0}}).status,
            200);
  server->setClock(at("2030-03-10T14:06:00Z"));
  EXPECT_EQ(row("bd")["state"], "ended");
  EXPECT_EQ(admin("tournamentEnd", {{"id", "bd"}}).body["already"], true);
  server->setClock(at("2030-03-10T14:07:00Z"));

  // The same winners, each paid its place's share once, with one entry each.
  const std::vector<std::string> shares = {"5 cash tokens", "2.5 cash tokens", "2.5 cash tokens"};
  for (std::size_t place = 0; place < 3; ++place) {
    EXPECT_EQ(committed({"tournaments", "bd", "winner" + std::to_string(place + 1)}), drawn[place]);
    const User& winner = *std::find_if(players.begin(), players.end(),
                                       [&](const User& p) { return p.uid == drawn[place]; });
    const auto entries = prizeEntries(winner);
    ASSERT_EQ(entries.size(), 1u) << "place " << place + 1;
    // The match has to start at position 0: a search anywhere would find the first place's "5 cash
    // tokens" inside "2.5 cash tokens".
    EXPECT_EQ(entries[0].rfind(shares[place], 0), 0u) << entries[0];
  }
  const json winners = row("bd")["winners"];
  for (const json& w : winners) {
    EXPECT_EQ(w["paid"], true) << w;
  }
  const json inbox = committed({"pushInbox", players[0].uid, "dev0"});
  ASSERT_TRUE(inbox.is_object());
  // One message in all, though the clock was stepped several times and the server restarted in
  // between.
  ASSERT_EQ(inbox.size(), 1u) << inbox;
  EXPECT_EQ(inbox.begin().value()["from"], "/topics/bd");
}

TEST_F(Tournaments, ATopTournamentPaysItsBestJoinedScoreOnceWhenFull) {
  startOn("2030-03-10T12:00:00Z");
  ASSERT_EQ(create({{"type", "top"},
                    {"name", "best"},
                    {"id", "tp"},
                    {"fee", "100"},
                    {"prize", "20"},
                    {"max", "3"},
                    {"ends", "2030-03-20T00:00:00Z"}})
                .status,
            200);
  User low = signUp("low@example.com");
  User best = signUp("best@example.com");
  User never = signUp("never@example.com");
  ASSERT_EQ(enter(low, "tp", "none", 1).status, 200);
  ASSERT_EQ(enter(best, "tp", "none", 1).status, 200);
  addToList(low, "competitors/tp", "score", 300);
  addToList(best, "competitors/tp", "score", 500);
  EXPECT_EQ(row("tp")["state"], "open");
  // A score in the list from a player who never joined (paid no fee) wins nothing.
  addToList(never, "competitors/tp", "score", 900);
  // The score of the player who never joined still takes a place: it is the third of a max of 3,
  // fills the list and so brings on the end ten days early.
  EXPECT_EQ(row("tp")["entries"], 3);

  server->setClock(at("2030-03-10T12:01:00Z"));
  EXPECT_EQ(row("tp")["state"], "ended");
  // The whole prize goes to 500, the best score of a joined player; 900 is passed over and 300
  // gets nothing.
  EXPECT_EQ(committed({"users", best.uid, "pendingCash"}), 20);
  EXPECT_EQ(as(best).get("/db/main/" + std::string(t::kNode) + "/tp.json").status, 403)
      << "the ends are kept on the server's side";
  // Now the date in "ends" passes as well, which must not pay the prize a second time.
  server->setClock(at("2030-03-20T00:00:01Z"));
  EXPECT_EQ(admin("tournamentEnd", {{"id", "tp"}}).body["already"], true);
  EXPECT_EQ(committed({"users", best.uid, "pendingCash"}), 20);
  EXPECT_TRUE(committed({"users", never.uid, "pendingCash"}).is_null());
  EXPECT_TRUE(committed({"users", low.uid, "pendingCash"}).is_null());
}

} // namespace
} // namespace zv::server::testing
