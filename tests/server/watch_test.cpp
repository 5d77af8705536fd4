// The database's watch index and change queues, on an instance over a real store: which watches a
// write reaches, what each is handed once it is committed, and how far one may fall behind.
#include "fixture.h"

#include "server/database.h"
#include "server/watch_events.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace zv::server::testing {
namespace {

using namespace std::chrono_literals;

// Each watch made here counts its wake calls under its name. The callbacks lock the mutex because
// they run outside the test's own thread, so a test must hold the same mutex to read or clear
// `wakes`.
class Watches : public ::testing::Test {
protected:
  // Members are destroyed in reverse order, so the instance goes before the store it refers to,
  // and the store before the directory that holds its file.
  TempDir dir;
  Store store{dir.store(), [](const std::string&) {}};
  Instance inst{0, "main", store};

  std::mutex mutex;
  std::condition_variable cv;
  std::map<std::string, int> wakes; // by watch name

  std::shared_ptr<Instance::Watch> watch(const std::string& name, const std::string& path) {
    return inst.watch(tree::parsePath(path), true, [this, name] {
      std::lock_guard lock(mutex);
      ++wakes[name];
      cv.notify_all();
    });
  }
  // Puts all pairs into one write and returns once the store has committed it. The wakes may still
  // be on their way then, so tests wait for those separately.
  void write(const std::vector<std::pair<std::string, json>>& sets) {
    Instance::Write w;
    for (const auto& [path, value] : sets) {
      w.sets.emplace_back(tree::parsePath(path), tree::canonical(value));
    }
    store.waitCommitted(inst.write(w).seq);
  }
  // Tests the counter and not just the signal, so a wake that came before this call still counts.
  // To wait for a new wake, clear `wakes` first.
  bool wokenOnce(const std::string& name) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 10s, [&] { return wakes[name] >= 1; });
  }
};

TEST_F(Watches, AWriteWakesTheWatchesOnItsPathAboveAndBelowItOnly) {
  struct Case {
    std::vector<std::string> sets;
    std::set<std::string> woken;
  };
  const std::map<std::string, std::string> paths = {
      {"users", "users"}, {"u1", "users/u1"}, {"u1name", "users/u1/name"},
      {"u2", "users/u2"}, {"info", "info"},
  };
  // A write to users/u1/cash reaches users and u1 above it, but not the sibling users/u1/name. A
  // write to users reaches every watch below it as well. In the case with three sets, u1 lies on
  // the path of two of them and is still woken once.
  const std::vector<Case> cases = {
      {{"users/u1/name"}, {"users", "u1", "u1name"}},
      {{"users/u1/cash"}, {"users", "u1"}},
      {{"users"}, {"users", "u1", "u1name", "u2"}},
      {{"users/u3"}, {"users"}},
      {{"users/u1/name", "users/u2/x", "users/u1"}, {"users", "u1", "u1name", "u2"}},
      {{"dayJobs/x"}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::shared_ptr<Instance::Watch>> held;
    for (const auto& [name, path] : paths) {
      held.push_back(watch(name, path));
    }
    auto probe = watch("probe", "probe");
    {
      // Without this, the probe's wake from the case before would satisfy `wokenOnce` at once, and
      // the counts would be read too early.
      std::lock_guard lock(mutex);
      wakes.clear();
    }
    std::vector<std::pair<std::string, json>> sets;
    for (const auto& path : c.sets) {
      sets.emplace_back(path, json{{"n", 1}});
    }
    write(sets);
    // The waker runs writes in order: once the probe's write is through, so is the one above.
    write({{"probe", 1}});
    ASSERT_TRUE(wokenOnce("probe"));
    std::lock_guard lock(mutex);
    for (const auto& [name, path] : paths) {
      EXPECT_EQ(wakes[name], c.woken.count(name) ? 1 : 0) << name << " after " << c.sets[0];
    }
    for (const auto& w : held) {
      inst.unwatch(w);
    }
    inst.unwatch(probe);
    EXPECT_EQ(inst.watchCount(), 0u);
  }
}

TEST_F(Watches, EachWatchIsHandedItsCommittedChangesInOrderAndNoneAfterUnwatch) {
  auto w = watch("w", "users/u1");
  // Each write also sets a path outside the watch. Exactly five events below show that the u2 half
  // is left out of what the watch is handed.
  for (int i = 0; i < 5; ++i) {
    write({{"users/u1/score", i}, {"users/u2/score", i}});
  }
  ASSERT_TRUE(wokenOnce("w"));
  std::vector<std::string> events;
  // The first wake promises only the first change, and later ones may still be coming. `take`
  // empties the queue each time, so the loop gathers what has arrived until there are five or
  // about a second has passed.
  for (int tries = 0; tries < 100 && events.size() < 5; ++tries) {
    for (const auto& change : inst.take(*w).changes) {
      events.push_back(watchEvent(w->path, *change));
    }
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(events.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    // The path is relative to the watched one: users/u1/score seen from users/u1 is /score.
    EXPECT_EQ(events[static_cast<std::size_t>(i)],
              "event: put\ndata: {\"data\":" + std::to_string(i) + ",\"path\":\"/score\"}\n\n");
  }
  inst.unwatch(w);
  {
    std::lock_guard lock(mutex);
    wakes.clear();
  }
  write({{"users/u1/score", 9}});
  EXPECT_TRUE(inst.take(*w).changes.empty());
  // An absent wake can't be waited for. The probe's write comes after the one to users/u1, so its
  // wake proves that the earlier write has been dealt with.
  auto probe = watch("probe", "probe");
  write({{"probe", 1}});
  ASSERT_TRUE(wokenOnce("probe"));
  std::lock_guard lock(mutex);
  EXPECT_EQ(wakes["w"], 0);
}

TEST_F(Watches, AWatchThatFallsBehindIsDroppedWithNothingHeldAndOthersGoOn) {
  auto slow = watch("slow", "big");
  auto keeping = watch("keeping", "big");
  // 64 writes of 16 KiB make 1 MiB, while 16 of them already fill 256 KiB, so the slow watch goes
  // over its limit early in the loop.
  const json chunk = std::string(16 * 1024, 'x');
  std::size_t keptTaken = 0;
  for (int i = 0; i < 64; ++i) {
    write({{"big/v", chunk}});
    // One reader keeps up; the other never takes anything.
    for (int tries = 0; tries < 200; ++tries) {
      // Waits for this write's change before making the next, so this watch holds about one chunk
      // at a time and stays far below the limit.
      auto taken = inst.take(*keeping);
      EXPECT_FALSE(taken.overflowed);
      keptTaken += taken.changes.size();
      if (keptTaken == static_cast<std::size_t>(i + 1)) {
        break;
      }
      std::this_thread::sleep_for(1ms);
    }
  }
  EXPECT_EQ(keptTaken, 64u);
  Instance::Taken dropped = inst.take(*slow);
  EXPECT_TRUE(dropped.overflowed) << "1 MiB of writes is past the 256 KiB a watch may hold";
  EXPECT_TRUE(dropped.changes.empty());
  write({{"big/v", 1}});
  auto taken = inst.take(*keeping);
  for (int tries = 0; tries < 200 && taken.changes.empty(); ++tries) {
    std::this_thread::sleep_for(1ms);
    taken = inst.take(*keeping);
  }
  EXPECT_EQ(taken.changes.size(), 1u) << "the watch that keeps up goes on";
}

TEST_F(Watches, AWriteTheFileRefusesSendsItsWatchesBackToARead) {
  poison(dir.store());
  auto onIt = watch("onIt", "x");
  auto elsewhere = watch("elsewhere", "y");
  Instance::Write poisoned;
  poisoned.sets.emplace_back(tree::parsePath("x/poison"), tree::canonical(json(1)));
  EXPECT_THROW(store.waitCommitted(inst.write(poisoned).seq), std::runtime_error);
  // A write after the refused one still commits, and only the watch on x is marked.
  write({{"y/v", 2}});
  ASSERT_TRUE(wokenOnce("onIt"));
  ASSERT_TRUE(wokenOnce("elsewhere"));

  // A refused write shows up just like falling behind: the flag is set and the changes are gone,
  // so a reader has one way to recover, which is to read the value again.
  Instance::Taken refused = inst.take(*onIt);
  EXPECT_TRUE(refused.overflowed) << "what it was handed was never stored";
  EXPECT_TRUE(refused.changes.empty());
  Instance::Taken kept = inst.take(*elsewhere);
  EXPECT_FALSE(kept.overflowed);
  ASSERT_EQ(kept.changes.size(), 1u);
  // The instance took the write before the store refused it, yet a read must not show it
  // afterwards.
  EXPECT_EQ(inst.read(tree::parsePath("x"), {}).value, json(nullptr));
}

} // namespace
} // namespace zv::server::testing
