// A write the file refuses fails alone: the writes committed with it keep their place, the tree
// takes the failed one back, and the server goes on serving.
#include "fixture.h"

#include "server/database.h"
#include "server/store.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zv::server::testing {
namespace {

// Holds the store's writer in a job until opened, so that what is submitted meanwhile is
// committed as one batch.
class Gate {
public:
  Store::Job job() {
    return [this](Sql&) {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return open_; });
    };
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

Instance::Write setsOf(std::vector<std::pair<tree::Path, json>> sets) {
  Instance::Write w;
  w.wantValue = false;
  for (auto& [path, value] : sets) {
    w.sets.emplace_back(std::move(path), tree::canonical(value));
  }
  return w;
}

std::size_t rowsUnder(Store& store, const std::string& prefix) {
  std::size_t n = 0;
  store.read([&](Sql& sql) {
    auto q = sql.query("SELECT path FROM nodes WHERE path LIKE ?1");
    q.bind(1, prefix + "%");
    while (q.step()) {
      ++n;
    }
  });
  return n;
}

TEST(FailedWrite, FailsAloneInItsBatchAndIsTakenOutOfTheTree) {
  TempDir dir;
  std::vector<std::string> logged;
  Store store(dir.store(), [&](const std::string& line) { logged.push_back(line); });
  Instance inst(0, "main", store);
  poison(dir.store());
  store.waitCommitted(inst.write(setsOf({{{"kept"}, "before"}, {{"x"}, "old"}})).seq);

  Gate gate;
  store.submit(gate.job());
  // One batch: a good write, the poisoned one, one that writes under its path, one elsewhere.
  const auto good = inst.write(setsOf({{{"a"}, 1}})).seq;
  const auto poisoned = inst.write(setsOf({{{"x"}, {{"poison", 1}, {"keep", 2}}}})).seq;
  const auto under = inst.write(setsOf({{{"x", "y"}, 3}})).seq;
  const auto elsewhere = inst.write(setsOf({{{"b"}, 4}})).seq;
  // Readers in the meantime see the poisoned value, and must hear that it was taken back.
  const Instance::Snapshot seen = inst.read({"x"}, {});
  EXPECT_EQ(seen.value, json({{"poison", 1}, {"keep", 2}, {"y", 3}}));
  gate.open();

  EXPECT_NO_THROW(store.waitCommitted(good));
  EXPECT_THROW(store.waitCommitted(poisoned), std::runtime_error);
  EXPECT_NO_THROW(store.waitCommitted(under));
  EXPECT_NO_THROW(store.waitCommitted(elsewhere));
  EXPECT_FALSE(inst.settled(seen));

  // The tree is what the file holds: the old x with the later write on top, the rest as sent.
  EXPECT_EQ(inst.read({}, {}).value,
            json({{"kept", "before"}, {"x", {{"y", 3}}}, {"a", 1}, {"b", 4}}))
      << "the write under x came after the poisoned one and stays";
  EXPECT_EQ(rowsUnder(store, "x/poison"), 0U);

  // Still taking writes, and the file agrees with the tree.
  EXPECT_TRUE(store.healthy());
  EXPECT_NO_THROW(store.waitCommitted(inst.write(setsOf({{{"c"}, 5}})).seq));
  Instance reloaded(0, "main", store);
  loadInstances(store, {&reloaded});
  EXPECT_EQ(reloaded.read({}, {}).value, inst.read({}, {}).value);
  EXPECT_FALSE(logged.empty());
}

TEST(FailedWrite, OverAScalarPutsTheScalarBack) {
  TempDir dir;
  Store store(dir.store(), [](const std::string&) {});
  Instance inst(0, "main", store);
  poison(dir.store());
  store.waitCommitted(inst.write(setsOf({{{"s"}, "scalar"}})).seq);
  EXPECT_THROW(store.waitCommitted(inst.write(setsOf({{{"s", "poison"}, 1}})).seq),
               std::runtime_error);
  EXPECT_EQ(inst.read({"s"}, {}).value, json("scalar"));
}

class FailedWriteServer : public ServerTest {};

TEST_F(FailedWriteServer, AnswersTheFailedWrites5xxAndKeepsServing) {
  User u = signUp("fails@example.com");
  const std::string node = "/db/main/crashes/2021-03-07/" + u.uid;
  ASSERT_EQ(as(u).put(node + "/before.json", 1).status, 200);
  poison(dir.store());
  // Writers at once, so that the poisoned writes share batches with good ones.
  constexpr int kWriters = 8;
  constexpr int kEach = 10;
  std::vector<std::vector<int>> statuses(kWriters);
  std::vector<std::thread> threads;
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([&, t] {
      Http h = as(u);
      for (int i = 0; i < kEach; ++i) {
        const std::string key = (t % 2 == 0 ? "poison" : "good") + std::to_string(t * kEach + i);
        statuses[t].push_back(h.put(node + "/" + key + ".json", i).status);
      }
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  Http h = as(u);
  for (int t = 0; t < kWriters; ++t) {
    for (int i = 0; i < kEach; ++i) {
      const std::string key = (t % 2 == 0 ? "poison" : "good") + std::to_string(t * kEach + i);
      if (t % 2 == 0) {
        EXPECT_EQ(statuses[t][i], 503) << key;
        EXPECT_EQ(h.get(node + "/" + key + ".json").body, json()) << key;
      } else {
        EXPECT_EQ(statuses[t][i], 200) << key;
        EXPECT_EQ(h.get(node + "/" + key + ".json").body, json(i)) << key;
      }
    }
  }
  // One write is all or nothing: a good set beside a poisoned one is not kept either.
  Reply mixed = h.send("PATCH", node + ".json", json{{"fine", 1}, {"poisoned", 2}}.dump());
  EXPECT_EQ(mixed.status, 503) << mixed.raw;
  EXPECT_EQ(h.get(node + "/fine.json").body, json());

  ASSERT_EQ(h.put(node + "/after.json", 2).status, 200);
  EXPECT_EQ(http().get("/health").status, 200);
  const json before = h.get(node + ".json").body;
  restartServer();
  EXPECT_EQ(as(u).get(node + ".json").body, before);
  EXPECT_EQ(before.size(), 2U + kWriters / 2 * kEach) << before.dump();
}

} // namespace
} // namespace zv::server::testing
