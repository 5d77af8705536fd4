// Invites against the real server: an invite is recorded only by the invitee, once, under the
// code of the player it names as referrer; only valid invites are marked used and paid for.
#include "command.h"
#include "saves.h"

namespace zv::server::testing {
namespace {

// The two halves of the invite flow: accept() writes to the database as the invitee, markUsed()
// calls the function as the inviter. Both go over HTTP under that player's own token, so the
// server's rules decide the outcome and not the test.
class Invites : public SaveChecks {
protected:
  // The invitee's step: its invite under `code` and "referredBy" in one write.
  Reply accept(const User& invitee, const std::string& code, const std::string& inviterUid) {
    // The keys are whole paths, so one PATCH changes two distant places in a single request. Sent
    // one by one, either half would be refused, as the cases in the first test show.
    const json body = {{"invites/" + code + "/" + invitee.uid + "/id", invitee.uid},
                       {"users/" + invitee.uid + "/referredBy", inviterUid}};
    return as(invitee).send("PATCH", "/db/main/.json", body.dump());
  }
  // The list travels as JSON text inside JSON: for ids {"u1"} the "json" field holds the string
  // {"u1":{"id":"u1"}}, hence the two dump() calls.
  Reply markUsed(const User& inviter, const std::vector<std::string>& ids) {
    // Starting from an object makes an empty list go out as {} and not as null.
    json used = json::object();
    for (const auto& id : ids) {
      used[id] = {{"id", id}};
    }
    return as(inviter).send("POST", "/functions/uploadInvites",
                            json{{"data", {{"json", used.dump()}}}}.dump());
  }
  // Reads the code from the game's local state, not from the server, so it needs a Game whose
  // state already holds "refID".
  std::string code(const Game& g) { return g.state["refID"].get<std::string>(); }
};

// The cases run in order against one server and build on each other. The first seven must leave
// nothing behind, or the valid invite that follows would not get its 200; the last three need that
// invite to be in place.
TEST_F(Invites, OnlyTheInviteesOwnFirstInviteUnderItsReferrersCodeIsRecorded) {
  Game amy = registered("amy@example.com");
  Game ben = registered("ben@example.com");
  Game cat = registered("cat@example.com");
  ASSERT_EQ(save(amy).status, 200);
  ASSERT_EQ(save(ben).status, 200);
  const std::string amyCode = code(amy);
  const std::string& amyUid = amy.user.uid;
  // Every case is sent with ben's token, so the differences in status come from the body alone.
  Http asBen = as(ben.user);
  struct Case {
    const char* what;
    json body;
    int status;
  };
  // The two halves of a valid write. Most cases combine one good half with a missing or wrong
  // other half, to show that the server checks them against each other.
  const std::string benAt = "invites/" + amyCode + "/" + ben.user.uid;
  const std::string benRef = "users/" + ben.user.uid + "/referredBy";
  const std::vector<Case> cases = {
      {"a forged invite: another player's uid under a code",
       {{"invites/" + amyCode + "/" + cat.user.uid + "/id", cat.user.uid}},
       403},
      {"the invite without a referrer", {{benAt + "/id", ben.user.uid}}, 403},
      {"a referrer without an invite", {{benRef, amyUid}}, 403},
      {"the code of someone other than the referrer",
       {{benAt + "/id", ben.user.uid}, {benRef, cat.user.uid}},
       403},
      {"a code nobody has",
       {{"invites/nobody12/" + ben.user.uid + "/id", ben.user.uid}, {benRef, amyUid}},
       403},
      {"an invite of another shape",
       {{benAt, {{"id", ben.user.uid}, {"cash", 9000}}}, {benRef, amyUid}},
       403},
      {"one's own code",
       {{"invites/" + code(ben) + "/" + ben.user.uid + "/id", ben.user.uid},
        {benRef, ben.user.uid}},
       403},
      {"the invite as the game writes it", {{benAt + "/id", ben.user.uid}, {benRef, amyUid}}, 200},
      {"the same invite again", {{benAt + "/id", ben.user.uid}, {benRef, amyUid}}, 403},
      {"removing it", {{benAt, nullptr}}, 403},
      {"a second inviter",
       {{"invites/" + code(cat) + "/" + ben.user.uid + "/id", ben.user.uid},
        {benRef, cat.user.uid}},
       403},
  };
  // EXPECT keeps the loop going after a mismatch. Since later cases depend on earlier ones, look
  // at the first failure reported before the others.
  for (const auto& c : cases) {
    Reply r = asBen.send("PATCH", "/db/main/.json", c.body.dump());
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.raw;
  }
  // Comparing the whole node, not just ben's entry, also proves that the forged invite for cat and
  // the extra "cash" field left no trace under amy's code.
  const json stored = as(amy.user).get("/db/main/invites/" + amyCode + ".json").body;
  EXPECT_EQ(stored, json({{ben.user.uid, {{"id", ben.user.uid}}}}));
  EXPECT_EQ(record(ben.user)["referredBy"], amyUid);

  // A save may not point the referrer elsewhere afterwards.
  ben.state["referredBy"] = cat.user.uid;
  // The save is accepted although it carries a different referrer: the field is passed over, not
  // refused. The status therefore proves nothing here and the record has to be read back.
  ASSERT_EQ(save(ben).status, 200);
  EXPECT_EQ(record(ben.user)["referredBy"], amyUid);
}

// Four ids cover the possibilities: two friends with a recorded invite, one player who merely
// names amy in a save, and one with no tie to her at all.
TEST_F(Invites, UploadInvitesMarksOnlyValidInvitesAndCountsTheNewOnes) {
  Game amy = registered("amy@example.com");
  ASSERT_EQ(save(amy).status, 200);
  std::vector<std::string> friends;
  for (const char* email : {"f1@example.com", "f2@example.com"}) {
    Game f = registered(email);
    ASSERT_EQ(accept(f.user, code(amy), amy.user.uid).status, 200);
    friends.push_back(f.user.uid);
  }
  // Named amy as referrer in a save but never recorded an invite.
  Game unrecorded = registered("f3@example.com");
  unrecorded.state["referredBy"] = amy.user.uid;
  ASSERT_EQ(save(unrecorded).status, 200);
  User stranger = signUp("stranger@example.com");

  // Invalid ids do not fail the call. The answer is 200 and splits the four ids into a count of 2
  // and 2 skipped.
  Reply first = markUsed(amy.user, {friends[0], friends[1], unrecorded.user.uid, stranger.uid});
  ASSERT_EQ(first.status, 200) << first.raw;
  EXPECT_EQ(first.body["result"]["count"], 2) << first.raw;
  EXPECT_EQ(first.body["result"]["skipped"], 2) << first.raw;
  const json used = record(amy.user)["invites"];
  EXPECT_EQ(used, json({{friends[0], {{"id", friends[0]}}}, {friends[1], {{"id", friends[1]}}}}));

  // The count covers newly marked invites, so repeating the same valid ids gives 0 with a 200, not
  // an error.
  Reply again = markUsed(amy.user, friends);
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.body["result"]["count"], 0) << "already used";
  Reply other = markUsed(unrecorded.user, friends);
  EXPECT_EQ(other.body["result"]["count"], 0) << "not that player's invites";
  // Null, not an empty object: the call that marked nothing also wrote nothing into this player's
  // record.
  EXPECT_TRUE(record(unrecorded.user)["invites"].is_null());
}

// A player from before the ledger: the server's view is taken before the invites its first check
// marks, so the save that pays for them is taken, once.
TEST_F(Invites, APlayerFromBeforeTheLedgerIsPaidForTheInvitesItsCheckMarks) {
  // newPlayer() and the operator's command stand in for the usual first save, so the account has a
  // record but no ledger entry.
  Game amy = newPlayer("early@example.com");
  // Five characters of the uid, from the third on, follow "early": uid "abcdefgh" would give
  // "earlycdefg".
  amy.state["refID"] = "early" + amy.user.uid.substr(2, 5);
  amy.state["cash"] = 50.0;
  // The first pair spells out its type because the list's element type is deduced from it; the
  // bare inner braces of the others give the compiler nothing to deduce from.
  for (const auto& [key, value] : {std::pair<std::string, json>{"refID", amy.state["refID"]},
                                   {"name", "amy"},
                                   {"cash", 50},
                                   {"score", 0},
                                   {"games", 0}}) {
    // The command takes each value as JSON text, so dump() is needed: the name goes over as "amy"
    // with its quotes.
    ASSERT_EQ(run(dir.path, {"users", "set", amy.user.uid, key, value.dump()}).exitCode, 0);
  }
  // Checks the starting point itself. With a ledger already there, the rest would pass or fail for
  // reasons that have nothing to do with this test.
  ASSERT_TRUE(committed({"ledger", amy.user.uid}).is_null());
  std::vector<std::string> friends;
  for (const char* email : {"e1@example.com", "e2@example.com"}) {
    Game f = registered(email);
    ASSERT_EQ(accept(f.user, code(amy), amy.user.uid).status, 200);
    friends.push_back(f.user.uid);
  }
  Reply marked = markUsed(amy.user, friends);
  ASSERT_EQ(marked.status, 200) << marked.raw;
  EXPECT_EQ(marked.body["result"]["count"], 2);

  // Two invites at 0.5 each make the 1 token claimed here.
  Reply paid = giveCash(amy, 1, " for 2 referrals");
  EXPECT_EQ(paid.status, 200) << "0.5 each, as info says: " << paid.raw;
  advance(5);
  // Amount and text are the same as in the claim just accepted, so what differs is that the two
  // invites have been paid for.
  EXPECT_EQ(giveCash(amy, 1, " for 2 referrals").status, 403) << "already paid for";
}

} // namespace
} // namespace zv::server::testing
