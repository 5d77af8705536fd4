/*
 * Exercises the client's HTTP database, stream and path helpers, worker pool and settings loader
 * without a real server. Database calls run on pool threads against a fake transport, and their
 * completions wait in a `MainQueue` until the test thread pumps or drains it. Callbacks therefore
 * run on the test thread and can fill plain locals without a lock, but those locals mean nothing
 * before the pumping. The fake's log shows which requests went out, so tests can also prove that
 * none did. Shutting the pool down turns work that has not run into cancelled results. The
 * settings tests write a file of their own and load it with made-up server values.
 */
#include "fake_transport.h"
#include "pump.h"

#include "platform/services/config.h"
#include "platform/services/db_path.h"
#include "platform/services/http_database.h"
#include "platform/services/url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>
#include <unistd.h>

namespace zv::services {
namespace {

using testing::FakeTransport;
using testing::pumpUntil;
using Json = nlohmann::json;

// The database gets a plain pointer to `queue`, which is declared first so that it is destroyed
// last, after the pool and the reference that use it.
class DatabaseWithFake : public ::testing::Test {
protected:
  MainQueue queue;
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  std::shared_ptr<WorkerPool> pool = std::make_shared<WorkerPool>(2);
  DatabaseReference root{
      makeHttpDatabase("http://fake/db/main", {transport, pool, &queue, nullptr}), ""};

  // Runs before the members are destroyed, so the pool is stopped while the queue and the
  // transport still exist.
  ~DatabaseWithFake() override { pool->shutdown(); }

  // Runs one transaction that adds 1 to the counter, or sets it to 1 when the value is not a
  // number, and pumps until it completes. `seen` gets the value handed to each run of the step, so
  // its size is the number of runs. A transaction that never completes comes back as a failed
  // result and also fails the expectation.
  Result<TransactionOutcome> addOne(std::vector<Json>* seen = nullptr,
                                    std::thread::id* stepThread = nullptr) {
    std::optional<Result<TransactionOutcome>> outcome;
    root.child("counter").runTransaction(
        [&](const Json& current) -> std::optional<Json> {
          if (seen) {
            seen->push_back(current);
          }
          if (stepThread) {
            *stepThread = std::this_thread::get_id();
          }
          return current.is_number() ? current.get<int>() + 1 : 1;
        },
        [&](const Result<TransactionOutcome>& result) { outcome = result; });
    // Pumping runs the step as well as the completion, so without it the transaction would stay at
    // its first step.
    EXPECT_TRUE(pumpUntil(queue, [&] { return outcome.has_value(); }));
    return outcome.value_or(Result<TransactionOutcome>::fail("never completed"));
  }
};

TEST_F(DatabaseWithFake, TransactionStepRunsOnTheMainThreadAndCommits) {
  transport->value = 5;
  std::thread::id stepThread;
  auto result = addOne(nullptr, &stepThread);
  ASSERT_TRUE(result.done()) << result.error;
  EXPECT_TRUE(result.value.committed);
  EXPECT_EQ(result.value.snapshot.value, 6);
  EXPECT_EQ(result.value.runs, 1);
  // This thread is the one that pumps the queue, so equal ids show that the step did not run on a
  // worker.
  EXPECT_EQ(stepThread, std::this_thread::get_id());
  EXPECT_EQ(transport->value, 6);
}

TEST_F(DatabaseWithFake, ConflictReRunsTheStepOnTheNewerValue) {
  transport->value = 5;
  // The fake makes two conflicts, each raising the stored value by 100. The step sees 5, then 105,
  // then 205, and its third answer, 206, is stored. `writeCount` is 1 because the refused attempts
  // are not counted.
  transport->conflicts = 2;
  std::vector<Json> seen;
  auto result = addOne(&seen);
  ASSERT_TRUE(result.done()) << result.error;
  EXPECT_TRUE(result.value.committed);
  EXPECT_EQ(seen, (std::vector<Json>{5, 105, 205}));
  EXPECT_EQ(transport->value, 206);
  EXPECT_EQ(transport->writeCount(), 1);
}

TEST_F(DatabaseWithFake, GivesUpAfterItsLastRerunWithoutWriting) {
  transport->value = 0;
  // A negative count never runs out, so each attempt meets a conflict and the transaction ends at
  // its own limit: the first run plus `kTransactionReruns` more.
  transport->conflicts = -1;
  std::vector<Json> seen;
  auto result = addOne(&seen);
  EXPECT_TRUE(result.failed());
  EXPECT_FALSE(result.value.committed);
  // The outcome is filled in on failure too, so a caller can still see how often the step ran.
  EXPECT_EQ(result.value.runs, 1 + kTransactionReruns);
  EXPECT_EQ(seen.size(), std::size_t(1 + kTransactionReruns));
  EXPECT_EQ(transport->writeCount(), 0);
}

// A step returns `nullopt` to abandon the transaction. That is a normal end, not an error: the
// result is done, `committed` is false and the snapshot holds the value that was read.
TEST_F(DatabaseWithFake, StepThatGivesUpWritesNothing) {
  transport->value = Json{{"a", 1}};
  std::optional<Result<TransactionOutcome>> outcome;
  root.child("counter").runTransaction(
      [](const Json&) -> std::optional<Json> { return std::nullopt; },
      [&](const Result<TransactionOutcome>& result) { outcome = result; });
  ASSERT_TRUE(pumpUntil(queue, [&] { return outcome.has_value(); }));
  EXPECT_TRUE(outcome->done());
  EXPECT_FALSE(outcome->value.committed);
  EXPECT_EQ(outcome->value.snapshot.value, (Json{{"a", 1}}));
  // `rfind` with position 0 matches only at the start of the line, so this checks that each logged
  // request is a read.
  for (const auto& line : transport->log()) {
    EXPECT_EQ(line.rfind("GET ", 0), 0u) << line;
  }
}

TEST_F(DatabaseWithFake, StepWaitingWhenTheServicesStopCompletesAsCancelled) {
  transport->value = 1;
  std::optional<Result<TransactionOutcome>> outcome;
  bool stepRan = false;
  root.child("counter").runTransaction(
      [&](const Json& current) -> std::optional<Json> {
        stepRan = true;
        return current.get<int>() + 1;
      },
      [&](const Result<TransactionOutcome>& result) { outcome = result; });
  // Once the read is done, the step waits for the main thread.
  while (queue.pending() == 0) {
    std::this_thread::yield();
  }
  // The order matters: the pool stops first, and the drain then reaches a step whose services are
  // gone. The step is skipped and the completion reports a cancellation, so the caller still gets
  // its one answer.
  pool->shutdown();
  queue.drain();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->cancelled());
  EXPECT_FALSE(stepRan);
  EXPECT_EQ(transport->writeCount(), 0);
  EXPECT_EQ(transport->value, 1);
}

TEST_F(DatabaseWithFake, QueriesAndPathsAreEncodedForTheServer) {
  bool done = false;
  // Query texts are written as JSON and then percent-encoded, so name becomes "name" in quotes and
  // then %22name%22. The limit is a number and gets no quotes.
  root.child("usernames")
      .orderByChild("name")
      .equalTo("bob smith")
      .limitToFirst(1)
      .getValue([&](const Result<Snapshot>&) { done = true; });
  ASSERT_TRUE(pumpUntil(queue, [&] { return done; }));
  done = false;
  // Slashes in a path separate keys and stay as they are, while the space and brackets inside a
  // key are encoded. Waiting for the first call before making this one fixes the order of the log.
  root.child("users/u1/transactions/2021-03-07 (Token)").getValue([&](const Result<Snapshot>&) {
    done = true;
  });
  ASSERT_TRUE(pumpUntil(queue, [&] { return done; }));
  auto log = transport->log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0],
            "GET http://fake/db/main/usernames.json?orderBy=%22name%22&equalTo=%22bob%20smith%22"
            "&limitToFirst=1");
  EXPECT_EQ(log[1], "GET http://fake/db/main/users/u1/transactions/2021-03-07%20%28Token%29.json");
}

TEST_F(DatabaseWithFake, BadKeysFailWithoutARequest) {
  std::vector<std::string> errors;
  // Takes any result type, because reads and writes do not complete with the same one.
  auto failed = [&](const auto& result) {
    EXPECT_TRUE(result.failed());
    errors.push_back(result.error);
  };
  // Three different refusals: a dot in a key, a dollar sign in a key, and an update whose payload
  // is a list instead of an object. Each is reported through the callback, and the empty log shows
  // that nothing was sent.
  root.child("users/a.b").getValue(failed);
  root.child("x$").set(1, failed);
  root.child("y").update(Json{1, 2}, failed);
  ASSERT_TRUE(pumpUntil(queue, [&] { return errors.size() == 3; }));
  EXPECT_TRUE(transport->log().empty());
}

TEST_F(DatabaseWithFake, WatchDeliversChangesOnlyAndFallsSilentWhenReset) {
  std::vector<Json> values;
  auto handle = root.child("users/u1/login_id").watchValue([&](const Result<Snapshot>& result) {
    ASSERT_TRUE(result.done()) << result.error;
    values.push_back(result.value.value);
  });
  // Split across pieces on purpose: events need not arrive whole.
  transport->push("event: put\ndata: {\"path\": \"/\", ");
  transport->push("\"data\": {\"id\": \"log_1\"}}\n\n");
  // Neither event here may reach the callback: a keep-alive carries no change, and the put repeats
  // the value already delivered. The patch that follows is therefore the second delivery, not the
  // third.
  transport->push("event: keep-alive\ndata: null\n\nevent: put\ndata: "
                  "{\"path\":\"/\",\"data\":{\"id\":\"log_1\"}}\n\n");
  transport->push("event: patch\ndata: {\"path\":\"/\",\"data\":{\"id\":\"log_2\"}}\n\n");
  ASSERT_TRUE(pumpUntil(queue, [&] { return values.size() == 2; }));
  EXPECT_EQ(values[0], (Json{{"id", "log_1"}}));
  EXPECT_EQ(values[1], (Json{{"id", "log_2"}}));

  // An event already on its way when the watch is removed is not delivered.
  transport->push("event: put\ndata: {\"path\":\"/id\",\"data\":\"log_3\"}\n\n");
  // Five pieces have been pushed so far. Waiting until the fifth is read puts its delivery on the
  // queue, which the next line checks, so that the reset really meets an event under way.
  transport->waitRead(5);
  ASSERT_GT(queue.pending(), 0u);
  // Resetting the handle must also silence what is already queued, otherwise a callback could run
  // after its owner has let go of the watch.
  handle.reset();
  queue.drain();
  EXPECT_EQ(values.size(), 2u);
}

TEST_F(DatabaseWithFake, WatchAppliesChangesInsideListsAndReadsAgainWhenTheServerSaysSo) {
  std::vector<Json> values;
  auto handle = root.child("competitors/t1").watchValue([&](const Result<Snapshot>& result) {
    ASSERT_TRUE(result.done()) << result.error;
    values.push_back(result.value.value);
  });
  // Stream paths address list elements by index, so /1/id is the id of the second element. The key
  // 2/id in the patch is itself a path and adds a third element. The callback still gets a list
  // each time, not an object with number keys.
  transport->push(
      "event: put\ndata: {\"path\":\"/\",\"data\":[{\"id\":\"a\"},{\"id\":\"b\"}]}\n\n");
  transport->push("event: put\ndata: {\"path\":\"/1/id\",\"data\":\"c\"}\n\n");
  transport->push("event: patch\ndata: {\"path\":\"/\",\"data\":{\"2/id\":\"d\"}}\n\n");
  ASSERT_TRUE(pumpUntil(queue, [&] { return values.size() == 3; }));
  EXPECT_EQ(values[1], Json::parse(R"([{"id": "a"}, {"id": "c"}])")) << "shown as a read shows it";
  EXPECT_EQ(values[2], Json::parse(R"([{"id": "a"}, {"id": "c"}, {"id": "d"}])"));

  // A resync makes the client drop its stream and open another. The put after it is a full value
  // and replaces the list built up before.
  transport->push("event: resync\ndata: \"too far behind: read the value again\"\n\n");
  transport->push("event: put\ndata: {\"path\":\"/\",\"data\":[{\"id\":\"z\"}]}\n\n");
  ASSERT_TRUE(pumpUntil(queue, [&] { return values.size() == 4; }));
  EXPECT_EQ(values[3], Json::parse(R"([{"id": "z"}])"));
  std::size_t streams = 0;
  for (const auto& line : transport->log()) {
    streams += line.rfind("STREAM ", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(streams, 2u) << "the value after the resync came on a new stream";
}

TEST(EventStream, ParsesEventsAcrossPieces) {
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::pair<std::string, std::string>> events;
  };
  // The cases cover an event cut in mid-word and between line ends, CRLF endings, a comment that
  // yields no event, several data lines joined by a newline, and a missing event name, which gives
  // "message". The last has no closing blank line, so nothing is handed out yet.
  std::vector<Case> cases = {
      {{"event: put\ndata: 1\n\n"}, {{"put", "1"}}},
      {{"event: pu", "t\r\ndata: 1\r\n", "\r\n"}, {{"put", "1"}}},
      {{": comment\n\nevent: put\ndata: a\ndata: b\n\n"}, {{"put", "a\nb"}}},
      {{"data: x\n\nevent: cancel\ndata: no\n\n"}, {{"message", "x"}, {"cancel", "no"}}},
      {{"event: put\ndata: 1\n"}, {}},
  };
  for (const auto& c : cases) {
    // One parser takes all pieces of a case, as it has to keep an unfinished line or event from
    // one `feed` to the next.
    EventStreamParser parser;
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& piece : c.pieces) {
      for (auto& e : parser.feed(piece)) {
        got.emplace_back(e.name, e.data);
      }
    }
    EXPECT_EQ(got, c.events) << c.pieces.front();
  }
}

TEST(WatchEvents, ApplyPutsAndPatchesLikeTheStoredTree) {
  struct Case {
    Json before;
    std::string event;
    Json payload;
    Json after;
  };
  // Rules the cases pin down: a null removes its key, and a parent left empty goes too, so
  // clearing /a/x in {a: {x: 1}} leaves null. Lists turn into objects keyed by index. Missing
  // parents are created, and a plain value gives way when something is set below it, as x does for
  // x/z. A patch leaves the keys it does not name alone.
  std::vector<Case> cases = {
      {nullptr, "put", {{"path", "/"}, {"data", {{"a", 1}}}}, {{"a", 1}}},
      {{{"a", 1}}, "put", {{"path", "/b/c"}, {"data", 2}}, {{"a", 1}, {"b", {{"c", 2}}}}},
      {{{"a", 1}, {"b", 2}},
       "patch",
       {{"path", "/"}, {"data", {{"b", nullptr}, {"c", 3}}}},
       {{"a", 1}, {"c", 3}}},
      {{{"a", {{"x", 1}}}}, "put", {{"path", "/a/x"}, {"data", nullptr}}, nullptr},
      {Json::array({"p", "q"}), "put", {{"path", "/1"}, {"data", "r"}}, {{"0", "p"}, {"1", "r"}}},
      {nullptr, "put", {{"path", "/l"}, {"data", {"p", "q"}}}, {{"l", {{"0", "p"}, {"1", "q"}}}}},
      {{{"a", {{"x", 1}, {"y", 2}}}, {"b", 1}},
       "patch",
       {{"path", "/a"}, {"data", {{"x/z", 3}, {"y", nullptr}, {"w/v", {"s"}}}}},
       {{"a", {{"x", {{"z", 3}}}, {"w", {{"v", {{"0", "s"}}}}}}}, {"b", 1}}},
  };
  for (const auto& c : cases) {
    Json value = c.before;
    EXPECT_TRUE(applyWatchEvent(value, c.event, c.payload));
    EXPECT_EQ(value, c.after) << c.payload.dump();
  }
  // A payload without a path, or a patch whose data is not an object, is refused with false. The
  // value must then be unchanged, so the caller is not left with half an event.
  Json value = 1;
  EXPECT_FALSE(applyWatchEvent(value, "put", Json{{"data", 2}}));
  EXPECT_FALSE(applyWatchEvent(value, "patch", Json{{"path", "/"}, {"data", 2}}));
  EXPECT_EQ(value, 1);
}

TEST(Paths, SplitsAndChecksKeys) {
  // Splitting drops empty parts, so doubled and trailing slashes do no harm. An empty key checked
  // by itself is still a problem, as the list below shows.
  EXPECT_EQ(splitPath("/a//b/c/"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(splitPath("").empty());
  for (const char* bad : {"a.b", "a$", "#", "[x", "y]", "tab\t", ""}) {
    EXPECT_TRUE(keyProblem(bad).has_value()) << bad;
  }
  // Spaces, brackets, a leading dash and letters outside ASCII are all allowed in keys.
  for (const char* good : {"2021-03-07 (Token)", "log_12345", "Grüße", "-Nab_c"}) {
    EXPECT_FALSE(keyProblem(good).has_value()) << good;
  }
  // A path is refused as soon as one of its keys is bad, here the middle one.
  EXPECT_TRUE(pathProblem("users/a.b/c").has_value());
  EXPECT_FALSE(pathProblem("users/u1/c").has_value());
}

TEST(Paths, PushKeysSortInTheOrderTheyWereMade) {
  std::vector<std::string> keys;
  // Keys are made in a tight loop, where the clock alone may not tell neighbours apart. The strict
  // comparison below demands that they still rise and that none repeats.
  for (int i = 0; i < 2000; ++i) {
    keys.push_back(makePushKey());
  }
  for (std::size_t i = 1; i < keys.size(); ++i) {
    ASSERT_LT(keys[i - 1], keys[i]) << i;
  }
  for (const auto& key : keys) {
    ASSERT_EQ(key.size(), 20u);
    // A made key has to pass the same check as one that a caller supplies, or it could not be used
    // in a path.
    ASSERT_FALSE(keyProblem(key).has_value()) << key;
  }
}

TEST(Urls, SplitsAddressesAndEncodesForms) {
  auto url = parseUrl("http://127.0.0.1:8080/db/main/a.json?x=1");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->origin, "http://127.0.0.1:8080");
  EXPECT_EQ(url->target, "/db/main/a.json?x=1");
  // The target always starts with a slash, even when the address has no path or goes straight to
  // its query, since an HTTP request line needs one.
  EXPECT_EQ(parseUrl("http://host")->target, "/");
  EXPECT_EQ(parseUrl("http://host?k=v")->target, "/?k=v");
  // Refused are another scheme, a missing scheme and an empty host.
  EXPECT_FALSE(parseUrl("ftp://host/x"));
  EXPECT_FALSE(parseUrl("host/x"));
  EXPECT_FALSE(parseUrl("http:///x"));
  // A bare plus sign in a form means a space, so the one in the token has to become %2B to arrive
  // unchanged.
  EXPECT_EQ(formEncode({{"requestType", "VERIFY_EMAIL"}, {"idToken", "a+b/c="}}),
            "requestType=VERIFY_EMAIL&idToken=a%2Bb%2Fc%3D");
  EXPECT_EQ(withQuery("http://h/v1/token", {{"key", "k 1"}}), "http://h/v1/token?key=k%201");
  // An address that already has a query gets its next parameter after an ampersand, not a second
  // question mark.
  EXPECT_EQ(withQuery("http://h/x?a=1", {{"b", "2"}}), "http://h/x?a=1&b=2");
}

TEST(WorkerPoolShutdown, CancelsWhatHasNotRun) {
  WorkerPool pool(1);
  bool ran = false;
  bool cancelled = false;
  // The hour only makes sure that the job is not due. Shutdown has to cancel it without waiting,
  // or the test would hang.
  pool.postAfter(std::chrono::hours(1), {[&] { ran = true; }, [&] { cancelled = true; }});
  pool.shutdown();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(cancelled);
  bool lateCancelled = false;
  // Once the pool is shut down, `post` returns false and still calls the job's cancel function, so
  // whoever posted it hears back either way.
  EXPECT_FALSE(pool.post({[] {}, [&] { lateCancelled = true; }}));
  EXPECT_TRUE(lateCancelled);
}

TEST(WorkerPoolShutdown, QueuedCallsCompleteAsCancelled) {
  MainQueue queue;
  auto transport = std::make_shared<FakeTransport>();
  auto pool = std::make_shared<WorkerPool>(1);
  DatabaseReference root(makeHttpDatabase("http://fake/db", {transport, pool, &queue, nullptr}),
                         "");
  // Hold the only worker so the next call stays queued.
  std::promise<void> release;
  // A shared future can be copied into the job's lambda, which a plain future cannot.
  auto held = release.get_future().share();
  pool->post({[held] { held.wait(); }, {}});
  std::optional<Result<Snapshot>> got;
  root.child("a").getValue([&](const Result<Snapshot>& r) { got = r; });
  // Shutdown waits for the running job, so it needs its own thread: this one has to stay free to
  // release that job.
  std::thread shutter([&] { pool->shutdown(); });
  // shutdown() has to be waiting on the held job before we let it go.
  while (pool->post({[] {}, {}})) {
    std::this_thread::yield();
  }
  // Has to come before the join, because the shutdown thread cannot finish while the held job
  // waits.
  release.set_value();
  shutter.join();
  // The cancelled completion also travels through the queue, so `got` is empty until this drain.
  queue.drain();
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->cancelled());
}

TEST(WorkerPoolInFlight, ARequestCountsUntilItsCompletionIsOnTheQueue) {
  MainQueue queue;
  auto transport = std::make_shared<FakeTransport>();
  auto pool = std::make_shared<WorkerPool>(1);
  DatabaseReference root(makeHttpDatabase("http://fake/db", {transport, pool, &queue, nullptr}),
                         "");
  std::promise<void> release;
  auto held = release.get_future().share();
  // The third field is the name under which `inFlight` lists the job.
  pool->post({[held] { held.wait(); }, {}, "held"});
  std::optional<Result<Snapshot>> got;
  root.child("a").child("b c").getValue([&](const Result<Snapshot>& r) { got = r; });
  // With the only worker held, the read has not started, yet it is listed already: queued work
  // counts as well. Its name is the method and the encoded path, without the host.
  EXPECT_EQ(pool->inFlight(), (std::vector<std::string>{"held", "GET /db/a/b%20c.json"}));
  release.set_value();
  // Whenever nothing is in flight any more, what it delivered is already queued.
  while (!pool->inFlight().empty()) {
    std::this_thread::yield();
  }
  EXPECT_EQ(queue.pending(), 1u);
  queue.drain();
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->done()) << got->error;
  pool->shutdown();
}

class ConfigFile : public ::testing::Test {
protected:
  // The process id and the test's name keep tests that run at the same time from sharing a file.
  std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("services-" + std::to_string(::getpid()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json");
  ~ConfigFile() override { std::filesystem::remove(file); }

  // The temporary stream closes at the end of the statement, so the text is in the file before
  // anything loads it.
  void write(const Json& settings) { std::ofstream(file) << settings.dump(); }

  static Json shipped() {
    std::ifstream in(defaultServicesFile());
    return Json::parse(in);
  }
  // Stands in for the embedded server: an address and a lookup by name. Names it does not know
  // give `nullopt`, which the adSdkKey error case relies on.
  static ServerValues server() {
    return ServerValues{"http://127.0.0.1:9", [](const std::string& name) -> std::optional<Json> {
                          if (name == "security") {
                            return Json(424242);
                          }
                          if (name == "identityApiKey" || name == "googleWebClientId" ||
                              name == "supportMailbox" || name == "surveyServiceKey") {
                            return Json("v-" + name);
                          }
                          return std::nullopt;
                        }};
  }
};

TEST_F(ConfigFile, ShippedSettingsFillInFromTheEmbeddedServer) {
  auto config = loadServicesConfig(defaultServicesFile(), server());
  EXPECT_EQ(config.mainDatabaseUrl, "http://127.0.0.1:9/db/main");
  EXPECT_EQ(config.competitionDatabaseUrl, "http://127.0.0.1:9/db/competition");
  EXPECT_EQ(config.connectivityCheckUrl, "http://127.0.0.1:9/ping");
  EXPECT_EQ(config.identityApiKey, "v-identityApiKey");
  EXPECT_EQ(config.security, 424242);
  EXPECT_FALSE(config.termsUrl.empty());
  // The shipped file contains server placeholders, so it cannot be loaded without an address.
  EXPECT_TRUE(needsServer(defaultServicesFile()));
}

TEST_F(ConfigFile, ErrorsNameTheFileAndTheSetting) {
  struct Case {
    std::function<void(Json&)> change;
    std::optional<ServerValues> server;
    std::string expected;
  };
  // Each case starts from the shipped settings and breaks one thing, so the error can only be
  // about that. The fourth leaves the file alone and withholds the server instead.
  std::vector<Case> cases = {
      {[](Json& s) { s.erase("termsUrl"); }, server(), "\"termsUrl\" is missing"},
      {[](Json& s) { s["geoLookupUrl"] = 5; }, server(), "\"geoLookupUrl\" must be a text"},
      {[](Json& s) { s["security"] = "12x"; }, server(), "\"security\" must be a whole number"},
      {[](Json&) {}, std::nullopt, "no server address is known"},
      {[](Json& s) { s["adSdkKey"] = "{server:adSdkKey}"; }, server(), "\"adSdkKey\" is to come"},
  };
  for (const auto& c : cases) {
    auto settings = shipped();
    c.change(settings);
    write(settings);
    try {
      loadServicesConfig(file, c.server);
      // Reached only when loading did not throw. `ADD_FAILURE` records that and lets the remaining
      // cases run.
      ADD_FAILURE() << "accepted: " << c.expected;
    } catch (const ServicesConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
  // Text that is not JSON and a file that does not exist raise the same error type as a bad
  // setting, so callers need one handler.
  std::ofstream(file) << "{ not json";
  EXPECT_THROW(loadServicesConfig(file, server()), ServicesConfigError);
  EXPECT_THROW(loadServicesConfig(file.string() + ".absent", server()), ServicesConfigError);
}

TEST_F(ConfigFile, AbsoluteAddressesNeedNoServer) {
  auto settings = shipped();
  // `value` refers into `settings`, so assigning to it changes the document itself. Settings
  // looked up by name become a fixed text, and those that merely contain the server's address get
  // another one.
  for (auto& [key, value] : settings.items()) {
    if (value.is_string()) {
      auto text = value.get<std::string>();
      if (text.rfind("{server:", 0) == 0) {
        value = "fixed";
      } else if (auto at = text.find("{server}"); at != std::string::npos) {
        value = text.replace(at, 8, "http://remote:1");
      }
    }
  }
  // This setting must be a whole number, and the loop may have left the text "fixed" in it.
  settings["security"] = 7;
  write(settings);
  EXPECT_FALSE(needsServer(file));
  // Loads with no server values at all, which works only because no placeholder is left.
  auto config = loadServicesConfig(file);
  EXPECT_EQ(config.mainDatabaseUrl, "http://remote:1/db/main");
  EXPECT_EQ(config.security, 7);
}

} // namespace
} // namespace zv::services
