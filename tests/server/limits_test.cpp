// Flood limits: the counters on their own, and failed sign-ins, sign-ups and function calls
// against a real server on loopback, from several loopback source addresses.
#include "fixture.h"

#include "server/accounts.h"
#include "server/limits.h"
#include "server/store.h"

#include <arpa/inet.h>
#include <sodium.h>
#include <sys/socket.h>

#include <fstream>
#include <thread>

namespace zv::server::testing {
namespace {

// Time is a plain variable here, so whole back-off periods pass without sleeping. With 3 failures
// allowed, the waits run 10, 20, then 25 where doubling would give 40.
TEST(LimitCounters, FailedSignInsLockOutWithADoublingBackoff) {
  std::int64_t now = 1000000;
  LimitSettings s;
  s.signInFailuresPerAccount = 3;
  // Set far out of reach, since every attempt comes from the same address and the account's count
  // is the one under test.
  s.signInFailuresPerAddress = 1000;
  s.signInFailureWindowSeconds = 100;
  s.signInBackoffSeconds = 10;
  s.signInMaxBackoffSeconds = 25;
  // The clock reads "now" by reference: each "now +=" below moves the limiter's time at once.
  Limits limits(s, [&] { return now; });
  // A failure takes two steps: asking to begin, then giving the verdict. During a lock-out the
  // first step throws, so calling fail() too early ends the test.
  auto fail = [&] { limits.beginSignIn("a@x.com", "10.0.0.1").failed(); };
  // Probes for a lock-out and returns the seconds to wait, or 0 when let in. The attempt it was
  // given is dropped without a verdict and must not count as a failure: otherwise the probe after
  // two failures would be the third, and the next fail() would throw.
  auto waitFor = [&]() -> std::int64_t {
    try {
      limits.beginSignIn("a@x.com", "10.0.0.1");
      return 0;
    } catch (const TooManyRequests& e) {
      EXPECT_EQ(e.status, 429);
      return e.retryAfter;
    }
  };

  fail();
  fail();
  EXPECT_EQ(waitFor(), 0);
  fail();
  EXPECT_EQ(waitFor(), 10);
  // Moves to the exact end of the wait, which shows that the last second of a back-off is not
  // counted twice: an attempt at that moment is let in.
  now += 10;
  fail(); // one try after each back-off, and the next one is longer
  EXPECT_EQ(waitFor(), 20);
  now += 20;
  fail();
  EXPECT_EQ(waitFor(), 25) << "capped";
  now += 25;
  limits.beginSignIn("a@x.com", "10.0.0.1").succeeded();
  // Two failures stay below the limit of 3 only if the success before them wiped the old ones.
  fail();
  fail();
  EXPECT_EQ(waitFor(), 0) << "the right password starts the count again";

  // A window that ends below the count forgets it.
  now += 100;
  // The window is 100 seconds, so the two failures above have just dropped out. Were they still
  // counted, the first fail() here would be the third and the second would throw.
  fail();
  fail();
  EXPECT_EQ(waitFor(), 0);
}

// Attempts still running could all fail: one more waits for their verdicts.
TEST(LimitCounters, ParallelAttemptsWaitForTheVerdictsOfThoseRunning) {
  std::int64_t now = 1000000;
  LimitSettings s;
  // As many as the attempts started below, so those three could use up the whole count before any
  // of them is decided.
  s.signInFailuresPerAccount = 3;
  s.signInBackoffSeconds = 60;
  Limits limits(s, [&] { return now; });
  // One round where the running attempts succeed and one where they fail. Each round has its own
  // account, so the first leaves no failures on the second's.
  for (bool rightPassword : {true, false}) {
    const std::string account = rightPassword ? "right@x.com" : "wrong@x.com";
    std::vector<std::unique_ptr<Limits::SignIn>> running;
    for (int i = 0; i < 3; ++i) {
      // Begun but not judged: there are 0 failures so far, yet 0 plus 3 running could reach 3.
      // That is why a fourth attempt can neither be admitted nor refused yet.
      running.push_back(std::make_unique<Limits::SignIn>(limits.beginSignIn(account, "10.0.0.1")));
    }
    // The thread writes both results and the test reads them after join(), which also makes the
    // plain integer refusedFor visible here.
    std::atomic<bool> began{false};
    std::int64_t refusedFor = 0;
    // The refusal has to be caught inside the thread, because an exception that leaves a thread's
    // function ends the whole process. The fourth attempt uses another address, so what holds it
    // up is the account.
    std::thread fourth([&] {
      try {
        limits.beginSignIn(account, "10.0.0.2").failed();
        began = true;
      } catch (const TooManyRequests& e) {
        refusedFor = e.retryAfter;
      }
    });
    // Time for the fourth to start waiting; were it let through or refused at once, the
    // verdicts below would come too late to change its answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // These verdicts release the waiting thread. Three successes leave room for it; three failures
    // start a lock-out that it then runs into.
    for (auto& attempt : running) {
      if (rightPassword) {
        attempt->succeeded();
      } else {
        attempt->failed();
      }
    }
    fourth.join();
    EXPECT_EQ(began, rightPassword) << account;
    // The clock stands still in this test, so the wait is exactly the 60 seconds of the first
    // back-off.
    EXPECT_EQ(refusedFor, rightPassword ? 0 : 60) << account;
  }
}

// Sign-ups fall at 0, 20 and 60 seconds. The third try, at 20, is told to wait 40, because the
// first one leaves the 60 second window at 60.
TEST(LimitCounters, RatesAllowTheCountPerWindow) {
  std::int64_t now = 1000000;
  LimitSettings s;
  s.signUpsPerAddress = 2;
  s.signUpWindowSeconds = 60;
  s.functionCallsPerUser = 1;
  s.functionCallWindowSeconds = 5;
  Limits limits(s, [&] { return now; });
  limits.signUp("10.0.0.1");
  now += 20;
  limits.signUp("10.0.0.1");
  // A try block instead of EXPECT_THROW, since the wait inside the exception is checked too.
  // ADD_FAILURE covers the case where nothing is thrown.
  try {
    limits.signUp("10.0.0.1");
    ADD_FAILURE() << "a third sign-up in the window went through";
  } catch (const TooManyRequests& e) {
    EXPECT_EQ(e.retryAfter, 40);
  }
  limits.signUp("10.0.0.2");
  // 20 + 40 = 60, the very end of the wait announced above: the promise of Retry-After must hold
  // to the second.
  now += 40;
  limits.signUp("10.0.0.1");

  limits.functionCall("uid-1");
  EXPECT_THROW(limits.functionCall("uid-1"), TooManyRequests);
  // A different uid goes through while the first is over its limit, so the counts are kept per
  // user.
  limits.functionCall("uid-2");
}

// Keys come from whoever sends requests, so the number remembered must have a ceiling. The clock
// does not move here, so nothing ages out and the bound has to hold while entries are still
// current.
TEST(LimitCounters, ManyKeysStayWithinTheBound) {
  std::int64_t now = 1000000;
  LimitSettings s;
  s.trackedKeys = 64;
  // One failure is enough to lock an account, so each e-mail below also leaves a live lock-out and
  // not just a count.
  s.signInFailuresPerAccount = 1;
  Limits limits(s, [&] { return now; });
  limits.beginSignIn("victim@x.com", "10.0.0.1").failed();
  EXPECT_THROW(limits.beginSignIn("victim@x.com", "10.0.0.1"), TooManyRequests);
  // Every round brings new e-mails, addresses and uids. None of these calls may throw: reaching
  // the bound must not turn newcomers away. The bound is checked in each round, not just at the
  // end.
  for (int i = 0; i < 10000; ++i) {
    const std::string n = std::to_string(i);
    // The prefixes 10 and 11 keep sign-in and sign-up addresses apart, so they do not share a key.
    limits.beginSignIn("e" + n + "@x.com", "10." + n + ".0.1").failed();
    limits.signUp("11." + n + ".0.1");
    limits.functionCall("uid-" + n);
    EXPECT_LE(limits.trackedKeys(), 64u);
  }
}

// The first pair shares its first four groups, which are 64 bits, and the second differs in the
// fourth. The third pair is one IPv4 address, once in its IPv6-mapped form. IPv4 neighbours stay
// apart, and an empty address must be handled too.
TEST(LimitCounters, AnIpv6ClientIsCountedByItsSlash64) {
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
      {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
      {"::ffff:192.0.2.7", "192.0.2.7", true},
      {"192.0.2.7", "192.0.2.8", false},
      {"", "", true},
  };
  for (const auto& c : cases) {
    // Compares the two keys with each other and not with a fixed text, so the form of a key may
    // change freely.
    EXPECT_EQ(addressKey(c.a) == addressKey(c.b), c.same) << c.a << " / " << c.b;
  }
}

TEST(LimitCounters, SettingsFillInAndNameWhatIsWrong) {
  LimitSettings s = LimitSettings::from({{"signUpsPerAddress", 7}});
  EXPECT_EQ(s.signUpsPerAddress, 7);
  EXPECT_EQ(s.signInFailuresPerAccount, LimitSettings{}.signInFailuresPerAccount);
  // What toJson() writes must be accepted by from() and come back unchanged, otherwise saved
  // settings could not be loaded again.
  EXPECT_EQ(LimitSettings::from(s.toJson()).toJson(), s.toJson());
  // Zero, a number in quotes, a fraction and a misspelt name: signUpPerAddress lacks an "s".
  // Refusing unknown names matters because a typo would otherwise leave the default in force
  // unnoticed.
  for (const json& bad : {json{{"trackedKeys", 0}}, json{{"signInBackoffSeconds", "60"}},
                          json{{"functionCallsPerUser", 1.5}}, json{{"signUpPerAddress", 3}}}) {
    try {
      LimitSettings::from(bad);
      ADD_FAILURE() << bad << " was taken";
    } catch (const std::runtime_error& e) {
      // Each bad object has a single key, so begin().key() is the name the message has to mention.
      EXPECT_NE(std::string(e.what()).find(bad.begin().key()), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(LimitSettings::from(json::array()), std::runtime_error);
}

// The accounts on a real store: a refused sign-in never reaches Argon2.
TEST(LimitCounters, ARefusedSignInRunsNoPasswordHash) {
  // sodium_init() returns 0 the first time, 1 when the library is already initialised and -1 on
  // failure, so anything from 0 up will do.
  ASSERT_GE(sodium_init(), 0);
  TempDir dir;
  Store store(dir.store(), [](const std::string&) {});
  std::array<unsigned char, 32> key{};
  randombytes_buf(key.data(), key.size());
  TokenSigner signer(key);
  std::int64_t now = 1000000;
  LimitSettings s;
  s.signInFailuresPerAccount = 2;
  Limits limits(s, [&] { return now; });
  // Built without a server so that passwordHashes() can be read directly. Limiter and accounts run
  // on the same clock variable.
  Accounts accounts(
      store, signer, limits, [&] { return now; }, dir.path / "outbox", [] { return ""; },
      [](const std::string&) {});
  accounts.signUp("argon@example.com", "right-password", "A", "10.0.0.1");
  // The second e-mail has no account. It has to be locked out in the same way, or the cost and the
  // answer would tell known addresses from unknown ones.
  for (const char* email : {"argon@example.com", "nobody@example.com"}) {
    for (int i = 0; i < 2; ++i) {
      EXPECT_THROW(accounts.signInWithPassword(email, "wrong-password", "10.0.0.1"), HttpError);
    }
    // Read after the two failures, which may hash, and before the 50 refusals, which may not.
    // Those use the right password for the account that exists, so the refusal must come before
    // the password is looked at.
    const std::uint64_t before = accounts.passwordHashes();
    for (int i = 0; i < 50; ++i) {
      EXPECT_THROW(accounts.signInWithPassword(email, "right-password", "10.0.0.1"),
                   TooManyRequests);
    }
    EXPECT_EQ(accounts.passwordHashes(), before) << email;
  }
}

// What a test needs from a response. A status of 0 means that no response came back at all.
struct Answer {
  int status = 0;
  std::string retryAfter;
  json body;
};

class Limited : public ServerTest {
protected:
  // Starts no server, unlike the other fixtures' flow: the limits are read from settings.json, so
  // each test has to call startWith() before its first request.
  void SetUp() override {}

  void startWith(const json& limits) {
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the server starts and reads it.
    std::ofstream(dir.path / "settings.json") << json{{"limits", limits}}.dump();
    startServer();
  }

  // A request sent from `source`, any address on the loopback network.
  Answer post(const std::string& source, const std::string& path, const json& body,
              const std::string& token = "") {
    // A new client for each request, because the source address is bound to the connection.
    httplib::Client client("127.0.0.1", server->port());
    // A sign-in can be held until the ones already running on its account are decided, so a late
    // answer is no failure yet.
    client.set_read_timeout(30);
    // httplib runs this later, between creating the socket and connecting, so the source is
    // captured by value.
    client.set_socket_options([source](int sock) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
      // Binding before the connect fixes the address the server sees. The port stays 0, which lets
      // the system choose a free one.
      EXPECT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&from), sizeof from), 0) << source;
    });
    httplib::Headers headers;
    if (!token.empty()) {
      headers.emplace("Authorization", "Bearer " + token);
    }
    auto res = client.Post(path, headers, body.dump(), "application/json");
    Answer a;
    if (res) {
      a.status = res->status;
      a.retryAfter = res->get_header_value("Retry-After");
      // With exceptions turned off, a body that is not JSON becomes a discarded value and the
      // status can still be checked.
      a.body = json::parse(res->body, nullptr, false);
    }
    return a;
  }
  Answer signIn(const std::string& source, const std::string& email, const std::string& password) {
    return post(source, v1("signInWithPassword"), {{"email", email}, {"password", password}});
  }
  // Gives -1 when the header is missing, so the lower bounds in the tests fail then instead of
  // std::stoll throwing on an empty string.
  static std::int64_t seconds(const Answer& a) {
    return a.retryAfter.empty() ? -1 : std::stoll(a.retryAfter);
  }
};

// Three failures on one account from three addresses lock it for everyone. The address limit of
// 100 stays out of play.
TEST_F(Limited, FailedSignInsOnOneAccountBackOffThenTheRightPasswordWorks) {
  startWith({{"signInFailuresPerAccount", 3},
             {"signInFailuresPerAddress", 100},
             {"signInBackoffSeconds", 60},
             {"signInMaxBackoffSeconds", 600}});
  signUp("known@example.com", "right-password");
  signUp("bystander@example.com", "other-password");
  // A known e-mail and an unknown one go through the same answers, from one address or many.
  for (const std::string email : {"known@example.com", "unknown@example.com"}) {
    for (const std::string source : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
      Answer wrong = signIn(source, email, "wrong-password");
      EXPECT_EQ(wrong.status, 400) << email << " from " << source;
      EXPECT_TRUE(wrong.retryAfter.empty());
    }
    // The right password gets the same refusal as the wrong one, so a locked account does not
    // reveal when a guess was correct.
    for (const std::string password : {"wrong-password", "right-password"}) {
      Answer refused = signIn("127.0.0.5", email, password);
      EXPECT_EQ(refused.status, 429) << email;
      // A range and not exactly 60, since real seconds may pass between the lock-out and this
      // answer.
      EXPECT_GE(seconds(refused), 30) << refused.retryAfter;
      EXPECT_LE(seconds(refused), 60) << refused.retryAfter;
      EXPECT_NE(refused.body.value("error", "").find("TOO_MANY_ATTEMPTS_TRY_LATER"),
                std::string::npos)
          << refused.body;
    }
  }
  EXPECT_EQ(signIn("127.0.0.2", "bystander@example.com", "other-password").status, 200)
      << "other accounts from the same addresses are not held up";

  // One second past the 60 second back-off, so each locked account gets one more try.
  clockOffsetSeconds = 61;
  Answer wrongAgain = signIn("127.0.0.2", "unknown@example.com", "wrong-password");
  EXPECT_EQ(wrongAgain.status, 400);
  // That one failure was enough to lock the account again: the count is not back at zero just
  // because the wait is over.
  Answer longer = signIn("127.0.0.2", "unknown@example.com", "wrong-password");
  EXPECT_EQ(longer.status, 429);
  EXPECT_GT(seconds(longer), 60) << "each lock-out after the first is longer";

  Answer right = signIn("127.0.0.2", "known@example.com", "right-password");
  ASSERT_EQ(right.status, 200) << right.body;
  EXPECT_FALSE(right.body.value("idToken", "").empty());
  EXPECT_EQ(signIn("127.0.0.2", "known@example.com", "wrong-password").status, 400)
      << "a right password starts the count again";
}

// The reverse of the test above: one address and a different account each time. With 100 failures
// allowed per account, the address is what locks.
TEST_F(Limited, OneAddressFailingOverManyAccountsBacksOff) {
  startWith({{"signInFailuresPerAccount", 100},
             {"signInFailuresPerAddress", 4},
             {"signInBackoffSeconds", 30}});
  signUp("mine@example.com", "my-password");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(
        signIn("127.0.0.2", "guess" + std::to_string(i) + "@example.com", "pw-guess-1").status,
        400);
  }
  // This account has no failures of its own and the password is right, so the refusal can come
  // from the address alone.
  Answer refused = signIn("127.0.0.2", "mine@example.com", "my-password");
  EXPECT_EQ(refused.status, 429);
  EXPECT_GE(seconds(refused), 15) << refused.retryAfter;
  EXPECT_LE(seconds(refused), 30) << refused.retryAfter;
  EXPECT_EQ(signIn("127.0.0.2", "guess9@example.com", "pw-guess-1").status, 429);
  EXPECT_EQ(signIn("127.0.0.3", "mine@example.com", "my-password").status, 200)
      << "another address is not held up";
  clockOffsetSeconds = 31;
  EXPECT_EQ(signIn("127.0.0.2", "mine@example.com", "my-password").status, 200);
}

// 8 threads with 25 tries each make 200 attempts, of which 5 may reach the password check and 195
// must be refused. The back-off is left at its default and has to outlast the run, because its end
// would let one more through.
TEST_F(Limited, AFloodOfParallelWrongPasswordsGetsOnlyTheCountChecked) {
  startWith({{"signInFailuresPerAccount", 5}, {"signInFailuresPerAddress", 1000}});
  signUp("flooded@example.com", "right-password");
  std::atomic<int> checked{0};
  std::atomic<int> refused{0};
  std::atomic<int> other{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is copied, since the loop changes it while threads are starting.
    // Everything else is shared by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      const std::string source = "127.0.1." + std::to_string(t + 1);
      for (int i = 0; i < 25; ++i) {
        // 400 means that the password was checked and 429 that the limit stopped it. Anything
        // else, including 0 for no response, lands in "other", so a dropped connection cannot pass
        // for a refusal.
        int status = signIn(source, "flooded@example.com", "wrong-" + std::to_string(i)).status;
        (status == 400 ? checked : status == 429 ? refused : other)++;
      }
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  EXPECT_EQ(checked, 5);
  EXPECT_EQ(refused, 195);
  EXPECT_EQ(other, 0);
}

TEST_F(Limited, SignUpsPerAddress) {
  startWith({{"signUpsPerAddress", 3}, {"signUpWindowSeconds", 3600}});
  // Goes through post() because the source address matters here and some of these sign-ups are
  // meant to fail.
  auto signUpFrom = [&](const std::string& source, const std::string& email) {
    return post(source, v1("signUp"), {{"email", email}, {"password", "password-123"}});
  };
  EXPECT_EQ(signUpFrom("127.0.0.2", "one@example.com").status, 200);
  EXPECT_EQ(signUpFrom("127.0.0.2", "one@example.com").status, 400) << "EMAIL_EXISTS counts too";
  EXPECT_EQ(signUpFrom("127.0.0.2", "two@example.com").status, 200);
  // The three before it, one of them a failed one, used up the count of 3.
  Answer refused = signUpFrom("127.0.0.2", "three@example.com");
  EXPECT_EQ(refused.status, 429);
  EXPECT_GE(seconds(refused), 1800) << refused.retryAfter;
  EXPECT_LE(seconds(refused), 3600) << refused.retryAfter;
  // The same e-mail now succeeds from another address, which also shows that the refused sign-up
  // created no account: that would have given a 400.
  EXPECT_EQ(signUpFrom("127.0.0.3", "three@example.com").status, 200);
  clockOffsetSeconds = 3600;
  EXPECT_EQ(signUpFrom("127.0.0.2", "four@example.com").status, 200);
}

TEST_F(Limited, FunctionCallsPerUser) {
  startWith({{"functionCallsPerUser", 3}, {"functionCallWindowSeconds", 60}});
  User amy = signUp("amy@example.com");
  User bob = signUp("bob@example.com");
  auto call = [&](const User& u) {
    return post("127.0.0.1", "/functions/uploadTournaments",
                {{"data", {{"id", "t_top_1"}, {"stat", "none"}, {"plays", 1}}}}, u.idToken);
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(call(amy).status, 200);
  }
  Answer refused = call(amy);
  EXPECT_EQ(refused.status, 429);
  EXPECT_GE(seconds(refused), 30) << refused.retryAfter;
  EXPECT_LE(seconds(refused), 60) << refused.retryAfter;
  EXPECT_EQ(call(bob).status, 200) << "another player is not held up";
  clockOffsetSeconds = 60;
  // The ID token is still good after a minute; the window has moved on.
  EXPECT_EQ(call(amy).status, 200);
}

} // namespace
} // namespace zv::server::testing
