/*
 * Posts to the server's /functions endpoints as signed-up players and checks the reply status
 * together with the user record read back through /db. The tests start from one complete
 * uploadData payload and change the few fields they are about, or send a short payload of their
 * own. The security number in a payload comes from the running server's config, because uploads
 * are judged against it. The migration test also stops the server, writes to its store directly
 * and starts it again.
 */
#include "fixture.h"

#include "server/database.h"
#include "server/store.h"

namespace zv::server::testing {
namespace {

class Functions : public ServerTest {
protected:
  // Wraps the payload in a data object, the envelope these endpoints expect, and sends it with the
  // player's own token.
  Reply call(const User& u, const std::string& name, const json& data) {
    return as(u).send("POST", "/functions/" + name, json{{"data", data}}.dump());
  }
  // Reads with the player's own token. The result is a null JSON value when nothing is stored for
  // that uid, which the refusal tests rely on.
  json record(const User& u) { return as(u).get("/db/main/users/" + u.uid + ".json").body; }
  std::int64_t security() { return server->config()["security"].get<std::int64_t>(); }
  json fullRecord() {
    return {{"name", "amy"},
            {"apples", 120},
            {"greenApples", 12},
            {"cash", 5.5},
            {"money", 3},
            {"refID", "amy42"},
            {"referredBy", "uid9"},
            {"score", 77},
            {"games", 9},
            {"today", 7},
            {"rewardDayXY", 2},
            {"country", "Kenya"},
            {"b_strike", 0},
            {"watched", 4},
            {"security", security()},
            {"pendingCash", 5},
            {"pendSurvey", 0},
            {"cashx_out", 0},
            {"login_id", "log_12345"},
            {"isSecure", ""},
            {"childDate", "2021-03-07 (Token)"},
            {"date", "2021/03/07 10:00:00"},
            {"info", "3 Cash Tokens collected. Bal: 5.5"},
            {"info2", ""}};
  }
};

TEST_F(Functions, UploadDataStoresTheRecordUnderItsKeys) {
  User u = signUp("upload@example.com");
  Reply r = call(u, "uploadData", fullRecord());
  ASSERT_EQ(r.status, 200) << r.raw;
  json rec = record(u);
  // The record's keys differ from the payload's: greenApples is stored as greenXApples, and the
  // login_id text becomes an object with an id.
  EXPECT_EQ(rec["greenXApples"], 12);
  EXPECT_FALSE(rec.contains("greenApples"));
  EXPECT_EQ(rec["login_id"], json({{"id", "log_12345"}}));
  EXPECT_EQ(rec["id"], u.uid);
  EXPECT_EQ(rec["apples"], 120);
  EXPECT_EQ(rec["cash"], 5.5);
  EXPECT_EQ(rec["score"], 77);
  // coins and photoUrl are not in the payload, so the server fills them in.
  EXPECT_EQ(rec["coins"], "no");
  EXPECT_EQ(rec["photoUrl"], "");
  EXPECT_FALSE(rec.contains("security"));
  // childDate becomes the key of the transaction entry, while date and info become its content.
  EXPECT_EQ(rec["transactions"]["2021-03-07 (Token)"],
            json({{"date", "2021/03/07 10:00:00"}, {"info", "3 Cash Tokens collected. Bal: 5.5"}}));

  json next = fullRecord();
  // A new childDate is a new key, so this save adds a second entry beside the first. Cash goes
  // from 5.5 to 7.5, matching the two tokens in info.
  next["childDate"] = "2021-03-07 11:00:00 Txn ID:1234";
  next["info"] = "2 cash tokens for a spin. Bal: 7.5";
  next["money"] = "5"; // the two tokens were picked up
  next["cash"] = "7.5";
  ASSERT_EQ(call(u, "uploadData", next).status, 200);
  rec = record(u);
  EXPECT_EQ(rec["transactions"].size(), 2u) << "each save adds one entry";
  EXPECT_EQ(rec["cash"], 7.5) << "numbers sent as text are stored as numbers";
}

TEST_F(Functions, UploadDataActsForTheTokensUidAndNeedsSecurity) {
  User amy = signUp("amy@example.com");
  User bob = signUp("bob2@example.com");
  json data = fullRecord();
  // Both fields name bob while the token is amy's, so the save must not reach bob's record.
  data["id"] = bob.uid;
  data["uid"] = bob.uid;
  ASSERT_EQ(call(amy, "uploadData", data).status, 200);
  EXPECT_TRUE(record(bob).is_null());

  json noSecurity = fullRecord();
  noSecurity.erase("security");
  EXPECT_EQ(call(bob, "uploadData", noSecurity).status, 400);
  json wrong = fullRecord();
  // A missing security number is a malformed request (400); a wrong one is a refusal (403).
  wrong["security"] = security() + 1;
  EXPECT_EQ(call(bob, "uploadData", wrong).status, 403);
  EXPECT_TRUE(record(bob).is_null());

  json badType = fullRecord();
  badType["apples"] = "many";
  EXPECT_EQ(call(bob, "uploadData", badType).status, 400);
  EXPECT_EQ(
      http().send("POST", "/functions/uploadData", json{{"data", fullRecord()}}.dump()).status,
      401);
  EXPECT_EQ(call(bob, "noSuchFunction", json::object()).status, 404);
  // The body is valid JSON but an array rather than an object.
  EXPECT_EQ(as(bob).send("POST", "/functions/uploadData", "[1]").status, 400);
}

TEST_F(Functions, PayoutRequestsAreKeptAwayFromPlayers) {
  User u = signUp("payout@example.com");
  json data = fullRecord();
  data["info2"] = "Withdrawal of 10 by x to Acct: me@pay.example  - Bal: 5";
  ASSERT_EQ(call(u, "uploadData", data).status, 200);
  // Searches the whole record as text, so the account is found whichever field might carry it.
  EXPECT_EQ(record(u).dump().find("me@pay.example"), std::string::npos);
  EXPECT_EQ(as(u).get("/db/main/payouts/" + u.uid + ".json").status, 403);
}

TEST_F(Functions, UploadTournamentsStoresStatAsStatus) {
  User u = signUp("tourn@example.com");
  ASSERT_EQ(
      call(u, "uploadTournaments",
           {{"id", "t_top_1"}, {"stat", "none"}, {"plays", 2}, {"date", "2021/03/07 10:00:00"}})
          .status,
      200);
  // Leaves out date: the second upload updates the same entry by its id.
  ASSERT_EQ(call(u, "uploadTournaments", {{"id", "t_top_1"}, {"stat", "won"}, {"plays", 3}}).status,
            200);
  json entry = record(u)["tournaments"]["t_top_1"];
  EXPECT_EQ(entry["id"], "t_top_1");
  EXPECT_EQ(entry["status"], "won");
  EXPECT_EQ(entry["plays"], 3);
  EXPECT_FALSE(entry.contains("stat"));
  EXPECT_EQ(call(u, "uploadTournaments", {{"id", "t_top_1"}}).status, 400);
}

TEST_F(Functions, UploadInvitesTakesOnlyWellFormedInvitesOfTheCaller) {
  User u = signUp("inviter@example.com");
  // Each key must equal the id inside its entry. These uids were never signed up, so the request
  // is accepted but counts 0.
  json invites = {{"uidA", {{"id", "uidA"}}}, {"uidB", {{"id", "uidB"}}}};
  Reply strangers = call(u, "uploadInvites", {{"json", invites.dump()}});
  ASSERT_EQ(strangers.status, 200);
  EXPECT_EQ(strangers.body["result"]["count"], 0) << "nobody invited by the caller";
  EXPECT_FALSE(record(u).contains("invites"));
  EXPECT_EQ(call(u, "uploadInvites", {{"json", R"({"uidC": {"id": "uidD"}})"}}).status, 400);
  EXPECT_EQ(call(u, "uploadInvites", {{"json", "{broken"}}).status, 400);
}

TEST_F(Functions, MigrateDataCarriesTheLegacyNodeOverAndSecuresTheRecord) {
  User u = signUp("legacy@example.com");
  // Sets score but not apples, so the migration must keep 10 over the old 5 and yet take over the
  // old 999.
  ASSERT_EQ(call(u, "uploadData", {{"security", security()}, {"score", 10}, {"games", 1}}).status,
            200);
  // The server is stopped before the store is written, so that the restart loads the old node.
  server->stop();
  {
    // The old data sits where only the server writes; put it there behind the server's back.
    Store store(dir.store(), [](const std::string&) {});
    Instance main(0, "main", store);
    loadInstances(store, {&main});
    Instance::Write w;
    w.base = {"legacy", u.uid};
    w.sets.push_back({{"legacy", u.uid}, {{"apples", 999}, {"score", 5}, {"cash", 750}}});
    // Waits for the commit before the store is closed at the end of this block.
    store.waitCommitted(main.write(w).seq);
  }
  // The token issued before the restart is used again below, so it has to stay valid across it.
  startServer();
  User other = signUp("other@example.com");
  EXPECT_EQ(call(other, "migrateData", {{"id", u.uid}}).status, 403);

  Reply r = call(u, "migrateData", {{"id", u.uid}});
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body["result"]["migrated"], true);
  json rec = record(u);
  EXPECT_EQ(rec["isSecure"], "true");
  EXPECT_EQ(rec["apples"], 999);
  EXPECT_EQ(rec["score"], 10) << "the record's own value wins over the old one";
  EXPECT_EQ(call(u, "uploadData", {{"security", security()}, {"cash", 750}}).status, 200)
      << "the old balance is the server's view now, not a rise to explain";
  // A second migration is answered normally but does nothing, and the record stays secured.
  Reply again = call(u, "migrateData", {{"id", u.uid}});
  EXPECT_EQ(again.body["result"]["migrated"], false);
  EXPECT_EQ(record(u)["isSecure"], "true");
}

} // namespace
} // namespace zv::server::testing
