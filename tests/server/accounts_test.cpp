/*
 * Drives the account endpoints over HTTP: sign-up, sign-in, token refresh, sign-out, mail
 * verification, provider sign-in and profile updates. A test usually signs a user up through the
 * fixture, sends requests with the tokens it got back, and judges the server by status codes and
 * reply fields. Some tests go behind HTTP and read the data folder directly, for stored hashes and
 * outgoing mail. Tests of expiry move clockOffsetSeconds, which the server's clock follows,
 * instead of waiting. Refresh tokens are spent by use, so the order of calls within a test
 * matters.
 */
#include "fixture.h"

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

namespace zv::server::testing {
namespace {

class Accounts : public ServerTest {
protected:
  Reply post(const std::string& op, const json& body) {
    return http().send("POST", v1(op), body.dump());
  }
  // A 200 here spends the token passed in, so a caller that wants to go on must take the new
  // refreshToken from the reply.
  Reply refresh(const std::string& refreshToken) {
    return http().send(
        "POST", "/v1/token?key=" + apiKey(),
        json{{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}}.dump());
  }
};

TEST_F(Accounts, SignUpThenSignInNamesTheSameUid) {
  User u = signUp("Mixed.Case@Example.com", "password-1", "Zed");
  // The spaces and lower case differ from the sign-up text on purpose: both spellings must lead to
  // one account. The second signUp below relies on the same rule to be refused as a duplicate.
  Reply in = post("signInWithPassword",
                  {{"email", " mixed.case@example.com "}, {"password", "password-1"}});
  ASSERT_EQ(in.status, 200) << in.raw;
  EXPECT_EQ(in.body["localId"], u.uid);
  EXPECT_EQ(in.body["displayName"], "Zed");
  EXPECT_EQ(in.body["expiresIn"], 3600);
  EXPECT_EQ(
      post("signUp", {{"email", "mixed.case@example.com"}, {"password", "another-pw"}}).status,
      400);
  // Seven characters must be too short. The next line uses eight, so that the malformed address is
  // what gets refused there.
  EXPECT_EQ(post("signUp", {{"email", "short@example.com"}, {"password", "1234567"}}).status, 400);
  EXPECT_EQ(post("signUp", {{"email", "not-an-email"}, {"password", "12345678"}}).status, 400);
}

TEST_F(Accounts, WrongPasswordAndUnknownEmailGetTheSameRefusal) {
  signUp("known@example.com", "right-password");
  Reply wrong =
      post("signInWithPassword", {{"email", "known@example.com"}, {"password", "nope-nope"}});
  Reply unknown =
      post("signInWithPassword", {{"email", "nobody@example.com"}, {"password", "nope-nope"}});
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.status, unknown.status);
  // Comparing whole bodies, not just statuses, keeps the error text from telling a caller whether
  // an address has an account.
  EXPECT_EQ(wrong.body, unknown.body);
  EXPECT_FALSE(wrong.body.contains("idToken"));
}

TEST_F(Accounts, PasswordsAreStoredOnlyAsArgon2idHashes) {
  signUp("hash@example.com", "very-secret-pass");
  // The files are read raw from disk, so the server is stopped first and nothing is writing to
  // them meanwhile.
  server->stop();
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.find("very-secret-pass"), std::string::npos) << entry.path();
    // rfind with position 0 matches only at the start of the name, so files that merely begin with
    // zolvane.db count too. The hash is required in those that also hold the address, as the
    // account row may sit in just one of them.
    if (entry.path().filename().string().rfind("zolvane.db", 0) == 0 &&
        bytes.find("hash@example.com") != std::string::npos) {
      EXPECT_NE(bytes.find("$argon2id$"), std::string::npos);
    }
  }
  startServer();
}

TEST_F(Accounts, TamperedAndExpiredTokensAreRefused) {
  User u = signUp("tokens@example.com");
  const std::string path = "/db/main/crashes/2021-03-07/" + u.uid + "/t.json";
  Http good = as(u);
  ASSERT_EQ(good.put(path, 1).status, 200);

  std::string tampered = u.idToken;
  std::size_t dot = tampered.find('.');
  // Swapping A for B, and anything else for A, guarantees that the character really changes,
  // whatever the token holds there. Half of dot lies inside the part before the first dot.
  tampered[dot / 2] = tampered[dot / 2] == 'A' ? 'B' : 'A';
  Http bad = http();
  bad.token = tampered;
  EXPECT_EQ(bad.put(path, 2).status, 401);
  // Keeps only the text before the first dot, so the rest of the token is missing altogether.
  bad.token = u.idToken.substr(0, dot);
  EXPECT_EQ(bad.put(path, 2).status, 401);

  // One second past the 3600 that sign-in reports as expiresIn.
  clockOffsetSeconds = 3601;
  EXPECT_EQ(good.put(path, 3).status, 401) << "ID tokens last an hour";
  // Sent as a form, while refresh() sends JSON, so the endpoint is exercised with both kinds of
  // body.
  Reply fresh = http().send("POST", "/v1/token?key=" + apiKey(),
                            "grant_type=refresh_token&refresh_token=" + u.refreshToken, {},
                            "application/x-www-form-urlencoded");
  ASSERT_EQ(fresh.status, 200) << fresh.raw;
  EXPECT_EQ(fresh.body["localId"], u.uid);
  // The offset stays at 3601, so this passes only if the new token's hour is counted from the
  // moved clock.
  good.token = fresh.body["idToken"];
  EXPECT_EQ(good.put(path, 4).status, 200);
}

TEST_F(Accounts, ARefreshHandsOutANewTokenAndRetiresTheOldOne) {
  User u = signUp("rotate@example.com");
  Reply first = refresh(u.refreshToken);
  ASSERT_EQ(first.status, 200) << first.raw;
  const std::string next = first.body["refreshToken"];
  EXPECT_NE(next, u.refreshToken);
  EXPECT_EQ(first.body["localId"], u.uid);
  Http withNew = http();
  withNew.token = first.body["idToken"];
  EXPECT_EQ(withNew.put("/db/main/crashes/2021-03-07/" + u.uid + "/r.json", 1).status, 200);

  EXPECT_EQ(refresh(u.refreshToken).status, 400) << "the old token stops working";
  // The refused reuse just above must not harm the successor: next still works once, and is then
  // retired in its turn.
  Reply second = refresh(next);
  ASSERT_EQ(second.status, 200) << second.raw;
  EXPECT_EQ(refresh(next).status, 400);
  EXPECT_EQ(post("signOut", {{"refreshToken", second.body["refreshToken"]}}).status, 200);
  EXPECT_EQ(refresh(second.body["refreshToken"]).status, 400);
}

TEST_F(Accounts, ARefreshTokenLastsThirtyDaysFromWhenItWasHandedOut) {
  constexpr std::int64_t day = 24 * 3600;
  User kept = signUp("kept@example.com");
  User idle = signUp("idle@example.com");
  // A minute short of 30 days, so kept is renewed in time while idle is left untouched.
  clockOffsetSeconds = 30 * day - 60;
  Reply inTime = refresh(kept.refreshToken);
  ASSERT_EQ(inTime.status, 200) << inTime.raw;
  clockOffsetSeconds = 30 * day;
  EXPECT_EQ(refresh(idle.refreshToken).status, 400) << "unused for 30 days";
  // The renewed token was handed out at 30 days less 60 s, so its term ends at 60 days less 60 s.
  // This is 60 s before that end, and far beyond the original token's 30 days.
  clockOffsetSeconds = 60 * day - 120;
  EXPECT_EQ(refresh(inTime.body["refreshToken"]).status, 200) << "the new one got its own 30";
}

TEST_F(Accounts, ParallelRefreshesWithOneTokenGiveOneNewToken) {
  User u = signUp("race@example.com");
  std::atomic<int> granted{0};
  std::atomic<int> refused{0};
  // Counts statuses that are neither 200 nor 400, so that a server error under contention is not
  // taken for a proper refusal.
  std::atomic<int> other{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      int status = refresh(u.refreshToken).status;
      (status == 200 ? granted : status == 400 ? refused : other)++;
    });
  }
  // The threads hold references to u and the counters, so they must all be joined before the
  // counts are read and before those locals go away.
  for (auto& t : threads) {
    t.join();
  }
  EXPECT_EQ(granted, 1);
  EXPECT_EQ(refused, 7);
  EXPECT_EQ(other, 0);
}

TEST_F(Accounts, SignOutRevokesTheRefreshToken) {
  User u = signUp("signout@example.com");
  // This token has never been refreshed, so the 400 below comes from signing out and not from
  // rotation.
  ASSERT_EQ(post("signOut", {{"refreshToken", u.refreshToken}}).status, 200);
  Reply r =
      http().send("POST", "/v1/token?key=" + apiKey(),
                  json{{"grant_type", "refresh_token"}, {"refresh_token", u.refreshToken}}.dump());
  EXPECT_EQ(r.status, 400);
}

TEST_F(Accounts, TheApiKeyIsChecked) {
  // One request has no key and one has a wrong key. The body is well formed, so the key is the
  // reason for the 403.
  for (const std::string& query : {std::string(""), std::string("?key=wrong")}) {
    Reply r = http().send("POST", "/v1/accounts:signUp" + query,
                          json{{"email", "k@example.com"}, {"password", "12345678"}}.dump());
    EXPECT_EQ(r.status, 403) << query;
  }
}

TEST_F(Accounts, VerificationMailLinkMarksTheAddressVerified) {
  User u = signUp("verify@example.com");
  const std::string form = "application/x-www-form-urlencoded";
  auto lookup = [&] {
    return http().send("POST", v1("lookup"), "idToken=" + u.idToken, {}, form).raw;
  };
  // With the quotes removed, a search for emailVerified: false matches whether or not the reply
  // quotes its field names.
  auto unquoted = [](std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '"'), s.end());
    return s;
  };
  EXPECT_NE(unquoted(lookup()).find("emailVerified: false"), std::string::npos);
  Reply sent = http().send("POST", v1("sendOobCode"),
                           "requestType=VERIFY_EMAIL&idToken=" + u.idToken, {}, form);
  ASSERT_EQ(sent.status, 200) << sent.raw;
  std::string message;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path / "outbox")) {
    std::ifstream in(entry.path());
    // assign replaces the earlier text, so message ends up holding the last file read; this test
    // requests a single mail.
    message.assign((std::istreambuf_iterator<char>(in)), {});
  }
  ASSERT_NE(message.find("To: verify@example.com"), std::string::npos) << message;
  std::size_t at = message.find("/verify-email?oobCode=");
  ASSERT_NE(at, std::string::npos);
  // Cuts from the path to the end of its line, leaving out the host, because get takes a path.
  // Without a newline the substring simply runs to the end of the message.
  std::string link = message.substr(at, message.find('\n', at) - at);
  EXPECT_EQ(http().get(link).status, 200);
  EXPECT_NE(unquoted(lookup()).find("emailVerified: true"), std::string::npos);
  EXPECT_EQ(http().get(link).status, 400) << "a link works once";
}

TEST_F(Accounts, DevIdentityProviderSignsInGoogleAndFacebookUsers) {
  Reply google = http().get("/dev-idp/google?email=g@example.com&displayName=Gina"
                            "&photoUrl=http%3A%2F%2Fpics%2Fg.png");
  ASSERT_EQ(google.status, 200) << google.raw;
  Reply first = http().send(
      "POST", v1("signInWithIdp"),
      json{{"providerId", "google.com"}, {"providerToken", google.body["providerToken"]}}.dump());
  ASSERT_EQ(first.status, 200) << first.raw;
  EXPECT_EQ(first.body["displayName"], "Gina");
  EXPECT_EQ(first.body["photoUrl"], "http://pics/g.png");
  EXPECT_EQ(first.body["emailVerified"], true);
  EXPECT_EQ(first.body["isNewUser"], true);
  // The same provider token is used again, which is allowed here, unlike with refresh tokens. The
  // second sign-in must find the first one's account instead of making another.
  Reply again = http().send(
      "POST", v1("signInWithIdp"),
      json{{"providerId", "google.com"}, {"providerToken", google.body["providerToken"]}}.dump());
  EXPECT_EQ(again.body["localId"], first.body["localId"]);
  EXPECT_EQ(again.body["isNewUser"], false);

  // The address is the same as Gina's, so the refusal below has to come from the token's provider
  // and not from an unknown user.
  Reply fb = http().send("POST", "/dev-idp/facebook",
                         json{{"email", "g@example.com"}, {"displayName", "G"}}.dump());
  Reply viaGoogleToken = http().send(
      "POST", v1("signInWithIdp"),
      json{{"providerId", "google.com"}, {"providerToken", fb.body["providerToken"]}}.dump());
  EXPECT_EQ(viaGoogleToken.status, 400) << "a Facebook token is no Google credential";
  Http h = http();
  h.token = fb.body["providerToken"];
  EXPECT_EQ(h.put("/db/competition/leaderboard/x.json", 1).status, 401)
      << "a provider token is no ID token";
}

TEST_F(Accounts, UpdateChangesNameAndPicture) {
  User u = signUp("update@example.com");
  Reply r = post("update",
                 {{"idToken", u.idToken}, {"displayName", "New"}, {"photoUrl", "http://x/p.png"}});
  ASSERT_EQ(r.status, 200) << r.raw;
  // Reads the profile back in a separate request, so the change must have been kept and not just
  // echoed by update.
  Reply look = post("lookup", {{"idToken", u.idToken}});
  EXPECT_EQ(look.body["users"][0]["displayName"], "New");
  EXPECT_EQ(look.body["users"][0]["photoUrl"], "http://x/p.png");
}

} // namespace
} // namespace zv::server::testing
