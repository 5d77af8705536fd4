/*
 * Checks the in-memory database on its own, through references, queries, transactions and watches.
 * Answers wait in the MainQueue until drain(), so a test starts its calls, drains, and only then
 * looks at what arrived. db->write() and db->tree() go straight to the stored tree, which lets a
 * test play the other writer or see the raw shape.
 */
#include "platform/services/http_database.h"
#include "platform/services/memory_database.h"

#include <gtest/gtest.h>

namespace zv::services {
namespace {

using Json = nlohmann::json;

class Memory : public ::testing::Test {
protected:
  MainQueue queue;
  std::shared_ptr<MemoryDatabase> db = std::make_shared<MemoryDatabase>(queue);
  DatabaseReference root{db, ""};

  // Reads one path and drains for the answer. A callback that did not run shows up as the text "no
  // answer", which cannot be mistaken for the null of an absent path.
  Json value(const std::string& path) {
    std::optional<Json> got;
    root.child(path).getValue([&](const Result<Snapshot>& r) { got = r.value.value; });
    queue.drain();
    return got.value_or("no answer");
  }
};

TEST_F(Memory, AnswersArriveAtTheNextDrainAndKeepTheTreesShape) {
  bool done = false;
  root.child("a").set(Json{{"list", {"x", "y"}}, {"empty", Json::object()}},
                      [&](const Result<Empty>&) { done = true; });
  EXPECT_FALSE(done);
  queue.drain();
  EXPECT_TRUE(done);
  // Lists are stored as objects keyed by index and turned back into arrays on reading; the empty
  // object leaves nothing behind.
  EXPECT_EQ(value("a"), (Json{{"list", {"x", "y"}}}));
  EXPECT_EQ(db->tree()["a"]["list"], (Json{{"0", "x"}, {"1", "y"}}));

  // A key in an update may be a path, and null deletes: list/1 goes, and the "0" that is left
  // still reads as a list.
  root.child("a").update(Json{{"list/1", nullptr}, {"b", 2}});
  queue.drain();
  EXPECT_EQ(value("a"), (Json{{"list", {"x"}}, {"b", 2}}));
  root.child("a").remove();
  queue.drain();
  EXPECT_TRUE(value("a").is_null());
  EXPECT_TRUE(db->tree().is_null());
}

TEST_F(Memory, QueriesOrderFilterAndCut) {
  db->write("board", Json{{"k1", {{"score", 5}}},
                          {"k2", {{"score", "5"}}},
                          {"k3", {{"other", 1}}},
                          {"k4", {{"score", 2}}},
                          {"k5", {{"score", true}}},
                          {"k6", {{"score", 5}}}});
  auto keysOf = [&](const Query& q) {
    std::vector<std::string> keys;
    q.getValue([&](const Result<Snapshot>& r) {
      for (const auto& [key, child] : r.value.value.items()) {
        keys.push_back(key);
      }
    });
    queue.drain();
    return keys;
  };
  auto board = root.child("board");
  EXPECT_EQ(keysOf(board.orderByChild("score").equalTo(5)), (std::vector<std::string>{"k1", "k6"}));
  EXPECT_EQ(keysOf(board.orderByChild("score").equalTo(5).limitToFirst(1)),
            (std::vector<std::string>{"k1"}));
  EXPECT_EQ(keysOf(board.orderByChild("score").equalTo("5")), (std::vector<std::string>{"k2"}));
  EXPECT_TRUE(keysOf(board.orderByChild("score").equalTo(7)).empty());
  // Missing first, then true, numbers, texts: the first two are k3 (no score) and k5 (true).
  EXPECT_EQ(keysOf(board.orderByChild("score").limitToFirst(3)),
            (std::vector<std::string>{"k3", "k4", "k5"})); // the answer is keyed, not ordered
}

TEST_F(Memory, TransactionsRerunWhenAnotherWriterGetsThereFirst) {
  db->write("count", 1);
  int interfere = 2;
  // The hook runs between the handler and its write. Two foreign writes make the handler run on 1,
  // then 11, then 21, and the third run commits 22.
  db->beforeTransactionWrite([&](MemoryDatabase& d) {
    if (interfere-- > 0) {
      d.write("count", d.tree()["count"].get<int>() + 10);
    }
  });
  std::vector<Json> seen;
  std::optional<Result<TransactionOutcome>> outcome;
  root.child("count").runTransaction(
      [&](const Json& v) -> std::optional<Json> {
        seen.push_back(v);
        return v.get<int>() + 1;
      },
      [&](const Result<TransactionOutcome>& r) { outcome = r; });
  // A rerun may need another drain, so this goes on until the outcome is in or the queue has
  // nothing left.
  while (!outcome && queue.drain() > 0) {
  }
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->value.committed);
  EXPECT_EQ(seen, (std::vector<Json>{1, 11, 21}));
  EXPECT_EQ(value("count"), 22);

  // Now a foreign write beats every run, so the transaction gives up after its first run and
  // kTransactionReruns more.
  db->beforeTransactionWrite(
      [](MemoryDatabase& d) { d.write("count", d.tree()["count"].get<int>() + 1); });
  outcome.reset();
  root.child("count").runTransaction([](const Json& v) -> std::optional<Json> { return v; },
                                     [&](const Result<TransactionOutcome>& r) { outcome = r; });
  while (!outcome && queue.drain() > 0) {
  }
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->failed());
  EXPECT_FALSE(outcome->value.committed);
  EXPECT_EQ(outcome->value.runs, 1 + kTransactionReruns);
}

TEST_F(Memory, WatchesSeeChangesOnlyAndFallSilentWhenReset) {
  std::vector<Json> seen;
  auto watch = root.child("users/u1/login_id").watchValue([&](const Result<Snapshot>& r) {
    seen.push_back(r.value.value);
  });
  queue.drain();
  db->write("users/u1/login_id/id", "log_1");
  db->write("users/u1/name", "ann"); // elsewhere: no event
  queue.drain();
  db->write("users/u1/login_id/id", "log_2");
  // The write of log_2 has not been drained yet, so the reset must also hold back news that is on
  // its way.
  watch.reset();
  queue.drain();
  EXPECT_EQ(seen, (std::vector<Json>{nullptr, {{"id", "log_1"}}}));
}

TEST_F(Memory, FailuresAndBadKeysArriveAsFailed) {
  db->failNext(1, "offline");
  std::vector<std::string> errors;
  root.child("a").set(1, [&](const Result<Empty>& r) { errors.push_back(r.error); });
  // The one planned failure is used up by the first set. This one fails by its key, which holds a
  // dot, and the last one goes through.
  root.child("b.c").set(1, [&](const Result<Empty>& r) { errors.push_back(r.error); });
  root.child("d").set(1, [&](const Result<Empty>& r) { errors.push_back(r.error); });
  queue.drain();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "offline");
  EXPECT_FALSE(errors[1].empty());
  EXPECT_TRUE(errors[2].empty());
  EXPECT_EQ(db->tree(), (Json{{"d", 1}}));
}

} // namespace
} // namespace zv::services
