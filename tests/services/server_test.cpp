/*
 * Drives the client services against a real server started in the same process, covering accounts,
 * database reads, writes, queries, watches and transactions, callable functions, mail and the
 * choice of server. The suite shares one server and its folder, while each test gets a queue and a
 * client of its own. A call returns at once and its result arrives as a callback on the queue, so
 * a test has to pump that queue before it looks at the outcome. The callbacks write to plain
 * locals without locks, which relies on the draining being done by the test's own thread. Accounts
 * and data outlive a test, so tests keep apart through unique emails and paths that mostly end in
 * a new user's uid.
 */
#include "pump.h"

#include "backend/top_list.h"
#include "embedded/embedded.h"
#include "platform/engine/log.h"
#include "platform/services/memory_database.h"
#include "platform/services/services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sys/stat.h>

namespace zv::services {
namespace {

using testing::pumpUntil;
using Json = nlohmann::json;

// One server for the whole suite, as the game would run it: in-process, on loopback.
class AgainstServer : public ::testing::Test {
protected:
  // Holds the server's data under "server" and also the session and settings files that single
  // tests write, so one removal at the end clears it all.
  static inline std::filesystem::path dir;
  // Has to be running before a fixture object is built, because the initializer of `services`
  // reads the configuration through this pointer.
  static inline std::unique_ptr<EmbeddedServer> server;

  static void SetUpTestSuite() {
    // Errors alone reach stderr; the other levels are dropped to keep the test output readable.
    setLogSink([](LogLevel level, const std::string& line) {
      if (level == LogLevel::Error) {
        std::fprintf(stderr, "%s\n", line.c_str());
      }
    });
    // The process id separates runs that overlap, and the clock ticks separate runs that happen to
    // get the same id later.
    dir = std::filesystem::temp_directory_path() /
          ("zv-services-" + std::to_string(::getpid()) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    // Fifty clients sign in to one account at once below; the per-account limit would make
    // most of them wait their turn, which is not what these tests are about.
    std::filesystem::create_directories(dir / "server");
    // Fifty players also sign up from this one address for the shared list below.
    std::ofstream(dir / "server" / "settings.json")
        << R"({"limits": {"signInFailuresPerAccount": 100, "signUpsPerAddress": 200}})";
    // The temporary stream above is destroyed at its semicolon, so the settings are flushed and
    // closed before the server starts on this folder.
    server = startEmbeddedServer(dir / "server");
  }
  // The server stops first, since it works in the folder that is removed next. The log sink goes
  // last, so errors logged during shutdown are still printed.
  static void TearDownTestSuite() {
    server.reset();
    std::filesystem::remove_all(dir);
    setLogSink({});
  }

  // The order of these three members matters: `services` is built from the other two, and being
  // declared last it is destroyed first, while the queue still exists.
  MainQueue queue;
  ServicesOptions options;
  std::unique_ptr<Services> services = std::make_unique<Services>(config(), queue, options);

  static const ServicesConfig& config() { return server->config(); }

  // The static counter runs on across tests, because the server keeps accounts between them and
  // refuses a second sign-up with the same email. For "alice", process 4242 and the first call,
  // the part before the @ is "alice4242-1".
  static std::string uniqueEmail(const std::string& who) {
    static std::atomic<int> n{0};
    return who + std::to_string(::getpid()) + "-" + std::to_string(++n) + "@zolvane.test";
  }

  // Starts a call, pumps the queue like the frame loop does, and hands back what arrived.
  template <class T>
  Result<T> await(const std::function<void(std::function<void(const Result<T>&)>)>& start) {
    // The optional tells "nothing arrived yet" apart from "arrived as a failure", so a failed call
    // ends the wait as promptly as a successful one.
    std::optional<Result<T>> got;
    start([&](const Result<T>& result) { got = result; });
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a result.
    EXPECT_TRUE(pumpUntil(queue, [&] { return got.has_value(); }));
    // After a timeout the caller gets an ordinary failed result, so its own check on done() or
    // failed() still works and can print this text.
    return got.value_or(Result<T>::fail("never completed"));
  }

  // Takes the client as a parameter because some tests build their own. That client must use the
  // fixture's queue, as this is the one that gets pumped.
  Result<AuthUser> signUp(Services& s, const std::string& email, const std::string& password,
                          const std::string& name) {
    return await<AuthUser>([&](auto done) { s.auth().createUser(email, password, name, done); });
  }

  Result<Snapshot> read(const DatabaseReference& ref) {
    return await<Snapshot>([&](auto done) { ref.getValue(done); });
  }

  // The value is moved out inside the lambda, which works because await runs its starter exactly
  // once.
  Result<Empty> write(const DatabaseReference& ref, Json value) {
    return await<Empty>([&](auto done) { ref.set(std::move(value), done); });
  }
};

// Follows one account through its whole cycle, counting state changes on the way: one for the
// sign-up, a second for the sign-out.
TEST_F(AgainstServer, SignUpSignInAndAWrongPassword) {
  int changes = 0;
  services->auth().addStateListener([&] { ++changes; });
  auto email = uniqueEmail("alice");
  auto created = signUp(*services, email, "correct horse", "Alice");
  ASSERT_TRUE(created.done()) << created.error;
  EXPECT_FALSE(created.value.uid.empty());
  EXPECT_EQ(created.value.email, email);
  EXPECT_EQ(created.value.displayName, "Alice");
  ASSERT_TRUE(services->auth().currentUser());
  EXPECT_EQ(services->auth().currentUser()->uid, created.value.uid);
  // There is no pumping before this check, so the listener must already have run when the sign-up
  // result is delivered.
  EXPECT_EQ(changes, 1);

  // The account is gone as soon as signOut returns, but the listener may be told later, which is
  // why only the count is waited for.
  services->auth().signOut();
  EXPECT_FALSE(services->auth().currentUser());
  ASSERT_TRUE(pumpUntil(queue, [&] { return changes == 2; }));

  auto again = await<AuthUser>(
      [&](auto done) { services->auth().signInWithPassword(email, "correct horse", done); });
  ASSERT_TRUE(again.done()) << again.error;
  EXPECT_EQ(again.value.uid, created.value.uid);

  auto wrong = await<AuthUser>(
      [&](auto done) { services->auth().signInWithPassword(email, "wrong horse", done); });
  auto unknown = await<AuthUser>([&](auto done) {
    services->auth().signInWithPassword(uniqueEmail("nobody"), "correct horse", done);
  });
  EXPECT_TRUE(wrong.failed());
  EXPECT_TRUE(unknown.failed());
  // A wrong password and an unknown email must give the same text, or the reply would tell a
  // stranger which emails have accounts.
  EXPECT_EQ(wrong.error, unknown.error);
  // A failed sign-in leaves the signed-in account alone.
  ASSERT_TRUE(services->auth().currentUser());
  EXPECT_EQ(services->auth().currentUser()->uid, created.value.uid);

  // The password differs from the first one, so the refusal comes from the email alone.
  auto twice = signUp(*services, email, "another one", "Alice2");
  EXPECT_TRUE(twice.failed());
  EXPECT_NE(twice.error.find("EMAIL_EXISTS"), std::string::npos) << twice.error;
}

TEST_F(AgainstServer, ProfileUpdateKeepsTheSession) {
  auto user = signUp(*services, uniqueEmail("profile"), "password123", "Before");
  ASSERT_TRUE(user.done()) << user.error;
  auto updated = await<AuthUser>([&](auto done) {
    services->auth().updateProfile("After", "http://pictures.test/me.png", done);
  });
  ASSERT_TRUE(updated.done()) << updated.error;
  EXPECT_EQ(updated.value.uid, user.value.uid);
  ASSERT_TRUE(services->auth().currentUser());
  EXPECT_EQ(services->auth().currentUser()->displayName, "After");
  EXPECT_EQ(services->auth().currentUser()->photoUrl, "http://pictures.test/me.png");
  // Still signed in as far as the server is concerned: a forced refresh works and is accepted.
  auto token = await<std::string>([&](auto done) { services->auth().getIdToken(true, done); });
  ASSERT_TRUE(token.done()) << token.error;
  // The path ends in the user's own uid, a place where the server lets that user write, so an
  // accepted write shows that it still recognises the session.
  auto own = services->mainDatabase().child("crashes/2021-03-07").child(user.value.uid);
  EXPECT_TRUE(write(own.child("status"), "pending").done());
}

TEST_F(AgainstServer, GoogleAndFacebookSignInThroughTheDevelopmentProvider) {
  const services::ProviderProfile players[] = {
      {"player.google@zolvane.test", "Google Player", ""},
      {"player.facebook@zolvane.test", "Facebook Player", ""}};
  for (auto* provider : {&services->google(), &services->facebook()}) {
    // The provider's address picks the player: Google gets entry 0, Facebook entry 1. `who` is a
    // reference into the array, which the address comparison at the end of the loop body depends
    // on.
    const auto& who = players[provider == &services->google() ? 0 : 1];
    auto credential = await<Credential>([&](auto done) { provider->signIn(who, done); });
    ASSERT_TRUE(credential.done()) << credential.error;
    auto user = await<AuthUser>(
        [&](auto done) { services->auth().signInWithCredential(credential.value, done); });
    ASSERT_TRUE(user.done()) << user.error;
    EXPECT_FALSE(user.value.uid.empty());
    bool google = credential.value.providerId == "google.com";
    EXPECT_EQ(user.value.displayName, who.displayName);
    EXPECT_EQ(user.value.email, who.email);
    // Both sides are true for Google and both false for Facebook, so a credential that carries the
    // other provider's id fails here.
    EXPECT_EQ(google, &who == &players[0]);
  }
  // A credential can be built locally from any text, so it is the server that has to turn this one
  // down.
  auto forged = await<AuthUser>([&](auto done) {
    services->auth().signInWithCredential(Credential::google("not-a-token"), done);
  });
  EXPECT_TRUE(forged.failed());
}

TEST_F(AgainstServer, WatchSeesAWriteAndQueryFindsAChildByValue) {
  auto user = signUp(*services, uniqueEmail("watcher"), "password123", "W");
  ASSERT_TRUE(user.done()) << user.error;
  // The uid was made a moment ago, so nothing is stored here yet and the first event must be null.
  auto counter =
      services->mainDatabase().child("crashes/2021-03-07").child(user.value.uid).child("tally");
  std::vector<Json> seen;
  auto watch = counter.watchValue([&](const Result<Snapshot>& result) {
    ASSERT_TRUE(result.done()) << result.error;
    seen.push_back(result.value.value);
  });
  // A watch reports the present value first. Waiting for that before writing matters, as otherwise
  // the first event could already hold the written value.
  ASSERT_TRUE(pumpUntil(queue, [&] { return seen.size() == 1; }));
  EXPECT_TRUE(seen[0].is_null());
  ASSERT_TRUE(write(counter, Json{{"won", "3"}}).done());
  ASSERT_TRUE(pumpUntil(queue, [&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[1], (Json{{"won", "3"}}));
  watch.reset();

  auto names = services->mainDatabase().child("usernames");
  // "usernames" is not divided by user, so the process id in each name keeps these entries
  // recognisable as this run's.
  auto suffix = std::to_string(::getpid());
  for (const auto& name : {"ann" + suffix, "bob" + suffix, "cy" + suffix}) {
    ASSERT_TRUE(write(names.child(name), Json{{"name", name}}).done());
  }
  auto found = await<Snapshot>([&](auto done) {
    names.orderByChild("name").equalTo("bob" + suffix).limitToFirst(1).getValue(done);
  });
  ASSERT_TRUE(found.done()) << found.error;
  // A query answers with an object of matching children under their keys, not with the bare child,
  // even when the limit is one.
  EXPECT_EQ(found.value.value, (Json{{"bob" + suffix, {{"name", "bob" + suffix}}}}));

  std::vector<Json> results;
  auto queryWatch = names.orderByChild("name")
                        .equalTo("dee" + suffix)
                        .limitToFirst(1)
                        .watchValue([&](const Result<Snapshot>& result) {
                          results.push_back(result.value.value);
                        });
  ASSERT_TRUE(pumpUntil(queue, [&] { return results.size() == 1; }));
  // No match may arrive as null or as an empty object; both pass, and just an object with entries
  // fails.
  EXPECT_FALSE(results[0].is_object() && !results[0].empty()) << results[0];
  // The new child fits a query that is already being watched, so it must show up there without the
  // query being asked again.
  ASSERT_TRUE(write(names.child("dee" + suffix), Json{{"name", "dee" + suffix}}).done());
  ASSERT_TRUE(pumpUntil(queue, [&] { return results.size() == 2; }));
  EXPECT_EQ(results[1], (Json{{"dee" + suffix, {{"name", "dee" + suffix}}}}));
}

TEST_F(AgainstServer, AWatchFollowsChangesSentAsTheyWereWrittenToTheValueAReadGives) {
  auto user = signUp(*services, uniqueEmail("follower"), "password123", "F");
  ASSERT_TRUE(user.done()) << user.error;
  // The watch sits on "w", one level below `node`, so the last two writes change the watched value
  // from above.
  auto node = services->mainDatabase().child("crashes/2021-03-07").child(user.value.uid);
  auto watched = node.child("w");
  std::vector<Json> seen;
  // Declared after `seen`, so on leaving the test the watch is destroyed before the vector its
  // callback fills.
  auto watch = watched.watchValue([&](const Result<Snapshot>& result) {
    ASSERT_TRUE(result.done()) << result.error;
    seen.push_back(result.value.value);
  });
  ASSERT_TRUE(pumpUntil(queue, [&] { return seen.size() == 1; }));
  // Each entry changes the watched value in another way: a whole set, one list element, several
  // paths at once, removing a part, replacing the parent and removing the parent. They build on
  // one another, so their order matters.
  const std::vector<std::function<void(DoneCallback)>> writes = {
      [&](auto done) {
        watched.set(Json{{"list", {"a", "b", "c"}}, {"n", 1}}, done);
      },
      [&](auto done) { watched.child("list/1").set("B", done); },
      [&](auto done) {
        // Keys with slashes name deeper nodes and null removes. From the list a, B, c and n = 1
        // this adds d at index 3, drops n and creates m with k = 2.
        watched.update(Json{{"list/3", "d"}, {"n", nullptr}, {"m/k", 2}}, done);
      },
      [&](auto done) { watched.child("list").remove(done); },
      [&](auto done) {
        // Setting the parent replaces "w" as a whole, so the earlier "m" must vanish from the
        // watch too. "other" lies outside it and must not appear.
        node.set(Json{{"w", {{"x", {1, 2}}}}, {"other", 1}}, done);
      },
      [&](auto done) { node.remove(done); },
  };
  for (std::size_t i = 0; i < writes.size(); ++i) {
    ASSERT_TRUE(await<Empty>(writes[i]).done()) << i;
    Json expected = read(watched).value.value;
    // Compares the latest value rather than counting events, so it does not matter how many steps
    // the watch takes to get there. The expected value is a fresh read, not a literal.
    ASSERT_TRUE(pumpUntil(queue, [&] { return !seen.empty() && seen.back() == expected; }))
        << i << ": the watch shows " << seen.back() << ", a read " << expected;
  }
}

TEST_F(AgainstServer, UpdateMergesRemoveDeletesPushKeepsOrder) {
  auto user = signUp(*services, uniqueEmail("writer"), "password123", "Writer");
  ASSERT_TRUE(user.done()) << user.error;
  auto node = services->mainDatabase().child("crashes/2021-03-07").child(user.value.uid);
  ASSERT_TRUE(write(node, Json{{"a", 1}, {"b", {{"c", 2}}}}).done());
  ASSERT_TRUE(await<Empty>([&](auto done) {
                node.update(Json{{"b", nullptr}, {"d", "x"}}, done);
              }).done());
  // From a = 1 and b = {c: 2}, the update removes b through null and adds d, while a, which it
  // does not mention, stays.
  EXPECT_EQ(read(node).value.value, (Json{{"a", 1}, {"d", "x"}}));

  std::vector<std::string> keys;
  for (int i = 0; i < 3; ++i) {
    // push() picks the key on the client, so it can be noted before the write that stores anything
    // under it.
    auto child = node.child("list").push();
    keys.push_back(child.key());
    ASSERT_TRUE(write(child, i).done());
  }
  auto list = read(node.child("list")).value.value;
  ASSERT_EQ(list.size(), 3u);
  std::vector<std::string> stored;
  // A Json object iterates in sorted key order, whatever order the server sent, so matching `keys`
  // proves that sorting alone gives the order of creation.
  for (const auto& [key, value] : list.items()) {
    stored.push_back(key);
  }
  EXPECT_EQ(stored, keys); // stored keys sort as they were made

  ASSERT_TRUE(await<Empty>([&](auto done) { node.remove(done); }).done());
  EXPECT_FALSE(read(node).value.exists());
}

// The in-memory database that game tests use must answer as the server does.
TEST_F(AgainstServer, MemoryDatabaseAnswersLikeTheServer) {
  auto user = signUp(*services, uniqueEmail("fidelity"), "password123", "F");
  ASSERT_TRUE(user.done()) << user.error;
  // The children mix integers, a fraction, a numeric string, booleans, an object, an array and one
  // child without "score", so that ordering and equality have to deal with values of unlike types.
  Json data = {{"k1", {{"score", 5}, {"name", "ann"}}},
               {"k2", {{"score", "5"}}},
               {"k3", {{"other", 1}}},
               {"k4", {{"score", 2.5}}},
               {"k5", {{"score", true}}},
               {"k6", {{"score", 5}, {"name", "bob"}}},
               {"k7", {{"score", false}}},
               {"k8", {{"score", {{"deep", 1}}}}},
               {"list", {{"score", Json::array({3, 4})}}}};
  auto remote = services->mainDatabase().child("crashes/2021-03-07").child(user.value.uid);
  ASSERT_TRUE(write(remote, data).done());
  auto memory = std::make_shared<MemoryDatabase>(queue);
  // Filled directly, without a callback to wait for. The path differs from the server's, which
  // does no harm because just the values are compared.
  memory->write("competitors/fidelity", data);
  DatabaseReference local(memory, "competitors/fidelity");

  // Each query is a function of a reference, so exactly the same one can be built on both
  // databases.
  std::vector<std::function<Query(const DatabaseReference&)>> queries = {
      [](const auto& r) { return r.orderByChild("score"); },
      [](const auto& r) { return r.orderByChild("score").equalTo(5); },
      [](const auto& r) { return r.orderByChild("score").equalTo("5"); },
      [](const auto& r) { return r.orderByChild("score").equalTo(true); },
      [](const auto& r) { return r.orderByChild("score").limitToFirst(3); },
      [](const auto& r) { return r.orderByChild("score").equalTo(5).limitToFirst(1); },
      [](const auto& r) { return r.orderByChild("name").equalTo("bob"); },
      [](const auto& r) { return r.orderByChild("score").equalTo(9); },
  };
  // The server's answer is the standard here and no expected results are spelled out. When its
  // rules change, a mismatch names the query by its index.
  for (std::size_t i = 0; i < queries.size(); ++i) {
    auto fromServer = await<Snapshot>([&](auto done) { queries[i](remote).getValue(done); });
    auto fromMemory = await<Snapshot>([&](auto done) { queries[i](local).getValue(done); });
    ASSERT_TRUE(fromServer.done()) << fromServer.error;
    EXPECT_EQ(fromMemory.value.value, fromServer.value.value) << "query " << i;
  }
  EXPECT_EQ(read(local).value.value, read(remote).value.value);
}

// The clients race on one number: 50 clients with 20 steps each make 1000 increments, and a single
// lost update leaves the total short.
TEST_F(AgainstServer, FiftyClientsAddingOneTwentyTimesEachEndAtExactlyAThousand) {
  constexpr int kClients = 50;
  constexpr int kEach = 20;
  auto email = uniqueEmail("counter");
  auto user = signUp(*services, email, "password123", "Counter");
  ASSERT_TRUE(user.done()) << user.error;
  const std::string path = "crashes/2021-03-07/" + user.value.uid + "/count";
  auto counter = services->mainDatabase().child(path);
  ASSERT_TRUE(write(counter, 0).done());

  ServicesOptions small;
  // Fifty clients exist at once, so each is kept to two threads.
  small.threads = 2;
  // One sign-in after another: fifty password checks at once can outlast a client's read
  // timeout on a loaded machine, and the race under test is the transactions'.
  std::vector<std::unique_ptr<Services>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<Services>(config(), queue, small));
    bool signedIn = false;
    clients.back()->auth().signInWithPassword(email, "password123", [&](const Result<AuthUser>& r) {
      EXPECT_TRUE(r.done()) << r.error;
      signedIn = true;
    });
    // Waiting inside the loop does two things: it makes the sign-ins sequential, and it keeps
    // `signedIn` alive until the callback that refers to it has run.
    ASSERT_TRUE(pumpUntil(queue, [&] { return signedIn; })) << "client " << i;
  }

  int committed = 0;
  int finished = 0;
  int mostRuns = 0;
  std::vector<std::string> failures;
  // Runs one client's steps in a chain, each started from the callback of the one before, so a
  // client has one transaction under way while the fifty compete. It calls itself by reference and
  // must therefore outlive every callback, which the wait for `finished` sees to.
  std::function<void(int, int)> next = [&](int client, int left) {
    if (left == 0) {
      return;
    }
    clients[client]->mainDatabase().child(path).runTransaction(
        [](const Json& current) -> std::optional<Json> {
          // May run several times for one step, each time with a newer value, so the result
          // depends on `current` and nothing else. A missing or non-integer value counts as a
          // start at 1.
          return current.is_number_integer() ? current.get<int>() + 1 : 1;
        },
        [&, client, left](const Result<TransactionOutcome>& result) {
          ++finished;
          mostRuns = std::max(mostRuns, result.value.runs);
          if (result.done() && result.value.committed) {
            ++committed;
          } else {
            // A failure is noted and the chain goes on, so `finished` still reaches 1000 and the
            // test reports the failures instead of timing out.
            failures.push_back(result.error);
          }
          next(client, left - 1);
        });
  };
  for (int i = 0; i < kClients; ++i) {
    next(i, kEach);
  }
  ASSERT_TRUE(pumpUntil(
      queue, [&] { return finished == kClients * kEach; }, std::chrono::seconds(300)));
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
  EXPECT_EQ(committed, kClients * kEach);
  auto total = read(counter);
  ASSERT_TRUE(total.done()) << total.error;
  // Checked apart from the commit count, because a step could be reported as committed and yet
  // have overwritten another's increment.
  EXPECT_EQ(total.value.value, kClients * kEach);
  // Kept in the test report as a measure of contention; it depends on timing, so nothing is
  // asserted about it.
  RecordProperty("most_runs_of_one_step", mostRuns);
}

TEST_F(AgainstServer, FiftyPlayersMergingIntoOneCappedListLeaveExactlyTheTopTen) {
  constexpr int kPlayers = 50;
  constexpr int kUploads = 3;
  constexpr std::size_t kCap = 10; // the seeded "top" tournament's places
  const std::string path = "competitors/t_top_1";
  ServicesOptions small;
  small.threads = 2;
  std::vector<std::unique_ptr<Services>> clients;
  // Sized in advance and filled by index, because the sign-ups run together and may finish in any
  // order.
  std::vector<std::string> uids(kPlayers);
  int signedUp = 0;
  for (int i = 0; i < kPlayers; ++i) {
    clients.push_back(std::make_unique<Services>(config(), queue, small));
    clients.back()->auth().createUser(uniqueEmail("merger"), "password123",
                                      "merger" + std::to_string(i),
                                      [&, i](const Result<AuthUser>& r) {
                                        ASSERT_TRUE(r.done()) << r.error;
                                        uids[static_cast<std::size_t>(i)] = r.value.uid;
                                        ++signedUp;
                                      });
  }
  ASSERT_TRUE(pumpUntil(queue, [&] { return signedUp == kPlayers; }));

  // Each player's best is distinct; every upload beats the player's one before.
  auto best = [](int player) { return 100 + (player * 37) % kPlayers * 10; };
  int finished = 0;
  std::vector<std::string> failures;
  std::function<void(int, int)> upload = [&](int player, int k) {
    if (k == kUploads) {
      return;
    }
    const backend::OwnEntry own{"merger" + std::to_string(player),
                                uids[static_cast<std::size_t>(player)], ""};
    // The three uploads are worth best - 6, best - 3 and best. 37 and 50 share no factor, so the
    // bests are 100 to 590 in steps of 10, each used once. Player 1 has 37 * 10 + 100 = 470 and
    // uploads 464, 467 and 470.
    const double value = best(player) - (kUploads - 1 - k) * 3;
    // The game's own merge, run again by the transaction on every newer list.
    clients[static_cast<std::size_t>(player)]->competitionDatabase().child(path).runTransaction(
        [own, value](const Json& current) -> std::optional<Json> {
          // `own` and `value` are captured by copy, since the transaction may call this after
          // upload() has returned.
          return backend::mergeTopList(current, own, value, kCap, 5000).list;
        },
        [&, player, k](const Result<TransactionOutcome>& result) {
          ++finished;
          if (!result.done() || !result.value.committed) {
            failures.push_back(result.error);
          }
          // The next upload starts only now, so a player's values arrive in rising order and the
          // last one is their best.
          upload(player, k + 1);
        });
  };
  for (int i = 0; i < kPlayers; ++i) {
    upload(i, 0);
  }
  ASSERT_TRUE(pumpUntil(
      queue, [&] { return finished == kPlayers * kUploads; }, std::chrono::seconds(300)));
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();

  std::map<std::string, long long> expected;
  for (int i = 0; i < kPlayers; ++i) {
    // The limit is 100 + (50 - 10) * 10 = 500, which leaves the ten bests from 500 to 590.
    if (best(i) >= 100 + (kPlayers - static_cast<int>(kCap)) * 10) {
      expected[uids[static_cast<std::size_t>(i)]] = best(i);
    }
  }
  // Guards the test's own arithmetic: should the constants change so that they no longer give ten
  // winners, it stops here.
  ASSERT_EQ(expected.size(), kCap);
  auto stored = read(services->competitionDatabase().child(path));
  ASSERT_TRUE(stored.done()) << stored.error;
  std::map<std::string, long long> got;
  const std::vector<Json> list = backend::listOf(stored.value.value);
  for (const Json& e : list) {
    got[e.value("id", "")] = e.value("score", 0LL);
  }
  // The size is checked on the list itself, because the map above would fold two entries with the
  // same id into one and hide a duplicate.
  EXPECT_EQ(list.size(), kCap) << stored.value.value.dump();
  EXPECT_EQ(got, expected) << "each of the ten best once, at their best";
}

TEST_F(AgainstServer, CallableFunctionStoresTheRecord) {
  auto user = signUp(*services, uniqueEmail("saver"), "password123", "Saver");
  ASSERT_TRUE(user.done()) << user.error;
  // A full record as the client sends it. Some fields are stored under another name or shape,
  // which the checks further down follow.
  Json record = {{"name", "saver"},
                 {"apples", 40},
                 {"greenApples", 12},
                 {"cash", 5.5},
                 {"money", 2},
                 {"refID", "abc"},
                 {"referredBy", ""},
                 {"score", 77},
                 {"games", 3},
                 {"today", 7},
                 {"rewardDayXY", 1},
                 {"country", "Nowhere"},
                 {"b_strike", 0},
                 {"watched", 0},
                 {"security", config().security},
                 {"pendingCash", 0},
                 {"pendSurvey", 0},
                 {"cashx_out", 0},
                 {"login_id", "log_12345"},
                 {"isSecure", ""},
                 {"childDate", "2021-03-07 (Token)"},
                 {"date", "2021/03/07 10:00:00"},
                 {"info", "+2 Tokens"},
                 {"info2", ""}};
  auto saved =
      await<Json>([&](auto done) { services->functions().call("uploadData", record, done); });
  ASSERT_TRUE(saved.done()) << saved.error;

  auto stored = read(services->mainDatabase().child("users").child(user.value.uid));
  ASSERT_TRUE(stored.done()) << stored.error;
  const auto& r = stored.value.value;
  // What went in as "greenApples" comes out under this name. Likewise the "login_id" text becomes
  // an object with an "id", and "childDate" becomes the key of an entry under "transactions".
  EXPECT_EQ(r["greenXApples"], 12);
  EXPECT_EQ(r["login_id"]["id"], "log_12345");
  // The record carried no id, so this one was added on the server's side from the signed-in
  // account.
  EXPECT_EQ(r["id"], user.value.uid);
  EXPECT_EQ(r["transactions"]["2021-03-07 (Token)"]["info"], "+2 Tokens");

  // The same record without this one field is refused, so the field is what the outcome depends
  // on.
  record.erase("security");
  auto refused =
      await<Json>([&](auto done) { services->functions().call("uploadData", record, done); });
  EXPECT_TRUE(refused.failed());
  auto unknown = await<Json>([&](auto done) { services->functions().call("nope", {}, done); });
  EXPECT_TRUE(unknown.failed());
  EXPECT_NE(unknown.error.find("404"), std::string::npos) << unknown.error;
}

TEST_F(AgainstServer, RefusedCallsFailWithTheServersReason) {
  // This test's client has not signed in yet, so the refusal is 401, for no account. Further down
  // a signed-in user gets 403, for an account without the right.
  auto guest =
      write(services->mainDatabase().child("crashes/2021-03-07/someone/status"), "pending");
  EXPECT_TRUE(guest.failed());
  EXPECT_NE(guest.error.find("401"), std::string::npos) << guest.error;

  // A watch the server refuses reports it once and stops.
  std::vector<Result<Snapshot>> events;
  auto watch =
      services->mainDatabase().child("users/someone").watchValue([&](const Result<Snapshot>& r) {
        events.push_back(r);
      });
  ASSERT_TRUE(pumpUntil(queue, [&] { return !events.empty(); }));
  EXPECT_TRUE(events[0].failed());
  EXPECT_NE(events[0].error.find("401"), std::string::npos) << events[0].error;
  watch.reset();
  // Runs whatever was still queued when the watch was dropped, so a second report would be counted
  // below.
  queue.drain();
  EXPECT_EQ(events.size(), 1u);

  auto user = signUp(*services, uniqueEmail("rules"), "password123", "Rules");
  ASSERT_TRUE(user.done()) << user.error;
  auto own = services->mainDatabase().child("crashes/2021-03-07").child(user.value.uid);
  EXPECT_TRUE(write(own.child("status"), "pending").done());
  // Users may not write their own record directly, not even one field. In the test above it is
  // stored through the "uploadData" function instead.
  auto record =
      write(services->mainDatabase().child("users").child(user.value.uid).child("cash"), 1e6);
  EXPECT_TRUE(record.failed());
  EXPECT_NE(record.error.find("403"), std::string::npos) << record.error;
}

TEST_F(AgainstServer, VerificationMailAndLookUpOverTheIdentityService) {
  auto user = signUp(*services, uniqueEmail("verify"), "password123", "Verify");
  ASSERT_TRUE(user.done()) << user.error;
  auto before = await<AuthUser>([&](auto done) { services->auth().lookup(done); });
  ASSERT_TRUE(before.done()) << before.error;
  EXPECT_FALSE(before.value.emailVerified);

  auto sent = await<Empty>([&](auto done) { services->auth().sendVerificationEmail(done); });
  ASSERT_TRUE(sent.done()) << sent.error;
  std::string link;
  // The server leaves its mails as files in this folder. Other tests' mails may lie here too, so
  // the one wanted is picked by its unique address.
  for (const auto& entry : std::filesystem::directory_iterator(dir / "server" / "outbox")) {
    std::ifstream in(entry.path());
    std::string mail((std::istreambuf_iterator<char>(in)), {});
    auto at = mail.find("/verify-email?oobCode=");
    if (mail.find(user.value.email) != std::string::npos && at != std::string::npos) {
      // Searches backwards from the known path to the start of the link, then forwards to the next
      // space or line break. If the link ends the file, `end` is npos and substr takes all that is
      // left.
      auto start = mail.rfind("http://", at);
      auto end = mail.find_first_of(" \r\n", at);
      link = mail.substr(start, end - start);
    }
  }
  ASSERT_FALSE(link.empty());
  // Opening the link is the step that verifies the address, just as when a player clicks it.
  ASSERT_TRUE(await<WebResponse>([&](auto done) { services->web().get(link, done); }).done());

  // The game's own check: a form-encoded post, then a look for the flag in the text.
  auto token = await<std::string>([&](auto done) { services->auth().getIdToken(true, done); });
  ASSERT_TRUE(token.done()) << token.error;
  auto reply = await<WebResponse>([&](auto done) {
    services->web().postForm(withQuery(config().identityApiBase + "/v1/accounts:lookup",
                                       {{"key", config().identityApiKey}}),
                             {{"idToken", token.value}}, done);
  });
  ASSERT_TRUE(reply.done()) << reply.error;
  auto text = reply.value.body;
  // Without its quotes the reply's "emailVerified": true reads emailVerified: true. The search
  // needs exactly one space after the colon, so it also pins how the server lays out its JSON.
  text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  EXPECT_NE(text.find("emailVerified: true"), std::string::npos) << reply.value.body;
}

TEST_F(AgainstServer, SmallServicesAnswer) {
  EXPECT_TRUE(services->web().probe(config().connectivityCheckUrl, std::chrono::seconds(2)));
  // Nothing is expected to listen on port 1, so the connection fails. The probe gives its answer
  // as a return value and needs no pumping.
  EXPECT_FALSE(services->web().probe("http://127.0.0.1:1/ping", std::chrono::seconds(2)));
  auto geo =
      await<WebResponse>([&](auto done) { services->web().get(config().geoLookupUrl, done); });
  ASSERT_TRUE(geo.done()) << geo.error;
  auto country = Json::parse(geo.value.body);
  EXPECT_TRUE(country.contains("country") && country.contains("city") &&
              country.contains("continent"));
  auto health = await<DependencyStatus>([&](auto done) { services->dependencies().check(done); });
  ASSERT_TRUE(health.done()) << health.error;
  EXPECT_TRUE(health.value.available) << health.value.status;
  auto missing = await<WebResponse>(
      [&](auto done) { services->web().get(config().identityApiBase + "/no-such-route", done); });
  // An error status arrives as a failed result, so callers need not inspect the reply for it.
  EXPECT_TRUE(missing.failed());
}

TEST_F(AgainstServer, ServicesAreFoundWhereverTheyRun) {
  // --server: the named server, with its own settings filling the file's placeholders.
  auto named = chooseServices(dir / "unused", server->baseUrl() + "/", server->serverSettings());
  // Naming a server must not start another one. The address was passed with a trailing slash, and
  // the URLs below still have to equal those without it.
  EXPECT_FALSE(named.server);
  EXPECT_EQ(named.config.mainDatabaseUrl, config().mainDatabaseUrl);
  EXPECT_EQ(named.config.identityApiKey, config().identityApiKey);
  // The address alone is not enough: without the settings the placeholders stay unfilled, and that
  // is an error rather than a half-filled configuration.
  EXPECT_THROW(chooseServices(dir / "unused", server->baseUrl()), ServicesConfigError);

  // A settings file with its own addresses starts nothing.
  auto fixed = dir / "fixed-services.json";
  {
    // Starts from the default file, so keys not replaced below keep their usual values. The block
    // closes the input when it ends.
    std::ifstream in(defaultServicesFile());
    auto settings = Json::parse(in);
    settings["mainDatabaseUrl"] = config().mainDatabaseUrl;
    settings["competitionDatabaseUrl"] = config().competitionDatabaseUrl;
    for (const char* key :
         {"geoLookupUrl", "connectivityCheckUrl", "identityApiBase", "functionsUrl",
          "healthCheckUrl", "devIdentityProviderUrl", "surveyCreditUrl"}) {
      settings[key] = server->baseUrl() + "/elsewhere";
    }
    settings["identityApiKey"] = "k";
    settings["googleWebClientId"] = "g";
    settings["supportMailbox"] = "s";
    settings["surveyServiceKey"] = "v";
    settings["security"] = 1;
    // The temporary stream closes at the semicolon, so the file is complete before chooseServices
    // reads it.
    std::ofstream(fixed) << settings.dump();
  }
  auto elsewhere = chooseServices(dir / "unused", std::nullopt, std::nullopt, fixed);
  EXPECT_FALSE(elsewhere.server);
  EXPECT_EQ(elsewhere.config.mainDatabaseUrl, config().mainDatabaseUrl);
  // Each call so far was given this folder, so its absence shows that none of them set up a
  // server's data there.
  EXPECT_FALSE(std::filesystem::exists(dir / "unused"));

  // Otherwise the game's own server, with its data in the game's folder.
  auto embedded = chooseServices(dir / "game", std::nullopt);
  ASSERT_TRUE(embedded.server);
  // Another address than the suite's server, so two servers now run side by side in one process.
  EXPECT_NE(embedded.config.connectivityCheckUrl, config().connectivityCheckUrl);
  EXPECT_TRUE(std::filesystem::exists(dir / "game" / "server"));
  // Declared after `embedded`, so this client is destroyed before the server it talks to.
  Services own(embedded.config, queue);
  EXPECT_TRUE(own.web().probe(embedded.config.connectivityCheckUrl, std::chrono::seconds(2)));
}

TEST_F(AgainstServer, SignInIsRestoredInTheNextRunAndKeptFromOthers) {
  auto file = dir / ("session-" + std::to_string(::getpid()) + ".json");
  ServicesOptions keep;
  keep.sessionFile = file;
  std::string uid;
  {
    // Leaving this block ends the first run without signing out, so the session file stays for the
    // next one.
    Services first(config(), queue, keep);
    auto user = signUp(first, uniqueEmail("restore"), "password123", "Restore");
    ASSERT_TRUE(user.done()) << user.error;
    uid = user.value.uid;
  }
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask keeps the nine permission bits. 0600 means that just the file's owner can read or
  // write the kept sign-in.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  Services second(config(), queue, keep);
  bool changed = false;
  // The listener is added after the constructor has begun restoring, yet misses nothing, because
  // the change is delivered through a queue that is not pumped until the next line.
  second.auth().addStateListener([&] { changed = true; });
  ASSERT_TRUE(pumpUntil(queue, [&] { return changed; }));
  ASSERT_TRUE(second.auth().currentUser());
  EXPECT_EQ(second.auth().currentUser()->uid, uid);
  EXPECT_EQ(second.auth().currentUser()->displayName, "Restore");

  auto kept = dir / ("session-copy-" + std::to_string(::getpid()) + ".json");
  // Copied before the sign-out, since signing out deletes the original.
  std::filesystem::copy_file(file, kept);
  // The form with a callback is used because the server must have revoked the sign-in before the
  // copy is tried.
  auto revoked = await<Empty>([&](auto done) { second.auth().signOut(done); });
  EXPECT_TRUE(revoked.done()) << revoked.error;
  EXPECT_FALSE(std::filesystem::exists(file));

  // Signing out revoked the kept sign-in: a copy of it restores nobody and is dropped.
  ServicesOptions stale;
  stale.sessionFile = kept;
  {
    Services third(config(), queue, stale);
    // The removal of the file is the sign that the restore was tried and refused. The drain after
    // it lets any late sign-in surface before the check.
    ASSERT_TRUE(pumpUntil(queue, [&] { return !std::filesystem::exists(kept); }));
    queue.drain();
    EXPECT_FALSE(third.auth().currentUser());
  }
}

// Each refresh replaces the kept token, so the file must follow every replacement or the next run
// would start with a retired one.
TEST_F(AgainstServer, ARotatedSignInKeepsBeingRestored) {
  auto file = dir / ("session-rotating-" + std::to_string(::getpid()) + ".json");
  // Reads the file itself instead of asking the client, because the file is what the next run will
  // find.
  auto keptToken = [&] {
    std::ifstream in(file);
    return Json::parse(in, nullptr, false).value("refreshToken", "");
  };
  // Posts to the token route directly, so a chosen token can be tried without going through a
  // client's session.
  auto refreshWith = [&](const std::string& token) {
    return await<WebResponse>([&](auto done) {
      services->web().postForm(
          withQuery(config().identityApiBase + "/v1/token", {{"key", config().identityApiKey}}),
          {{"grant_type", "refresh_token"}, {"refresh_token", token}}, done);
    });
  };
  ServicesOptions keep;
  keep.sessionFile = file;
  std::string uid;
  std::vector<std::string> seen;
  {
    Services first(config(), queue, keep);
    auto user = signUp(first, uniqueEmail("rotating"), "password123", "Rotating");
    ASSERT_TRUE(user.done()) << user.error;
    uid = user.value.uid;
    // The token from the sign-up, and the first of seven: three forced refreshes and three
    // restored runs follow.
    seen.push_back(keptToken());
    for (int i = 0; i < 3; ++i) {
      auto token = await<std::string>([&](auto done) { first.auth().getIdToken(true, done); });
      ASSERT_TRUE(token.done()) << token.error;
      seen.push_back(keptToken());
    }
    auto own = first.mainDatabase().child("crashes/2021-03-07").child(uid);
    EXPECT_TRUE(write(own.child("status"), "pending").done());
  }
  // Each run restores from the file the previous one left behind, so a token that was not saved in
  // one run shows up as a failure in the next.
  for (int run = 0; run < 3; ++run) {
    Services next(config(), queue, keep);
    bool changed = false;
    next.auth().addStateListener([&] { changed = true; });
    ASSERT_TRUE(pumpUntil(queue, [&] { return changed; })) << "run " << run;
    ASSERT_TRUE(next.auth().currentUser()) << "run " << run;
    EXPECT_EQ(next.auth().currentUser()->uid, uid);
    seen.push_back(keptToken());
  }
  // Compares neighbours, six pairs in all, so restoring a session has to replace the token just as
  // a forced refresh does.
  for (std::size_t i = 1; i < seen.size(); ++i) {
    EXPECT_FALSE(seen[i].empty());
    EXPECT_NE(seen[i], seen[i - 1]) << "every refresh keeps the token that replaced the last";
  }
  // The oldest token has been replaced six times and must be refused, while the newest, still in
  // the file, must work.
  auto retired = refreshWith(seen.front());
  EXPECT_TRUE(retired.failed());
  EXPECT_NE(retired.error.find("400"), std::string::npos) << retired.error;
  EXPECT_TRUE(refreshWith(seen.back()).done());
}

} // namespace
} // namespace zv::services
