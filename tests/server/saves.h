#pragma once

// A player's game as the server sees it: the values the game holds and sends with every save,
// and the ways they change (games, awards, credits), against the real server.

#include "fixture.h"

#include "server/admin.h"
#include "server/database.h"
#include "server/store.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace zv::server::testing {

inline std::string amountText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

class SaveChecks : public ServerTest {
protected:
  // What the game holds in memory and sends with every save.
  struct Game {
    User user;
    json state;
    int txn = 1001;
    std::int64_t seq = 0; // the number of the last save, once state names a "device"
    json lastSent;        // the payload of the last save, to send it again
  };

  Game newPlayer(const std::string& email) {
    Game g;
    g.user = signUp(email);
    g.state = {{"name", "amy"},   {"apples", 0},    {"greenApples", 0},        {"cash", 5},
               {"money", 0},      {"refID", ""},    {"referredBy", ""},        {"score", 0},
               {"games", 0},      {"today", 7},     {"rewardDayXY", 1},        {"country", "Kenya"},
               {"b_strike", 0},   {"watched", 0},   {"security", security()},  {"pendingCash", 0},
               {"pendSurvey", 0}, {"cashx_out", 0}, {"login_id", "log_12345"}, {"isSecure", ""},
               {"info2", ""}};
    return g;
  }
  // The new player's first save: the referral code is made, the coins set to 500 and the
  // registration bonus paid.
  Game registered(const std::string& email) {
    Game g = newPlayer(email);
    g.state["refID"] = "amy" + g.user.uid.substr(2, 5);
    g.state["apples"] = 500;
    EXPECT_EQ(giveCash(g, 300, " for  registeration bonus").status, 200);
    return g;
  }

  std::int64_t security() { return server->config()["security"].get<std::int64_t>(); }
  // ID tokens last an hour; the game refreshes them, so after a long wait does the test.
  void renew(User& u) {
    Reply r = http().send(
        "POST", "/v1/token?key=" + apiKey(),
        json{{"grant_type", "refresh_token"}, {"refresh_token", u.refreshToken}}.dump());
    ASSERT_EQ(r.status, 200) << r.raw;
    u.idToken = r.body["idToken"];
  }
  void advance(int seconds) { clockOffsetSeconds += seconds; }

  Reply send(const User& u, const json& data) {
    return as(u).send("POST", "/functions/uploadData", json{{"data", data}}.dump());
  }
  // A save with its own transaction entry.
  Reply save(Game& g, const std::string& childDate, const std::string& info) {
    json data = g.state;
    data["childDate"] = childDate;
    data["date"] = "2021/03/07 10:00:00";
    data["info"] = info;
    if (data.contains("device")) {
      data["seq"] = ++g.seq;
    }
    g.lastSent = data;
    return send(g.user, data);
  }
  // A save with the running cash-token line of the day.
  Reply save(Game& g) {
    return save(g, "2021-03-07 (Token)",
                std::to_string(g.state["money"].get<int>()) +
                    " Cash Tokens collected. Bal: " + amountText(g.state["cash"].get<double>()));
  }
  std::string txnKey(Game& g) { return "2021-03-07 10:00:00 Txn ID:" + std::to_string(g.txn++); }
  Reply giveCash(Game& g, double amount, const std::string& reason) {
    g.state["cash"] = g.state["cash"].get<double>() + amount;
    return save(g, txnKey(g),
                amountText(amount) + " cash tokens" + reason +
                    ". Bal: " + amountText(g.state["cash"].get<double>()));
  }
  void add(Game& g, const char* field, double by) {
    g.state[field] = g.state[field].get<double>() + by;
  }
  // A finished game: its pick-ups, its score as the new best when it is one, and one game more.
  void playGame(Game& g, int seconds, int coins, int green, int tokens, int score) {
    advance(seconds);
    add(g, "apples", coins);
    add(g, "greenApples", green);
    add(g, "money", tokens);
    add(g, "cash", tokens);
    add(g, "games", 1);
    g.state["score"] = std::max(g.state["score"].get<int>(), score);
  }

  // Puts a prize or survey credit in the record the way the server's own jobs do.
  void creditFromServer(const std::string& uid, const std::string& key, double amount) {
    server->stop();
    {
      Store store(dir.store(), [](const std::string&) {});
      Instance main(0, "main", store);
      loadInstances(store, {&main});
      Instance::Write w;
      w.base = {"users", uid, key};
      w.sets.push_back({{"users", uid, key}, amount});
      store.waitCommitted(main.write(w).seq);
    }
    startServer();
  }

  // A credit through the running server's admin route, as the credit command makes it.
  Reply credit(const std::string& uid, double amount, const std::string& kind = "prize") {
    std::ifstream in(dir.path / "admin.json");
    const json admin = json::parse(in);
    return http().send("POST", "/admin/credit",
                       json{{"uid", uid}, {"amount", amountText(amount)}, {"kind", kind}}.dump(),
                       {{"X-Admin-Token", admin["token"].get<std::string>()}});
  }

  json record(const User& u) { return as(u).get("/db/main/users/" + u.uid + ".json").body; }
  json committed(const tree::Path& path) { return admin::committedNode(dir.path, path); }
  json flagged(const std::string& uid) { return committed({"flagged", uid}); }
};

} // namespace zv::server::testing
