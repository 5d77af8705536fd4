// Older account data: imported by operators, carried over by "migrateData" into the record it
// merges with; and the survey service's credit route. Against the real server and its executable.
#include "command.h"
#include "saves.h"

namespace zv::server::testing {
namespace {

// Older data moves in two steps: import() puts it under "legacy" for a uid, and migrate() has the
// server merge it into that player's record. The tests look at both places.
class Migration : public SaveChecks {
protected:
  // Token and requested id belong to the same player here. The refused combinations build their
  // own request.
  Reply migrate(const User& u) {
    return as(u).send("POST", "/functions/migrateData", json{{"data", {{"id", u.uid}}}}.dump());
  }
  // `zolvane-server legacy import` through the running server, as an operator runs it.
  CommandResult import(const json& records) {
    const auto file = dir.path / "legacy.json";
    // The stream is a temporary and closes with this statement, so the command finds the complete
    // file. Later imports in the same test overwrite it.
    std::ofstream(file) << records.dump();
    return run(dir.path, {"legacy", "import", file.string()});
  }
  // Chosen to collide with a current record: "coins" is a number here but a yes/no text there, and
  // the "(Token)" entry has the same key as the one that a save on the test's day writes. The
  // remaining entries have no counterpart and must come across untouched.
  json legacyRecord() {
    return {{"coins", 500},
            {"cash", 750},
            {"score", 40},
            {"transactions",
             {{"2019-01-02 10:00:00 Txn ID:7", {{"date", "2019/01/02 10:00:00"}, {"info", "old"}}},
              {"2021-03-07 (Token)", {{"date", "2019/01/03 10:00:00"}, {"info", "older"}}}}},
            {"tournaments", {{"t1", {{"id", "t1"}, {"status", "joined"}, {"plays", 2}}}}},
            {"invites", {{"uidQ", {{"id", "uidQ"}}}}}};
  }
};

// Amounts are added to what the record holds. For the registered player that is 305 + 750 = 1055
// cash and 500 + 500 = 1000 apples; the fresh one starts from nothing and ends with 750 and 500.
TEST_F(Migration, LegacyDataMergesIntoTheRecordAndPlaceholdersNeverWin) {
  struct Case {
    const char* email;
    bool registered; // the first save made the code and paid the bonus (apples 500, cash 305)
    double cash;
    int apples;
  };
  for (const Case c : {Case{"fresh@example.com", false, 750, 500},
                       Case{"registered@example.com", true, 1055, 1000}}) {
    SCOPED_TRACE(c.email);
    Game g = c.registered ? registered(c.email) : newPlayer(c.email);
    // This save writes the "(Token)" entry that the older data also has, so the merge has a real
    // conflict to settle.
    ASSERT_EQ(save(g).status, 200) << "the day's token entry";
    ASSERT_EQ(record(g.user)["coins"], "no") << "the first save's placeholder";

    CommandResult imported = import({{g.user.uid, legacyRecord()}});
    ASSERT_EQ(imported.exitCode, 0) << imported.out;
    // The player can see a flag that older data is waiting. It must be gone after the merge, which
    // is checked below.
    EXPECT_EQ(as(g.user).get("/db/main/legacyWaiting/" + g.user.uid + ".json").body, true);

    Reply r = migrate(g.user);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["result"]["migrated"], true);
    const json rec = record(g.user);
    EXPECT_EQ(rec["isSecure"], "true");
    EXPECT_EQ(rec["apples"], c.apples) << "the older coins are added";
    EXPECT_EQ(rec["cash"], c.cash);
    EXPECT_EQ(rec["coins"], "no") << "a coin count is no cash-out approval";
    EXPECT_EQ(rec["score"], 40) << "the first save's 0 is a placeholder";
    EXPECT_EQ(rec["transactions"]["2019-01-02 10:00:00 Txn ID:7"]["info"], "old");
    EXPECT_NE(rec["transactions"]["2021-03-07 (Token)"]["info"], "older")
        << "the record's own entry wins";
    EXPECT_EQ(rec["tournaments"]["t1"]["plays"], 2);
    EXPECT_EQ(rec["invites"]["uidQ"], json({{"id", "uidQ"}}));
    // Here the invites are kept as JSON text, not as an object, so the comparison is with the
    // exact string, without spaces.
    EXPECT_EQ(rec["migrated"]["invites"], R"({"uidQ":{"id":"uidQ"}})");
    EXPECT_NE(rec["migrated"]["key"].get<std::string>().find("(Migrated)"), std::string::npos);
    // The entry has to state the balance after the merge, so that it agrees with the cash stored
    // beside it.
    EXPECT_NE(rec["migrated"]["info"].get<std::string>().find("Bal: " + amountText(c.cash)),
              std::string::npos);
    EXPECT_TRUE(committed({"legacy", g.user.uid}).is_null());
    EXPECT_TRUE(as(g.user).get("/db/main/legacyWaiting/" + g.user.uid + ".json").body.is_null());

    // The carried-over balance is the server's view now, not a rise for the next save to explain.
    g.state["cash"] = c.cash;
    g.state["apples"] = c.apples;
    // The game repeats the server's own migration entry as its transaction, with the balance that
    // entry states.
    EXPECT_EQ(save(g, rec["migrated"]["key"], rec["migrated"]["info"]).status, 200);
  }
}

// The failing calls come first, while there is still a legacy node that they could damage.
TEST_F(Migration, ASecondCallChangesNothingAndAFailedOneLeavesTheLegacyNode) {
  Game g = newPlayer("twice@example.com");
  ASSERT_EQ(save(g).status, 200);
  ASSERT_EQ(import({{g.user.uid, legacyRecord()}}).exitCode, 0);

  // Another player asks for g's data: the id in the request must match the token, or anyone could
  // trigger the merge.
  User other = signUp("other@example.com");
  EXPECT_EQ(as(other)
                .send("POST", "/functions/migrateData", json{{"data", {{"id", g.user.uid}}}}.dump())
                .status,
            403);
  EXPECT_EQ(as(g.user)
                .send("POST", "/functions/migrateData", json{{"data", json::object()}}.dump())
                .status,
            400);
  // Comparing with the full legacyRecord() also shows that the import stored the older data
  // unchanged.
  EXPECT_EQ(committed({"legacy", g.user.uid}), legacyRecord()) << "failed calls leave it whole";
  EXPECT_EQ(as(other).get("/db/main/legacyWaiting/" + g.user.uid + ".json").status, 403);

  ASSERT_EQ(migrate(g.user).status, 200);
  const json once = record(g.user);
  Reply again = migrate(g.user);
  ASSERT_EQ(again.status, 200) << again.raw;
  // A repeat is answered with 200 and "migrated" false, so a client that missed the first answer
  // can simply ask again.
  EXPECT_EQ(again.body["result"]["migrated"], false);
  // The whole record is compared, because adding the older amounts twice would show in cash and
  // apples: 1500 and 1000 instead of 750 and 500.
  EXPECT_EQ(record(g.user), once);
}

// The game loads no record without a score and a games count: an account with no record yet
// gets them from the older data, or 0 when it never held them.
TEST_F(Migration, AnAccountWithoutARecordGetsTheCountsTheGameLoads) {
  struct Case {
    const char* email;
    json older;
    json score;
    json games;
  };
  const Case cases[] = {
      {"counts@example.com", {{"coins", 640}, {"cash", 320}, {"score", 40}, {"games", 12}}, 40, 12},
      {"nocounts@example.com", {{"coins", 640}, {"cash", 320}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    // Signing up creates the account but no save follows, so the migration has to build the record
    // from the older data alone.
    User u = signUp(c.email);
    ASSERT_EQ(import({{u.uid, c.older}}).exitCode, 0);
    ASSERT_EQ(migrate(u).status, 200);
    const json rec = committed({"users", u.uid});
    // The second case expects the number 0. A missing field would read as null and fail the
    // comparison.
    EXPECT_EQ(rec["score"], c.score);
    EXPECT_EQ(rec["games"], c.games);
    EXPECT_EQ(rec["apples"], 640);
    EXPECT_EQ(rec["cash"], 320);
  }
}

// The second file is the important one: it pairs a good record for a real player with a key that
// contains a slash, the separator in database paths. The good half must not be stored either.
TEST_F(Migration, AnImportTheServerCannotHoldIsRefusedWhole) {
  User u = signUp("import@example.com");
  for (const json& bad : {json::array({1}), json{{u.uid, {{"coins", 5}}}, {"a/b", {{"coins", 5}}}},
                          json{{u.uid, json::object()}}}) {
    SCOPED_TRACE(bad.dump());
    CommandResult r = import(bad);
    EXPECT_EQ(r.exitCode, 1) << r.out;
  }
  EXPECT_TRUE(committed({"legacy", u.uid}).is_null()) << "nothing of a refused file is stored";
  // Written by hand because import() dumps a json value and so cannot produce broken text.
  std::ofstream(dir.path / "broken.json") << "{not json";
  EXPECT_EQ(run(dir.path, {"legacy", "import", (dir.path / "broken.json").string()}).exitCode, 1);
}

// The survey service signs in with a key in a header and not as a player. credit() can send a
// player's token as well, to show that it does not replace the key.
class SurveyCredits : public SaveChecks {
protected:
  Reply credit(const json& body, const std::string& key, const std::string& token = "") {
    Http h = http();
    h.token = token;
    return h.send("POST", "/survey/credit", body.dump(), {{"X-Survey-Key", key}});
  }
  // Asked of the running server each time, so the tests hold no copy of the key.
  std::string key() { return server->config()["surveyServiceKey"]; }
};

TEST_F(SurveyCredits, OnlyTheServiceKeyCreditsAndEachSurveyPaysOnce) {
  Game g = registered("survey@example.com");
  const json body = {{"uid", g.user.uid}, {"surveyId", "s-100"}, {"amount", 10.5}};
  EXPECT_EQ(server->config()["surveyCreditUrl"],
            "http://127.0.0.1:" + std::to_string(server->port()) + "/survey/credit");

  EXPECT_EQ(credit(body, "").status, 403);
  // The right key with one character more: a comparison that stops at the key's length would let
  // it through.
  EXPECT_EQ(credit(body, key() + "x").status, 403);
  EXPECT_EQ(credit(body, "", g.user.idToken).status, 403) << "a player token is not the key";
  EXPECT_EQ(record(g.user)["pendSurvey"], 0);

  Reply first = credit(body, key());
  ASSERT_EQ(first.status, 200) << first.raw;
  EXPECT_EQ(first.body["pendSurvey"], 10.5);
  // The repeat gets 200 with "already" set, so a service that sends a credit again after a lost
  // answer sees success while the balance stays at 10.5.
  Reply again = credit(body, key());
  ASSERT_EQ(again.status, 200) << again.raw;
  EXPECT_EQ(again.body["already"], true);
  EXPECT_EQ(record(g.user)["pendSurvey"], 10.5) << "the same survey pays once";
  // A new survey id pays on top: 10.5 + 2 = 12.5.
  ASSERT_EQ(credit({{"uid", g.user.uid}, {"surveyId", "s-101"}, {"amount", 2}}, key()).status, 200);
  EXPECT_EQ(record(g.user)["pendSurvey"], 12.5) << "another survey pays too";
}

// The bodies lack the uid, lack the survey id, put a slash in the id, pay 0, or give the amount as
// text. The unknown player's body is well formed, which is why it gets a 404 instead.
TEST_F(SurveyCredits, ABodyTheRouteCannotTakeIsA400AndAnUnknownPlayerA404) {
  Game g = registered("bad-survey@example.com");
  const std::string uid = g.user.uid;
  for (const json& bad :
       {json{{"surveyId", "s"}, {"amount", 11}}, json{{"uid", uid}, {"amount", 11}},
        json{{"uid", uid}, {"surveyId", "a/b"}, {"amount", 11}},
        json{{"uid", uid}, {"surveyId", "s"}, {"amount", 0}},
        json{{"uid", uid}, {"surveyId", "s"}, {"amount", "11"}}}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_EQ(credit(bad, key()).status, 400);
  }
  EXPECT_EQ(credit({{"uid", "nobody"}, {"surveyId", "s"}, {"amount", 11}}, key()).status, 404);
  // Several of the bad bodies name this real player, so the balance shows that none of them was
  // partly applied.
  EXPECT_EQ(record(g.user)["pendSurvey"], 0);
}

} // namespace
} // namespace zv::server::testing
